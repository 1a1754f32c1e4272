// The proxy challenge against the update server in proxy mode, with a made-up host behind it.
#include "UpdateTestSupport.h"

#include "catalog/QueltTree.h"
#include "update/UsageStats.h"

#include <QFileInfo>

using namespace vxtest;

namespace {

// Stored credentials the proxy accepts serve both fetches with no prompt at all, and the last
// request goes to the proxy with an absolute target and a Basic header holding user:password in
// base64.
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

// The refused stored pair fills the one prompt, password included, and no wait is recorded before
// the retry with the typed values.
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
    // The stored password is still the enciphered old one, which is why the second fetch had to
    // prompt again.
    EXPECT_EQ(vx::ReadRegString(S::kSection, S::kProxyPassword.name, ""), encipher("old password"));
}

// One cancelled prompt fails the first attempt; the retry comes after a single recorded wait of
// 1000, prompts again and succeeds.
TEST_F(ProxyTest, CancelFailsTheAttemptAndTheRetryAsksAgain) {
    storeCredentials("agent", "old password");
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
    m_engine->setCurrentNode(node);
    // Answers are taken in order: nullopt is the cancel, and the credentials answer the retry's
    // prompt.
    m_answers.push_back(std::nullopt);
    m_answers.push_back(vx::ProxyCredentials{"agent", "s3cret"});
    EXPECT_TRUE(fetch("a100.kv"));
    EXPECT_EQ(m_prompts.size(), 2u);
    EXPECT_EQ(m_waits, (std::vector<int>{1000}));
    EXPECT_EQ(readFile(local("a100.kv")), m_package);
    // The failed attempt was marked, and the success cleared the mark's text.
    EXPECT_EQ(node->Action, "");
    // After the success, the node's colour is back to the active log colour.
    EXPECT_EQ(node->GetFont().Color, vx::kLogActiveColor);
}

TEST_F(ProxyTest, WithoutStoredCredentialsTheDialogComesAtOnce) {
    m_answers.push_back(vx::ProxyCredentials{"agent", "s3cret"});
    EXPECT_TRUE(fetch("a100.kv"));
    ASSERT_EQ(m_prompts.size(), 1u);
    // With nothing stored, the one prompt opens empty.
    EXPECT_TRUE(m_prompts[0].isEmpty());
}

// The upload goes through the engine's own http client, so the stored credentials satisfy the
// proxy without a prompt; exactly one upload arrives, and the server's response is kept as
// "Success".
TEST_F(ProxyTest, StatisticsUploadGoesThroughTheConfiguredProxy) {
    storeCredentials("agent", "s3cret");
    vx::WriteRegString("Stats\\User Data", "ID", "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_TRUE(vx::SendStatsToServer(m_engine->http(), "http://stats.example.invalid/tavro/tavrou.dll",
                                      m_engine->context().tempDir));
    ASSERT_EQ(m_server.uploads().size(), 1);
    EXPECT_EQ(vx::ReadRegString(S::kSection, S::kSendStatsResponse.name, ""), "Success");
    EXPECT_TRUE(m_prompts.empty());
}

} // namespace
