#pragma once
// The Gateway's splash picture, shown for 2 s as the tray program starts, and with its lower panel
// the About window of the tray menu.
#include "gateway/GatewayAbout.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vx {
class TURL;
}

namespace vx::gateway {

class TFormSplashscreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Splash, About };
    // programFile: whose version block the labels show (the running program when empty).
    explicit TFormSplashscreen(Mode mode, const QString& programFile = QString(), QWidget* parent = nullptr);

    const AboutTexts& texts() const { return m_texts; }
    QWidget* ClosePanel() const { return m_closePanel; }
    QLabel* lblVersion() const { return m_version; }
    QLabel* lblRelease() const { return m_release; }
    QLabel* lblBuildDate() const { return m_buildDate; }
    QPushButton* btnClose() const { return m_close; }
    void WebLinkClick();
    void MailLinkClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QLabel* shadowLabel(const QString& text, const QRect& where, int pointSize, bool bold);
    void buildClosePanel();

    AboutTexts m_texts;
    QLabel* m_version = nullptr;
    QLabel* m_release = nullptr;
    QLabel* m_buildDate = nullptr;
    QWidget* m_closePanel = nullptr;
    QPushButton* m_close = nullptr;
    TURL* m_webLink = nullptr;
    TURL* m_mailLink = nullptr;
};

} // namespace vx::gateway
