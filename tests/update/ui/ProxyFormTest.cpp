// The proxy credentials dialog, and the engine without one.
#include "UpdateTestSupport.h"

#include "catalog/QueltTree.h"
#include "update/ui/ProxyForm.h"

#include "UserInput.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

using namespace vxtest;

namespace {

TEST(ProxyForm, CaptionFieldsAndNoPasteIntoThePassword) {
    vx::TProxyForm form;
    form.show(); // so that every key pressed below is let go through the window system
    EXPECT_EQ(form.windowTitle(), "Proxy Credentials");
    EXPECT_EQ(form.SaveBtn->text(), "Save");
    EXPECT_TRUE(form.SaveBtn->isDefault());
    EXPECT_EQ(form.CancelBtn->text(), "Cancel");
    EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.Password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.Password), '#');
    form.setCredentials({"agent", "pw"});
    EXPECT_EQ(form.Username->text(), "agent");
    EXPECT_EQ(form.credentials().password, "pw");

    form.Password->clear();
    QApplication::clipboard()->setText("pasted");
    for (const QKeySequence::StandardKey key : {QKeySequence::Paste}) {
        const QKeyCombination combo = QKeySequence(key)[0];
        QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
        QApplication::sendEvent(form.Password, &press);
        userKeyRelease(form.Password, combo.key());
    }
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::sendEvent(form.Password, &shiftInsert);
    userKeyRelease(form.Password, Qt::Key_Insert);
    EXPECT_EQ(form.Password->text(), "");
    // The same keys do paste into the user name, so the refusal above is the password box's own.
    form.Username->clear();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(form.Username, &paste);
    userKeyRelease(form.Username, Qt::Key_V);
    EXPECT_EQ(form.Username->text(), "pasted");
    for (const char c : {'a', 'b'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(form.Password, &press);
        userKeyRelease(form.Password, press.key());
    }
    EXPECT_EQ(form.Password->text(), "ab");
}

// A suite name of its own: the sanitizer tree runs each suite of a program as one test.
class ProxyPromptTest : public ProxyTest {};

// Without a prompt the engine has nobody to ask: a refused transfer fails with the proxy's error,
// and no window opens (a modal one would be found and closed by the watch).
TEST_F(ProxyPromptTest, WithoutAPromptTheChallengeFailsWithTheProxyErrorAndNoWindow) {
    storeCredentials("agent", "old password");
    m_engine->credentialsPrompt = {};
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
    m_engine->setCurrentNode(node);
    QStringList opened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened << modal->windowTitle();
            modal->close();
        }
    });
    watch.start(20);
    EXPECT_FALSE(fetch("a100.kv"));
    watch.stop();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    EXPECT_TRUE(node->Action.contains("(Error - HTTP Error #407)")) << node->Action.toStdString();
    EXPECT_FALSE(QFileInfo::exists(local("a100.kv")));
}

} // namespace
