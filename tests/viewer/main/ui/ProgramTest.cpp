// The real program, started offscreen in the sandbox: the hand-over to a first instance that runs
// in the test process, the socket races, the signals and the window's place on given screens.
#include "../StaleSocket.h"
#include "Sandbox.h"

#include "CatalogGenerator.h"

#include "common/RegUtils.h"
#include "platform/ZipArchive.h"
#include "viewer/main/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

std::unique_ptr<QProcess> start(const QStringList& args, const QString& platform = QStringLiteral("offscreen")) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("VARNEX_UNATTENDED", "1");
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(VARNEX_PROGRAM), args);
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
}

// Keeps the test process's events running (the first instance lives here) until the program ends.
bool finishes(QProcess& p, int ms) {
    QDeadlineTimer deadline(ms);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    return p.state() == QProcess::NotRunning;
}

bool until(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

void terminate(QProcess& p) {
    p.terminate(); // SIGTERM: closes as "E&xit" does
    EXPECT_TRUE(finishes(p, 15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}

TEST(ViewerProgram, SecondInstanceHandsOverToTheFirst) {
    InstanceChannel first(instanceSocketPath());
    ASSERT_EQ(first.claim(0), InstanceChannel::Claim::First);
    QList<QPair<quint32, TStartupRequest>> got;
    first.setHandler([&got](quint32 kind, const TStartupRequest& r) { got.append({kind, r}); });
    const QString id30 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    struct Case {
        QStringList args;
        int received; // -1: nothing
        QString source, item;
    } cases[] = {
        {{}, int(kRequestToFront), "", ""},
        {{"-silent"}, -1, "", ""},
        {{"-ww", "-c01234567"}, int(kRequestOpenItem), "2", "C01234567"},
        {{"--WW", "x"}, int(kRequestOpenItem), "", ""},
        {{"-US", id30}, int(kRequestOpenItem), "3", id30.left(25)},
    };
    for (const Case& c : cases) {
        got.clear();
        auto p = start(c.args);
        ASSERT_TRUE(finishes(*p, 15000)) << qPrintable(c.args.join(' '));
        EXPECT_EQ(p->exitCode(), 0) << qPrintable(c.args.join(' '));
        if (c.received < 0) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        ASSERT_EQ(got.size(), 1) << qPrintable(c.args.join(' '));
        EXPECT_EQ(int(got[0].first), c.received);
        EXPECT_EQ(got[0].second.sourceId, c.source);
        EXPECT_EQ(got[0].second.itemId, c.item);
    }
    // An uninstall while the Viewer runs only says so.
    got.clear();
    auto p = start({"-UNINSTALL"});
    ASSERT_TRUE(finishes(*p, 15000));
    EXPECT_EQ(p->exitCode(), 1); // refused: nothing was removed
    EXPECT_TRUE(p->readAllStandardError().contains("Close the Varnex before running the uninstall."));
    EXPECT_TRUE(got.isEmpty());
}

TEST(ViewerProgram, UninstallWithoutARunningViewer) {
    // Unattended, the uninstall window would wait for a click forever: it refuses, removing nothing.
    auto p = start({"-uninstall"});
    ASSERT_TRUE(finishes(*p, 15000));
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_TRUE(p->readAllStandardError().contains("does not run unattended"));
    EXPECT_TRUE(QFile::exists(QStringLiteral(VARNEX_PROGRAM)));
}

TEST(ViewerProgram, SilentFirstInstanceSecondEndsInTime) {
    InstanceChannel first(instanceSocketPath());
    ASSERT_EQ(first.claim(0), InstanceChannel::Claim::First); // never gets a handler
    QElapsedTimer clock;
    clock.start();
    auto p = start({});
    // It gives up after its 10-second wait; the margin above it is for a start on a loaded machine.
    ASSERT_TRUE(finishes(*p, 30000));
    EXPECT_GE(clock.elapsed(), 10000);
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_TRUE(p->readAllStandardError().contains("did not answer"));
}

TEST(ViewerProgram, KilledInstanceSocketDoesNotBlock) {
    const QString path = instanceSocketPath();
    ASSERT_TRUE(vxtest::makeStaleSocket(path));
    auto p = start({"-silent"});
    EXPECT_TRUE(until([&] { return InstanceChannel::instanceAnswers(path); }, 15000));
    EXPECT_EQ(p->state(), QProcess::Running);
    terminate(*p);
}

TEST(ViewerProgram, TwoStartsAtOnceLeaveOne) {
    auto a = start({"-silent"});
    auto b = start({"-silent"});
    EXPECT_TRUE(until([&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 20000));
    QCoreApplication::processEvents();
    QProcess& ended = a->state() == QProcess::NotRunning ? *a : *b;
    QProcess& running = &ended == a.get() ? *b : *a;
    EXPECT_EQ(ended.exitCode(), 0);
    // The other one stays.
    until([] { return false; }, 1000);
    EXPECT_EQ(running.state(), QProcess::Running);
    terminate(running);
}

TEST(ViewerProgram, FatalSignalReportGoesOutAtTheNextStart) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString appData = box.path("appdata/");
    QDir().mkpath(appData);
    WriteRegString("", "Application Data Directory", appData);
    WriteRegBool("Error Log", "Log Errors", true);
    WriteRegInteger("Error Log", "Error Sending", 0);
    auto p = start({"-silent"});
    ASSERT_TRUE(until([] { return InstanceChannel::instanceAnswers(instanceSocketPath()); }, 15000));
    // The window is up once its first statistics are written.
    ASSERT_TRUE(until([] { return RegValueExists("Stats\\User Data", "Date"); }, 15000));
    until([] { return false; }, 500);
    ::kill(pid_t(p->processId()), SIGSEGV);
    ASSERT_TRUE(finishes(*p, 15000));
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    const QByteArray pending = vxtest::readFile(appData + "Pending Bug Report.txt");
    EXPECT_TRUE(pending.contains("Exception: Fatal signal"));
    EXPECT_TRUE(pending.endsWith("11\n"));
    // The next start saves it in the documents folder and forgets it.
    auto next = start({"-silent"});
    ASSERT_TRUE(until([] { return InstanceChannel::instanceAnswers(instanceSocketPath()); }, 15000));
    terminate(*next);
    EXPECT_FALSE(QFile::exists(appData + "Pending Bug Report.txt"));
    const QDir docs(box.home() + "/Documents/Quelt Varnex");
    const QStringList saved = docs.entryList({"Bug Report *.txt"});
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(vxtest::readFile(docs.filePath(saved[0])).contains("Exception: Fatal signal"));
}

// Started as from a desktop menu (its standard error a pipe nobody reads), the Viewer keeps its
// warnings in the log of its application data folder: here the default one, as its damaged
// settings name none.
TEST(ViewerProgram, WarningsReachTheLogFolder) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    box.writeFile("home/.config/varnex/user.settings", "garbage\n{");
    auto p = start({"-silent"});
    ASSERT_TRUE(until([] { return InstanceChannel::instanceAnswers(instanceSocketPath()); }, 15000));
    terminate(*p);
    const QByteArray log = vxtest::readFile(box.machine() + "/Quelt Varnex/varnex.log");
    EXPECT_TRUE(log.contains("warning vx.platform: the settings file")) << log.constData();
    EXPECT_TRUE(log.contains("user.settings\" is damaged"));
}

TEST(ViewerProgram, WindowPlacedOnTheGivenScreen) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString screens = box.writeFile(
        "screens.json", R"({"screens":[{"name":"S1","x":0,"y":0,"width":1024,"height":768,"logicalDpi":96}]})");
    const QString platform = "offscreen:configfile=" + screens;
    struct Case {
        const char* what;
        int storedWidth; // 0: none stored
        int left, width, height, panel;
    } cases[] = {
        {"first start on a small screen", 0, 50, 924, 668, 188},
        {"wider than the screen", 3000, 0, 1024, 668, 188},
        {"narrower than the smallest window", 500, 50, 700, 668, 188},
    };
    for (const Case& c : cases) {
        DeleteRegKey("\\App Settings");
        if (c.storedWidth)
            WriteRegInteger("App Settings", "Width", c.storedWidth);
        auto p = start({"-silent"}, platform);
        until([&] { return InstanceChannel::instanceAnswers(instanceSocketPath()); }, 15000);
        until([] { return false; }, 300);
        terminate(*p);
        EXPECT_EQ(ReadRegInteger("App Settings", "Left", -1), c.left) << c.what;
        EXPECT_EQ(ReadRegInteger("App Settings", "Width", -1), c.width) << c.what;
        EXPECT_EQ(ReadRegInteger("App Settings", "Height", -1), c.height) << c.what;
        EXPECT_EQ(ReadRegInteger("App Settings", "Tree Panel Width", -1), c.panel) << c.what;
    }
}

} // namespace

// The start-up waits (the splash window, the wait after the window shows, the price lists) keep
// events running: a close in any of them ends the program, and what it leaves does not keep the
// next start from showing its window.
TEST(ViewerProgram, CloseAtAnyMomentOfTheStartEndsTheProgram) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    QDir().mkpath(box.path("appdata"));
    catgen::Options o;
    o.documents = 40;
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(box.path("data/"), o, nullptr, &error)) << qPrintable(error);
    WriteRegString("", "Application Data Directory", box.path("appdata/"));
    WriteRegString("", "Data Sources Directory", box.path("data/"));
    const QString socket = instanceSocketPath();

    for (int ms = 0; ms <= 3000; ms += 200) {
        auto p = start({}); // the splash path: every wait of the start
        until([] { return false; }, ms);
        if (p->state() == QProcess::Running)
            ::kill(pid_t(p->processId()), SIGTERM);
        // Generous: a sanitizer build on a busy machine takes seconds to build the window it closes.
        const bool ended = finishes(*p, 30000);
        EXPECT_TRUE(ended) << "SIGTERM after " << ms << " ms";
        if (!ended) {
            p->kill();
            p->waitForFinished(5000);
            continue;
        }
        // A close that the program saw ends it as "E&xit" does.
        if (p->exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(p->exitCode(), 0) << ms << " ms: " << p->readAllStandardError().constData();
        }
        EXPECT_FALSE(InstanceChannel::instanceAnswers(socket)) << ms << " ms";
    }

    // The next start is the first instance again and reaches its home page.
    auto next = start({});
    QByteArray err;
    EXPECT_TRUE(until(
        [&] {
            err += next->readAllStandardError();
            return err.contains("varnex: document page shown") || next->state() != QProcess::Running;
        },
        30000))
        << err.constData();
    EXPECT_TRUE(err.contains("varnex: document page shown")) << err.constData();
    ASSERT_EQ(next->state(), QProcess::Running) << err.constData();
    EXPECT_TRUE(InstanceChannel::instanceAnswers(socket));
    terminate(*next);
    EXPECT_FALSE(InstanceChannel::instanceAnswers(socket));
}

// A Viewer whose main thread lays a page out for long still ends within 5 s of SIGTERM: a logout or
// a service manager must be able to stop it. Ended by the signal while the page is laid out (its
// close never ran), it has still saved the window's place. The home pages hold six levels of
// tables around 20,000 paragraphs: seconds of layout on any machine.
TEST(ViewerProgram, SigtermEndsTheViewerDuringALongLayout) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    QDir().mkpath(box.path("appdata"));
    catgen::Options o;
    o.documents = 40;
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(box.path("data/"), o, nullptr, &error)) << qPrintable(error);
    WriteRegString("", "Application Data Directory", box.path("appdata/"));
    WriteRegString("", "Data Sources Directory", box.path("data/"));
    QByteArray html = "<html><body>" + QByteArray("<table border=1><tr><td>").repeated(6);
    for (int i = 0; i < 20000; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + " of the innermost cell</p>\r\n";
    html += QByteArray("</td></tr></table>").repeated(6) + "</body></html>";
    int homes = 0;
    for (const QString& source : QDir(box.path("data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& package : QDir(box.path("data/" + source)).entryList({"home_*.KV"})) {
            const QString path = box.path("data/" + source + "/" + package);
            const QString member = package.chopped(3) + ".html";
            ASSERT_TRUE(writeZipFile(path, {{member, html}}, readZipComment(path))) << qPrintable(path);
            ++homes;
        }
    ASSERT_GT(homes, 0);

    auto p = start({});
    QByteArray err;
    ASSERT_TRUE(until([] { return InstanceChannel::instanceAnswers(instanceSocketPath()); }, 30000));
    // A request to come to the front that gets no answer: the main thread is busy with the page.
    QDeadlineTimer busy(60000);
    while (sendStartupRequest(instanceSocketPath(), kRequestToFront, {}, 1500) == SendResult::Answered &&
           !busy.hasExpired())
        until([] { return false; }, 100);
    err += p->readAllStandardError();
    ASSERT_FALSE(err.contains("varnex: document page shown")) << "the page was laid out before the signal";
    QDeadlineTimer deadline(5000);
    ::kill(pid_t(p->processId()), SIGTERM);
    const bool ended = finishes(*p, 5000);
    EXPECT_TRUE(ended) << "still running " << 5000 - deadline.remainingTime() << " ms after SIGTERM";
    if (!ended) {
        p->kill();
        p->waitForFinished(5000);
        return;
    }
    // Ended by the signal after the grace (its close never ran), or closed as "E&xit" does where the
    // page opening let events run in time (a slower build spends longer before the layout).
    EXPECT_NE(ReadRegInteger("App Settings", "Width", -1), -1);
    EXPECT_FALSE(InstanceChannel::instanceAnswers(instanceSocketPath()));
    const QByteArray log = vxtest::readFile(box.path("appdata/varnex.log"));
    if (p->exitStatus() == QProcess::CrashExit)
        EXPECT_TRUE(log.contains("did not end within")) << log.constData();
    else
        EXPECT_EQ(p->exitCode(), 0);
}
