// The proxy challenge against the update server in proxy mode, with a made-up host behind it.
#include "UpdateTestSupport.h"

#include "BuildSettings.h"
#include "catalog/QueltTree.h"
#include "common/KVCipher.h"
#include "update/ProxyForm.h"
#include "update/UsageStats.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

using namespace vxtest;

namespace {

QString encipher(const QString& text) {
    return vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + text);
}

class ProxyTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        m_server.setProxyCredentials("agent", "s3cret");
        vx::WriteRegBool("Update", "Auto Configure", false);
        vx::WriteRegString("Update", "Proxy Server", "127.0.0.1");
        vx::WriteRegInteger("Update", "Proxy Port", m_server.port());
        m_engine->ConfigureUpdateLocation();
        // The catalogue host exists only behind the proxy.
        m_engine->setLocation("http://catalog.example.invalid/tessels/tavro_catalogs/", true);
        m_package = packageBytes();
        serve("a100.kv", m_package);
        serve("b200.kv", m_package);
        m_engine->credentialsPrompt = [this](const vx::ProxyCredentials& stored) {
            m_prompts.push_back(stored);
            std::optional<vx::ProxyCredentials> answer;
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.erase(m_answers.begin());
            }
            return answer;
        };
    }
    void storeCredentials(const QString& user, const QString& password) {
        vx::WriteRegString("Update", "Proxy User Name", encipher(user));
        vx::WriteRegString("Update", "Proxy Password", encipher(password));
    }
    bool fetch(const char* name) { return m_engine->FetchFile(m_engine->location() + name, local(name)); }

    QByteArray m_package;
    std::vector<vx::ProxyCredentials> m_prompts;
    std::vector<std::optional<vx::ProxyCredentials>> m_answers;
};

TEST_F(ProxyTest, AcceptedStoredCredentialsNeedNoDialogForTheWholeRun) {
    storeCredentials("agent", "s3cret");
    EXPECT_TRUE(fetch("a100.kv"));
    EXPECT_TRUE(fetch("b200.kv"));
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_TRUE(m_engine->proxyCredentialsTried());
    EXPECT_EQ(readFile(local("b200.kv")), m_package);
    const auto requests = m_server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.last().target.startsWith("http://catalog.example.invalid/"));
    EXPECT_EQ(requests.last().header("Proxy-Authorization"), "Basic " + QByteArray("agent:s3cret").toBase64());
}

TEST_F(ProxyTest, RefusedStoredCredentialsOpenTheDialogFilledWithThem) {
    storeCredentials("agent", "old password");
    m_answers.push_back(vx::ProxyCredentials{"agent", "s3cret"});
    EXPECT_TRUE(fetch("a100.kv"));
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].user, "agent");
    EXPECT_EQ(m_prompts[0].password, "old password");
    EXPECT_TRUE(m_waits.empty());
    // Typed values serve that transfer only and are not stored.
    m_answers.push_back(vx::ProxyCredentials{"agent", "s3cret"});
    EXPECT_TRUE(fetch("b200.kv"));
    EXPECT_EQ(m_prompts.size(), 2u);
    EXPECT_EQ(vx::ReadRegString("Update", "Proxy Password", ""), encipher("old password"));
}

TEST_F(ProxyTest, CancelFailsTheAttemptAndTheRetryAsksAgain) {
    storeCredentials("agent", "old password");
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
    m_engine->setCurrentNode(node);
    m_answers.push_back(std::nullopt);
    m_answers.push_back(vx::ProxyCredentials{"agent", "s3cret"});
    EXPECT_TRUE(fetch("a100.kv"));
    EXPECT_EQ(m_prompts.size(), 2u);
    EXPECT_EQ(m_waits, (std::vector<int>{1000}));
    EXPECT_EQ(readFile(local("a100.kv")), m_package);
    // The failed attempt was marked, and the success cleared the mark's text.
    EXPECT_EQ(node->Action, "");
    EXPECT_EQ(node->GetFont().Color, vx::kLogActiveColor);
}

TEST_F(ProxyTest, WithoutStoredCredentialsTheDialogComesAtOnce) {
    m_answers.push_back(vx::ProxyCredentials{"agent", "s3cret"});
    EXPECT_TRUE(fetch("a100.kv"));
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_TRUE(m_prompts[0].isEmpty());
}

TEST_F(ProxyTest, StatisticsUploadGoesThroughTheConfiguredProxy) {
    storeCredentials("agent", "s3cret");
    vx::WriteRegString("Stats\\User Data", "ID", "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_TRUE(vx::SendStatsToServer(m_engine->http(), "http://stats.example.invalid/tavro/tavrou.dll",
                                      m_engine->context().tempDir));
    ASSERT_EQ(m_server.uploads().size(), 1);
    EXPECT_EQ(vx::ReadRegString("Update", "Send Stats Response", ""), "Success");
    EXPECT_TRUE(m_prompts.empty());
}

TEST(ProxyForm, CaptionFieldsAndNoPasteIntoThePassword) {
    vx::TProxyForm form;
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
    }
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::sendEvent(form.Password, &shiftInsert);
    EXPECT_EQ(form.Password->text(), "");
    // The same keys do paste into the user name, so the refusal above is the password box's own.
    form.Username->clear();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(form.Username, &paste);
    EXPECT_EQ(form.Username->text(), "pasted");
    for (const char c : {'a', 'b'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(form.Password, &press);
    }
    EXPECT_EQ(form.Password->text(), "ab");
}

} // namespace
