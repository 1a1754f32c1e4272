#pragma once
// A button of the main toolbar: its picture at the toolbar's image size, optionally with a fading
// reflection below it, and its caption under both, spaced as the toolbar layout says. It shows a
// command's action: its caption (the action's icon text), enabled, checked and shown state.
#include <QImage>
#include <QPixmap>
#include <QToolButton>

namespace vx::viewer {

class TToolbarButton : public QToolButton {
    Q_OBJECT
public:
    explicit TToolbarButton(QWidget* parent = nullptr);

    // The command the button shows, and the toolbar's place of the button, which shows and hides
    // with the command.
    void setCommand(QAction* command, QAction* place);

    // The picture at its full size; shown scaled to imageSize.
    void setPicture(const QImage& picture);
    // Image size, reflection, caption shown and the spacing between image and caption.
    void setLook(int imageSize, bool reflected, bool caption, int spacing);
    int imageSize() const { return m_imageSize; }
    bool reflected() const { return m_reflected; }
    bool captionShown() const { return m_caption; }
    int spacing() const { return m_spacing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    void followCommand();
    void rebuild();
    int reflectionHeight() const { return m_reflected ? m_imageSize / 3 : 0; }

    QImage m_picture;
    int m_imageSize = 32;
    bool m_reflected = true;
    bool m_caption = true;
    int m_spacing = 1;
    QPixmap m_image, m_disabledImage, m_reflection;
    QAction* m_place = nullptr;
};

} // namespace vx::viewer
