#pragma once
// The image window: a picture of a document in a modal window with zoom, fit, pan, print, copy,
// and save as an image file or as a one-page PDF. The document page opens it for a Ctrl+click on
// a picture:  TImageWindow::Execute(host, bytes, caption, packageName, parent).
#include "viewer/pages/PageHost.h"

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QPrinter;
class QStatusBar;
class QToolBar;

namespace vx {
class ImageView;
}

namespace vx::viewer {

class TImageWindow : public QDialog {
    Q_OBJECT
public:
    // caption: the node's caption; packageName: its Filename (for the export statistic).
    TImageWindow(PageHost* host, const QImage& picture, const QString& caption, const QString& packageName = QString(),
                 QWidget* parent = nullptr);
    TImageWindow(PageHost* host, const QByteArray& picture, const QString& caption,
                 const QString& packageName = QString(), QWidget* parent = nullptr);
    ~TImageWindow() override;

    // Creates the window, shows it modally and frees it.
    static void Execute(PageHost* host, const QByteArray& picture, const QString& caption,
                        const QString& packageName = QString(), QWidget* parent = nullptr);
    // The same for a member of a package (the document page's Ctrl+click on a picture); an
    // unreadable member opens nothing. Fits PageHost::openImageWindow:
    //   host.openImageWindow = [&](auto& p, auto& m, auto& c) { TImageWindow::Open(&host, p, m, c, window); };
    static void Open(PageHost* host, const QString& packagePath, const QString& member, const QString& caption,
                     QWidget* parent = nullptr);

    // The tool bar's commands.
    void ExitClick();
    void PrintClick();
    void SaveImageAsClick();
    void SaveImageAsPDFClick();
    void CopyClick();
    // The host's page with half-inch margins.
    void PreparePrinter(QPrinter& printer);
    // Draws the picture on a printer page within its margins.
    void PaintForPrinter(QPrinter* printer);

    QToolBar* ToolBar = nullptr;
    QAction *Exit = nullptr, *Print = nullptr, *SaveAs = nullptr, *SaveImagesAs = nullptr, *SaveImageAsPDF = nullptr,
            *Copy = nullptr, *FitToHeight = nullptr, *FitToWindow = nullptr, *FitToWidth = nullptr,
            *ActualSize = nullptr;
    ImageView* ImageEn1 = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusText = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QImage& picture);
    void viewChanged();

    PageHost* m_host;
    PageHost m_noHost;
    QString m_caption, m_packageName;
    bool m_fitted = false;
};

} // namespace vx::viewer
