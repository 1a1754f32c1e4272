/*
 * Drives TProgressForm and TMessageDialog mostly by calling their timer slots directly, so each
 * tick's effect can be checked step by step. Two tests let the real timers run through the event
 * loop instead. The message dialog tests cover the countdown, where Tag holds the seconds left and
 * reaching zero accepts, and the layout Arrange makes for a requested height with or without
 * Cancel. They also cover the do-not-show setting, written only on OK with the box ticked, and
 * tooltips that follow the flag set by SetMainFormShowHint.
 */
#include "common/RegUtils.h"
#include "common/ui/Hints.h"
#include "common/ui/KVPanel.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/ProgressForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

using namespace vx;

TEST(ProgressForm, BarReachesItsMaximumAndStaysThere) {
    TProgressForm* current = new TProgressForm;
    // SetOwnerReference gives the form the address of the pointer that owns it; deleting the form
    // sets that pointer to null, as the end of the test checks.
    current->SetOwnerReference(&current);
    EXPECT_EQ(current->size(), QSize(527, 312));
    EXPECT_EQ(current->Label1->text(), "Loading the document, Please Wait...");
    EXPECT_EQ(current->lblStatus->text(), "Product Name");
    EXPECT_FALSE(current->StatusPanel->isVisibleTo(current));
    EXPECT_EQ(current->Timer1->interval(), 1);
    EXPECT_TRUE(current->Timer1->isActive());

    // The first tick shows the panel, sets the bar to 5 and slows the timer from 1 ms to 50 ms.
    current->Timer1Timer();
    EXPECT_TRUE(current->StatusPanel->isVisibleTo(current));
    EXPECT_EQ(current->ProgressBar->value(), 5);
    EXPECT_EQ(current->Timer1->interval(), 50);
    EXPECT_TRUE(current->Timer1->isActive());
    // Each further tick adds 5: ticks 2 to 19 bring the bar to 95, and tick 20 brings it to 100.
    for (int tick = 2; tick <= 19; ++tick)
        current->Timer1Timer();
    EXPECT_EQ(current->ProgressBar->value(), 95);
    current->Timer1Timer();
    EXPECT_EQ(current->ProgressBar->value(), 100);
    // Later ticks keep the bar at 100 while the timer goes on running.
    for (int tick = 0; tick < 30; ++tick)
        current->Timer1Timer();
    EXPECT_EQ(current->ProgressBar->value(), 100);
    EXPECT_TRUE(current->Timer1->isActive());

    // The panel stays centred in the page.
    current->show();
    current->resize(800, 600);
    // A 450 by 85 panel centred in 800 by 600 has its top-left corner at (175, 257).
    EXPECT_EQ(current->StatusPanel->geometry(), QRect((800 - 450) / 2, (600 - 85) / 2, 450, 85));

    delete current;
    EXPECT_EQ(current, nullptr);
}

TEST(ProgressForm, RealTimerShowsThePanel) {
    TProgressForm page;
    page.show();
    QElapsedTimer waited;
    waited.start();
    // Waits up to two seconds of real time for the 1 ms timer to fire through the event loop.
    while (!page.StatusPanel->isVisible() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(page.StatusPanel->isVisible());
    EXPECT_GE(page.ProgressBar->value(), 5);
}

namespace {

// Sets the dialog up as a scheduled-update prompt with Cancel shown, no do-not-show box and a
// ten-second countdown. It is opened without blocking, so ticks can be driven by hand.
void startCountdown(TMessageDialog& dlg) {
    dlg.setWindowTitle("Automatic Update");
    dlg.MessageLabel->setText("An update is due.");
    dlg.DoNotShowAgain->hide();
    dlg.Arrange(150, true);
    dlg.StartCountdown(10);
    dlg.open();
}

} // namespace

TEST(MessageDialog, CountdownCaptionsAndOkAfterTenSeconds) {
    TMessageDialog dlg;
    startCountdown(dlg);
    // Before any tick the box is ticked and shows the full count, and the timer fires once a
    // second.
    EXPECT_EQ(dlg.PerformActionCB->text(), "Auto Run in 10 Seconds");
    EXPECT_TRUE(dlg.PerformActionCB->isChecked());
    EXPECT_TRUE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.Countdown->interval(), 1000);

    const char* expected[] = {"Auto Run in 9 seconds", "Auto Run in 8 seconds", "Auto Run in 7 seconds",
                              "Auto Run in 6 seconds", "Auto Run in 5 seconds", "Auto Run in 4 seconds",
                              "Auto Run in 3 seconds", "Auto Run in 2 seconds", "Auto Run in 1 second"};
    // Each tick takes one second off and rewrites the caption, singular at 1.
    for (const char* caption : expected) {
        dlg.CountdownTimer();
        EXPECT_EQ(dlg.PerformActionCB->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(dlg.isVisible());
    }
    // The tenth tick reaches zero, stops the timer and accepts the dialog as OK would.
    dlg.CountdownTimer();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(MessageDialog, UntickingStopsAndTickingResumesFromTheCountLeft) {
    TMessageDialog dlg;
    startCountdown(dlg);
    for (int i = 0; i < 5; ++i)
        dlg.CountdownTimer();
    // Tag holds the seconds left: 10 minus 5 ticks.
    EXPECT_EQ(dlg.Tag(), 5);
    // Unticking stops the countdown but leaves the dialog open with the count unchanged.
    dlg.PerformActionCB->click();
    EXPECT_FALSE(dlg.PerformActionCB->isChecked());
    EXPECT_FALSE(dlg.Countdown->isActive());
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());

    // Ticking again restarts the timer from Tag, so five more ticks close the dialog.
    dlg.PerformActionCB->click();
    EXPECT_TRUE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.Tag(), 5);
    for (int i = 0; i < 4; ++i)
        dlg.CountdownTimer();
    EXPECT_TRUE(dlg.isVisible());
    dlg.CountdownTimer();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(MessageDialog, AnsweringEndsTheCountdown) {
    // Cancel at 6 seconds: the dialog stays answered with Cancel, no later tick turns it into OK.
    TMessageDialog dlg;
    startCountdown(dlg);
    for (int i = 0; i < 4; ++i)
        dlg.CountdownTimer();
    // After four ticks Tag is 6. Cancel rejects the dialog and stops the timer, so the count stays
    // at 6.
    dlg.btnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Tag(), 6);
}

TEST(MessageDialog, RealTimerAnswersOkByItself) {
    TMessageDialog dlg;
    dlg.StartCountdown(3);
    // A 1 ms interval lets exec's own event loop run the three ticks and accept, leaving Tag at 0.
    dlg.Countdown->setInterval(1);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.Tag(), 0);
}

TEST(MessageDialog, CountdownFromZeroEndsAtOnce) {
    TMessageDialog dlg;
    dlg.StartCountdown(0);
    dlg.open();
    // With a count of zero, the first tick already accepts.
    dlg.CountdownTimer();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(MessageDialog, LayoutOfTheUsualCallers) {
    TMessageDialog dlg;
    EXPECT_EQ(dlg.size(), QSize(565, 227));
    EXPECT_FALSE(dlg.btnCancel->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.PerformActionCB->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.DoNotShowAgain->text(), "Do Not Show This Message Again");
    EXPECT_FALSE(dlg.Countdown->isActive());

    // Arrange fixes the width at 425 and the height at the value given, and puts OK 42 pixels
    // above the bottom edge, so 100 - 42 = 58. On its own, OK is centred and is the default
    // button.
    dlg.Arrange(100, false);
    EXPECT_EQ(dlg.size(), QSize(425, 100));
    EXPECT_EQ(dlg.btnOK->y(), 58);
    EXPECT_EQ(dlg.btnOK->x() + dlg.btnOK->width() / 2, 425 / 2);
    EXPECT_TRUE(dlg.btnOK->isDefault());

    // With Cancel shown, the two buttons sit 20 pixels apart and are centred as a pair, to within
    // a pixel of rounding; 185 - 42 = 143.
    dlg.Arrange(185, true);
    EXPECT_TRUE(dlg.btnCancel->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.btnCancel->x(), dlg.btnOK->x() + dlg.btnOK->width() + 20);
    EXPECT_EQ(dlg.btnOK->y(), 143);
    EXPECT_EQ(dlg.btnCancel->y(), 143);
    const int left = dlg.btnOK->x();
    const int right = 425 - (dlg.btnCancel->x() + dlg.btnCancel->width());
    EXPECT_LE(std::abs(left - right), 1);
    // The label ends 30 pixels above the buttons.
    EXPECT_EQ(dlg.MessageLabel->geometry().bottom() + 1, 143 - 30);
}

// No part of the dialog is drawn over another, and every part lies inside it, whatever the text
// and the parts shown.
TEST(MessageDialog, NoPartOverlapsAnotherAtAnyTextLength) {
    const QString partialList =
        "The product tree subscription settings are configured to display a partial list of products.\r\n\r\n"
        "To change the subscription settings, click the menu item \"Update \u2013 Update Settings\" and then click "
        "the \"File Subscriptions...\" button beside the selected data source.";
    struct Case {
        const char* name;
        QString text;
        int height;
        bool cancel, doNotShow, countdown;
    };
    const Case cases[] = {
        {"short question", "Start the Update Service and check for updates now?", 100, true, false, false},
        {"partial-list notice", partialList, 185, false, true, false},
        {"scheduled update with countdown", "An update is due.", 150, true, false, true},
        {"long text, both boxes", partialList.repeated(4), 150, true, true, true},
        {"empty text", "", 100, false, true, false},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels every failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        TMessageDialog dlg;
        dlg.MessageLabel->setText(c.text);
        // An empty setting still makes the do-not-show box appear.
        if (c.doNotShow)
            dlg.SetDoNotShowSetting({});
        dlg.Arrange(c.height, c.cancel);
        if (c.countdown)
            dlg.StartCountdown(10);
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.width(), 425);
        // The height may grow past the requested one when the text needs room, but OK stays 42
        // pixels above the bottom edge.
        EXPECT_GE(dlg.height(), c.height);
        EXPECT_EQ(dlg.btnOK->y(), dlg.height() - 42);
        QList<QWidget*> parts;
        for (QWidget* w : {static_cast<QWidget*>(dlg.Image1), static_cast<QWidget*>(dlg.MessageLabel),
                           static_cast<QWidget*>(dlg.btnOK), static_cast<QWidget*>(dlg.btnCancel),
                           static_cast<QWidget*>(dlg.DoNotShowAgain), static_cast<QWidget*>(dlg.PerformActionCB)})
            if (w->isVisible())
                parts << w;
        // Only visible parts are compared, each against the dialog's rectangle and against every
        // later part.
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(dlg.rect().contains(parts[i]->geometry())) << parts[i]->metaObject()->className();
            for (int j = i + 1; j < parts.size(); ++j) {
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << i << " " << j << " " << parts[i]->metaObject()->className() << " "
                    << parts[j]->metaObject()->className();
            }
        }
        // The whole message fits its label.
        if (!c.text.isEmpty()) {
            EXPECT_GE(dlg.MessageLabel->height(), dlg.MessageLabel->heightForWidth(dlg.MessageLabel->width()));
        }
        // Visible boxes are at least as wide as their size hint, so their captions are not cut.
        for (QCheckBox* box : {dlg.DoNotShowAgain, dlg.PerformActionCB}) {
            if (box->isVisible()) {
                EXPECT_GE(box->width(), box->sizeHint().width());
            }
        }
        // The partial-list case also saves a picture of the dialog into the screenshot folder the
        // build defines.
        if (c.text == partialList) {
            QDir().mkpath(VX_SCREENSHOT_DIR);
            EXPECT_TRUE(dlg.grab().save(QStringLiteral(VX_SCREENSHOT_DIR "/message-dialog-partial-list.png")));
        }
        // Stops any countdown this case started before the dialog goes out of scope.
        dlg.Countdown->stop();
    }
}

TEST(MessageDialog, DoNotShowAgainSwitchesTheSettingOffOnOkOnly) {
    bool shown = true;
    int writes = 0;
    // The setting is a getter and a setter over local variables, so the test sees every write.
    MessageDialogSetting setting{[&] { return shown; },
                                 [&](bool v) {
                                     shown = v;
                                     ++writes;
                                 }};
    EXPECT_TRUE(TMessageDialog::ShouldShow(setting));
    // An empty setting always lets the dialog show.
    EXPECT_TRUE(TMessageDialog::ShouldShow({}));

    struct Case {
        bool ticked;
        bool ok;
        bool shownAfter;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    // Only a ticked box together with OK switches the setting off; unticked with OK, or ticked
    // with Cancel, leaves it on.
    for (const auto& c : cases) {
        shown = true;
        TMessageDialog dlg;
        dlg.SetDoNotShowSetting(setting);
        dlg.Arrange(150, true);
        dlg.DoNotShowAgain->setChecked(c.ticked);
        // Execute runs a modal loop, so the button is clicked from a zero-delay timer that fires
        // inside that loop.
        QTimer::singleShot(0, &dlg, [&dlg, &c] { (c.ok ? dlg.btnOK : dlg.btnCancel)->click(); });
        EXPECT_EQ(dlg.Execute(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(shown, c.shownAfter) << c.ticked << c.ok;
    }
    // The setter runs once, for the ticked-and-OK case alone.
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(TMessageDialog::ShouldShow(setting));
}

TEST(MessageDialog, RegistrySettingKeepsTheSwitchInTheViewersKey) {
    // The registry-backed setting reads and writes the named value in the given section. Ticking
    // the box and pressing OK stores false there.
    const MessageDialogSetting setting = RegistryDoNotShowSetting("App Settings", "Show Update Notice");
    EXPECT_TRUE(TMessageDialog::ShouldShow(setting));
    TMessageDialog dlg;
    dlg.SetDoNotShowSetting(setting);
    dlg.Arrange(150, false);
    dlg.DoNotShowAgain->setChecked(true);
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.btnOK->click(); });
    dlg.Execute();
    EXPECT_FALSE(ReadRegBool("App Settings", "Show Update Notice", true));
    EXPECT_FALSE(TMessageDialog::ShouldShow(setting));
}

TEST(MessageDialog, HintsShowExactlyWhenTheMainWindowShowsThem) {
    for (bool mainShows : {false, true}) {
        // SetMainFormShowHint sets the flag the dialog's hints follow. It is set back to true at
        // the end, so later tests see hints on.
        SetMainFormShowHint(mainShows);
        TMessageDialog dlg;
        dlg.btnOK->setToolTip("Start the update now");
        dlg.show();
        dlg.activateWindow();
        QApplication::setActiveWindow(&dlg);
        QApplication::processEvents();
        EXPECT_EQ(ShowHint(&dlg), mainShows);

        QToolTip::hideText();
        // A synthetic tooltip event at the OK button shows its tip only when hints are on.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), dlg.btnOK->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(dlg.btnOK, &help);
        EXPECT_EQ(QToolTip::isVisible(), mainShows);
        QToolTip::hideText();
    }
    SetMainFormShowHint(true);
}
