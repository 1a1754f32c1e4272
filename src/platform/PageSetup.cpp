#include "platform/PageSetup.h"

namespace vx {

namespace {
QPageLayout g_configured(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                         QPageLayout::Point);
} // namespace

QPageLayout configuredPageLayout() {
    return g_configured;
}
void setConfiguredPageLayout(const QPageLayout& layout) {
    g_configured = layout;
}

PageSetup configuredPageSetup() {
    PageSetup s;
    s.layout = g_configured;
    return s;
}

} // namespace vx
