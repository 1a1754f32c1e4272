#include "RunTimeBook.h"

#include "common/RegUtils.h"

namespace vx::viewer {

RunTimeBook RunTimeBook::load(TDateTime today) {
    RunTimeBook book;
    book.runDay = DateOf(today);
    book.runDays = ReadRegInteger(QStringLiteral("App Settings"), QStringLiteral("Run Days"), 0);
    book.runTime = ReadRegFloat(QStringLiteral("App Settings"), QStringLiteral("Run Time"), 0);
    return book;
}

void RunTimeBook::tick(TDateTime today) {
    const QString app = QStringLiteral("App Settings");
    runTime += 1.0 / (24 * 60);
    WriteRegInteger(app, QStringLiteral("Run Days"), runDays);
    WriteRegFloat(app, QStringLiteral("Run Time"), runTime);
    WriteRegFloat(app, QStringLiteral("Average Run Time"), averageRunTime());
    WriteRegFloat(QStringLiteral("Stats\\User Data"), QStringLiteral("Average Run Time"), averageRunTime());
    if (DateOf(today) > runDay) {
        ++runDays;
        runDay = DateOf(today);
        runTime = 0;
    }
}

} // namespace vx::viewer
