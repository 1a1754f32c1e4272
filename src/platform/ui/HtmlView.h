#pragma once
// The HTML view: shows a document given as text, with images and other resources asked for
// through a callback (members of a zip package) and link clicks handed to the owner. Built on
// QTextBrowser; the owner never sees the widget's own link handling.
#include "platform/HtmlDocument.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTextBrowser;

namespace vx {

class HtmlView : public QWidget {
    Q_OBJECT
public:
    explicit HtmlView(QWidget* parent = nullptr);
    ~HtmlView() override;

    // Loads a document. referenceName names it (a file path); relative resource names resolve
    // against its folder. An empty reference leaves the document unnamed.
    void loadFromString(const QString& html, const QString& referenceName);
    // The same for Windows-1252 text.
    void loadFromBytes(const QByteArray& cp1252, const QString& referenceName);
    QString documentSource() const { return m_source; } // the text as given to the last load
    QString referenceName() const { return m_reference; }
    QString baseFolder() const; // folder of the reference, native

    void setResourceRequest(HtmlResourceRequest request);
    HtmlResourceRequest resourceRequest() const { return m_request; }
    // Called for every link click; returns true when it handled the click. Unhandled clicks on
    // "#name" scroll to that anchor; nothing else is opened.
    std::function<bool(const QString& url)> OnLinkClick;

    // Name of the image under a point of the view (viewport coordinates), or empty.
    QString imageAt(const QPoint& pos) const;
    bool scrollToAnchor(const QString& name);
    // Document y of a named anchor, or nothing.
    std::optional<int> anchorY(const QString& name) const;
    int verticalPosition() const;
    void setVerticalPosition(int y);
    int horizontalPosition() const;
    void setHorizontalPosition(int x);

    // Finds the next (or previous) occurrence from the current selection, ignoring case, and
    // selects it.
    bool find(const QString& text, bool backward = false);
    QString selectedText() const;
    QString selectedHtml() const;
    void selectAll();
    void clearSelection();
    void copyToClipboard() const; // as text and as HTML

    void setMargins(int width, int height);
    void setDefaultFont(const QFont& font);
    QFont defaultFont() const { return m_font; }
    void setBackground(const QColor& color);
    QColor background() const { return m_background; }

    HtmlDocument* document() const;
    QTextBrowser* browser() const;

signals:
    void loadProgress(int percent);
    void linkHovered(const QString& url);

private:
    void applyLook();

    class Browser;
    Browser* m_browser;
    HtmlResourceRequest m_request;
    QString m_source;
    QString m_reference;
    QFont m_font;
    QColor m_background = Qt::white;
    int m_marginWidth = 10;
    int m_marginHeight = 10;
};

} // namespace vx
