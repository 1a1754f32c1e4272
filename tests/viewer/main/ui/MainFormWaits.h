#pragma once
// Waits, pictures and catalogue helpers shared by the main window's tests.
#include "CatalogGenerator.h"
#include "FormCommands.h"
#include "Sandbox.h"

#include "common/RegUtils.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace vxtest {

inline void settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Until the data-source switch and the page of its node are done.
inline void roadIdle(vx::viewer::TMainForm& form) {
    QElapsedTimer t;
    t.start();
    do
        settle(10);
    while ((form.parts().sources->switchPending() || form.widgets().TreeNodeChange->isActive() ||
            form.session().guards().FPageLoading) &&
           t.elapsed() < 8000);
}

// The skip-th document of a catalogue (a node without children that names an HTML or picture
// member), the home page not counted.
inline vx::TQueltTreeNode* firstDocument(vx::TQueltTree& t, int skip = 0) {
    for (int i = 1; i < t.GetCount(); ++i)
        if (vx::TQueltTreeNode* n = t.GetItem(i);
            n && n->GetCount() == 0 && !n->Primary_Filename.isEmpty() && skip-- == 0)
            return n;
    return nullptr;
}

// A generated catalogue of documents (textKb each) in the sandbox's "data/" and an empty
// "appdata/", both set as the Viewer's folders.
inline ::testing::AssertionResult prepareCatalogue(int documents, int textKb, QString& appData, QString& data) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    appData = box.path("appdata/");
    data = box.path("data/");
    QDir().mkpath(appData);
    vx::catgen::Options o;
    o.documents = documents;
    o.textKb = textKb;
    QString error;
    if (!vx::catgen::generateDataFolder(data, o, nullptr, &error))
        return ::testing::AssertionFailure() << qPrintable(error);
    vx::WriteRegString("", "Application Data Directory", appData);
    vx::WriteRegString("", "Data Sources Directory", data);
    return ::testing::AssertionSuccess();
}

inline void screenshot(QWidget& w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOT_DIR);
    EXPECT_TRUE(w.grab().save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name));
}

} // namespace vxtest
