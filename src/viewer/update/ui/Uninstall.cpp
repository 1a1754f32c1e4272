#include "Uninstall.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vx::viewer {

TUninstallForm::TUninstallForm(const ViewerUninstallContext& context, MessageBoxes* boxes, QWidget* parent)
    : QDialog(parent), m_uninstall(context, boxes) {
    setWindowTitle(QStringLiteral("Quelt Varnex Uninstall"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture);
    lblText =
        new QLabel(QStringLiteral("Uninstalling the Quelt Varnex will remove all \r\nfiles and folders associated "
                                  "with the installation.  \r\n\r\nThe uninstall cannot be reversed and the data "
                                  "will \r\nbe removed from your system.  \r\n\r\nIf you have any files that you "
                                  "would like to keep, \r\nsave them to another location before continuing.")
                       .remove(QLatin1Char('\r')),
                   this);
    top->addWidget(lblText, 1);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnUninstall = new QPushButton(QStringLiteral("&Uninstall"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(btnUninstall);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnUninstall, &QPushButton::clicked, this, &TUninstallForm::btnUninstallClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TUninstallForm::showWorking() {
    btnUninstall->setEnabled(false);
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setText(QStringLiteral("Uninstalling the Quelt Varnex.\n\nPlease wait..."));
}

void TUninstallForm::btnUninstallClick() {
    if (m_uninstall.done())
        return;
    showWorking();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_uninstall.btnUninstallClick();
    QApplication::restoreOverrideCursor();
    accept();
}

int RunViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes) {
    TUninstallForm form(context, boxes);
    form.exec();
    if (form.uninstall().done())
        form.uninstall().startSelfRemoval();
    return 0;
}

} // namespace vx::viewer
