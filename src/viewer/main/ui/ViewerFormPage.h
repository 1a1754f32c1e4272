/*
 * Declares the main window's document page, which answers each DocumentPage call with the matching
 * call of TViewerForm. It keeps two values of its own between calls: the print text for the next
 * load and the base folder of the current document.
 */
#pragma once
// The document page of the main window: the full document page behind the page road's
// DocumentPage interface.
#include "viewer/main/ui/Pages.h"
#include "viewer/pages/ui/ViewerForm.h"

namespace vx::viewer {

class TViewerFormPage : public TViewerForm, public DocumentPage {
    Q_OBJECT
public:
    TViewerFormPage(PageHost& host, QWidget* parent);

    QWidget* widget() override { return this; }
    void setArchiveName(const QString& packagePath, std::shared_ptr<const ZipReader> package) override;
    void setTitle(const QString& caption, bool homePage) override;
    void setPlaceholders(const QList<Placeholder>& values) override;
    // Only stored here; the next loadDocument passes it on and then empties it.
    void setPrintText(const QByteArray& html) override { m_pendingPrintText = html; }
    void loadDocument(const QByteArray& html, const QString& baseFolder) override;
    void loadChanges(const QByteArray& html) override;
    void showMissingFile(const QByteArray& html) override;
    void setRetired(const QString& text) override { SetRetired(text); }
    QStringList sectionTitles() const override;
    int verticalPosition() const override { return Viewer->verticalPosition(); }
    void setVerticalPosition(int y) override { SetScrollTarget(y); }
    void activate() override { FormActivate(); }
    void clear() override;
    // The page always reports itself as reusable, so the host can call reuse on it instead of
    // making a new page.
    bool reusable() const override { return true; }
    void reuse() override;
    void reuseKeepingText() override;
    void settle() override { EmptyPendingText(); }
    bool laidOut() const override;

private:
    QByteArray m_pendingPrintText;
    QString m_baseFolder;
};

} // namespace vx::viewer
