#pragma once
// The page factory of the main window's page container: folder, photo, document, search and the
// loading page. The document page is reached through DocumentPage, so the real document page and
// our stand-in plug in alike; folder, photo and search pages are makers that may stay empty (such
// a node then opens no page while the rest of the road runs).
#include "viewer/main/DocumentLoad.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace vx {
class HtmlView;
class TQueltTreeNode;
class ZipReader;
} // namespace vx

namespace vx::viewer {

class PageHost;

// What the page road needs of a document page. The page is a widget of the page container (which
// owns it): widget() returns it.
class DocumentPage {
public:
    virtual ~DocumentPage() = default;
    virtual QWidget* widget() = 0;

    // The package its pictures come from (native path; empty: none), already open: the page reads
    // from the opener's reader rather than opening the file again.
    virtual void setArchiveName(const QString& packagePath, std::shared_ptr<const ZipReader> package) = 0;
    // The title button's caption; the home page has no scroll bars, image, hint or title panel.
    virtual void setTitle(const QString& caption, bool homePage) = 0;
    // Placeholders of the header, footer and body (the static texts of the node).
    virtual void setPlaceholders(const QList<Placeholder>& values) = 0;
    // What printing uses in place of the next loadDocument's HTML (the same rewrite without the
    // larger fonts; empty: print what shows).
    virtual void setPrintText(const QByteArray& /*html*/) {}
    // The rewritten Windows-1252 HTML, through the mark-up pre-processor into the view; relative
    // names resolve in baseFolder. The view starts at its top with a white background.
    virtual void loadDocument(const QByteArray& html, const QString& baseFolder) = 0;
    // The changes page; empty hides the tabs.
    virtual void loadChanges(const QByteArray& html) = 0;
    // The missing-file page: no scroll bars, no title button, no tabs.
    virtual void showMissingFile(const QByteArray& html) = 0;
    // "Retired on ..." (empty: hidden).
    virtual void setRetired(const QString& text) = 0;
    // Titles of the document's sections, in order (the section list).
    virtual QStringList sectionTitles() const = 0;
    virtual int verticalPosition() const = 0;
    virtual void setVerticalPosition(int y) = 0;
    // After the load: the page takes over (events, focus).
    virtual void activate() {}
    // Empties the view.
    virtual void clear() = 0;
    // The container may keep the page for the next document (no page made, the document laid
    // out once at the width it shows with); reuse() then makes it as new.
    virtual bool reusable() const { return false; }
    virtual void reuse() {}
    // As reuse(), for a document that follows at once: the view keeps the old text until
    // loadDocument() replaces it. settle() empties a view that got no document since (a load that
    // failed, or one that shows messages first); it does nothing otherwise.
    virtual void reuseKeepingText() { reuse(); }
    virtual void settle() {}
    // The view has laid out what it shows.
    virtual bool laidOut() const = 0;
};

// Hands a page a loaded document: the open package it reads its pictures from, the print text, the
// document and its changes page.
inline void loadContent(DocumentPage& page, const DocumentContent& content) {
    page.setArchiveName(content.packagePath, content.package);
    page.loadChanges(QByteArray());
    page.setPrintText(content.printText);
    page.loadDocument(content.html, content.baseFolder);
    if (!content.changes.isEmpty())
        page.loadChanges(content.changes);
}

// What the page container shows, as the window's parts read it (the page road answers).
class ShownPages {
public:
    virtual QWidget* currentPage() const = 0;
    // The page of the selected node (document, photo or folder), also while the search page covers it.
    virtual QWidget* nodePage() const = 0;
    // That page while the container holds it, else null.
    virtual QWidget* containedNodePage() const = 0;
    // The document page (null when none is open), and whether it is the page shown.
    virtual DocumentPage* documentPage() const = 0;
    virtual bool documentPageShown() const = 0;
    // The view of the document page's active tab (the changes view when that tab shows); null
    // when the current page is not the document page.
    virtual HtmlView* activeDocumentView() const = 0;

protected:
    ~ShownPages() = default;
};

struct PageFactory {
    // Empty: the main window's stand-in document page.
    std::function<DocumentPage*(PageHost& host, QWidget* parent)> document;
    // Empty makers make no page.
    std::function<QWidget*(PageHost& host, TQueltTreeNode* node, QWidget* parent)> folder;
    // The photo page gets the picture's bytes, read from the package here.
    std::function<QWidget*(PageHost& host, const QString& caption, const QByteArray& jpeg, QWidget* parent)> photo;
    std::function<QWidget*(PageHost& host, QWidget* parent)> search;
};

} // namespace vx::viewer
