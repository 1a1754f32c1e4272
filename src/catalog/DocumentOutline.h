#pragma once
// The document outline: the section tree with the pages each top-level section covers, filled
// while a print, preview or PDF export runs; each paginator fills its own.
#include <QHash>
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
    // Depth first, ignoring case. The entries are looked up by name from the first search after
    // Assign or Reset on: each page of an export looks up every anchor on it.
    TDocumentOutline* FindAnchor(const QString& name);

    // The page-tracking steps, given the page being produced.
    void NoteAnchor(const QString& name, int y, int pageNumber, int pageTop);
    void EndOfPage(int pageEndY);
    QString SectionTitleForPage(int page) const;

private:
    void indexAnchors(TDocumentOutline& entry);
    QHash<QString, TDocumentOutline*> m_byAnchor; // case-folded anchor: the first entry of it
    bool m_indexed = false;
};

} // namespace vx
