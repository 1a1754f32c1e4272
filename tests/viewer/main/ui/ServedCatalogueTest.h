/*
 * serveCatalogue builds a server tree and a data folder inside the current sandbox, both from one
 * set of generator options. It starts the fixture's update server over the tree, then writes the
 * registry values and Viewer settings that point the program at the data. Tests call it first and
 * use byId to find catalogue nodes.
 */
#pragma once
// A catalogue served by the test update server on 127.0.0.1, and the Viewer's settings naming its
// data and application data folders: where the update part's and the window's update tests start.
#include "CatalogueRunSupport.h"
#include "Sandbox.h"
#include "UpdateServer.h"

#include "catalog/QueltTree.h"
#include "common/RegUtils.h"
#include "update/UpdateSettings.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vxtest {

class ServedCatalogueTest : public ::testing::Test {
protected:
    void serveCatalogue(int documents) {
        Sandbox& box = *Sandbox::current();
        serverRoot = box.path("server");
        data = box.path("data/");
        appData = box.path("appdata/");
        QDir().mkpath(appData);
        const auto options = catalogueOptions(documents);
        QString error;
        // ASSERT_TRUE returns from this void method at the first failure, so the server never
        // starts over a half-built tree.
        ASSERT_TRUE(vx::catgen::generateServerTree(serverRoot, options, nullptr, &error)) << error.toStdString();
        ASSERT_TRUE(vx::catgen::generateDataFolder(data, options, nullptr, &error)) << error.toStdString();
        server.setRoot(serverRoot);
        ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
        vx::WriteRegString("", "Application Data Directory", appData);
        vx::WriteRegString("", "Data Sources Directory", data);
        vx::WriteRegBool("App Settings", "Form Transitions", false);
        vx::WriteRegString("App Settings", "Location", "Sales Desk");
        // Records the generated price list number as the installed file version.
        settings.writeInteger("Internet Pricing", "File Version", options.priceListNumber);
    }

    // A linear scan by absolute index that returns the first node whose Record_ID equals id, or
    // nullptr.
    static vx::TQueltTreeNode* byId(vx::TQueltTree& t, const QString& id) {
        for (int i = 0; i < t.GetCount(); ++i)
            if (vx::TQueltTreeNode* n = t.GetItem(i); n && n->Record_ID == id)
                return n;
        return nullptr;
    }

    QString serverRoot, data, appData;
    vx::UpdateServer server;
    vx::ViewerRegistrySettings settings;
};

} // namespace vxtest
