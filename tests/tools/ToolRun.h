#pragma once
// Runs one of the project's command-line tools and collects what it printed.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vxtest {

struct ToolRun {
    int exitCode = -1; // -1: the tool did not finish in time
    QByteArray out;    // standard output (followed by standard error when merged)
    QByteArray err;    // standard error when not merged
};

inline ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs, bool mergeErrors = false) {
    QProcess process;
    process.start(program, args);
    ToolRun run;
    if (process.waitForFinished(timeoutMs)) {
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        if (mergeErrors) {
            run.out += run.err;
            run.err.clear();
        }
    }
    return run;
}

} // namespace vxtest
