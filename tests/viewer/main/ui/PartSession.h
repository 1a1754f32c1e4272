#pragma once
// What the tests of one window part share: a real ViewerSession started as the window starts it,
// the few widgets a part works beside (a tree panel with the data-source list and the catalogue
// tree over the session's trees), and a catalogue loaded by the data-source switch itself.
#include "MainFormWaits.h"

#include "catalog/stored/StoredFiles.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/MessageBoxes.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/TreeHandlers.h"

#include <QDeadlineTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vxtest {

// The window's start-up steps a part relies on, without the window.
inline std::unique_ptr<vx::viewer::ViewerSession> startedSession(vx::viewer::ViewerEnvironment env) {
    auto s = std::make_unique<vx::viewer::ViewerSession>(std::move(env));
    EXPECT_TRUE(s->prepareFolders());
    s->readVersion();
    (void)s->checkDataAccess();
    s->readDisplaySettings();
    return s;
}

// A plain window holding the tree panel: the data-source list above the catalogue tree, as the
// main window lays them out, and the switches of their handlers.
struct PartWindow {
    explicit PartWindow(vx::viewer::ViewerSession& s) {
        window.resize(420, 640);
        treePanel = new QWidget(&window);
        auto* layout = new QVBoxLayout(treePanel);
        layout->setContentsMargins(0, 0, 0, 0);
        catalogsView = new vx::TDCTreeWidget(&s.Catalogs, treePanel);
        catalogsView->setMaximumHeight(150);
        layout->addWidget(catalogsView);
        treeView = new vx::TDCTreeWidget(&s.Tree, treePanel);
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(treePanel);
    }
    // The tree goes last in the panel, below what a part added.
    void finishLayout() { static_cast<QVBoxLayout*>(treePanel->layout())->addWidget(treeView, 1); }
    vx::viewer::TreeHandlers handlers() {
        return {catalogsEvents, treeEvents, treeMouse, programmatic, repeatedChange};
    }

    QWidget window;
    QWidget* treePanel = nullptr;
    vx::TDCTreeWidget* catalogsView = nullptr;
    vx::TDCTreeWidget* treeView = nullptr;
    bool catalogsEvents = true;
    bool treeEvents = true;
    bool treeMouse = true;
    bool programmatic = false;
    bool repeatedChange = false;
};

// The data-source list loaded and a source's catalogue in the tree (the start-up source unless
// the record id of another is given), by the switch's own steps (no window part involved).
inline ::testing::AssertionResult loadStartupSource(vx::viewer::ViewerSession& s, const QString& sourceId = {}) {
    (void)s.loadDataSourceList(vx::storedCatalogFile());
    s.Catalogs.FullExpand(); // as the window shows the list
    vx::TQueltTreeNode* source = sourceId.isEmpty() ? s.startupSource() : nullptr;
    for (int i = 0; i < s.Catalogs.GetCount() && !source; ++i)
        if (vx::TQueltTreeNode* n = s.Catalogs.GetItem(i); n && n->Record_ID == sourceId)
            source = n;
    if (!source)
        return ::testing::AssertionFailure() << "no such source: " << qPrintable(sourceId);
    s.Catalogs.SetSelected(source);
    vx::viewer::SourceSwitch sw(s);
    vx::viewer::SourceSwitchResult r = sw.open(*source, {});
    if (!r.available)
        return ::testing::AssertionFailure() << "source unavailable: " << qPrintable(r.name);
    sw.finish(r, {});
    return ::testing::AssertionSuccess();
}

// Until cond holds, the event loop running; false when it did not within a minute.
inline bool until(const std::function<bool()>& cond) {
    QDeadlineTimer deadline(60000);
    while (!cond() && !deadline.hasExpired())
        settle(10);
    return cond();
}

} // namespace vxtest
