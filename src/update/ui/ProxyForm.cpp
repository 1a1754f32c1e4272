/*
 * Builds the proxy credentials dialog: a user-name box and a password box that echoes "#" and
 * refuses pasted text, above the OK-captioned and Cancel buttons. TNoPasteEdit closes each route
 * by which text could arrive without being typed: the paste shortcut, the context menu, the middle
 * button, drops and long input-method commits. ProxyFormPrompt wraps the dialog in a callable that
 * fills it with the stored credentials and returns what was entered, or nothing when the dialog is
 * cancelled.
 */
#include "update/ui/ProxyForm.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {

namespace {

// Shows a password as "#" characters.
class HashPasswordStyle : public QProxyStyle {
public:
    // Only the password character is changed; every other hint goes to the base style, so the box
    // otherwise keeps the application's look.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void TNoPasteEdit::keyPressEvent(QKeyEvent* event) {
    // Accepting the event without passing it on drops whatever key combination the platform maps
    // to Paste; every other key reaches QLineEdit.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TNoPasteEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The menu would offer "Paste".
    event->accept();
}

void TNoPasteEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection on X11.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// Ignoring the drop leaves the text untouched; the form also turns drops off on this box.
void TNoPasteEdit::dropEvent(QDropEvent* event) {
    event->ignore();
}

void TNoPasteEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Composed characters are typed; a commit of more than a few characters is a paste.
    if (event->commitString().size() > 4) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

TProxyForm::TProxyForm(QWidget* parent, const QString& okCaption) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Proxy Credentials"));
    setObjectName(QStringLiteral("ProxyForm"));
    resize(309, 166);
    auto* grid = new QGridLayout;
    auto* userLabel = new QLabel(QStringLiteral("&User Name:"), this);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    Username = new QLineEdit(this);
    Username->setObjectName(QStringLiteral("Username"));
    Password = new TNoPasteEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    // QWidget::setStyle does not take ownership of the style, so parenting it to the form deletes
    // it together with the dialog.
    auto* style = new HashPasswordStyle;
    style->setParent(this);
    Password->setStyle(style);
    Password->setAcceptDrops(false);
    userLabel->setBuddy(Username);
    passwordLabel->setBuddy(Password);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(Username, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(Password, 1, 1);

    SaveBtn = new QPushButton(okCaption, this);
    SaveBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TProxyForm::setCredentials(const ProxyCredentials& credentials) {
    Username->setText(credentials.user);
    Password->setText(credentials.password);
}

ProxyCredentials TProxyForm::credentials() const {
    return ProxyCredentials{Username->text(), Password->text()};
}

std::function<std::optional<ProxyCredentials>(const ProxyCredentials& stored)>
ProxyFormPrompt(QWidget* parent, const QString& okCaption) {
    // The QPointer turns null if the parent is destroyed before the prompt runs, so the dialog
    // then opens without a parent instead of with a dangling one.
    QPointer<QWidget> owner(parent);
    return [owner, okCaption](const ProxyCredentials& stored) -> std::optional<ProxyCredentials> {
        TProxyForm form(owner, okCaption);
        form.setCredentials(stored);
        // Cancel, Escape or closing the window all give nullopt, so the caller can tell a refusal
        // from empty credentials.
        if (form.exec() != QDialog::Accepted)
            return std::nullopt;
        return form.credentials();
    };
}

} // namespace vx
