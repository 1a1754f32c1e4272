#pragma once
// The proxy credentials dialog: asked when the proxy refuses the stored credentials, and used by
// the update settings to enter them.
#include "update/UpdateHttp.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <optional>

class QPushButton;

namespace vx {

// An edit box that takes typed text only: nothing can be pasted into it.
class TNoPasteEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

class TProxyForm : public QDialog {
    Q_OBJECT
public:
    // okCaption: "Save" (the Viewer) or "OK" (the Gateway).
    explicit TProxyForm(QWidget* parent = nullptr, const QString& okCaption = QStringLiteral("Save"));

    QLineEdit* Username;
    TNoPasteEdit* Password;
    QPushButton* SaveBtn;
    QPushButton* CancelBtn;

    void setCredentials(const ProxyCredentials& credentials);
    ProxyCredentials credentials() const;
};

// The update engine's credentials prompt that shows the dialog, filled with the stored credentials.
std::function<std::optional<ProxyCredentials>(const ProxyCredentials& stored)>
ProxyFormPrompt(QWidget* parent = nullptr, const QString& okCaption = QStringLiteral("Save"));

} // namespace vx
