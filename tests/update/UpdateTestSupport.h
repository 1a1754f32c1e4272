#pragma once
// A loopback update server serving a sandbox folder, and an engine pointed at it with instant waits.
#include "Sandbox.h"
#include "UpdateServer.h"

#include "BuildSettings.h"
#include "catalog/TreeStream.h"
#include "common/KVCipher.h"
#include "common/RegUtils.h"
#include "platform/ZipArchive.h"
#include "update/UpdateEngine.h"
#include "update/UpdateSettingNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

namespace vxtest {

namespace S = vx::updatesettings;

// A document package: a zip with one stored HTML member.
inline QByteArray packageBytes(const QByteArray& html = "<p>Datasheet</p>") {
    vx::ZipMember member;
    member.name = "doc.htm";
    member.data = html;
    member.stored = true;
    member.modified = QDateTime(QDate(2009, 5, 4), QTime(10, 0)); // the same bytes at every call
    return vx::writeZipData({member}, "05042009.3");
}

// A tree file holding one plain node with the given text.
inline QByteArray treeFileBytes(const QString& text = "Root") {
    vx::TreeStream stream;
    vx::TreeStreamNode node;
    vx::TreeProperty prop;
    prop.index = vx::tpText;
    prop.value = vx::TreeValue::ofString(text);
    node.properties.push_back(prop);
    stream.nodes.push_back(node);
    vx::ZipMember member;
    member.name = "Catalog.man";
    member.data = vx::writeTreeStream(stream);
    member.modified = QDateTime(QDate(2012, 6, 29), QTime(10, 0)); // the same bytes at every call
    return vx::writeZipData({member}, "1.0");
}

// Records what a label or bar is told.
class RecordingSink : public vx::ProgressSink {
public:
    void setText(const QString& text) override { texts.push_back(text); }
    void setTotal(qint64 maximum) override { range = maximum; }
    void setPosition(qint64 position) override { position_ = position; }
    void setBarVisible(bool visible) override { barVisible = visible; }
    std::vector<QString> texts;
    qint64 range = -1;
    qint64 position_ = -1;
    bool barVisible = true;
};

class UpdateFixture : public testing::Test {
protected:
    void SetUp() override {
        auto* box = Sandbox::current();
        m_server.setRoot(box->path("server/products"));
        QString error;
        ASSERT_TRUE(m_server.start(0, &error)) << error.toStdString();
        m_base = m_server.baseUrl() + "tessels/tavro_catalogs/";
        QDir().mkpath(box->path("data"));
        QDir().mkpath(box->path("work"));
        QDir().mkpath(box->path("appdata"));
        vx::UpdateContext context;
        context.dataSourcesDir = box->path("data") + "/";
        context.tempDir = box->path("work") + "/";
        context.appDataDir = box->path("appdata") + "/";
        context.updateBaseUrl = m_base;
        context.settings = &m_settings;
        m_engine = std::make_unique<vx::TUpdateEngine>(context);
        m_engine->setWaiter([this](int ms, const std::function<bool()>&) {
            m_waits.push_back(ms);
            if (onWait)
                onWait(ms);
        });
        m_engine->http().setTimeout(2000);
        m_engine->BeginRun();
        m_engine->ConfigureUpdateLocation();
    }

    // Places a file on the server below the catalogue base.
    void serve(const QString& relative, const QByteArray& data) {
        Sandbox::current()->writeFile("server/products/tessels/tavro_catalogs/" + relative, data);
    }
    QString local(const QString& relative) const { return Sandbox::current()->path("data/" + relative); }

    vx::UpdateServer m_server;
    QString m_base;
    vx::ViewerRegistrySettings m_settings;
    std::unique_ptr<vx::TUpdateEngine> m_engine;
    std::vector<int> m_waits;
    std::function<void(int)> onWait;
};

// A setting value enciphered the way the program stores it.
inline QString encipher(const QString& text) {
    return vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + text);
}

// The update server in proxy mode in front of a made-up catalogue host, an engine configured for
// it and a recording credentials prompt.
class ProxyTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        m_server.setProxyCredentials("agent", "s3cret");
        vx::WriteRegBool(S::kSection, S::kAutoConfigure.name, false);
        vx::WriteRegString(S::kSection, S::kProxyServer.name, "127.0.0.1");
        vx::WriteRegInteger(S::kSection, S::kProxyPort.name, m_server.port());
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
        vx::WriteRegString(S::kSection, S::kProxyUserName.name, encipher(user));
        vx::WriteRegString(S::kSection, S::kProxyPassword.name, encipher(password));
    }
    bool fetch(const QString& name) { return m_engine->FetchFile(m_engine->location() + name, local(name)); }

    QByteArray m_package;
    std::vector<vx::ProxyCredentials> m_prompts;
    std::vector<std::optional<vx::ProxyCredentials>> m_answers;
};

} // namespace vxtest
