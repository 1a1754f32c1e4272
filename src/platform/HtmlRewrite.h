#pragma once
// Rewrites that documents written for the original HTML view need before QTextDocument takes
// them. Each is a pure function on decoded text.
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

// QTextDocument loses an empty named anchor that stands between blocks; moved behind the opening
// tags that follow it, it marks the first character of the next block.
QString moveEmptyAnchorsIntoBlocks(const QString& html);

// "<page>" (also "<page/>") becomes a page break before whatever follows; "</page>" goes.
QString pageTagsToBreaks(const QString& html);

// The Wingdings check mark (character 0xFC in a Wingdings run) shown as a check mark.
QString wingdingsCheckMarks(const QString& html);

// The "<!--" and "-->" that hide a style sheet from old browsers go, so that QTextDocument
// applies the sheet (it takes the whole sheet for a comment).
QString styleSheetsOutOfComments(const QString& html);

// The IDs of elements other than links that nothing in the document names with a "#" go when a
// document has more than a couple of hundred of them: QTextDocument takes each ID for an anchor
// and slows down with every distinct one. (The blocks kept out of print are found by their IDs in
// the text before it reaches QTextDocument.)
QString dropUnusedIds(const QString& html);

// Block containers nested thousands deep (left open, as a rule): beyond a depth no page can show,
// each one is put beside the innermost one instead of inside it, and what follows its end goes on
// in a new block of the same kind, so QTextDocument does not walk the whole nesting for each
// block. The blocks stay blocks with their attributes.
QString flattenDeepNesting(const QString& html);

// Tables nested deeper than a few levels (real documents nest three or four) become blocks: the
// deeper table, its rows and its cells are each a block, one below the other, with their content.
QString boundTableNesting(const QString& html);

// A style sheet of hundreds of class rules (".xl65 {...}", as a spreadsheet writes one per cell
// style): the text layout tries every class rule on every element. Beyond a couple of hundred
// classes, the declarations of each rule that names one class (alone or after an element name) go
// into the style attribute of the elements of that class, before their own style, and the rules
// go. A sheet with a rule that names an ID is left as it is.
QString inlineClassRules(const QString& html);

// Inline formatting left open thousands of times over ("<b><i>" before every item): deeper than a
// page ever nests it, an element opened again inside one of the same name and attributes goes
// (it changes nothing on the page), with its end tag.
QString dropRepeatedInlineFormatting(const QString& html);

// Links left open thousands of times over ("<a href=...>" before every item, never closed): the
// text layout reads the whole nesting again for every link in it. Deeper than a page ever nests
// them, a link ends the innermost open one before it begins, and the end tag that would have
// closed that one goes.
QString boundLinkNesting(const QString& html);

// A bulleted list of thousands of items: the text layout looks each item up by going through the
// list. Every few hundred items the list goes on as a new one, with no margin between the parts. A
// numbered list, and one with a style of its own, is left whole.
QString splitLongLists(const QString& html);

// A paragraph of thousands of images (a gallery of icons, missing pictures): the HTML reader moves
// over the whole paragraph again for each image it puts in. Every few hundred images in one block
// the paragraph goes on as a new block (the line ends there).
QString breakLongImageRuns(const QString& html);

// A word of thousands of characters without a break: the text layout reads it again from its start
// for every line it breaks off. Every few thousand characters it gets a zero-width space, so that
// it is laid out in pieces of that length (one line of a page ends a little early there).
QString breakLongWords(const QString& html);

// The tool tip that markManyAnchors gives an anchor: this character, then a number.
inline constexpr char16_t kAnchorMark = 0xE000;

// A document of hundreds of named anchors and IDs (a table of contents, one anchor per section):
// QTextDocument keeps a text format per anchor, and formats that differ only in their anchor names
// share one hash, so that each new one is compared with all the others. Beyond a couple of hundred
// names, each element with a name or an ID and no title gets a title of kAnchorMark and a number,
// which sets the formats apart; an empty named anchor before text takes the first character of
// that text, where QTextDocument would put its name. The document clears the titles once loaded
// (clearAnchorMarks, HtmlDocument).
QString markManyAnchors(const QString& html);

// A document naming hundreds of font faces (each a family that is not installed, as a rule): the
// text layout keeps a text format per face, formats that differ only in their families share one
// hash, and each family not installed is looked up again and again. Beyond a couple of hundred
// faces, each face becomes the family it is shown in, which shown gives for a face as written (the
// installed family it names, or the one the font configuration puts in its place). Inline styles
// naming a family count as faces too, and with shownStyle (the family a style's font-family value
// is shown in) their values become that family the same way.
QString resolveFontFaces(const QString& html, const std::function<QString(const QString& face)>& shown,
                         const std::function<QString(const QString& fontFamily)>& shownStyle = {});

// All of them, in the order the view needs them.
QString prepareHtmlForView(const QString& html);

// Removes the blocks (p, div, table, form, ul, ol) whose ID is one of ids, with their content.
// A block whose end cannot be found is kept.
QString removeBlocksById(const QString& html, const QStringList& ids);

} // namespace vx
