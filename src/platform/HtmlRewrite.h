#pragma once
// Rewrites that documents written for the original HTML view need before QTextDocument takes
// them. Each is a pure function on decoded text.
#include <QString>
#include <QStringList>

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

// All of them, in the order the view needs them.
QString prepareHtmlForView(const QString& html);

// Removes the blocks (p, div, table, form, ul, ol) whose ID is one of ids, with their content.
// A block whose end cannot be found is kept.
QString removeBlocksById(const QString& html, const QStringList& ids);

} // namespace vx
