#pragma once
// A generated catalogue served on 127.0.0.1 and an installed data-sources folder of the same
// catalogue, with a headless update run pointed at them (waits are instant).
#include "CatalogueRunSupport.h"
#include "Sandbox.h"
#include "UpdateServer.h"

#include "catalog/QueltTree.h"
#include "common/KVIniFiles.h"
#include "common/RegUtils.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateLogText.h"
#include "update/UpdateSettings.h"
#include "viewer/update/ViewerUpdateRun.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <map>
#include <memory>

namespace vxtest {

class RunFixture : public testing::Test {
protected:
    void SetUp() override {
        auto* box = Sandbox::current();
        m_serverRoot = box->path("server");
        m_data = box->path("data");
        QString error;
        const auto options = catalogueOptions();
        ASSERT_TRUE(vx::catgen::generateServerTree(m_serverRoot, options, nullptr, &error)) << error.toStdString();
        ASSERT_TRUE(vx::catgen::generateDataFolder(m_data, options, nullptr, &error)) << error.toStdString();
        m_server.setRoot(m_serverRoot);
        ASSERT_TRUE(m_server.start(0, &error)) << error.toStdString();
        // The installed price list is the served one.
        m_settings.writeInteger("Internet Pricing", "File Version", options.priceListNumber);
    }

    QString catalogBase() const { return m_serverRoot + "/" + vx::catgen::kCatalogBase; }

    vx::viewer::ViewerUpdateContext context() const {
        auto* box = Sandbox::current();
        vx::viewer::ViewerUpdateContext c;
        c.engine.dataSourcesDir = m_data + "/";
        c.engine.tempDir = box->path("work") + "/";
        c.engine.appDataDir = box->path("appdata") + "/";
        c.engine.updateBaseUrl = m_server.baseUrl() + vx::catgen::kCatalogBase + "/";
        c.engine.settings = &m_settings;
        c.engine.ownVersion = VARNEX_FILE_VERSION;
        c.statsUrl = m_server.baseUrl() + "tavro/tavrou.dll";
        c.updaterPublicKeyHex = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
        return c;
    }

    // One whole run as the driver does it: log, run, end nodes, install, log save.
    std::unique_ptr<vx::viewer::ViewerUpdateRun>
    runOnce(vx::viewer::UpdateRunHost* host = nullptr,
            const std::function<void(vx::viewer::ViewerUpdateRun&)>& prepare = {}) {
        vx::viewer::ViewerUpdateContext c = context();
        if (!m_baseOverride.isEmpty())
            c.engine.updateBaseUrl = m_baseOverride;
        auto run = std::make_unique<vx::viewer::ViewerUpdateRun>(c, host);
        run->engine().setWaiter([](int, const std::function<bool()>&) {});
        run->engine().http().setTimeout(1500);
        if (prepare)
            prepare(*run);
        m_server.clearRequests();
        run->BeginLog(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0));
        m_runResult = run->RunUpdate();
        run->FinishLog(!m_runResult);
        run->InstallUpdatedFiles();
        run->SaveLog();
        return run;
    }

    // Changes a value of the served information file.
    void setServedInfo(const QString& key, const QString& value) { vxtest::setServedInfo(catalogBase(), key, value); }
    // Bumps the served catalogue; the relative paths of the packages that changed or came new.
    QStringList bumpServer(int changed, int added = 0, int removed = 0) {
        const auto before = folderDigests(catalogBase(), ".kv");
        vx::catgen::BumpOptions bump;
        bump.changed = changed;
        bump.added = added;
        bump.removed = removed;
        QString error;
        EXPECT_TRUE(vx::catgen::bumpCatalogue(m_serverRoot, bump, nullptr, &error)) << error.toStdString();
        QStringList out;
        for (const auto& [path, digest] : folderDigests(catalogBase(), ".kv")) {
            auto it = before.find(path);
            if (it == before.end() || it->second != digest)
                out << path;
        }
        return out;
    }

    // The installed list as an installer that wrote no check boxes left it.
    void removeSourceBoxes() {
        vx::TQueltTree list;
        ASSERT_TRUE(list.LoadFromFile(m_data + "/Catalogs.dat").ok());
        for (vx::TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Parent())
                n->SetNodeType(vx::ntNone);
        ASSERT_TRUE(list.SaveToFile(m_data + "/Catalogs.dat", "1.0"));
    }
    // A gateway's data folder of the catalogue, bumped, as the update location of share mode.
    void useGatewayShare(const QString& gateway, int changed, int added) {
        auto options = catalogueOptions();
        options.gatewayFolder = true;
        QString error;
        ASSERT_TRUE(vx::catgen::generateDataFolder(gateway, options, nullptr, &error)) << error.toStdString();
        vx::catgen::BumpOptions bump;
        bump.changed = changed;
        bump.added = added;
        ASSERT_TRUE(vx::catgen::bumpCatalogue(gateway, bump, nullptr, &error)) << error.toStdString();
        m_settings.writeBool("Update", "Internet Update", false);
        m_settings.writeString("Update", "Alternate File Location", gateway + "/");
    }

    int packageRequests() const {
        return m_server.requestCount("*.kv") - m_server.requestCount("*tavro_help.kv") -
               m_server.requestCount("*ipl.kv");
    }

    QString m_serverRoot;
    QString m_data;
    vx::UpdateServer m_server;
    mutable vx::ViewerRegistrySettings m_settings;
    bool m_runResult = false;
    QString m_baseOverride; // another server's catalogue base
};

} // namespace vxtest
