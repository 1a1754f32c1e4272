#pragma once
// A generated catalogue served on 127.0.0.1 and a Gateway data folder subscribed to all of it,
// with a headless Gateway run pointed at them (waits are instant).
#include "CatalogueRunSupport.h"
#include "UpdateServer.h"

#include "common/KVIniFiles.h"
#include "gateway/GatewayRunner.h"
#include "gateway/GatewaySettings.h"
#include "platform/ZipArchive.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateLogText.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>

namespace vxtest {

class GatewayFixture : public testing::Test {
protected:
    void SetUp() override {
        auto* box = Sandbox::current();
        m_serverRoot = box->path("server");
        m_data = box->path("data");
        QString error;
        ASSERT_TRUE(vx::catgen::generateServerTree(m_serverRoot, options(), nullptr, &error)) << error.toStdString();
        m_server.setRoot(m_serverRoot);
        m_server.setCaptureFolder(box->path("uploads"));
        ASSERT_TRUE(m_server.start(0, &error)) << error.toStdString();
        m_settings.writeString("Application", "Location", "Springfield");
        m_settings.writeString("Stats\\User Data", "ID", "GW-1");
    }
    void TearDown() override { vx::setClock({}); }

    virtual vx::catgen::Options options() const { return catalogueOptions(24); }

    // A mirror as "catgen data --gateway" prepares it: everything installed and subscribed.
    void installMirror() {
        auto o = options();
        o.gatewayFolder = true;
        QString error;
        ASSERT_TRUE(vx::catgen::generateDataFolder(m_data, o, nullptr, &error)) << error.toStdString();
        m_settings.writeInteger("Internet Pricing", "File Version", o.priceListNumber);
        m_settings.writeString("Application", "Help Version", VARNEX_FILE_VERSION);
        m_settings.writeString("Application", "Varnex", VARNEX_FILE_VERSION);
    }
    // The program's folders in the sandbox, the data folder and the application data folder
    // created, and the update server as its Internet path (a program started on them).
    void useSandboxFolders(const QString& appData) {
        QDir().mkpath(appData);
        QDir().mkpath(m_data);
        m_settings.writeString(QString(), "Application Data Directory", appData + "/");
        m_settings.writeString(QString(), "Data Sources Directory", m_data + "/");
        m_settings.writeString("Update", "Internet Path", baseUrl());
    }
    // An empty mirror: only the data-source list of the settings.
    void emptyMirror() {
        const QString full = Sandbox::current()->path("full");
        auto o = options();
        o.gatewayFolder = true;
        QString error;
        ASSERT_TRUE(vx::catgen::generateDataFolder(full, o, nullptr, &error)) << error.toStdString();
        QDir().mkpath(m_data);
        ASSERT_TRUE(QFile::copy(full + "/Catalogs.dat", m_data + "/Catalogs.dat"));
    }

    QString catalogBase() const { return m_serverRoot + "/" + vx::catgen::kCatalogBase; }
    QString baseUrl() const { return m_server.baseUrl() + vx::catgen::kCatalogBase + "/"; }

    vx::gateway::GatewayContext context() const {
        auto* box = Sandbox::current();
        vx::gateway::GatewayContext c;
        c.engine.dataSourcesDir = m_data + "/";
        c.engine.tempDir = box->path("staging") + "/";
        c.engine.appDataDir = box->path("appdata") + "/";
        c.engine.updateBaseUrl = baseUrl();
        c.engine.settings = &m_settings;
        c.engine.ownVersion = VARNEX_FILE_VERSION;
        c.statsUrl = m_server.baseUrl() + "tavro/tavrou.dll";
        c.updaterPublicKeyHex = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
        return c;
    }

    // One run as the driver makes it; the start is fixed so that logs compare.
    std::unique_ptr<vx::gateway::GatewayRunner>
    runOnce(const std::function<void(vx::gateway::GatewayUpdateRun&)>& prepare = {}) {
        auto runner = std::make_unique<vx::gateway::GatewayRunner>(context());
        auto& run = runner->run();
        run.engine().setWaiter([](int, const std::function<bool()>&) {});
        run.engine().http().setTimeout(1500);
        if (prepare)
            prepare(run);
        m_server.clearRequests();
        EXPECT_EQ(runner->runOnce(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0)), vx::gateway::GatewayRunner::Outcome::Ran);
        m_runFailed = runner->lastFailed();
        m_logText = vx::UpdateLogText(run.log());
        return runner;
    }

    // Changes a value of the served information file.
    void setServedInfo(const QString& key, const QString& value) { vxtest::setServedInfo(catalogBase(), key, value); }
    vx::catgen::BumpResult bumpServer(int changed, int added = 0) {
        vx::catgen::BumpOptions bump;
        bump.changed = changed;
        bump.added = added;
        vx::catgen::BumpResult result;
        QString error;
        EXPECT_TRUE(vx::catgen::bumpCatalogue(m_serverRoot, bump, &result, &error)) << error.toStdString();
        return result;
    }

    int packageRequests() const {
        return m_server.requestCount("*.kv") - m_server.requestCount("*tavro_help.kv") -
               m_server.requestCount("*ipl.kv");
    }
    QString sourceFolder(const char* id) const {
        return m_data + "/" + QLatin1String(vx::catgen::sourceById(QLatin1String(id))->localFolder);
    }
    QString servedFolder(const char* id) const {
        return catalogBase() + "/" + QLatin1String(vx::catgen::sourceById(QLatin1String(id))->serverFolder);
    }
    // The first leaf of a manifest with a package name.
    static vx::TQueltTreeNode* firstPackage(vx::TQueltTree& tree, int skip = 0) {
        for (vx::TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
            vx::TQueltTreeNode* q = vx::AsQuelt(n);
            if (q && !n->GetFirstChild() && q->Filename.size() > 6 && !q->Discontinued && skip-- == 0)
                return q;
        }
        return nullptr;
    }

    // Ticks only the given sources in the run's list in memory.
    static void subscribeOnly(vx::gateway::GatewayUpdateRun& run, const QStringList& ids) {
        for (vx::TDCTreeNode* n = run.catalogs().Items().GetFirstNode(); n; n = n->GetNext()) {
            const vx::TQueltTreeNode* q = vx::AsQuelt(n);
            if (q && !n->GetFirstChild())
                n->SetState(ids.contains(q->Record_ID) ? vx::cbChecked : vx::cbUnchecked);
        }
    }

    QString m_serverRoot;
    QString m_data;
    vx::UpdateServer m_server;
    mutable vx::gateway::GatewaySettings m_settings;
    bool m_runFailed = false;
    QString m_logText;
};

} // namespace vxtest
