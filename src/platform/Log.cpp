#include "platform/Log.h"

#include "platform/Result.h"

namespace vx {
Q_LOGGING_CATEGORY(lcPlatform, "vx.platform")

void logSwallowed(const QLoggingCategory& category, const char* what, const QString& error) {
    qCDebug(category).noquote() << what << "failed:" << error;
}

void logThrown(const QLoggingCategory& category, const char* what, const QString& error) {
    qCWarning(category).noquote() << what << "failed:" << error;
}
} // namespace vx
