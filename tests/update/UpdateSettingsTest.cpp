// The engine's settings reads: a value of another type counts as missing, and what was swallowed
// is logged in the update category.
#include "UpdateTestSupport.h"

#include "update/UpdateSettings.h"

#include <QStringList>

using namespace vxtest;

namespace {

QStringList g_messages;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    g_messages << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

TEST(ViewerRegistrySettings, UnreadableValueGivesTheFallbackAndIsLogged) {
    vx::WriteRegString(S::kSection, S::kProxyPort.name, "not a number");
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    vx::ViewerRegistrySettings settings;
    const int port = settings.readInteger(S::kSection, S::kProxyPort.name, 80);
    qInstallMessageHandler(previous);
    EXPECT_EQ(port, 80);
    ASSERT_EQ(g_messages.size(), 1) << g_messages.join("\n").toStdString();
    EXPECT_TRUE(g_messages[0].startsWith("vx.update: setting \"Update\" \"Proxy Port\" unreadable"))
        << g_messages[0].toStdString();
}

} // namespace
