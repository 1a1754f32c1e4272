// "Configure..." in the installer: the Gateway's subscription dialog over a source's work file.
#include "Sandbox.h"

#include "catalog/ui/dcTreeWidget.h"

#include "setup/ui/SetupSubscriptions.h"
#include "update/ui/SubscriptionsForm.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::setup;

namespace {

// A folder with two products and a retired one dated before the earliest the dialog offers.
QString writeWorkFile() {
    TQueltTree tree;
    TQueltTreeNode* folder = tree.AddChild(nullptr, "Servers");
    folder->Subscribe_To = true;
    const auto leaf = [&](const QString& text, const QString& signature) {
        TQueltTreeNode* n = tree.AddChild(folder, text);
        n->Subscribe_To = true;
        n->Signature = signature;
        return n;
    };
    leaf("S100", "100");
    leaf("S200", "200");
    TQueltTreeNode* retired = leaf("S1", "not a size");
    retired->Discontinued = true;
    retired->Discontinued_Date = 1000;
    const QString path = vxtest::Sandbox::current()->path("work/Catalog.man");
    EXPECT_TRUE(tree.SaveToFile(path, "1.0"));
    return path;
}

// Answers the dialog once it shows: unticks the second product and presses the button, the tree
// focused (the dialog then ends with its tree window focused).
void answerDialog(bool ok) {
    QTimer::singleShot(0, [ok] {
        auto* form = qobject_cast<TSubscriptionsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "U.S. Tessels Subscription Settings");
        form->Manifest.GetItem(2)->SetChecked(false);
        form->chkDoKeepRetiredProducts->click();
        form->activateWindow();
        form->Tree->setFocus();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->Tree->hasFocus());
        (ok ? form->OKBtn : form->CancelBtn)->click();
    });
}

} // namespace

TEST(SetupSubscriptions, OkWritesTicksFixesAndTheChoiceCancelChangesNothing) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        const QString path = writeWorkFile();
        TQueltTree sources;
        TQueltTreeNode& source = *sources.AddChild(nullptr, "U.S. Tessels");
        source.Filename = "U.S. Tessels\\";
        source.Discontinued = false;
        answerDialog(ok);
        EXPECT_EQ(ConfigureSetupSource(nullptr, path, source), ok);
        TQueltTree saved;
        ASSERT_TRUE(saved.LoadFromFile(path).ok());
        ASSERT_EQ(saved.GetCount(), 4);
        EXPECT_TRUE(saved.GetItem(0)->Subscribe_To); // partly ticked counts
        EXPECT_TRUE(saved.GetItem(1)->Subscribe_To);
        EXPECT_EQ(saved.GetItem(2)->Subscribe_To, !ok);
        EXPECT_EQ(source.Discontinued, ok);
        // The record fixes are saved with the ticks only.
        EXPECT_EQ(saved.GetItem(3)->Discontinued_Date, ok ? 36161 : 1000);
        EXPECT_EQ(saved.GetItem(3)->Signature, ok ? QString() : QString("not a size"));
    }
}
