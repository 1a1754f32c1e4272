/*
 * Keeps a tree of document sections built from a TKVSection tree and tracks which pages each
 * section lands on while a document is paginated. Assign builds the tree, NoteAnchor records where
 * each anchor is drawn, EndOfPage adjusts the top-level sections once a page is done, and
 * SectionTitleForPage reads the result. Anchor lookups use a case-folded index that is built
 * lazily on first use and dropped by Reset.
 */
#include "catalog/DocumentOutline.h"

#include "catalog/KVSections.h"

namespace vx {

void TDocumentOutline::Reset() {
    Children.clear();
    m_byAnchor.clear();
    m_indexed = false;
    StartPage = EndPage = AnchorY = 0;
    Moved = false;
}

// Each child gets this node as Parent, which NoteAnchor needs in order to climb from a nested
// entry to its top-level section.
void TDocumentOutline::Assign(const TKVSection& section) {
    Reset();
    Anchor = section.Anchor;
    Title = section.Title;
    for (const auto& s : section.Children) {
        auto child = std::make_unique<TDocumentOutline>();
        child->Parent = this;
        child->Assign(*s);
        Children.push_back(std::move(child));
    }
}

void TDocumentOutline::ClearPlacement() {
    StartPage = EndPage = AnchorY = PageTopY = 0;
    Moved = false;
    for (auto& c : Children)
        c->ClearPlacement();
}

void TDocumentOutline::indexAnchors(TDocumentOutline& entry) {
    for (auto& c : entry.Children) {
        const QString key = c->Anchor.toCaseFolded();
        if (!m_byAnchor.contains(key)) // the first entry of a name stays
            m_byAnchor.insert(key, c.get());
        indexAnchors(*c);
    }
}

// The index covers every descendant of this node, not the node itself.
TDocumentOutline* TDocumentOutline::FindAnchor(const QString& name) {
    if (!m_indexed) {
        m_byAnchor.clear();
        indexAnchors(*this);
        m_indexed = true;
    }
    return m_byAnchor.value(name.toCaseFolded(), nullptr);
}

void TDocumentOutline::NoteAnchor(const QString& name, int y, int pageNumber, int pageTop) {
    if (name.trimmed().isEmpty() || y < pageTop)
        return;
    TDocumentOutline* entry = FindAnchor(name);
    if (!entry)
        return;
    entry->StartPage = pageNumber;
    entry->PageTopY = pageTop;
    entry->AnchorY = y;
    entry->Moved = false;
    TDocumentOutline* top = entry;
    // The climb stops at a direct child of this node, so a nested anchor on page 5 sets its
    // top-level section's EndPage to 5.
    while (top->Parent && top->Parent != this)
        top = top->Parent;
    top->EndPage = pageNumber;
}

void TDocumentOutline::EndOfPage(int pageEndY) {
    bool first = true;
    for (auto& e : Children) {
        // For example, AnchorY 900 with pageEndY 800 moves the section from page 3 to page 4, and
        // it is marked so it moves only once.
        if (e->AnchorY >= pageEndY || (!first && !e->Moved && e->AnchorY != e->PageTopY)) {
            ++e->StartPage;
            e->Moved = true;
        }
        if (e->EndPage < e->StartPage)
            e->EndPage = e->StartPage;
        first = false;
    }
}

QString TDocumentOutline::SectionTitleForPage(int page) const {
    if (page < 0 || Children.empty())
        return Title;
    // Sections not placed (not reached yet, or never drawn) are passed over: a page between two
    // section starts belongs to the one placed before it, not to the document's last section.
    const TDocumentOutline* previous = nullptr;
    for (const auto& e : Children) {
        if (e->StartPage < 1)
            continue;
        if (e->StartPage <= page && page <= e->EndPage)
            return e->Title;
        if (e->StartPage > page)
            break;
        previous = e.get();
    }
    // When no placed section starts at or before the page, the title of the last child is
    // returned.
    return previous ? previous->Title : Children.back()->Title;
}

} // namespace vx
