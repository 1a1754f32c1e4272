#include "platform/MessageLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
Q_LOGGING_CATEGORY(lcLogProbe, "vx.test.log")
Q_LOGGING_CATEGORY(lcOther, "other.test.log")

QStringList g_passedOn;
void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
    g_passedOn << QString::fromLatin1(context.category) + QLatin1Char(' ') + text;
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_passedOn.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("vx.test.log.debug=true\nother.test.log.debug=true"));
        m_previous = qInstallMessageHandler(collect);
        vx::installMessageLog(QStringLiteral("probe.log"));
    }
    void TearDown() override {
        vx::removeMessageLog();
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QString folder() const { return m_dir.path() + QStringLiteral("/logs"); }
    QString file() const { return folder() + QStringLiteral("/probe.log"); }

    QTemporaryDir m_dir;
    QtMessageHandler m_previous = nullptr;
};
} // namespace

// Warnings of the program's categories reach the file, also those from before the folder was known;
// debug lines only when asked; every message still goes on to the handler before.
TEST_F(MessageLogTest, WarningsReachTheFileAndEverythingGoesOn) {
    qCWarning(lcLogProbe) << "early warning";
    qCDebug(lcLogProbe) << "early debug";
    vx::setMessageLogFolder({folder()});
    EXPECT_EQ(vx::messageLogPath(), file());
    qCWarning(lcLogProbe) << "second warning";
    qCCritical(lcLogProbe) << "critical";
    qCDebug(lcLogProbe) << "plain debug";
    qCWarning(lcOther) << "foreign warning";

    const QString log = readAll(file());
    EXPECT_TRUE(log.contains("warning vx.test.log: early warning\n")) << qPrintable(log);
    EXPECT_TRUE(log.contains("warning vx.test.log: second warning\n"));
    EXPECT_TRUE(log.contains("critical vx.test.log: critical\n"));
    EXPECT_FALSE(log.contains("debug"));
    EXPECT_FALSE(log.contains("foreign"));
    EXPECT_LT(log.indexOf("early warning"), log.indexOf("second warning"));
    EXPECT_EQ(g_passedOn.size(), 6);
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    vx::setMessageLogFolder({folder(), true});
    qCDebug(lcLogProbe) << "asked debug";
    EXPECT_TRUE(readAll(file()).contains("debug vx.test.log: asked debug\n"));
}

TEST_F(MessageLogTest, CredentialsInUrlsAreMasked) {
    vx::setMessageLogFolder({folder()});
    qCWarning(lcLogProbe).noquote() << "proxy http://jo:s3cret@proxy:8080/x refused";
    const QString log = readAll(file());
    EXPECT_TRUE(log.contains("http://jo:***@proxy:8080/x refused")) << qPrintable(log);
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_TRUE(g_passedOn.last().contains("s3cret")); // standard error sees what it always saw
}

// The file stays under its bound; a full one becomes ".1", replacing the earlier one.
TEST_F(MessageLogTest, BoundAndOneRotation) {
    vx::setMessageLogFolder({folder(), false, 400});
    for (int i = 0; i < 30; ++i)
        qCWarning(lcLogProbe).noquote() << QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0'));
    const QString current = readAll(file()), earlier = readAll(file() + ".1");
    EXPECT_LE(QFileInfo(file()).size(), 400);
    EXPECT_LE(QFileInfo(file() + ".1").size(), 400);
    EXPECT_TRUE(current.contains("line 29\n"));
    EXPECT_FALSE(current.contains("line 00\n"));
    EXPECT_FALSE(earlier.isEmpty());
    EXPECT_FALSE(earlier.contains("line 00\n")); // rotated more than once: the oldest are gone
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);
    // Each line is whole in one file: the two files end where a line ends.
    EXPECT_TRUE(current.endsWith('\n'));
    EXPECT_TRUE(earlier.endsWith('\n'));
}

TEST(MessageLogRules, DebugAskedByRules) {
    struct Case {
        const char* rules;
        const char* category;
        bool asked;
    } cases[] = {
        {"", "vx.update", false},
        {"vx.update.debug=true", "vx.update", true},
        {"vx.update.debug=true", "vx.updates", false},
        {"vx.*.debug=true", "vx.viewer", true},
        {"vx.*=true", "vx.viewer", true},
        {"*=true", "vx.viewer", true},
        {"*.debug=true", "vx.viewer", true},
        {"*viewer*.debug = true", "vx.viewer.run", true},
        {"*.run.debug=true", "vx.viewer.run", true},
        {"vx.*.debug=true;vx.gateway.debug=false", "vx.gateway", false},
        {"vx.gateway.debug=false\nvx.*.debug=true", "vx.gateway", true},
        {"vx.*.warning=true", "vx.viewer", false},
        {"vx.*.debug=yes", "vx.viewer", false},
        {"vx.*.debug", "vx.viewer", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::rulesAskForDebug(QString::fromLatin1(c.rules), QString::fromLatin1(c.category)), c.asked)
            << c.rules << " / " << c.category;
}

TEST(MessageLogRules, CredentialsMasked) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"http://user:pw@host/a", "http://user:***@host/a"},
        {"see ftp://u:p@h and https://a:b@c:81/", "see ftp://u:***@h and https://a:***@c:81/"},
        {"http://user@host/a", "http://user@host/a"},
        {"mail jo@example.com at 10:30", "mail jo@example.com at 10:30"},
        {"http://host:8080/a@b", "http://host:8080/a@b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::withoutCredentials(QString::fromLatin1(c.text)), QString::fromLatin1(c.masked)) << c.text;
}
