#pragma once
// The folder page: one large button per child of a folder in two columns, the child's icon or, for
// a product photo, a thumbnail read from its package; hovering over a photo slides in a larger
// preview; a click selects the child in the catalogue tree. The buttons show at once, the
// thumbnails are read afterwards from the event loop, visible rows first.
#include "viewer/pages/FolderButtons.h"
#include "viewer/pages/PageHost.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;

namespace vx {
class ImageView;
}

namespace vx::viewer {

// A folder button: the picture at the left, the caption beside it, and the page's line along the
// bottom of the picture while the mouse is elsewhere.
class TFolderButton : public QToolButton {
    Q_OBJECT
public:
    TFolderButton(const FolderButton& model, QWidget* parent);
    const FolderButton& model() const { return m_model; }
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    bool hasThumbnail() const { return m_thumbnail; }
    void setThumbnail(const QPixmap& picture);
    void setHighlightLook(bool on, const QColor& colour);
    bool highlightLook() const { return m_highlight; }
    QColor captionColour() const { return m_captionColour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FolderButton m_model;
    QPixmap m_picture;
    bool m_thumbnail = false;
    bool m_highlight = false;
    QColor m_captionColour;
};

class TFM_Navigation : public QWidget {
    Q_OBJECT
public:
    // Builds the page for folder (a node of the host's Tree); sourceDir holds its packages.
    TFM_Navigation(PageHost* host, TQueltTreeNode* folder, const QString& sourceDir, QWidget* parent = nullptr);
    ~TFM_Navigation() override;

    // Activation set-up: the main window's commands for a folder page.
    void Activate();
    // Gives every button the highlight look of its node.
    void RefreshButtonHighlights();

    QWidget* NavPanel = nullptr;
    QToolButton* DocumentTitle = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QFrame* BigThumbnailPanel = nullptr;
    ImageView* ImageEn1 = nullptr;
    QTimer* ShowBigThumbnail = nullptr;

    const QList<TFolderButton*>& buttons() const { return m_buttons; }
    // Height of the scrolled area (the vertical range).
    int scrollRange() const;
    int pendingThumbnails() const { return int(m_pending.size()); }
    bool previewBelow() const { return m_previewBelow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void layoutButtons();
    void loadThumbnailBatch();
    void buttonEntered(TFolderButton* button);
    void buttonLeft(TFolderButton* button);
    void ShowBigThumbnailTimer();
    void buttonClicked(TFolderButton* button);
    void hidePreview();
    QPixmap iconFor(int imageIndex) const;

    PageHost* m_host;
    PageHost m_noHost;
    TQueltTreeNode* m_folder;
    QString m_sourceDir;
    QWidget* m_inner = nullptr;
    QList<TFolderButton*> m_buttons;
    std::vector<int> m_pending; // buttons whose thumbnail is still to read
    QTimer m_thumbTimer;
    QPointer<TFolderButton> m_hovered;
    QPropertyAnimation* m_slide = nullptr;
    bool m_previewBelow = false;
};

} // namespace vx::viewer
