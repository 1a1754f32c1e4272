#pragma once
// The photo page: a product photo with zoom, fit, pan and save. The page opening reads the photo
// member and hands the page its bytes; the page reaches the main window only through its host.
#include "viewer/pages/PageHost.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QToolBar;
class QToolButton;

namespace vx {
class ImageView;
}

namespace vx::viewer {

// "short|long" hints: the short part is the tool tip, the long one the status text.
void applyHint(QWidget* widget, const QString& hint);

class TImageForm : public QWidget {
    Q_OBJECT
public:
    // caption: the node's caption; packageName: its Filename (for the export statistic).
    TImageForm(PageHost* host, const QString& caption, const QByteArray& picture, const QString& packageName,
               QWidget* parent = nullptr);
    ~TImageForm() override;

    // Activation: the main window's commands for a photo page (printCommands: the node is not the
    // tree's first node and has no children).
    void Activate(bool printCommands);
    // "Save Image as...".
    void SavePhoto();
    // The main window's "Reposition": presses RepositionBtn.
    void Reposition1Click();
    // The items of the main window's Zoom menu, by tag.
    void ZoomByTag(int tag);
    // "Zoom" of the View menu: zoom mode on.
    void ZoomIn();
    bool repositionEnabled() const;

    QWidget* NavPanel2 = nullptr;
    QToolButton* DocumentTitle = nullptr;
    QToolBar* SubToolbar = nullptr;
    QToolButton *ZoomInBtn = nullptr, *RepositionBtn = nullptr, *NativeSizeBtn = nullptr, *FitWidthBtn = nullptr,
                *FitHeightBtn = nullptr, *FitBtn = nullptr;
    ImageView* ImageEn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewChanged();
    void setZoomMode();
    void setMoveMode();

    PageHost* m_host;
    PageHost m_noHost;
    QString m_caption, m_packageName;
    bool m_filled = false;
};

} // namespace vx::viewer
