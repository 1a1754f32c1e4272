#pragma once
// The document outline: the section tree with the pages each top-level section covers, filled
// while a print, preview or PDF export runs. The process-wide current viewer is the one running.
#include <QString>

#include <memory>
#include <vector>

namespace vx {

class HtmlView;
class THtmlPDFViewer;
class TKVSection;

class TDocumentOutline {
public:
    std::vector<std::unique_ptr<TDocumentOutline>> Children;
    TDocumentOutline* Parent = nullptr;
    QString Anchor;
    QString Title;
    int StartPage = 0;
    int EndPage = 0;
    int AnchorY = 0;
    int PageTopY = 0;
    bool Moved = false;
    void* PdfItem = nullptr; // the PDF outline item made for it during an export

    void Reset();
    // Reset, then one entry per section (this entry takes the section's anchor and title).
    void Assign(const TKVSection& section);
    // Forgets where entries were placed, keeping the tree.
    void ClearPlacement();
    TDocumentOutline* FindAnchor(const QString& name); // depth first, ignoring case

    // The page-tracking steps, given the page being produced.
    void NoteAnchor(const QString& name, int y, int pageNumber, int pageTop);
    void EndOfPage(int pageEndY);
    QString SectionTitleForPage(int page) const;
};

// The viewer printing, previewing or exporting now, or null.
THtmlPDFViewer* CurrentViewer();

// Sets the current viewer for its lifetime and clears it afterwards, also when an error leaves.
class TCurrentViewerScope {
public:
    explicit TCurrentViewerScope(THtmlPDFViewer* viewer);
    ~TCurrentViewerScope();
    TCurrentViewerScope(const TCurrentViewerScope&) = delete;
    TCurrentViewerScope& operator=(const TCurrentViewerScope&) = delete;
};

// Called by the paged renderer (and the PDF export) on the current viewer's outline.
void SetPageInfo(HtmlView* viewer, int pageNumber, int pageTop);
void NoteAnchor(HtmlView* viewer, const QString& name, int y);
void EndOfPage(int pageEndY);

} // namespace vx
