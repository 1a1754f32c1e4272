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
    return {[section, name] { return ReadRegBool(section, name, true); },
            [section, name](bool show) { WriteRegBool(section, name, show); }};
}

TMessageDialog::TMessageDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Message"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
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
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    DoNotShowAgain = new QCheckBox(QStringLiteral("Do Not Show This Message Again"), this);
    DoNotShowAgain->setGeometry(52, 152, 300, 17);

    PerformActionCB = new QCheckBox(this);
    PerformActionCB->setGeometry(52, 170, 300, 17);
    PerformActionCB->hide();

    Countdown = new QTimer(this);
    Countdown->setInterval(1000);
    connect(Countdown, &QTimer::timeout, this, &TMessageDialog::CountdownTimer);
}

void TMessageDialog::Arrange(int clientHeight, bool withCancel) {
    setFixedSize(425, clientHeight);
    const int top = clientHeight - 42;
    const int w = btnOK->width();
    if (withCancel) {
        const int gap = 20;
        const int left = (425 - (2 * w + gap)) / 2;
        btnOK->move(left, top);
        btnCancel->move(left + w + gap, top);
        btnCancel->show();
    } else {
        btnOK->move((425 - w) / 2, top);
        btnCancel->hide();
    }
    btnOK->setDefault(true);
    const int labelTop = MessageLabel->y();
    MessageLabel->setGeometry(MessageLabel->x(), labelTop, 425 - MessageLabel->x() - 8,
                              std::max(0, top - 30 - labelTop));
}

void TMessageDialog::StartCountdown(int seconds) {
    setTag(seconds);
    PerformActionCB->setText(QStringLiteral("Auto Run in ") + QString::number(seconds) + QStringLiteral(" Seconds"));
    PerformActionCB->setChecked(true);
    PerformActionCB->show();
    connect(PerformActionCB, &QCheckBox::clicked, this, &TMessageDialog::StartStopTimerClick, Qt::UniqueConnection);
    Countdown->start();
}

void TMessageDialog::SetDoNotShowSetting(MessageDialogSetting setting) {
    m_setting = std::move(setting);
    DoNotShowAgain->show();
}

bool TMessageDialog::ShouldShow(const MessageDialogSetting& setting) {
    return !setting.Read || setting.Read();
}

int TMessageDialog::Execute() {
    const int result = exec();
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
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

} // namespace vx
