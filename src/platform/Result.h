#pragma once
// The result shape of new code: a status, an error text for the log or the user, and ok().
// Exceptions stay where a component is known to raise them.
#include <QString>

namespace vx {

struct Result {
    enum class Status { Ok, Failed, Cancelled };
    Status status = Status::Ok;
    QString error;

    bool ok() const { return status == Status::Ok; }
    static Result success() { return {}; }
    static Result failure(const QString& error) { return {Status::Failed, error}; }
    static Result cancelled() { return {Status::Cancelled, QString()}; }
};

} // namespace vx
