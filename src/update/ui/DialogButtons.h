#pragma once
// The "&OK" and "&Cancel" row at the foot of the settings dialogs.
#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace vx {

// Adds the row to layout and gives it back; Cancel rejects the dialog, OK is left to the caller
// (its checks come first) unless acceptOnOk.
inline QHBoxLayout* addOkCancelRow(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel,
                                   bool acceptOnOk) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("&OK"), dialog);
    cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (acceptOnOk)
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return row;
}

} // namespace vx
