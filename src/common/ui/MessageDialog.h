#pragma once
// The program's message box for optional notices and confirmations: a message, OK, an optional
// Cancel, an optional "Do Not Show This Message Again" box and an optional action box that can
// count down and answer OK by itself. Callers set caption, message and parts, then show it.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace vx {

// Where a notice keeps its "show this message" switch. The registry routines plug in here; the
// dialog itself knows no settings store.
struct MessageDialogSetting {
    std::function<bool()> Read; // true: the message is to be shown
    std::function<void(bool)> Write;
};

// The usual setting: a Boolean registry value of the Viewer's key, on (show) by default.
MessageDialogSetting RegistryDoNotShowSetting(const QString& section, const QString& name);

class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDialog(QWidget* owner = nullptr);

    QLabel* MessageLabel;
    QLabel* Image1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QCheckBox* DoNotShowAgain;
    QCheckBox* PerformActionCB;
    QTimer* Countdown;

    // The seconds left of the countdown (the action box's Tag).
    int Tag() const { return m_tag; }
    void setTag(int seconds) { m_tag = seconds; }

    // The usual layout: client width 425 and the given height, OK 42 pixels above the bottom
    // (centred alone, or with Cancel 20 pixels to its right and the pair centred), the message
    // ending 30 pixels above the buttons. OK is the default button, Cancel the cancel button.
    // The dialog grows beyond that height when the message and the shown boxes need it.
    void Arrange(int clientHeight, bool withCancel);
    // Places the parts for the current text and the shown boxes (also done when shown): the
    // message from the top, the shown boxes below it, the buttons 42 pixels above the bottom.
    void LayOutParts();
    // Ticks and shows the action box with "Auto Run in N Seconds", starts the countdown and binds
    // the box's click to StartStopTimerClick.
    void StartCountdown(int seconds);

    // Shows the "Do Not Show This Message Again" box for this setting.
    void SetDoNotShowSetting(MessageDialogSetting setting);
    // Whether a notice kept by the setting is to be shown (true without a Read).
    static bool ShouldShow(const MessageDialogSetting& setting);
    // Shows the dialog modally; on OK with the box ticked the setting is switched off.
    int Execute();

public slots:
    // Copies the main window's hint switch.
    void FormActivate();
    // One second of the countdown.
    void CountdownTimer();
    // The countdown runs while the action box is ticked.
    void StartStopTimerClick();

    // Answering the dialog ends the countdown, so that a late tick cannot answer OK after the user.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int m_tag = 0;
    int m_clientHeight = 227;
    MessageDialogSetting m_setting;
};

} // namespace vx
