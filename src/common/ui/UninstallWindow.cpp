/*
 * Lays out a warning dialog whose Uninstall button runs a removal that a subclass supplies. Texts
 * lose their carriage returns, so CR LF breaks become plain line feeds. Pressing Uninstall swaps
 * in the working text and keeps events flowing for half a second. It then calls removeInstallation
 * under a wait cursor and accepts.
 */
#include "UninstallWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vx {

namespace {

QString lines(QString text) {
    // Every CR is removed and the following LF stays, so "a\r\nb" becomes "a\nb".
    return text.remove(QLatin1Char('\r'));
}

} // namespace

UninstallWindow::UninstallWindow(const QString& caption, const QString& text, const QString& workingText,
                                 QWidget* parent)
    : QDialog(parent), m_workingText(lines(workingText)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture);
    lblText = new QLabel(lines(text), this);
    top->addWidget(lblText, 1);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnUninstall = new QPushButton(QStringLiteral("&Uninstall"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(btnUninstall);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnUninstall, &QPushButton::clicked, this, &UninstallWindow::btnUninstallClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void UninstallWindow::showWorking() {
    btnUninstall->setEnabled(false);
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setText(m_workingText);
}

void UninstallWindow::btnUninstallClick() {
    // If the subclass reports the removal already done, the press does nothing.
    if (removalDone())
        return;
    showWorking();
    QElapsedTimer t;
    t.start();
    // Events are processed for up to 50 ms at a time until 500 ms have passed, so the new text is
    // painted before the blocking removal starts.
    while (t.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    removeInstallation();
    QApplication::restoreOverrideCursor();
    accept();
}

} // namespace vx
