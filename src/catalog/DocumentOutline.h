#pragma once
// The document outline: the section tree with the pages each top-level section covers, filled
// while a print, preview or PDF export runs; each paginator fills its own.
#include <QString>

#include <memory>
#include <vector>

namespace vx {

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

} // namespace vx
