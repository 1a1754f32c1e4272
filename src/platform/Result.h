#pragma once
// The result shape of new code: a status, an error text for the log or the user, and ok().
// Exceptions stay where a component is known to raise them; `attempt` turns them into a Result at
// the place that would otherwise swallow them, and leaves a line under the caller's category: a
// warning for a throw nobody expected, a debug line for a failure the step reported itself.
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

namespace vx {

// A result nobody reads is a failure nobody hears of: callers act on it, log it (logIfFailed) or
// say they go on whatever happened (bestEffort).
struct [[nodiscard]] Result {
    enum class Status { Ok, Failed, Cancelled };
    Status status = Status::Ok;
    QString error;

    bool ok() const { return status == Status::Ok; }
    static Result success() { return {}; }
    static Result failure(const QString& error) { return {Status::Failed, error}; }
    static Result cancelled() { return {Status::Cancelled, QString()}; }
};

// Writes "<what> failed: <error>" at debug level under category.
void logSwallowed(const QLoggingCategory& category, const char* what, const QString& error);
// The same line as a warning: for errors nobody expected, which the program's log must keep.
void logThrown(const QLoggingCategory& category, const char* what, const QString& error);

// Runs step; what it throws becomes a failed Result and one warning under category. A step that
// returns a Result passes it on (a failure it reports leaves a debug line).
template <class F> Result attempt(const QLoggingCategory& category, const char* what, F&& step) {
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<F>, Result>) {
            Result r = std::forward<F>(step)();
            if (r.status == Result::Status::Failed)
                logSwallowed(category, what, r.error);
            return r;
        } else {
            std::forward<F>(step)();
            return Result::success();
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromLocal8Bit(e.what());
        logThrown(category, what, error);
        return Result::failure(error);
    } catch (...) {
        const QString error = QStringLiteral("unknown error");
        logThrown(category, what, error);
        return Result::failure(error);
    }
}

// attempt for a step whose failure changes nothing the caller does next: the failure is only
// logged (attempt has written its line).
template <class F> void bestEffort(const QLoggingCategory& category, const char* what, F&& step) {
    const Result logged = attempt(category, what, std::forward<F>(step));
    Q_UNUSED(logged);
}

// For a result the caller goes on without: a failure leaves "<what> failed: <error>" at debug level.
inline void logIfFailed(const QLoggingCategory& category, const char* what, const Result& result) {
    if (result.status == Result::Status::Failed)
        logSwallowed(category, what, result.error);
}

} // namespace vx
