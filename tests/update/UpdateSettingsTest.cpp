// The engine's settings reads: a value of another type counts as missing, and what was swallowed
// is logged in the update category.
#include "UpdateTestSupport.h"

#include "update/UpdateSettings.h"

#include <QStringList>

#include <functional>

using namespace vxtest;

namespace {

// Every log line that reaches capture while it is installed lands here. Both tests share it, so
// each clears it just before installing the handler.
QStringList g_messages;

// Each line is stored as "category: message", so the prefix checks below test the logging category
// as well as the text.
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    g_messages << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

// The proxy port is stored as text and read as an integer, so the read must give its fallback 80
// and log exactly one line naming the section and value.
TEST(ViewerRegistrySettings, UnreadableValueGivesTheFallbackAndIsLogged) {
    vx::WriteRegString(S::kSection, S::kProxyPort.name, "not a number");
    g_messages.clear();
    // The previous handler comes back straight after the read, so only lines logged by the read
    // itself are captured.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    vx::ViewerRegistrySettings settings;
    const int port = settings.readInteger(S::kSection, S::kProxyPort.name, 80);
    qInstallMessageHandler(previous);
    EXPECT_EQ(port, 80);
    ASSERT_EQ(g_messages.size(), 1) << g_messages.join("\n").toStdString();
    EXPECT_TRUE(g_messages[0].startsWith("vx.update: setting \"Update\" \"Proxy Port\" unreadable"))
        << g_messages[0].toStdString();
}

// Every typed read of the Viewer's store: a value of another type gives the fallback and one line.
TEST(ViewerRegistrySettings, EveryReadOfAValueOfAnotherTypeGivesTheFallbackAndIsLogged) {
    // A section of its own, so the values written here cannot clash with the update settings.
    const QString section = "Mistyped";
    vx::WriteRegInteger(section, "Number", 7);
    vx::WriteRegString(section, "Text", "not a number at all");
    vx::ViewerRegistrySettings settings;
    struct Case {
        const char* name;
        // True when the read gave its fallback. The bool case passes true as its fallback, so a
        // plain true result means the fallback was used.
        std::function<bool()> readsFallback;
    } cases[] = {
        {"float of a number", [&] { return settings.readFloat(section, "Number", 2.5) == 2.5; }},
        {"text of a number", [&] { return settings.readString(section, "Number", "x") == "x"; }},
        {"integer of a text", [&] { return settings.readInteger(section, "Text", 3) == 3; }},
        {"bool of a text", [&] { return settings.readBool(section, "Text", true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        // The handler is installed per case around the read alone, so each case must log its own
        // single line.
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        const bool fallback = c.readsFallback();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(fallback);
        ASSERT_EQ(g_messages.size(), 1) << g_messages.join("\n").toStdString();
        EXPECT_TRUE(g_messages[0].startsWith("vx.update: setting \"Mistyped\"")) << g_messages[0].toStdString();
    }
}

} // namespace
