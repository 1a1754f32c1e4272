#pragma once
// The About box, the splash window and the What's New dialog of the Viewer.
#include "common/UrlLauncher.h"
#include "common/VersionInfo.h"
#include "viewer/main/AboutInfo.h"
#include "viewer/main/SupportLinks.h"

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vx {
class THtmlPDFViewer;
}

namespace vx::viewer {

// The picture behind the labels of the splash and the About box (400 x 262).
QPixmap VersionPicture();

// The picture with the paired labels (a black one a pixel off a white one) of the version data.
class TVersionPanel : public QWidget {
    Q_OBJECT
public:
    explicit TVersionPanel(const VersionLabels& labels, QWidget* parent = nullptr);
    // The label pairs: product, version, release and build, build date.
    QList<QLabel*> WhiteLabels, BlackLabels;
};

class TSplashScreenForm : public QWidget {
    Q_OBJECT
public:
    // programFile: whose version block counts (empty: the running program).
    explicit TSplashScreenForm(const QString& programFile = QString(), QWidget* parent = nullptr);
    TProjInfo* ProjInfo = nullptr;
    TVersionPanel* Panel = nullptr;
    // Centres the window on the primary screen, or on the next one where the main window opens.
    void PlaceOnScreen();
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(const SupportSettings& support, const QString& programFile = QString(), QWidget* parent = nullptr);
    ~TAboutForm() override;

    TProjInfo* ProjInfo = nullptr;
    TVersionPanel* Panel = nullptr;
    QWidget* ClosePanel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* WebLink = nullptr;
    QLabel* MailLink = nullptr;
    QPushButton* CloseBtn = nullptr;
    TURL URL_Support_Website;
    TURL EmailSupport;
    QTimer CloseTimer;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildClosePanel(const SupportSettings& support, const QString& copyright);
};

class TWhatsNew : public QDialog {
    Q_OBJECT
public:
    explicit TWhatsNew(QWidget* parent = nullptr);
    THtmlPDFViewer* Viewer = nullptr;
    QPushButton* OKBtn = nullptr;
    // The page the dialog shows.
    static QString Html();
};

} // namespace vx::viewer
