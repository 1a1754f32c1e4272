// The main window's side services offscreen over a generated catalogue: Favorites from the tool
// bar, help from the Help menu, drag-out, the status bar's hints and link menu, copied links,
// highlighted items, About and What's New.
#include "MainFormWaits.h"
#include "Sandbox.h"

#include "CatalogGenerator.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/TAboutForm.h"
#include "viewer/main/ui/WindowDialogs.h"
#include "viewer/pages/DocumentRules.h"
#include "viewer/pages/HelpArchive.h"
#include "viewer/pages/Highlights.h"
#include "viewer/pages/ui/TFavorites.h"
#include "viewer/pages/ui/THelpForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
using vxtest::roadIdle;
using vxtest::screenshot;
using vxtest::settle;

namespace {

// The scan starts at index 1, so item 0 is never returned, and it looks for leaves that name a
// primary file. skip-- runs only once both tests pass, so skip 0 gives the first such leaf and
// skip 1 the second. It returns nullptr when fewer exist.
TQueltTreeNode* firstDocument(TQueltTree& t, int skip = 0) {
    for (int i = 1; i < t.GetCount(); ++i)
        if (TQueltTreeNode* n = t.GetItem(i); n && n->GetCount() == 0 && !n->Primary_Filename.isEmpty() && skip-- == 0)
            return n;
    return nullptr;
}

// The dragged file is kept rather than offered to the desktop; a test may answer the drag's silent
// PDF export itself (else the print part's export runs).
struct DragDialogs : WindowDialogs {
    // Every file the window hands to dragSource, in order. A count left unchanged by TreeEndDrag
    // means nothing was offered.
    QStringList dragged;
    // When empty, the base class's export runs. A test sets it to write its own file and to choose
    // both the result and the cancelled flag.
    std::function<bool(const QString& path, bool& cancelled)> exportPdf;
    void dragSource(QWidget*, const QString& file) override { dragged << file; }
    bool exportDocumentToPdf(MainSide& side, const QString& path, bool& cancelled) override {
        return exportPdf ? exportPdf(path, cancelled) : WindowDialogs::exportDocumentToPdf(side, path, cancelled);
    }
};

class SideServicesTest : public ::testing::Test {
protected:
    // prepareCatalogue fills appData and data. Form Transitions is then written off for every
    // test.
    void SetUp() override {
        ASSERT_TRUE(vxtest::prepareCatalogue(30, 2, appData, data));
        WriteRegBool("App Settings", "Form Transitions", false);
    }

    // Builds the window over hooks that record instead of acting. URLs, mail links and pop-out ids
    // go into the fixture's lists, waits return at once, and every dialog run is answered Rejected
    // without showing. The modifier keys come from held.
    std::unique_ptr<TMainForm> make() {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        env.waiter = [](int, const std::function<bool()>&) {};
        env.openUrl = [this](const QString& url) {
            urls << url;
            return true;
        };
        env.openMailClient = [this](const QString& url) { mails << url; };
        env.openPopout = [this](const QString& id) { popouts << id; };
        auto form = std::make_unique<TMainForm>(env);
        form->session().env().keyboardModifiers = [this] { return held; };
        form->session().env().runDialog = [](QDialog&) { return int(QDialog::Rejected); };
        // The drag dialogs are set before the window shows, so every drag goes through
        // DragDialogs.
        form->setDialogs(dialogs);
        form->resize(1100, 760);
        form->show();
        roadIdle(*form);
        return form;
    }

    // Selects node the way a click on the tree does, with TreeMouseDown first. It then waits for
    // roadIdle and a further 100 ms settle.
    void open(TMainForm& form, TQueltTreeNode* node) {
        ASSERT_TRUE(node);
        form.parts().trees->TreeMouseDown();
        form.session().Tree.SetSelected(node);
        roadIdle(form);
        settle(100);
    }

    QString appData, data;
    RecordingMessageBoxes boxes;
    QStringList urls, mails, popouts;
    DragDialogs dialogs;
    // Declared after dialogs, so the reference binds to a member that is already constructed.
    const QStringList& dragged = dialogs.dragged;
    // Read through the keyboardModifiers hook at each call. Setting it just before a click and
    // clearing it after acts as holding the key for that click.
    Qt::KeyboardModifiers held = Qt::NoModifier;
};

} // namespace

TEST_F(SideServicesTest, FavoritesFromTheToolBar) {
    auto form = make();
    ViewerSession& s = form->session();
    QToolButton* button = vxtest::button(*form, "Favorites");
    ASSERT_TRUE(button);
    // A stored position and width that the Ctrl+click below is expected to ignore.
    WriteRegInteger("Favorites", "Left", 40);
    WriteRegInteger("Favorites", "Width", 200);
    held = Qt::ControlModifier; // Ctrl+click: back under Find Text at the default size
    button->click();
    held = Qt::NoModifier;
    settle(50);
    TFavorites* fav = form->parts().side->favorites();
    ASSERT_TRUE(fav);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(fav->geometry().size(), QSize(425, 175));
    QToolButton* find = vxtest::button(*form, "Find Text");
    // The bottom-left corner of Find Text in global coordinates. The panel's top should sit on its
    // y.
    const QPoint under = find->mapToGlobal(QPoint(0, find->height()));
    EXPECT_EQ(fav->geometry().top(), under.y());

    // Two documents as favourites, stored under the source's name.
    open(*form, firstDocument(s.Tree, 0));
    fav->AddClick();
    open(*form, firstDocument(s.Tree, 1));
    fav->AddClick();
    EXPECT_EQ(fav->FavoritesListBox->count(), 2);
    // Two favourites leave two commas in the value stored under the name derived from the selected
    // source's file.
    EXPECT_EQ(
        ReadRegString("Favorites", FavoritesSourceName(AsQuelt(s.Catalogs.GetSelected())->Filename), "").count(','), 2);
    // Double click on the document shown: a pop-out.
    fav->OpenEntry(1);
    EXPECT_EQ(popouts, QStringList{firstDocument(s.Tree, 1)->Record_ID});

    // Docked before the close, which the test expects to store Docked as true.
    fav->setFloating(false);
    settle(100);
    screenshot(*form, "favorites-docked.png");
    button->click(); // closes
    // Runs any deferred deletion the close posted, so the favorites() check below sees the window
    // gone rather than still pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(50);
    EXPECT_FALSE(form->parts().side->favorites());
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(ReadRegBool("Favorites", "Docked", false));
}

TEST_F(SideServicesTest, HelpFromTheHelpMenu) {
    // Without the help archive in the data folder, the Help command only shows the missing-help
    // message and makes no help form.
    QFile::remove(data + kHelpArchiveName);
    auto form = make();
    form->parts().commands->Contents1Click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, kHelpMissing);
    EXPECT_FALSE(form->parts().side->helpForm());

    // Three sections, each marked by a TSNav heading. The third heading starts with an extra byte,
    // and the topic asked for below names it without that byte.
    const QByteArray html = "<html><body><TSNav Heading=\"Overview\"></TSNav><p>One</p>"
                            "<TSNav Heading=\"Search\"></TSNav><p>Two</p>"
                            "<TSNav Heading=\"\x97Search - Date\"></TSNav><p>Three</p></body></html>";
    ASSERT_TRUE(writeZipFile(data + kHelpArchiveName, {{"Help.HTML", html}}, "7.40.2.5"));
    // Asking for a topic opens the help form on that section, read from the archive just written.
    form->parts().side->ShowHelpTopic("Search - Date");
    THelpForm* help = form->parts().side->helpForm();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    ASSERT_TRUE(help->Sections->currentItem());
    EXPECT_EQ(help->Sections->currentItem()->text(0), "Search - Date");
    // The header and footer came out of the stored archive.
    EXPECT_TRUE(QFileInfo::exists(form->session().folders().FHeaderFooterDir + "Help Header.html") ||
                QFileInfo::exists(toNativeFolder(form->session().folders().FHeaderFooterDir) + "Help Header.html"));
    help->close();
    form->parts().commands->Contents1Click();
    EXPECT_EQ(form->parts().side->helpForm(), help); // made once, kept
}

TEST_F(SideServicesTest, DragOutStatusBarAndCopiedLinks) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    open(*form, doc);
    ASSERT_TRUE(vxtest::button(*form, "Print")->isEnabled());
    // The node's text becomes the dragged file's name, with slash, colon and semicolon each
    // replaced: a/b:c;d gives a-b-c-d.PDF.
    doc->SetText("a/b:c;d");
    form->parts().side->TreeEndDrag();
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(QFileInfo(dragged[0]).fileName(), "a-b-c-d.PDF");
    // With no hook set, the base export runs, so the offered file is a real PDF.
    EXPECT_TRUE(vxtest::readFile(dragged[0]).startsWith("%PDF"));

    // A cut-short or failed export offers nothing.
    for (const bool cut : {true, false}) {
        // With cut, the export returns true but flags cancelled; without it, the export returns
        // false. Each pass writes a partial PDF first, and neither may reach dragSource.
        dialogs.exportPdf = [cut](const QString& path, bool& cancelled) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("%PDF-1.4 part");
            cancelled = cut;
            return cut;
        };
        form->parts().side->TreeEndDrag();
        EXPECT_EQ(dragged.size(), 1) << cut;
    }
    // Back to the base export for the rest of the test.
    dialogs.exportPdf = nullptr;

    // Status bar: hints by the source kind, the link menu and the copied addresses.
    form->parts().side->StatusBarMouseMove(2);
    // Panel 2's hint names the document by its tree text, the a/b:c;d set above.
    EXPECT_EQ(form->widgets().StatusPanels[2]->toolTip(), "| Varnex ID Number for the \"a/b:c;d\" Tessel");
    // The same through the window's event filter, which also watches the tree (no label).
    form->widgets().StatusPanels[2]->setToolTip(QString());
    // The tooltip was cleared, so the hint checked below can only come from the event filter. The
    // moves go over the tree viewport first and the panel second.
    for (QWidget* over :
         {form->widgets().TreeView->viewport(), static_cast<QWidget*>(form->widgets().StatusPanels[2])}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(over->mapToGlobal(QPoint(2, 2))), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(over, &move);
    }
    EXPECT_EQ(form->widgets().StatusPanels[2]->toolTip(), "| Varnex ID Number for the \"a/b:c;d\" Tessel");
    // A click on panel 1 fills the copy-URL menu. Two address kinds are expected, with HTML first.
    form->parts().side->StatusBarClick(1);
    ASSERT_EQ(form->parts().side->copyUrlMenu()->actions().size(), 2);
    EXPECT_EQ(form->parts().side->copyUrlMenu()->actions()[0]->text(), "Copy the HTML Internet URL");
    form->parts().side->copyUrlMenu()->close();
    // The HTML address is lowercase and ends with the package's base name twice: a package file
    // Abc.x gives .../abc/abc.html.
    form->parts().side->CopyURLClick(int(WebAddressKind::Html));
    const QString address = QApplication::clipboard()->text();
    EXPECT_EQ(address, address.toLower());
    const QString stem = QFileInfo(doc->Filename).completeBaseName().toLower();
    EXPECT_TRUE(address.endsWith(stem + "/" + stem + ".html")) << qPrintable(address);
    // The shortcut text ends with a quote, the -WW switch and the record id.
    form->parts().side->CopyShortcutClick();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith("\" -WW -" + doc->Record_ID))
        << qPrintable(QApplication::clipboard()->text());

    // A folder (Print off) drags nothing.
    open(*form, AsQuelt(doc->Parent()));
    // Runs only when opening the parent folder turns Print off; TreeEndDrag must then add nothing.
    if (!vxtest::button(*form, "Print")->isEnabled()) {
        form->parts().side->TreeEndDrag();
        EXPECT_EQ(dragged.size(), 1);
    }
}

TEST_F(SideServicesTest, HighlightCommandsAndSupportMails) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree, 2);
    // Marking the node as downloaded makes it one of the items the last-update highlight picks.
    doc->Download = true;
    form->parts().side->HighLightItemsFromLastUpdateClick();
    EXPECT_TRUE(doc->Search_Match);
    form->parts().trees->TreeMouseDown();
    s.Tree.SetSelected(doc);
    roadIdle(*form);
    // With the only highlighted item selected there is no next one, so the no-more message is
    // expected.
    form->parts().side->GoToNextHighlightedItem1Click();
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_EQ(boxes.shown.last().text, kNoMoreHighlighted);
    form->parts().side->ClearSearchHighlights1Click();
    EXPECT_FALSE(doc->Search_Match);
    boxes.shown.clear();
    form->parts().side->HightlightFilesupdatedinthelastupdate1Click(); // no logs: only cleared
    EXPECT_TRUE(boxes.shown.isEmpty());

    // The mail link carries a URL-encoded subject and a body that starts with the loaded source's
    // name and an encoded CR LF.
    form->parts().side->ReportContentErrorClick();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].contains("Subject=Quelt%20Varnex%20Content%20Error&Body=Worldwide%20Tessels%0D%0A"))
        << qPrintable(mails[0]);
    vxtest::menuItem(*form, "Quelt Varnex Website")->trigger();
    EXPECT_EQ(urls.size(), 1);

    // Typing hides the pointer; small moves keep it hidden, a larger one shows it again.
    form->parts().lookup->edit()->setFocus();
    // A plain key press in the lookup box hides the pointer and starts the mouse timer.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(form->parts().lookup->edit(), &typed);
    EXPECT_TRUE(form->parts().side->pointerHidden());
    EXPECT_TRUE(form->parts().side->mouseTimer()->isActive());
    // Its ticks go on while the pointer rests where it was.
    settle(200);
    EXPECT_TRUE(form->parts().side->mouseTimer()->isActive());
    EXPECT_TRUE(form->parts().side->pointerHidden());
    // MouseTimerTimer is given explicit positions instead of the real cursor. Only the third, 9
    // pixels right of the position read here, is expected to show the pointer and stop the timer.
    const QPoint at = QCursor::pos();
    form->parts().side->MouseTimerTimer(at + QPoint(5, -5));
    EXPECT_TRUE(form->parts().side->pointerHidden());
    form->parts().side->MouseTimerTimer(at + QPoint(3, -1)); // within 5 of the last rest
    EXPECT_TRUE(form->parts().side->pointerHidden());
    form->parts().side->MouseTimerTimer(at + QPoint(9, -1));
    EXPECT_FALSE(form->parts().side->pointerHidden());
    EXPECT_FALSE(form->parts().side->mouseTimer()->isActive());
}

TEST_F(SideServicesTest, AboutAndWhatsNew) {
    auto form = make();
    form->parts().side->About1Click();
    TAboutForm* about = form->parts().side->aboutForm();
    ASSERT_TRUE(about);
    EXPECT_TRUE(form->parts().side->aboutOpen());
    EXPECT_TRUE(about->ClosePanel->isVisible());
    EXPECT_EQ(about->windowTitle(), "About - Quelt Varnex");
    EXPECT_TRUE(about->Panel->WhiteLabels[1]->text().startsWith("Version "));
    // The white and black label sets hold the same version text.
    EXPECT_EQ(about->Panel->WhiteLabels[1]->text(), about->Panel->BlackLabels[1]->text());
    settle(50);
    screenshot(*about, "about.png");
    // Only Escape's release is sent, and that alone closes the form and clears aboutForm().
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(about, &release);
    settle(50);
    EXPECT_FALSE(form->parts().side->aboutForm());
    EXPECT_FALSE(form->parts().side->aboutOpen());

    form->parts().side->About1Click();
    // Started at 10 ms, the form's own close timer ends it within the 100 ms settle.
    form->parts().side->aboutForm()->CloseTimer.start(10);
    settle(100);
    EXPECT_FALSE(form->parts().side->aboutForm());

    form->parts().side->ShowWhatsNew();
    settle(50);
    // What's New is found as a child of the window, and after OK it is no longer among the
    // children.
    auto* whatsNew = form->findChild<TWhatsNew*>();
    ASSERT_TRUE(whatsNew);
    EXPECT_TRUE(TWhatsNew::Html().contains("<li>"));
    screenshot(*whatsNew, "whats-new.png");
    whatsNew->OKBtn->click();
    settle(50);
    EXPECT_FALSE(form->findChild<TWhatsNew*>());
}
