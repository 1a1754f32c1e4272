/*
 * Builds a message dialog from fixed-position parts and lays it out again for its text and its
 * shown boxes each time it is shown. Arrange sets the base height and whether Cancel shows.
 * LayOutParts grows the dialog to fit and places the boxes between message and buttons. Execute
 * runs it modally and writes the "do not show" choice back through the caller's functions. A
 * one-second timer counts the tag down and answers OK when it runs out. Ticking the action box
 * starts that timer and unticking stops it, and done stops it whatever the answer.
 */
#include "common/ui/MessageDialog.h"
#include "common/RegUtils.h"

#include "common/ui/Hints.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace vx {

MessageDialogSetting RegistryDoNotShowSetting(const QString& section, const QString& name) {
    // The default true means a notice with no stored value is shown. Write is later called with
    // false to hide it. section and name are captured by value so the functions outlive this call.
    return {[section, name] { return ReadRegBool(section, name, true); },
            [section, name](bool show) { WriteRegBool(section, name, show); }};
}

TMessageDialog::TMessageDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Message"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // This size holds until Arrange or LayOutParts sets another.
    setFixedSize(565, 227);

    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    MessageLabel = new QLabel(this);
    MessageLabel->setWordWrap(true);
    MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageLabel->setGeometry(52, 8, 505, 140);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(245, 190, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(335, 190, 75, 25);
    // Cancel stays hidden until Arrange asks for it, and LayOutParts places OK according to
    // whether Cancel is visible.
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Shown for a setting (SetDoNotShowSetting) or by the caller.
    DoNotShowAgain = new QCheckBox(QStringLiteral("Do Not Show This Message Again"), this);
    DoNotShowAgain->setGeometry(52, 152, 300, 17);
    DoNotShowAgain->hide();

    PerformActionCB = new QCheckBox(this);
    PerformActionCB->setGeometry(52, 170, 300, 17);
    PerformActionCB->hide();

    Countdown = new QTimer(this);
    Countdown->setInterval(1000);
    connect(Countdown, &QTimer::timeout, this, &TMessageDialog::CountdownTimer);
}

void TMessageDialog::Arrange(int clientHeight, bool withCancel) {
    m_clientHeight = clientHeight;
    // clientHeight is only the minimum: LayOutParts may make the dialog taller but keeps this
    // width.
    setFixedSize(425, clientHeight);
    btnCancel->setVisible(withCancel);
    btnOK->setDefault(true);
    LayOutParts();
}

void TMessageDialog::LayOutParts() {
    constexpr int kMargin = 8;
    constexpr int kButtonsFromBottom = 42;
    constexpr int kLabelAboveButtons = 30; // without boxes between them
    constexpr int kBoxGap = 6;
    const int width = this->width();
    const int left = MessageLabel->x();
    // Text runs from the label's left edge to eight pixels short of the right edge; a very narrow
    // dialog clamps it at 0.
    const int textWidth = std::max(0, width - left - kMargin);

    // The boxes stand between the message and the buttons, each as wide as its caption.
    QList<QCheckBox*> boxes;
    // isVisibleTo counts boxes as shown even before the dialog is on screen. The order puts the
    // action box above the Do Not Show box.
    for (QCheckBox* box : {PerformActionCB, DoNotShowAgain})
        if (box->isVisibleTo(this))
            boxes << box;
    int boxesHeight = 0;
    for (QCheckBox* box : std::as_const(boxes))
        boxesHeight += box->sizeHint().height() + kBoxGap;
    // With boxes, the space below the text is their height plus the margin (46 + 8 = 54); without
    // boxes it is the fixed 30.
    const int belowText = boxes.isEmpty() ? kLabelAboveButtons : boxesHeight + kMargin;

    // The dialog grows to the message: no part is drawn over another at any text length.
    const int textHeight = MessageLabel->text().isEmpty() ? 0 : MessageLabel->heightForWidth(textWidth);
    // The content must also clear the 32-pixel icon. The icon's bottom is 39, so at least 48
    // pixels stand above the buttons' area.
    const int above = std::max(kMargin + textHeight + belowText, Image1->geometry().bottom() + 1 + kMargin);
    // Example: 100 pixels of text and no boxes give 8 + 100 + 30 = 138, so the height is
    // max(clientHeight, 180).
    const int height = std::max(m_clientHeight, above + kButtonsFromBottom);
    setFixedSize(width, height);

    const int buttonsTop = height - kButtonsFromBottom;
    const int w = btnOK->width();
    if (btnCancel->isVisibleTo(this)) {
        const int gap = 20;
        // For a width of 425 and 75-pixel buttons, x = (425 − 170) / 2 = 127, which puts Cancel at
        // 222.
        const int x = (width - (2 * w + gap)) / 2;
        btnOK->move(x, buttonsTop);
        btnCancel->move(x + w + gap, buttonsTop);
    } else {
        btnOK->move((width - w) / 2, buttonsTop);
    }
    // The first box starts one gap below the top of the area reserved under the text, so the last
    // box ends eight pixels above the buttons.
    int y = buttonsTop - belowText + kBoxGap;
    for (QCheckBox* box : std::as_const(boxes)) {
        const QSize hint = box->sizeHint();
        box->setGeometry(left, y, std::min(hint.width(), textWidth), hint.height());
        y += hint.height() + kBoxGap;
    }
    const int labelTop = MessageLabel->y();
    // The label ends where the boxes, or the 30-pixel gap, begin; its height is clamped at zero.
    MessageLabel->setGeometry(left, labelTop, textWidth, std::max(0, buttonsTop - belowText - labelTop));
}

void TMessageDialog::showEvent(QShowEvent* event) {
    // Callers may show parts or change the text after Arrange.
    LayOutParts();
    QDialog::showEvent(event);
}

void TMessageDialog::StartCountdown(int seconds) {
    setTag(seconds);
    PerformActionCB->setText(QStringLiteral("Auto Run in ") + QString::number(seconds) + QStringLiteral(" Seconds"));
    PerformActionCB->setChecked(true);
    PerformActionCB->show();
    // UniqueConnection keeps a second StartCountdown from binding the click twice.
    connect(PerformActionCB, &QCheckBox::clicked, this, &TMessageDialog::StartStopTimerClick, Qt::UniqueConnection);
    // The first tick comes a second later, so "N Seconds" shows for a full second.
    Countdown->start();
}

void TMessageDialog::SetDoNotShowSetting(MessageDialogSetting setting) {
    m_setting = std::move(setting);
    DoNotShowAgain->show();
}

bool TMessageDialog::ShouldShow(const MessageDialogSetting& setting) {
    // Without a Read function the notice is always shown.
    return !setting.Read || setting.Read();
}

int TMessageDialog::Execute() {
    const int result = exec();
    // Only an accepted answer with the visible box ticked writes the setting, and an OK given by
    // the countdown counts too. Cancel leaves the setting untouched.
    if (result == QDialog::Accepted && DoNotShowAgain->isVisibleTo(this) && DoNotShowAgain->isChecked() &&
        m_setting.Write)
        m_setting.Write(false);
    return result;
}

void TMessageDialog::FormActivate() {
    SetShowHint(this, MainFormShowHint());
}

void TMessageDialog::CountdownTimer() {
    --m_tag;
    // A count that starts at or below zero ends at once rather than running on into negatives.
    if (m_tag <= 0) {
        done(QDialog::Accepted);
    } else if (m_tag == 1) {
        PerformActionCB->setText(QStringLiteral("Auto Run in 1 second"));
    } else {
        PerformActionCB->setText(QStringLiteral("Auto Run in ") + QString::number(m_tag) + QStringLiteral(" seconds"));
    }
}

void TMessageDialog::StartStopTimerClick() {
    if (PerformActionCB->isChecked())
        Countdown->start();
    else
        Countdown->stop();
}

void TMessageDialog::done(int result) {
    Countdown->stop();
    QDialog::done(result);
}

bool TMessageDialog::event(QEvent* e) {
    // This runs on every activation, so the hint switch follows the main window each time the
    // dialog comes to the front.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

} // namespace vx
