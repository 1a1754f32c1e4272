/*
 * Tests vx::attempt, which runs a step under a logging category and a description and returns a
 * Result. Thrown exceptions become failures logged as warnings, while failures the step returns
 * itself are logged at debug level. The fixture turns on debug output for the probe category and
 * installs a handler that records each message with its category and type; TearDown restores the
 * previous handler and the filter rules.
 */
#include "platform/Result.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lcProbe, "vx.test.probe")

QStringList g_lines;
QList<QtMsgType> g_types;
// Prefixes the category name and a space, which is the form the expected lines use.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    g_lines << QString::fromLatin1(context.category) + QLatin1Char(' ') + text;
    g_types << type;
}

class AttemptTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        g_types.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("vx.test.probe.debug=true"));
        // The previous handler is kept so that TearDown can reinstall it and later tests do not
        // write into these globals.
        m_previous = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QtMessageHandler m_previous = nullptr;
};
} // namespace

// What would have been swallowed comes back as a failure and leaves one line under the caller's category.
TEST_F(AttemptTest, ThrownErrorsBecomeFailuresWithALogLine) {
    struct Case {
        const char* name;
        std::function<void()> step;
        QString error;
    };
    const Case cases[] = {
        {"std exception", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
        {"anything else", [] { throw 42; }, QStringLiteral("unknown error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per case, so each case clears the globals itself.
        g_lines.clear();
        g_types.clear();
        const vx::Result r = vx::attempt(lcProbe(), "saving the list", c.step);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
        ASSERT_EQ(g_lines.size(), 1);
        EXPECT_EQ(g_lines[0], QStringLiteral("vx.test.probe saving the list failed: ") + c.error);
        EXPECT_EQ(g_types[0], QtWarningMsg); // nobody expected it: the program's log keeps it
    }
}

TEST_F(AttemptTest, StepsThatSucceedOrReportLogOnlyFailures) {
    // A step returning void counts as success, just as one returning Result::success() does.
    EXPECT_TRUE(vx::attempt(lcProbe(), "a", [] {}).ok());
    EXPECT_TRUE(vx::attempt(lcProbe(), "b", [] { return vx::Result::success(); }).ok());
    EXPECT_EQ(vx::attempt(lcProbe(), "c", [] { return vx::Result::cancelled(); }).status,
              vx::Result::Status::Cancelled);
    // Neither success nor cancellation writes a log line.
    EXPECT_TRUE(g_lines.isEmpty());
    const vx::Result r = vx::attempt(lcProbe(), "d", [] { return vx::Result::failure(QStringLiteral("no key")); });
    EXPECT_EQ(r.error, QStringLiteral("no key"));
    EXPECT_EQ(g_lines, QStringList{QStringLiteral("vx.test.probe d failed: no key")});
    // A failure the step reports itself is logged only at debug level, unlike a thrown one.
    EXPECT_EQ(g_types, QList<QtMsgType>{QtDebugMsg});
}
