#pragma once
// A small generated catalogue in the test's sandbox and the trees the data-source switch would
// load from it.
#include "CatalogGenerator.h"
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "viewer/search/SearchIndex.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace vxtest {

inline constexpr char kWorldwide[] = "Worldwide Tessels";
inline constexpr char kUS[] = "U.S. Tessels";
inline constexpr char kDataSheets[] = "Worldwide Product Data Sheets";
inline constexpr char kPhotos[] = "Product Photos";

struct SearchCatalogue {
    QString data;    // data-sources folder
    QString appData; // application data folder

    explicit SearchCatalogue(int documents = 300) {
        data = Sandbox::current()->path("data");
        appData = Sandbox::current()->path("appdata") + "/";
        QDir().mkpath(appData);
        vx::catgen::Options o;
        o.documents = documents;
        o.textKb = 2;
        QString error;
        EXPECT_TRUE(vx::catgen::generateDataFolder(data, o, nullptr, &error)) << error.toStdString();
    }
    QString sourceDir(const QString& folder) const { return data + "/" + folder + "/"; }
    QString manifest(const QString& folder) const { return sourceDir(folder) + "Catalog.man"; }
    QString index(const QString& folder) const { return *vx::viewer::searchIndexPath(appData, folder); }

    // "Catalog.man" loaded with every `Action` cleared, as the switch leaves `Tree`.
    std::unique_ptr<vx::TQueltTree> loadTree(const QString& folder) const {
        auto tree = std::make_unique<vx::TQueltTree>();
        EXPECT_TRUE(vx::viewer::loadCatalogueForSearch(manifest(folder), *tree));
        return tree;
    }
    vx::viewer::IndexSnapshot snapshot(const QString& folder, const QString& id, const vx::TQueltTree& tree) const {
        vx::viewer::IndexSnapshot s;
        s.indexPath = index(folder);
        s.manifestPath = manifest(folder);
        s.sourceDir = sourceDir(folder);
        s.sourceId = id;
        s.treeIds = vx::viewer::treeRecordIds(tree);
        return s;
    }
    // The switch's creation of a missing index.
    void createIndex(const QString& folder, vx::TQueltTree& tree) const {
        ASSERT_TRUE(vx::viewer::createSearchIndexIfMissing(tree, index(folder), manifest(folder)));
    }
    // Leaves with a package on disk.
    int packageCount(const QString& folder) const {
        return QDir(sourceDir(folder)).entryList({"*.KV"}, QDir::Files).size();
    }
};

// The first document leaf (not the home page) of a tree.
inline vx::TQueltTreeNode* firstDocument(vx::TQueltTree& tree) {
    for (vx::TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        auto* q = vx::AsQuelt(n);
        if (n->Parent() && !n->HasChildren() && n->GetCount() == 0 && !q->Filename.isEmpty())
            return q;
    }
    return nullptr;
}

} // namespace vxtest
