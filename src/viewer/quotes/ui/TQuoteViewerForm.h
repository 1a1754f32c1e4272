#pragma once
// The quote image window: a quote saved as JPEG in a view that zooms in on a left click and out
// on a right click, with the image or the file itself copied to the clipboard. One at a time,
// owned by the quote window; it frees itself when closed.
#include <QImage>
#include <QWidget>

#include <functional>

class QToolBar;

namespace vx {
class ImageView;
class MessageBoxes;
} // namespace vx

namespace vx::viewer::quotes {

class TQuoteViewerForm : public QWidget {
    Q_OBJECT
public:
    inline static const QString kCaption = QStringLiteral("Quote Image");
    inline static const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

    struct Setup {
        MessageBoxes* messages = nullptr;         // null: the desktop's boxes
        std::function<void(bool)> activeChanged;  // the main window's `FQuoteViewerActive`
        std::function<void(bool)> visibleChanged; // its record of the floating windows
    };
    explicit TQuoteViewerForm(Setup setup, QWidget* owner = nullptr);
    ~TQuoteViewerForm() override;

    // The client size for an image of this size: the toolbar added, no larger than the work area,
    // of which only half the width counts on a desktop at least twice as wide as high.
    static QSize clientSizeFor(QSize image, int toolbarHeight, const QRect& workArea, bool halveWideDesktop);

    // Loads the file into the view, caption and path set; false when it does not read (the
    // message shown).
    bool LoadFile(const QString& path);
    // Shows an image just written to path.
    void ShowImage(const QImage& image, const QString& path);
    // Sizes the client area for the image as the two entries into the window do.
    void FitToImage(bool halveWideDesktop, int toolbarHeights);

    void CopyImageClick();
    void CopyFileClick();

    QString FileName() const { return m_path; }
    ImageView* PhotoViewer = nullptr;
    QToolBar* ToolBar = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Setup m_setup;
    QString m_path;
};

} // namespace vx::viewer::quotes
