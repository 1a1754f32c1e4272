#include "common/RegUtils.h"
#include "common/ui/Hints.h"
#include "common/ui/KVPanel.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/ProgressForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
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
    current->SetOwnerReference(&current);
    EXPECT_EQ(current->size(), QSize(527, 312));
    EXPECT_EQ(current->Label1->text(), "Loading the document, Please Wait...");
    EXPECT_EQ(current->lblStatus->text(), "Product Name");
    EXPECT_FALSE(current->StatusPanel->isVisibleTo(current));
    EXPECT_EQ(current->Timer1->interval(), 1);
    EXPECT_TRUE(current->Timer1->isActive());

    current->Timer1Timer();
    EXPECT_TRUE(current->StatusPanel->isVisibleTo(current));
    EXPECT_EQ(current->ProgressBar->value(), 5);
    EXPECT_EQ(current->Timer1->interval(), 50);
    EXPECT_TRUE(current->Timer1->isActive());
    for (int tick = 2; tick <= 19; ++tick)
        current->Timer1Timer();
    EXPECT_EQ(current->ProgressBar->value(), 95);
    current->Timer1Timer();
    EXPECT_EQ(current->ProgressBar->value(), 100);
    for (int tick = 0; tick < 30; ++tick)
        current->Timer1Timer();
    EXPECT_EQ(current->ProgressBar->value(), 100);
    EXPECT_TRUE(current->Timer1->isActive());

    // The panel stays centred in the page.
    current->show();
    current->resize(800, 600);
    EXPECT_EQ(current->StatusPanel->geometry(), QRect((800 - 450) / 2, (600 - 85) / 2, 450, 85));

    delete current;
    EXPECT_EQ(current, nullptr);
}

TEST(ProgressForm, RealTimerShowsThePanel) {
    TProgressForm page;
    page.show();
    QElapsedTimer waited;
    waited.start();
    while (!page.StatusPanel->isVisible() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(page.StatusPanel->isVisible());
    EXPECT_GE(page.ProgressBar->value(), 5);
}

namespace {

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
    EXPECT_EQ(dlg.PerformActionCB->text(), "Auto Run in 10 Seconds");
    EXPECT_TRUE(dlg.PerformActionCB->isChecked());
    EXPECT_TRUE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.Countdown->interval(), 1000);

    const char* expected[] = {"Auto Run in 9 seconds", "Auto Run in 8 seconds", "Auto Run in 7 seconds",
                              "Auto Run in 6 seconds", "Auto Run in 5 seconds", "Auto Run in 4 seconds",
                              "Auto Run in 3 seconds", "Auto Run in 2 seconds", "Auto Run in 1 second"};
    for (const char* caption : expected) {
        dlg.CountdownTimer();
        EXPECT_EQ(dlg.PerformActionCB->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(dlg.isVisible());
    }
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
    EXPECT_EQ(dlg.Tag(), 5);
    dlg.PerformActionCB->click();
    EXPECT_FALSE(dlg.PerformActionCB->isChecked());
    EXPECT_FALSE(dlg.Countdown->isActive());
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());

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
    dlg.btnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Countdown->isActive());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Tag(), 6);
}

TEST(MessageDialog, RealTimerAnswersOkByItself) {
    TMessageDialog dlg;
    dlg.StartCountdown(3);
    dlg.Countdown->setInterval(1);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.Tag(), 0);
}

TEST(MessageDialog, CountdownFromZeroEndsAtOnce) {
    TMessageDialog dlg;
    dlg.StartCountdown(0);
    dlg.open();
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

    dlg.Arrange(100, false);
    EXPECT_EQ(dlg.size(), QSize(425, 100));
    EXPECT_EQ(dlg.btnOK->y(), 58);
    EXPECT_EQ(dlg.btnOK->x() + dlg.btnOK->width() / 2, 425 / 2);
    EXPECT_TRUE(dlg.btnOK->isDefault());

    dlg.Arrange(185, true);
    EXPECT_TRUE(dlg.btnCancel->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.btnCancel->x(), dlg.btnOK->x() + dlg.btnOK->width() + 20);
    EXPECT_EQ(dlg.btnOK->y(), 143);
    EXPECT_EQ(dlg.btnCancel->y(), 143);
    const int left = dlg.btnOK->x();
    const int right = 425 - (dlg.btnCancel->x() + dlg.btnCancel->width());
    EXPECT_LE(std::abs(left - right), 1);
    EXPECT_EQ(dlg.MessageLabel->geometry().bottom() + 1, 143 - 30);
}

TEST(MessageDialog, DoNotShowAgainSwitchesTheSettingOffOnOkOnly) {
    bool shown = true;
    int writes = 0;
    MessageDialogSetting setting{[&] { return shown; },
                                 [&](bool v) {
                                     shown = v;
                                     ++writes;
                                 }};
    EXPECT_TRUE(TMessageDialog::ShouldShow(setting));
    EXPECT_TRUE(TMessageDialog::ShouldShow({}));

    struct Case {
        bool ticked;
        bool ok;
        bool shownAfter;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        shown = true;
        TMessageDialog dlg;
        dlg.SetDoNotShowSetting(setting);
        dlg.Arrange(150, true);
        dlg.DoNotShowAgain->setChecked(c.ticked);
        QTimer::singleShot(0, &dlg, [&dlg, &c] { (c.ok ? dlg.btnOK : dlg.btnCancel)->click(); });
        EXPECT_EQ(dlg.Execute(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(shown, c.shownAfter) << c.ticked << c.ok;
    }
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(TMessageDialog::ShouldShow(setting));
}

TEST(MessageDialog, RegistrySettingKeepsTheSwitchInTheViewersKey) {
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
        SetMainFormShowHint(mainShows);
        TMessageDialog dlg;
        dlg.btnOK->setToolTip("Start the update now");
        dlg.show();
        dlg.activateWindow();
        QApplication::setActiveWindow(&dlg);
        QApplication::processEvents();
        EXPECT_EQ(ShowHint(&dlg), mainShows);

        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), dlg.btnOK->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(dlg.btnOK, &help);
        EXPECT_EQ(QToolTip::isVisible(), mainShows);
        QToolTip::hideText();
    }
    SetMainFormShowHint(true);
}
