#pragma once
// A panel that paints its own background (solid, pin-stripe or gradient), an optional one-pixel
// border and an optional five-pixel drop shadow; children get the area inside border and shadow.
#include <QColor>
#include <QWidget>

namespace vx {

enum TBackgroundPattern { bpSolid, bpPinStripe, bpVerticalGradient, bpHorizontalGradient };

// What the panel paints; an invalid BorderColor stands for clNone (no border).
struct KVPanelLook {
    TBackgroundPattern BackgroundPattern = bpSolid;
    QColor BorderColor;
    QColor BackgroundColor1 = QColor(255, 255, 255);
    QColor BackgroundColor2 = QColor(255, 255, 255);
    bool DropShadow = false;
    QColor Color = QColor(240, 240, 240); // the panel's own colour, darkened by the shadow
};

// Paints a panel of the given size at (0, 0); the panel's paint event runs this.
void PaintKVPanel(QPainter& canvas, const QSize& size, const KVPanelLook& look);

class TKVPanel : public QWidget {
    Q_OBJECT
public:
    // Takes its parent's colour.
    explicit TKVPanel(QWidget* parent = nullptr);

    TBackgroundPattern BackgroundPattern() const { return m_look.BackgroundPattern; }
    void setBackgroundPattern(TBackgroundPattern pattern);
    QColor BorderColor() const { return m_look.BorderColor; }
    void setBorderColor(const QColor& color);
    QColor BackgroundColor1() const { return m_look.BackgroundColor1; }
    void setBackgroundColor1(const QColor& color);
    QColor BackgroundColor2() const { return m_look.BackgroundColor2; }
    void setBackgroundColor2(const QColor& color);
    bool DropShadow() const { return m_look.DropShadow; }
    void setDropShadow(bool on);
    QColor Color() const { return m_look.Color; }
    void setColor(const QColor& color);

    const KVPanelLook& Look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();

    KVPanelLook m_look;
};

} // namespace vx
