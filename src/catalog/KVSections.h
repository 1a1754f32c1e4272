#pragma once
// The section tree a document's kvSection tags build, and the header and footer file names its
// kvHeader and kvFooter tags name.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vx {

// Raised by one before each use and never lowered, so anchors stay unique across every document
// opened in one run; the first anchor is "KVBookmark_1000001".
int BookmarkCounter();
void ResetBookmarkCounter(int value = 1000000); // tests only

class TKVSection {
public:
    std::vector<std::unique_ptr<TKVSection>> Children;
    QString Anchor;
    QString Title;

    TKVSection* AddChild(const QString& title);
    int GetCount() const { return int(Children.size()); }
    TKVSection* GetChild(int index) const { return Children.at(size_t(index)).get(); }
};

// Fills a visual tree with this section and, below it, its children in order. addNode is given
// the parent node (null for the top) and a section, and returns the new node; the tree widget's
// owner clears the tree and brackets the call with its begin/end update.
using TSectionNodeAdder = std::function<void*(void* parent, const TKVSection& section)>;
void AssignSectionTo(const TKVSection& section, const TSectionNodeAdder& addNode, void* parent = nullptr);

class TDCTreeNodes;
// A tree's node collection: emptied and refilled inside one update bracket, each node's data the
// section it shows.
void AssignSectionTo(const TKVSection& section, TDCTreeNodes& nodes);

class TKVHeaderFooter {
public:
    virtual ~TKVHeaderFooter() = default;
    QString Src;
};
class TKVHeader : public TKVHeaderFooter {};
class TKVFooter : public TKVHeaderFooter {};

// Created by whoever loads a document; after the load it holds the section tree and the header
// and footer file names.
class TKVInfo {
public:
    TKVInfo();
    TKVInfo(const TKVInfo&) = delete;
    TKVInfo& operator=(const TKVInfo&) = delete;

    TKVSection* Root() const { return m_root.get(); }

    TKVSection* Section; // the section being filled while parsing; the root otherwise
    TKVHeader Header;
    TKVFooter Footer;

private:
    std::unique_ptr<TKVSection> m_root;
};

} // namespace vx
