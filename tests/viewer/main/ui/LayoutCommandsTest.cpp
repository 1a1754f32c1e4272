// The main window's toolbar, full-screen view, application hook and small commands, offscreen over
// a generated catalogue with the window's own pages.
#include "MainFormWaits.h"
#include "Sandbox.h"
#include "UserInput.h"

#include "CatalogGenerator.h"

#include "BuildSettings.h"
#include "viewer/main/CommandRules.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "common/ui/PopupListEx.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/Skin.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/main/ui/ToolbarButton.h"
#include "viewer/main/ui/ToolbarIcons.h"
#include "viewer/main/ui/WindowDialogs.h"
#include "viewer/pages/ui/ViewerForm.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateSettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
using vxtest::firstDocument;
using vxtest::roadIdle;
using vxtest::screenshot;
using vxtest::settle;

namespace {

// The press and the release go straight to the target, not through the window; the release reports
// no button held.
void click(QWidget* target, QPoint pos = QPoint(5, 5)) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
}

// One wheel notch is 120 units; a negative y delta scrolls down, so positive steps move the
// content down.
void wheel(QWidget* target, int steps) {
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    // The pointer position is the widget's centre, given both locally and mapped to the screen.
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

// Exactly one event is sent to the target; a press gets no matching release.
void key(QWidget* target, QEvent::Type type, int code, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(type, code, mods);
    QApplication::sendEvent(target, &e);
}

// Down, then Ctrl, let go as the keyboard lets them go.
void releaseCtrlDown(QWidget* target) {
    // Down is released with Ctrl still held, then Ctrl; a failed assert here returns from this
    // helper only.
    ASSERT_TRUE(vxtest::userKeyRelease(target, Qt::Key_Down, Qt::ControlModifier));
    ASSERT_TRUE(vxtest::userKeyRelease(target, Qt::Key_Control));
}

// Menu captions include their '&'; an unknown caption gives null.
QMenu* mainMenu(TMainForm& form, const QString& caption) {
    for (QAction* a : form.menuBar()->actions())
        if (a->text() == caption)
            return a->menu();
    return nullptr;
}

class LayoutCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is generated into fresh folders for every test, and transitions are stored
        // off before any window is made.
        ASSERT_TRUE(vxtest::prepareCatalogue(40, 12, appData, data));
        WriteRegBool("App Settings", "Form Transitions", false);
    }

    std::unique_ptr<TMainForm> make(int width = 1000) {
        // Message boxes are recorded rather than shown, waits return at once, and opened links are
        // recorded and reported as opened.
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        env.updateServerHost = QStringLiteral("updates.test:8090");
        env.waiter = [](int, const std::function<bool()>&) {};
        env.openUrl = [this](const QString& url) {
            urls << url;
            return true;
        };
        auto form = std::make_unique<TMainForm>(env);
        // runDialog is set after construction on the session's own environment; a dialog the test
        // does not answer counts as Rejected.
        form->session().env().runDialog = [this](QDialog& d) {
            return answerDialog ? answerDialog(d) : int(QDialog::Rejected);
        };
        // The size is set before show, so the first toolbar layout already uses this width.
        form->resize(width, 720);
        form->show();
        // make returns only once the form's pending page work has finished.
        roadIdle(*form);
        return form;
    }

    // Every catalogue whose id matches is selected in turn, so with duplicates the last one stays
    // selected; with none, the selection stays as it was.
    void switchTo(TMainForm& form, const QString& id) {
        TQueltTree& c = form.session().Catalogs;
        for (int i = 0; i < c.GetCount(); ++i)
            if (c.GetItem(i)->Record_ID == id)
                c.SetSelected(c.GetItem(i));
        roadIdle(form);
    }

    // The trees part sees a mouse-down before the selection moves, then the test waits until the
    // page has loaded.
    void open(TMainForm& form, TQueltTreeNode* node) {
        ASSERT_TRUE(node);
        form.parts().trees->TreeMouseDown();
        form.session().Tree.SetSelected(node);
        roadIdle(form);
    }

    // Null when no document page is shown or when its widget is not a viewer page.
    static TViewerForm* page(TMainForm& form) {
        return form.parts().pageRoad->documentPage()
                   ? qobject_cast<TViewerForm*>(form.parts().pageRoad->documentPage()->widget())
                   : nullptr;
    }

    // The texts of the recorded boxes, in the order they were shown.
    QStringList texts() const {
        QStringList out;
        for (const auto& b : boxes.shown)
            out << b.text;
        return out;
    }

    QString appData, data;
    RecordingMessageBoxes boxes;
    QStringList urls;
    std::function<int(QDialog&)> answerDialog;
};

TEST_F(LayoutCommandsTest, ToolbarFollowsItsRuleAtAThousandPixels) {
    auto form = make(1000);
    ViewerSession& s = form->session();
    // The photo page shows Zoom: all thirteen buttons.
    switchTo(*form, "7");
    open(*form, firstDocument(s.Tree));
    settle();
    ASSERT_TRUE(vxtest::button(*form, "Zoom")->isVisible());
    // All 13 buttons fit, with 32-pixel pictures, in a 78-pixel toolbar.
    EXPECT_EQ(form->parts().mainLayout->toolbarLayout().shownButtons, 13);
    EXPECT_EQ(form->parts().mainLayout->toolbarLayout().imageSize, 32);
    EXPECT_EQ(form->widgets().ToolBar->height(), 78);
    for (const char* caption : {"Data Source", "Update", "History", "Print", "PDF", "Search", "Zoom", "Find Text",
                                "Internet Price", "Quick Quote", "Full Screen", "Favorites", "Help"}) {
        auto* b = qobject_cast<TToolbarButton*>(vxtest::button(*form, QString::fromUtf8(caption)));
        ASSERT_TRUE(b) << caption;
        // The width is shared: (1000 − 53) / 13 = 72 in whole pixels, and 13 × 72 = 936, so the
        // right edge check below holds.
        EXPECT_EQ(b->width(), 72) << caption;
        EXPECT_TRUE(b->isVisible()) << caption; // none pushed into the toolbar's overflow
        EXPECT_EQ(b->imageSize(), 32) << caption;
        EXPECT_EQ(b->spacing(), 1) << caption;
        EXPECT_TRUE(b->captionShown()) << caption;
        EXPECT_LE(b->geometry().right(), form->widgets().ToolBar->width()) << caption;
    }
    QDir().mkpath(VX_SCREENSHOT_DIR);
    // Each shot covers the window's full width from the top down to the toolbar's last row.
    const auto shootToolbar = [&](const QString& name) {
        settle();
        EXPECT_TRUE(form->grab(QRect(QPoint(0, 0), QSize(1000, form->widgets().ToolBar->geometry().bottom() + 1)))
                        .save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name));
    };
    shootToolbar("toolbar-1000-captions.png");
    // The drawn pictures at their full size, and the folder page's button pictures.
    QImage sheet(13 * 132 + 3 * 52, 132, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        for (int i = 0; i < 13; ++i) {
            ASSERT_EQ(toolbarPicture(i).size(), QSize(128, 128));
            p.drawImage(i * 132 + 2, 2, toolbarPicture(i));
        }
        // The folder pictures start 42 pixels down, inside their narrower cells.
        for (int i = 0; i < 3; ++i)
            p.drawImage(13 * 132 + i * 52 + 2, 42, folderButtonPicture(i));
    }
    EXPECT_TRUE(sheet.save(QStringLiteral(VX_SCREENSHOT_DIR "/toolbar-pictures.png")));
    // Index 13 is one past the last picture and gives a null image.
    EXPECT_TRUE(toolbarPicture(13).isNull());

    // The first argument turns captions off: the buttons narrow to 58 pixels and the toolbar to
    // 64.
    s.setToolbarLook(false, true, true, s.display().FToolbarImageSize);
    form->parts().mainLayout->ApplyToolbarLayout();
    EXPECT_EQ(vxtest::button(*form, "Help")->width(), 58);
    EXPECT_FALSE(qobject_cast<TToolbarButton*>(vxtest::button(*form, "Help"))->captionShown());
    EXPECT_EQ(form->widgets().ToolBar->height(), 64);
    shootToolbar("toolbar-1000-no-captions.png");

    // The second argument turns reflection off: spacing rises from 1 to 5 and the toolbar becomes
    // 71 high.
    s.setToolbarLook(true, false, true, s.display().FToolbarImageSize);
    form->parts().mainLayout->ApplyToolbarLayout();
    EXPECT_EQ(qobject_cast<TToolbarButton*>(vxtest::button(*form, "Help"))->spacing(), 5);
    EXPECT_FALSE(qobject_cast<TToolbarButton*>(vxtest::button(*form, "Help"))->reflected());
    EXPECT_EQ(form->widgets().ToolBar->height(), 71);

    // The third argument turns auto size off, and the buttons then take the fixed image size of
    // 80.
    s.setToolbarLook(true, true, false, 80);
    form->parts().mainLayout->ApplyToolbarLayout();
    EXPECT_EQ(vxtest::button(*form, "Help")->width(), 80);

    // Back to a document: Zoom goes, twelve buttons share the width.
    s.setToolbarLook(true, true, true, 80);
    switchTo(*form, "2");
    open(*form, firstDocument(s.Tree));
    EXPECT_FALSE(vxtest::button(*form, "Zoom")->isVisible());
    EXPECT_EQ(form->parts().mainLayout->toolbarLayout().shownButtons, 12);
    // (1000 − 53) / 12 = 78: the twelve shown buttons share what Zoom gave up.
    EXPECT_EQ(vxtest::button(*form, "Help")->width(), (1000 - 53) / 12);
    form->resize(3000, 720);
    // At 3000 pixels the division would give 245 and at 600 it would give 45, yet the width stays
    // at 94 and 64, so it is bounded on both sides.
    EXPECT_EQ(vxtest::button(*form, "Help")->width(), 94);
    form->resize(600, 720);
    EXPECT_EQ(vxtest::button(*form, "Help")->width(), 64);
}

// A toolbar button shows its command's action: one object with the menu item of the same
// command, switched together, with the button's own caption and no hint made of the item's.
TEST_F(LayoutCommandsTest, ToolbarButtonsShowTheirCommands) {
    auto form = make();
    const CommandActions& commands = form->commandActions();
    const std::pair<const char*, CommandId> buttons[] = {
        {"Data Source", CommandId::DataSourceButton},
        {"Update", CommandId::UpdateButton},
        {"History", CommandId::HistoryButton},
        {"Print", CommandId::PrintButton},
        {"PDF", CommandId::SaveAsPdf},
        {"Search", CommandId::SearchButton},
        {"Zoom", CommandId::ZoomButton},
        {"Find Text", CommandId::FindTextButton},
        {"Internet Price", CommandId::InternetPriceButton},
        {"Quick Quote", CommandId::QuickQuoteButton},
        {"Full Screen", CommandId::FullScreen},
        {"Favorites", CommandId::FavoritesButton},
        {"Help", CommandId::HelpButton},
    };
    for (const auto& [caption, id] : buttons) {
        QToolButton* b = vxtest::button(*form, QString::fromLatin1(caption));
        ASSERT_TRUE(b) << caption;
        // The button and the command use one action, and the reverse lookup gives back the same
        // button.
        EXPECT_EQ(b->defaultAction(), commands[id]) << caption;
        EXPECT_EQ(commands.button(id), b) << caption;
    }
    // One action each for the PDF button and "Save &As PDF...", and for both "Full Screen"s.
    EXPECT_EQ(vxtest::menuItem(*form, "Save &As PDF..."), commands[CommandId::SaveAsPdf]);
    EXPECT_EQ(vxtest::menuItem(*form, "Full Screen"), commands[CommandId::FullScreen]);
    EXPECT_EQ(commands[CommandId::SaveAsPdf]->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(commands[CommandId::FullScreen]->shortcut(), QKeySequence(Qt::Key_F11));
    // Hints as the buttons had them: none made of a caption, the ones their parts give.
    EXPECT_EQ(vxtest::button(*form, "PDF")->toolTip(), QString());
    EXPECT_EQ(vxtest::button(*form, "Full Screen")->toolTip(), QString());
    EXPECT_EQ(vxtest::button(*form, "Help")->toolTip(), QString());
    // The hint uses the "short|long" form that the status bar splits; here the short part is
    // empty.
    EXPECT_EQ(vxtest::button(*form, "Update")->toolTip(), "| Check for Updates");
    EXPECT_TRUE(vxtest::button(*form, "Search")->toolTip().startsWith("Search "));

    open(*form, firstDocument(form->session().Tree));
    QToolButton* pdf = vxtest::button(*form, "PDF");
    ASSERT_TRUE(pdf->isEnabled());
    // Turning the state's pdf flag off disables the one shared action, so the button and the menu
    // item go grey together.
    form->session().viewerState().change([](ViewerState& st) { st.pdf = false; });
    EXPECT_FALSE(pdf->isEnabled());
    EXPECT_FALSE(vxtest::menuItem(*form, "Save &As PDF...")->isEnabled());
    form->session().viewerState().change([](ViewerState& st) { st.pdf = true; });
    EXPECT_TRUE(pdf->isEnabled());
    EXPECT_TRUE(vxtest::menuItem(*form, "Save &As PDF...")->isEnabled());
    // Zoom leaves the toolbar with its command (the document page has none).
    EXPECT_FALSE(commands[CommandId::ZoomButton]->isVisible());
    EXPECT_FALSE(vxtest::button(*form, "Zoom")->isVisible());
    EXPECT_EQ(form->parts().mainLayout->toolbarLayout().shownButtons, 12);
    // A button that stays down is down with its command.
    QToolButton* search = vxtest::button(*form, "Search");
    // Search stays down: each click toggles the button and its action together.
    click(search);
    EXPECT_TRUE(search->isChecked());
    EXPECT_TRUE(commands[CommandId::SearchButton]->isChecked());
    click(search);
    EXPECT_FALSE(search->isChecked());
    EXPECT_FALSE(commands[CommandId::SearchButton]->isChecked());
}

TEST_F(LayoutCommandsTest, ToolbarWindowOffTakesNoClicksButKeepsItsLook) {
    auto form = make();
    open(*form, firstDocument(form->session().Tree)); // full screen is for documents
    QToolButton* full = vxtest::button(*form, "Full Screen");
    ASSERT_TRUE(full->isEnabled());
    {
        // While the guard lives, the click is ignored, yet the button and the toolbar stay
        // enabled, so nothing looks greyed.
        ViewerSession::ToolbarClosed closed(form->session());
        click(full);
        EXPECT_FALSE(form->parts().mainLayout->fullScreen());
        EXPECT_TRUE(full->isEnabled()); // painted as usual, not greyed
        EXPECT_TRUE(form->widgets().ToolBar->isEnabled());
    }
    click(full);
    EXPECT_TRUE(form->parts().mainLayout->fullScreen());
    // The form is taken back to the normal view so it closes in its usual state.
    form->parts().mainLayout->mi_NormalViewClick();
}

TEST_F(LayoutCommandsTest, FullScreenAndBackToTheSameState) {
    auto form = make();
    open(*form, firstDocument(form->session().Tree));
    QStringList menus;
    for (QAction* a : form->menuBar()->actions())
        if (a->menu())
            menus << a->text();
    // The menu bar holds exactly these seven menus, in this order.
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "&Links", "&Update", "&Window", "&Help"}));

    // Full screen is entered from both the normal and the maximised state, and each time the
    // window must come back to the state it started in.
    for (const bool maximized : {false, true}) {
        if (maximized)
            form->showMaximized();
        else
            form->showNormal();
        settle();
        form->parts().mainLayout->btnFullScreenClick();
        settle();
        // Full screen always maximises, hides the tree, the status bar and the toolbar, drops the
        // minimise button and turns the extended borders off.
        EXPECT_TRUE(form->isMaximized());
        EXPECT_FALSE(form->widgets().TreePanel->isVisible());
        EXPECT_FALSE(form->statusBar()->isVisible());
        EXPECT_FALSE(form->widgets().ToolBar->isVisible());
        EXPECT_TRUE(form->widgets().DocumentPanel->isVisible());
        EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(SkinManager::ExtendedBorders());
        QAction* normal = vxtest::menuItem(*form, "Return to Normal View");
        EXPECT_TRUE(normal->isVisible());
        EXPECT_TRUE(normal->isEnabled());
        // In full screen every menu of the bar is hidden; only the Return to Normal View item is
        // shown.
        for (QAction* a : form->menuBar()->actions()) {
            if (a->menu()) {
                EXPECT_FALSE(a->isVisible()) << qPrintable(a->text());
            }
        }
        if (!maximized)
            screenshot(*form, "full-screen.png");
        normal->trigger();
        settle();
        EXPECT_EQ(form->isMaximized(), maximized);
        EXPECT_TRUE(form->widgets().TreePanel->isVisible());
        EXPECT_TRUE(form->statusBar()->isVisible());
        EXPECT_TRUE(form->widgets().ToolBar->isVisible());
        EXPECT_FALSE(normal->isVisible());
        EXPECT_FALSE(normal->isEnabled());
        EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(SkinManager::ExtendedBorders());
        for (QAction* a : form->menuBar()->actions()) {
            if (a->menu()) {
                EXPECT_TRUE(a->isVisible()) << qPrintable(a->text());
            }
        }
    }
    // Closing in full screen only returns to the normal view.
    form->parts().mainLayout->btnFullScreenClick();
    // A close while in full screen is refused: it only returns to the normal view, and the window
    // stays open.
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->parts().mainLayout->fullScreen());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(LayoutCommandsTest, SkinChangeRedrawsTheLookupGlyphs) {
    auto form = make();
    // The lookup keeps three glyphs, one per button state, and the count is the same after the
    // skin is switched off.
    EXPECT_EQ(form->parts().lookup->lookupGlyphs().Count(), 3);
    EXPECT_FALSE(form->parts().lookup->lookupButton()->icon().isNull());
    SkinManager::SetActive(false);
    EXPECT_EQ(form->parts().lookup->lookupGlyphs().Count(), 3);
    // Each glyph is opaque and the three states differ.
    const QImage normal = form->parts().lookup->lookupGlyphs().Image(0);
    EXPECT_EQ(normal.size(), QSize(17, 17));
    // A fully opaque corner shows the glyphs are drawn on a solid background.
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 255);
    EXPECT_NE(normal, form->parts().lookup->lookupGlyphs().Image(2));
    SkinManager::SetActive(true);
    // The drop-down button shows the list the lookup found.
    form->parts().lookup->edit()->setText("a");
    form->parts().lookup->LBNChange();
    // The list is hidden after filling so the first trigger has to show it and the second has to
    // hide it again.
    form->parts().lookup->listPanel()->hide();
    ASSERT_GT(form->parts().lookup->list()->count(), 0);
    form->parts().lookup->lookupButton()->trigger();
    EXPECT_TRUE(form->parts().lookup->listPanel()->isVisible());
    form->parts().lookup->lookupButton()->trigger();
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
    // The folder page's buttons get their pictures from the window.
    const TImageList* icons = form->parts().pageHost->buttonIcons();
    ASSERT_TRUE(icons);
    // The page host holds three 48-pixel button pictures supplied by the window.
    EXPECT_EQ(icons->Count(), 3);
    EXPECT_EQ(icons->Image(0).size(), QSize(48, 48));
}

TEST_F(LayoutCommandsTest, WheelGoesWhereThePointerIs) {
    auto form = make();
    ViewerSession& s = form->session();
    open(*form, firstDocument(s.Tree));
    // The tree is fully expanded so it has enough rows to scroll.
    s.Tree.FullExpand();
    form->activateWindow();
    settle();
    TViewerForm* doc = page(*form);
    ASSERT_TRUE(doc);
    QTextBrowser* browser = doc->Viewer->browser();
    // Both views must be able to scroll, or the checks below would prove nothing.
    ASSERT_GT(browser->verticalScrollBar()->maximum(), 0);
    ASSERT_GT(form->widgets().TreeView->verticalScrollBar()->maximum(), 0);

    // The document has the focus; the wheel over the tree scrolls the tree and the tree takes the focus.
    browser->setFocus();
    settle();
    ASSERT_TRUE(browser->hasFocus());
    const int docTop = browser->verticalScrollBar()->value();
    // Over the tree, the wheel scrolls only the tree, leaves the document where it was and moves
    // the focus to the tree.
    wheel(form->widgets().TreeView->viewport(), 3);
    settle();
    EXPECT_GT(form->widgets().TreeView->verticalScrollBar()->value(), 0);
    EXPECT_EQ(browser->verticalScrollBar()->value(), docTop);
    EXPECT_TRUE(form->widgets().TreeView->hasFocus());

    // Typing in the lookup edit: the wheel over the document scrolls it; caret and selection stay.
    form->parts().lookup->edit()->setFocus();
    form->parts().lookup->edit()->setText("server rack");
    // Selecting 2 characters from offset 2 of "server rack" gives "rver", which must still be
    // selected after the wheel.
    form->parts().lookup->edit()->setSelection(2, 4);
    settle();
    wheel(browser->viewport(), 3);
    settle();
    EXPECT_GT(browser->verticalScrollBar()->value(), docTop);
    EXPECT_TRUE(form->parts().lookup->edit()->hasFocus());
    EXPECT_EQ(form->parts().lookup->edit()->selectionStart(), 2);
    EXPECT_EQ(form->parts().lookup->edit()->selectedText(), "rver");
    EXPECT_TRUE(s.Tree.ToolTips);

    // Without the lookup edit focused the document takes the focus with the wheel.
    form->widgets().TreeView->setFocus();
    settle();
    // The focus check runs without settle, so the wheel moves the focus at once.
    wheel(browser->viewport(), 1);
    EXPECT_FALSE(form->widgets().TreeView->hasFocus());
}

// The list of matches comes after the window's panels in the focus chain: Tab from the edit goes on
// to the catalogues, also while the matches show.
TEST_F(LayoutCommandsTest, TabFromTheLookupEditGoesToTheCatalogues) {
    auto form = make();
    form->activateWindow();
    QLineEdit* edit = form->parts().lookup->edit();
    edit->setFocus();
    settle();
    edit->setText("a");
    form->parts().lookup->LBNChange();
    ASSERT_TRUE(form->parts().lookup->listPanel()->isVisible());
    ASSERT_TRUE(edit->hasFocus());
    // The Tab goes straight to the edit while the list is open; the focus must land on the widget
    // named "Catalogs".
    key(edit, QEvent::KeyPress, Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Catalogs");
}

TEST_F(LayoutCommandsTest, ClickOutsideClosesTheLookupPanel) {
    auto form = make();
    open(*form, firstDocument(form->session().Tree));
    form->parts().lookup->edit()->setText("a");
    form->parts().lookup->LBNChange();
    ASSERT_TRUE(form->parts().lookup->listPanel()->isVisible());
    // Clicks inside the panel or on the edit leave it open.
    click(form->parts().lookup->edit());
    click(form->parts().lookup->listStatusbar());
    EXPECT_TRUE(form->parts().lookup->listPanel()->isVisible());
    click(page(*form)->Viewer->browser()->viewport());
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
    // So does the window's deactivation.
    form->parts().lookup->LBNChange();
    ASSERT_TRUE(form->parts().lookup->listPanel()->isVisible());
    // A deactivation sent to the window closes the open list in the same way.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(form.get(), &deactivate);
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
}

// The window's layout brings the shown list back under the edit; a hidden list is left alone.
TEST_F(LayoutCommandsTest, LookupListFollowsTheEditAndAMatchGoesToTheTree) {
    auto form = make();
    QLineEdit* edit = form->parts().lookup->edit();
    QFrame* list = form->parts().lookup->listPanel();
    // The point just below the edit's bottom-left corner, in the form's coordinates.
    const auto underEdit = [&] { return edit->mapTo(form.get(), QPoint(0, edit->height())); };
    edit->setText("a");
    form->parts().lookup->LBNChange();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->pos(), underEdit());
    // The list is moved away, and the layout brings it back below the edit only while it is shown.
    list->move(0, 0);
    form->parts().mainLayout->ApplyToolbarLayout();
    EXPECT_EQ(list->pos(), underEdit());
    list->hide();
    list->move(0, 0);
    form->parts().mainLayout->ApplyToolbarLayout();
    EXPECT_EQ(list->pos(), QPoint(0, 0));

    // An accepted match is selected and the tree takes the focus.
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    ASSERT_TRUE(doc);
    form->activateWindow();
    edit->setFocus();
    settle();
    ASSERT_TRUE(edit->hasFocus());
    // The full record id matches exactly one entry, so Return has a single match to accept.
    edit->setText(doc->Record_ID);
    form->parts().lookup->LBNChange();
    ASSERT_EQ(form->parts().lookup->list()->count(), 1);
    // The match is accepted on the key's release, not on its press.
    key(edit, QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(s.Tree.GetSelected(), doc);
    EXPECT_TRUE(form->widgets().TreeView->hasFocus());
}

// Clicks as the window system delivers them: to the window first, then to the control under the
// pointer.
TEST_F(LayoutCommandsTest, ClickOnALookupMatchOpensItThroughTheWindow) {
    auto form = make();
    ViewerSession& s = form->session();
    form->activateWindow();
    form->parts().lookup->edit()->setFocus();
    form->parts().lookup->edit()->setText("a");
    form->parts().lookup->LBNChange();
    settle();
    ASSERT_TRUE(form->parts().lookup->listPanel()->isVisible());
    ASSERT_GE(form->parts().lookup->list()->count(), 2);
    QListWidgetItem* item = form->parts().lookup->list()->item(1);
    // Each entry stores its tree index, which the test uses to check the selection after the
    // click.
    const int index = item->data(Qt::UserRole).toInt();
    const QPoint at = form->parts().lookup->list()->visualItemRect(item).center();
    ASSERT_TRUE(vxtest::userMouse(form->parts().lookup->list()->viewport(), at, QEvent::MouseMove));
    ASSERT_TRUE(vxtest::userMouse(form->parts().lookup->list()->viewport(), at, QEvent::MouseButtonPress));
    // The press only makes the entry current; the panel stays open until the release.
    EXPECT_TRUE(form->parts().lookup->listPanel()->isVisible());
    EXPECT_EQ(form->parts().lookup->list()->currentItem(), item);
    settle();
    screenshot(*form, "lookup-click.png");
    ASSERT_TRUE(vxtest::userMouse(form->parts().lookup->list()->viewport(), at, QEvent::MouseButtonRelease));
    roadIdle(*form);
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
    EXPECT_EQ(s.Tree.GetSelected(), s.Tree.GetItem(index));
    // The page title shows that the matching document really opened, not just that it was
    // selected.
    EXPECT_EQ(page(*form)->DocumentTitle->text(), s.Tree.GetItem(index)->Text());

    // A click on the panel's status bar keeps the panel; one outside it closes it.
    form->parts().lookup->LBNChange();
    ASSERT_TRUE(form->parts().lookup->listPanel()->isVisible());
    ASSERT_TRUE(vxtest::userClick(form->parts().lookup->listStatusbar(), QPoint(5, 5)));
    EXPECT_TRUE(form->parts().lookup->listPanel()->isVisible());
    ASSERT_TRUE(vxtest::userClick(form->widgets().TreeView->viewport(), QPoint(5, 5)));
    EXPECT_FALSE(form->parts().lookup->listPanel()->isVisible());
}

TEST_F(LayoutCommandsTest, MenusPauseTheSchedulerAndEditShowsCopyHtmlOnlyWithASelection) {
    auto form = make();
    ViewerSession& s = form->session();
    open(*form, firstDocument(s.Tree));
    QMenu* edit = mainMenu(*form, "&Edit");
    ASSERT_TRUE(edit);
    QAction* copyHtml = vxtest::menuItem(*form, "Copy HTML Text");
    edit->popup(QPoint(10, 10));
    settle();
    // Opening a menu sets the menu-open guard and closing it clears it; Copy HTML Text stays
    // hidden until the document has a selection.
    EXPECT_TRUE(s.guards().FMenuOpen);
    EXPECT_FALSE(copyHtml->isVisible());
    edit->hide();
    settle();
    EXPECT_FALSE(s.guards().FMenuOpen);
    page(*form)->Viewer->browser()->selectAll();
    edit->popup(QPoint(10, 10));
    settle();
    EXPECT_TRUE(copyHtml->isVisible());
    edit->hide();
    for (const char* caption : {"&Help", "&Links", "&Window", "&File"}) {
        QMenu* m = mainMenu(*form, QString::fromUtf8(caption));
        m->popup(QPoint(10, 10));
        settle();
        EXPECT_TRUE(s.guards().FMenuOpen) << caption;
        m->hide();
        settle();
        EXPECT_FALSE(s.guards().FMenuOpen) << caption;
    }
    // The popup-menu forwarder's messages.
    form->parts().updateRun->scheduleTimer()->setInterval(60000);
    TMenuLoopEvent enter(WM_ENTERMENULOOP_EX, 1, 0);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(s.guards().FMenuOpen);
    EXPECT_EQ(form->parts().updateRun->scheduleTimer()->interval(), 1000);
    // The closed message with this parameter leaves the flag set; only the loop's exit clears it.
    TMenuLoopEvent closed(WM_MENUCLOSED_EX, 0xFFFF0000u, 0);
    QApplication::sendEvent(form.get(), &closed);
    EXPECT_TRUE(s.guards().FMenuOpen);
    TMenuLoopEvent exit(WM_EXITMENULOOP_EX, 1, 0);
    QApplication::sendEvent(form.get(), &exit);
    EXPECT_FALSE(s.guards().FMenuOpen);
    // A scheduler tick while a menu is open starts nothing.
    int ticks = 0;
    // The tick hook counts scheduler runs; the timer handler is called directly, with the menu
    // flag set and then cleared.
    form->session().env().schedulerTick = [&ticks] { ++ticks; };
    s.setMenuOpen(true);
    form->parts().updateRun->TimerUpdateScheduleTimer();
    EXPECT_EQ(ticks, 0);
    s.setMenuOpen(false);
    form->parts().updateRun->TimerUpdateScheduleTimer();
    EXPECT_EQ(ticks, 1);
}

TEST_F(LayoutCommandsTest, CopyCommands) {
    auto form = make();
    ViewerSession& s = form->session();
    TQueltTreeNode* doc = firstDocument(s.Tree);
    open(*form, doc);
    QTextBrowser* browser = page(*form)->Viewer->browser();
    QTextCursor c = browser->textCursor();
    c.movePosition(QTextCursor::Start);
    // The selection runs from the start of the document to the end of its first block.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    browser->setTextCursor(c);
    const QString selected = c.selectedText();
    ASSERT_FALSE(selected.isEmpty());
    vxtest::menuItem(*form, "&Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), selected);
    vxtest::menuItem(*form, "Copy HTML Text")->trigger();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    // Copy HTML Text puts HTML on the clipboard, and the content is a whole page.
    EXPECT_TRUE(mime->hasHtml());
    EXPECT_TRUE(mime->html().contains("<html", Qt::CaseInsensitive));
    // The page's right-click items reach the same command.
    QApplication::clipboard()->clear();
    // The page's own pop-up item and Copy Name go through the same commands as the menu.
    page(*form)->CopyTextPopupMenuItem->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), selected);
    vxtest::menuItem(*form, "Copy Name")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), doc->Text());
    // On the photo page the picture goes to the clipboard.
    switchTo(*form, "7");
    open(*form, firstDocument(s.Tree));
    QApplication::clipboard()->clear();
    vxtest::menuItem(*form, "&Copy")->trigger();
    // On the photo page, Copy places an image on the clipboard in place of text.
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

TEST_F(LayoutCommandsTest, FindTextAndF3OpenTheFindBar) {
    auto form = make();
    ViewerSession& s = form->session();
    // On the catalogue's home page Find Text does nothing.
    vxtest::button(*form, "Find Text")->click();
    ASSERT_TRUE(page(*form));
    EXPECT_FALSE(page(*form)->FindPanel->isVisible());
    open(*form, firstDocument(s.Tree));
    TViewerForm* doc = page(*form);
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->FindPanel->isVisible());
    vxtest::button(*form, "Find Text")->click();
    EXPECT_TRUE(doc->FindPanel->isVisible());
    // The command remembers that the button is down, and the button shows as checked.
    EXPECT_TRUE(form->parts().commands->findTextDown());
    EXPECT_TRUE(vxtest::button(*form, "Find Text")->isChecked());
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    // F3 with the bar closed opens it again and finds the word.
    const QString word = doc->Viewer->browser()->toPlainText().split(' ', Qt::SkipEmptyParts).value(20);
    ASSERT_FALSE(word.isEmpty());
    doc->FindText->setEditText(word);
    // The button closes the bar; F3, on its release, then reopens it and selects the next match of
    // the word.
    doc->FindBtnClick();
    ASSERT_FALSE(doc->FindPanel->isVisible());
    key(doc->Viewer->browser(), QEvent::KeyRelease, Qt::Key_F3);
    EXPECT_TRUE(doc->FindPanel->isVisible());
    EXPECT_EQ(doc->Viewer->browser()->textCursor().selectedText(), word);
    // The page's own find item asks the main window.
    doc->FindBtnClick();
    doc->FindTextPopupMenuItem->trigger();
    EXPECT_TRUE(doc->FindPanel->isVisible());
    // An empty box takes the first entry of its history as the window's find text.
    doc->FindBtnClick();
    doc->FindText->clear();
    doc->FindText->addItems({"chassis", "rack"});
    doc->FindText->setEditText(QString());
    form->parts().commands->btnFindTextClick();
    EXPECT_EQ(form->parts().search->findAfterSearchText(), "chassis");
    EXPECT_EQ(form->parts().pageHost->currentSearchText(), "chassis");
}

// Typed keys as the window system gives them to the focused widget.
void type(const QString& text) {
    // Each character goes to whatever widget has the focus at that moment, as a press and a
    // release with no key code.
    for (QChar c : text) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focused, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focused, &release);
    }
}

// The bar reopened holds the last term selected, so typing replaces it; the Find Text button
// comes up when the bar closes by its own button.
TEST_F(LayoutCommandsTest, FindBarReopensWithItsTermSelected) {
    auto form = make();
    form->activateWindow();
    open(*form, firstDocument(form->session().Tree));
    TViewerForm* doc = page(*form);
    ASSERT_TRUE(doc);
    QToolButton* findText = vxtest::button(*form, "Find Text");
    // userClick goes through the window, the way real clicks arrive.
    ASSERT_TRUE(vxtest::userClick(findText, findText->rect().center()));
    roadIdle(*form);
    ASSERT_TRUE(doc->FindPanel->isVisible());
    EXPECT_TRUE(findText->isChecked());
    // The typing goes into the find box, so the box must have the focus once the bar opens.
    type("chassis");
    EXPECT_EQ(doc->FindText->currentText(), "chassis");
    ASSERT_TRUE(vxtest::userClick(doc->btnCloseFind, doc->btnCloseFind->rect().center()));
    roadIdle(*form);
    EXPECT_FALSE(doc->FindPanel->isVisible());
    EXPECT_FALSE(findText->isChecked());

    ASSERT_TRUE(vxtest::userClick(findText, findText->rect().center()));
    roadIdle(*form);
    ASSERT_TRUE(doc->FindPanel->isVisible());
    // On reopening, the last term is selected, so the next typing replaces it.
    EXPECT_EQ(doc->FindText->lineEdit()->selectedText(), "chassis");
    QDir().mkpath(VX_SCREENSHOT_DIR);
    form->grab().save(VX_SCREENSHOT_DIR "/find-bar-reopened.png");
    type("warranty");
    EXPECT_EQ(doc->FindText->currentText(), "warranty");
    // Find Text on the open bar selects the term again.
    ASSERT_TRUE(vxtest::userClick(findText, findText->rect().center()));
    roadIdle(*form);
    EXPECT_EQ(doc->FindText->lineEdit()->selectedText(), "warranty");
}

// Alt+F4 closes the window from any of its controls; the same keys in another window leave it open.
TEST_F(LayoutCommandsTest, AltF4ClosesTheWindowFromAnyOfItsControls) {
    auto form = make();
    QLineEdit elsewhere;
    elsewhere.show();
    // The window is closed only when Alt+F4 arrives at one of its own widgets; closedForGood tells
    // this close apart from a hide.
    key(&elsewhere, QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->closedForGood());
    key(form->widgets().TreeView.get(), QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->closedForGood());
}

TEST_F(LayoutCommandsTest, CtrlDownDropsTheHistoryMenu) {
    auto form = make();
    ViewerSession& s = form->session();
    // Two documents are opened so the history has one step to go back.
    open(*form, firstDocument(s.Tree, 0));
    open(*form, firstDocument(s.Tree, 1));
    int backwards = 0;
    QObject::connect(form->parts().history->moveBackwards(), &QAction::triggered, [&backwards] { ++backwards; });
    ASSERT_TRUE(vxtest::button(*form, "History")->isEnabled());
    // The hidden history item's shortcut takes the key first: back through the viewed documents.
    key(form.get(), QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    roadIdle(*form);
    EXPECT_FALSE(form->parts().history->historyMenu()->isVisible());
    EXPECT_EQ(backwards, 1);
    releaseCtrlDown(form.get());
    // Where no menu item takes it, the window drops the history menu with its first entry active.
    form->parts().history->moveBackwards()->setEnabled(false);
    key(form.get(), QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(form->parts().history->historyMenu()->isVisible());
    EXPECT_EQ(form->parts().history->historyMenu()->activeAction(),
              form->parts().history->historyMenu()->actions().value(0));
    form->parts().history->historyMenu()->hide();
    releaseCtrlDown(form.get());
    // The keys are up again: the next window starts with no key held.
    EXPECT_FALSE(IsCtrlDown());
}

TEST_F(LayoutCommandsTest, HelpWhatsNewAboutAndHints) {
    // The help window and its topics, What's New and the About box counted rather than opened.
    struct CountingDialogs : WindowDialogs {
        int helps = 0, whatsNew = 0, abouts = 0;
        QStringList topics;
        TMainForm* form = nullptr;
        void showHelpWindow(MainSide&) override { ++helps; }
        void selectHelpTopic(MainSide&, const QString& t) override { topics << t; }
        void showWhatsNew(MainSide&) override { ++whatsNew; }
        void showAboutBox(MainSide&) override {
            ++abouts;
            // The About box is counted here, and a close requested while it is up is refused.
            EXPECT_FALSE(form->close()); // the About window keeps the main window open
        }
    } dialogs;
    auto form = make();
    dialogs.form = form.get();
    form->setDialogs(dialogs);
    // F1 (the page asks through its host) without the help archive.
    for (const QString& name : QDir(data).entryList({"*help*"}, QDir::Files))
        QFile::remove(data + name);
    form->parts().pageHost->showHelp(1);
    EXPECT_EQ(texts(), QStringList{"The Help file could not be found.  Run an Update to retreive the latest files."});
    EXPECT_EQ(dialogs.helps, 0);
    // An empty archive is enough for the help commands to open the help window.
    QFile archive(data + "TAVRO_HELP.kv");
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    vxtest::menuItem(*form, "&Contents")->trigger();
    EXPECT_EQ(dialogs.helps, 1);
    form->parts().side->ShowHelpTopic("Printing");
    EXPECT_EQ(dialogs.helps, 2);
    EXPECT_EQ(dialogs.topics, QStringList{"Printing"});
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());

    vxtest::menuItem(*form, "What's New...")->trigger();
    // What's New waits 750 ms; firing the timer directly stops it, sets it back to 100 ms, shows
    // the window and stores the product version.
    EXPECT_TRUE(form->parts().side->whatsNewTimer()->isActive());
    EXPECT_EQ(form->parts().side->whatsNewTimer()->interval(), 750);
    form->parts().side->WhatsNewTimerTimer();
    EXPECT_FALSE(form->parts().side->whatsNewTimer()->isActive());
    EXPECT_EQ(form->parts().side->whatsNewTimer()->interval(), 100);
    EXPECT_EQ(dialogs.whatsNew, 1);
    EXPECT_FALSE(form->session().program().productVersion.isEmpty());
    EXPECT_EQ(ReadRegString("App Settings", "What's New Display", ""), form->session().program().productVersion);

    vxtest::menuItem(*form, "&About...")->trigger();
    EXPECT_EQ(dialogs.abouts, 1);
    EXPECT_FALSE(form->parts().side->aboutOpen());

    // A control's hint: its long part in the first status panel.
    QStatusTipEvent tip(QStringLiteral("Search| Search the files for text"));
    QApplication::sendEvent(vxtest::button(*form, "Search"), &tip);
    EXPECT_EQ(form->widgets().StatusPanels[0]->text(), "Search the files for text");
}

TEST_F(LayoutCommandsTest, SettingsExportLinksAndOtherWindows) {
    auto form = make();
    WriteRegString("Update", "Proxy Password", "not-for-the-file");
    WriteRegString("App Settings", "Left", "12");
    const QString target = vxtest::Sandbox::current()->path("export/settings.txt");
    QDir().mkpath(QFileInfo(target).path());
    QStringList asked;
    answerDialog = [&](QDialog& d) {
        // The cast throws if the dialog is not a file dialog, which fails the test.
        auto& files = dynamic_cast<QFileDialog&>(d);
        asked << files.windowTitle() << files.selectedFiles().value(0) << files.nameFilters().join(";")
              << files.defaultSuffix();
        // Choosing the target file and accepting makes the export write there.
        files.selectFile(target);
        return int(QDialog::Accepted);
    };
    vxtest::menuItem(*form, "Save Registry settings to a file...")->trigger();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0], "Save Registry Text File");
    EXPECT_EQ(QFileInfo(asked[1]).fileName(), "Quelt Varnex Registry Entries.txt");
    EXPECT_EQ(QFileInfo(asked[1]).path(), specialFolderPath(SpecialFolder::Desktop));
    EXPECT_EQ(asked[2], "Registry Text Files (*.txt)");
    EXPECT_EQ(asked[3], "txt");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QProcess kvreg;
    kvreg.start(QStringLiteral(KVREG_PROGRAM), {QStringLiteral("export")});
    ASSERT_TRUE(kvreg.waitForFinished(15000));
    // The window's export must match the tool's output byte for byte, password left out.
    EXPECT_EQ(text, kvreg.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Left=12"));
    EXPECT_FALSE(text.contains("not-for-the-file"));

    vxtest::menuItem(*form, "Varnex Install Files")->trigger();
    vxtest::menuItem(*form, "Support Website...")->trigger();
    // Both links are opened through the environment, in menu order, and are built on the update
    // server host.
    EXPECT_EQ(urls, QStringList({"http://updates.test:8090/products/tessels/varnex.html#cd_files",
                                 supportSiteAddress(QString::fromUtf8(SupportWeb), "updates.test:8090")}));

    // The other pieces' windows counted rather than opened.
    struct CountingDialogs : WindowDialogs {
        int updaters = 0, packagers = 0, notices = 0;
        QStringList prices;
        void showUpdaterDownload(MainCommands&) override { ++updaters; }
        void showCdPackager(MainCommands&) override { ++packagers; }
        void hideNotice() override { ++notices; }
        void showPriceWindow(MainQuotes&, const QString& part) override { prices << part; }
    };
    // The counters are read through references into the object handed to setDialogs.
    auto dialogs = std::make_unique<CountingDialogs>();
    form->setDialogs(*dialogs);
    const int& updaters = dialogs->updaters;
    const int& packagers = dialogs->packagers;
    const int& notices = dialogs->notices;
    const QStringList& prices = dialogs->prices;
    // While an update runs, the download command does nothing.
    form->session().setUpdateRunning(true);
    vxtest::menuItem(*form, "Get the latest version (TavroUpdater.exe)...")->trigger();
    EXPECT_EQ(updaters, 0);
    form->session().setUpdateRunning(false);
    vxtest::menuItem(*form, "Get the latest version (TavroUpdater.exe)...")->trigger();
    vxtest::menuItem(*form, "Create an Installation CD...")->trigger();
    // Cancel hides the notice through the dialogs object.
    form->parts().commands->btnCancelClick();
    form->parts().pageHost->openInternetPrice("PN-100");
    EXPECT_EQ(updaters, 1);
    EXPECT_EQ(packagers, 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(prices, QStringList{"PN-100"});
}

} // namespace

// Preferences' display choices reach the open window: the toolbar, the skin and the fonts as they
// are chosen (Cancel gives them back), hints, transitions and the highlight colour on OK; while
// the dialog is open the scheduler waits.
TEST_F(LayoutCommandsTest, PreferencesActOnTheOpenWindow) {
    auto form = make(1000);
    ViewerSession& s = form->session();
    ASSERT_TRUE(SkinManager::Active());
    TQueltTreeNode* marked = firstDocument(s.Tree, 0);
    ASSERT_TRUE(marked);
    const TColor highlight = s.display().FHighlightColor;
    // A node is marked with the highlight colour so the test can check that it follows a new
    // colour.
    marked->SetFontColor(highlight);
    auto* print = qobject_cast<TToolbarButton*>(vxtest::button(*form, "Print"));
    ASSERT_TRUE(print);
    QTimer* scheduler = form->parts().updateRun->scheduleTimer();
    // The scheduler is started so its pause during the dialog can be seen.
    scheduler->start();
    // What the window shows of the choices.
    const auto look = [&] {
        const ToolbarLayout& l = form->parts().mainLayout->toolbarLayout();
        return QStringList{QString("captions %1").arg(print->captionShown()),
                           QString("reflected %1").arg(print->reflected()),
                           QString("image %1").arg(print->imageSize()),
                           QString("layout %1 %2 %3").arg(l.captions).arg(l.reflected).arg(l.imageSize),
                           QString("size %1 %2").arg(s.display().FAutoSizeToolbar).arg(s.display().FToolbarImageSize),
                           QString("skin %1").arg(SkinManager::Active()),
                           QString("borders %1").arg(SkinManager::ExtendedBorders()),
                           QString("fonts %1 %2").arg(s.display().FLargerFonts).arg(form->font().pointSizeF())};
    };
    const QStringList before = look();
    ASSERT_TRUE(before.contains("captions 1")) << before.join(", ").toStdString();
    QStringList inDialog;
    bool schedulerInDialog = true;
    // Runs the preferences from the menu; act works the dialog as a user would and closes it.
    const auto preferences = [&](const std::function<void(TPreferencesForm&)>& act) {
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no preferences dialog";
                return;
            }
            schedulerInDialog = scheduler->isActive();
            act(*dialog);
        });
        vxtest::menuItem(*form, "Preferences...")->trigger();
        settle();
    };

    // Every choice that acts at once, then Cancel.
    preferences([&](TPreferencesForm& d) {
        d.cbCaptions->click();
        d.cbReflection->click();
        d.rbFixedSize->click();
        d.edtImageSize->setValue(90);
        d.cbExtendedBorders->click();
        d.rbWindowsDrawing->click();
        d.cbLargeFonts->click();
        settle();
        inDialog = look();
        d.btnCancel->click();
    });
    // The scheduler was stopped while the dialog was open and runs again once it closes.
    EXPECT_FALSE(schedulerInDialog);
    EXPECT_TRUE(scheduler->isActive());
    const QStringList changed{"captions 0", "reflected 0", "size 0 90", "skin 0", "borders 0"};
    for (const QString& c : changed)
        EXPECT_TRUE(inDialog.contains(c)) << c.toStdString() << " in " << inDialog.join(", ").toStdString();
    // The last entry holds the fonts; the larger-fonts choice changes the point size while the
    // dialog is open.
    EXPECT_NE(inDialog.last(), before.last()) << "the larger fonts";
    EXPECT_EQ(look(), before) << "Cancel gives every choice back";
    // The default here is true, so a true result shows Cancel stored no false.
    EXPECT_TRUE(ReadRegBool("App Settings", "Show Toolbar Captions", true));

    // On OK the captions stay off; hints, transitions and the highlight colour follow.
    bool hints = false, transitions = false;
    preferences([&](TPreferencesForm& d) {
        // Each flag takes the opposite of the box's state, which is the state the click will set.
        hints = !d.cbPopupHints->isChecked();
        transitions = !d.cbTransitions->isChecked();
        d.cbCaptions->click();
        d.cbPopupHints->click();
        d.cbTransitions->click();
        // The colour moves between entries 0 and 1, so it always changes.
        d.cbHighlightColor->setCurrentIndex(d.cbHighlightColor->currentIndex() == 0 ? 1 : 0);
        d.btnOK->click();
    });
    EXPECT_FALSE(ReadRegBool("App Settings", "Show Toolbar Captions", true));
    EXPECT_FALSE(print->captionShown());
    EXPECT_FALSE(form->parts().mainLayout->toolbarLayout().captions);
    EXPECT_EQ(s.display().displayPopupHints, hints);
    // The tool-tip duration follows the hints setting: -1 with hints, 0 without.
    EXPECT_EQ(form->toolTipDuration(), hints ? -1 : 0);
    EXPECT_EQ(s.display().formTransitions, transitions);
    const TColor colour = s.display().FHighlightColor;
    EXPECT_NE(colour, highlight);
    EXPECT_EQ(colour, ReadRegInteger("App Settings", "Search Highlight Color", 0));
    EXPECT_EQ(marked->GetFont().Color, colour) << "the highlighted items take the new colour";
    // Every box shown must mention "location"; this also holds when no box was shown.
    EXPECT_EQ(texts().filter("location").size(), texts().size()) << texts().join("|").toStdString();
    screenshot(*form, "main-window-preferences-no-captions.png");
}

// The update settings' OK decides whether the update commands show: the open window follows
// the network-storage setting at once, both ways.
TEST_F(LayoutCommandsTest, UpdateSettingsShowAndHideTheUpdateCommands) {
    auto form = make(1000);
    const auto shown = [&] {
        return QStringList{QString("button %1").arg(vxtest::button(*form, "Update")->isVisible()),
                           QString("menu %1").arg(vxtest::menuItem(*form, "Check for Updates")->isVisible())};
    };
    ASSERT_EQ(shown(), (QStringList{"button 1", "menu 1"}));
    for (const bool network : {true, false}) {
        bool opened = false;
        // The single shot runs inside the dialog's modal loop, writes the network flag and presses
        // OK.
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<TUpdateSettingsForm*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            // As the preferences leave it when the data folder lies on the network, or not.
            WriteRegBool("Update", "Network Stored Data", network);
            dialog->btnOK->click();
        });
        vxtest::menuItem(*form, "Update Settings...")->trigger();
        settle();
        ASSERT_TRUE(opened) << "no update settings dialog";
        // Network storage hides both the button and the menu item; local storage shows both again.
        const QString on = network ? "0" : "1";
        EXPECT_EQ(shown(), (QStringList{"button " + on, "menu " + on})) << "network " << network;
    }
}

// The pointer as a real one goes over the window: into the window, from panel to panel (Qt makes
// the enter and leave events of each part), presses, releases and wheel turns, and out again. No
// part's event filter may take an enter, leave or wheel event for a mouse event (the sanitizer
// tree fails the test on such a cast).
TEST_F(LayoutCommandsTest, PointerGoesOverEveryPart) {
    auto form = make(1000);
    ViewerSession& s = form->session();
    open(*form, firstDocument(s.Tree, 0));
    TViewerForm* doc = page(*form);
    ASSERT_TRUE(doc);
    // The status panels are found by object name, StatusPanel0 to StatusPanel4.
    const auto statusPanel = [&](int i) { return form->findChild<QWidget*>(QString("StatusPanel%1").arg(i)); };
    struct Part {
        const char* name;
        QWidget* widget;
        // Parts marked false get no press, since a press there starts something that waits for an
        // answer.
        bool press; // a press there starts nothing that waits for an answer
    };
    const Part parts[] = {
        {"catalogue tree", form->widgets().TreeView->viewport(), true},
        {"data-source tree", form->widgets().CatalogsView->viewport(), false},
        {"document view", doc->Viewer->browser()->viewport(), true},
        {"toolbar", form->widgets().ToolBar, true},
        {"toolbar button", vxtest::button(*form, "Print"), false},
        {"lookup edit", form->parts().lookup->edit(), true},
        {"status panel 0", statusPanel(0), true},
        {"status panel 2", statusPanel(2), true},
        {"status panel 4", statusPanel(4), false},
    };
    QWidget* first = parts[0].widget;
    // The pointer enters once, at the first part, and then moves from part to part, so Qt produces
    // each part's enter and leave events.
    ASSERT_TRUE(vxtest::userEnter(first, QPoint(2, 2)));
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.widget);
        ASSERT_TRUE(p.widget->isVisible());
        const QPoint centre = p.widget->rect().center();
        // In from its corner to its middle.
        ASSERT_TRUE(vxtest::userMouse(p.widget, QPoint(1, 1), QEvent::MouseMove));
        ASSERT_TRUE(vxtest::userMouse(p.widget, centre, QEvent::MouseMove));
        if (p.press) {
            ASSERT_TRUE(vxtest::userMouse(p.widget, centre, QEvent::MouseButtonPress));
            ASSERT_TRUE(vxtest::userMouse(p.widget, centre, QEvent::MouseButtonRelease));
        }
        ASSERT_TRUE(vxtest::userWheel(p.widget, centre, 1));
        ASSERT_TRUE(vxtest::userWheel(p.widget, centre, -1));
        // Each part gets a short settle and an idle wait before the pointer moves on.
        settle(10);
        roadIdle(*form);
    }
    // After the pointer leaves, the window must still be open, so no event along the way closed
    // it.
    ASSERT_TRUE(vxtest::userLeave(first));
    settle();
    EXPECT_TRUE(form->isVisible());
}
