#include "platform/PageSetup.h"

namespace vx {

namespace {
QPageLayout g_configured(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                         QPageLayout::Point);
bool g_chosen = false;
} // namespace

void setChosenPageLayout(const QPageLayout& layout) {
    g_configured = layout;
    g_chosen = true;
}
void clearChosenPageLayout() {
    g_chosen = false;
}
bool hasChosenPageLayout() {
    return g_chosen;
}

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

PageSetup paperPageSetup(QPageSize::PageSizeId paper) {
    PageSetup s = configuredPageSetup();
    s.layout.setPageSize(QPageSize(paper));
    return s;
}

QPageSize::PageSizeId localePaperSize(const QLocale& locale) {
    if (locale.measurementSystem() == QLocale::ImperialUSSystem)
        return QPageSize::Letter;
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::PuertoRico:
    case QLocale::Philippines:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::CostaRica:
    case QLocale::Guatemala:
    case QLocale::Panama:
    case QLocale::Venezuela:
    case QLocale::ElSalvador:
    case QLocale::DominicanRepublic:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

} // namespace vx
