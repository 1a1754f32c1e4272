/*
 * Defines the Viewer's logging category and turns the exception now being handled into a warning
 * under it.
 */
#include "viewer/main/Log.h"

#include "platform/Result.h"

#include <exception>

namespace vx::viewer {
Q_LOGGING_CATEGORY(lcViewer, "vx.viewer")

void logCaught(const char* what) {
    QString error = QStringLiteral("unknown error");
    try {
        // Rethrowing the current exception lets the handlers below pick up std::exception text;
        // with no current exception the message stays "unknown error".
        if (const std::exception_ptr caught = std::current_exception())
            std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    logThrown(lcViewer(), what, error);
}
} // namespace vx::viewer
