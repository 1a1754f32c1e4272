/*
 * Underlines each span the spell checker reports as misspelt in a text block, and does nothing
 * while the checker is missing, disabled or not set to live spelling.
 */
#include "viewer/quotes/ui/SpellHighlighter.h"

#include "platform/SpellChecker.h"

namespace vx::viewer::quotes {

SpellHighlighter::SpellHighlighter(QTextDocument* document, const SpellChecker* checker)
    : QSyntaxHighlighter(document), m_checker(checker) {}

void SpellHighlighter::highlightBlock(const QString& text) {
    if (!m_checker || !m_checker->enabled() || !m_checker->liveSpelling())
        return;
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    f.setUnderlineColor(Qt::red);
    for (const auto& [start, length] : m_checker->misspelt(text))
        setFormat(start, length, f);
}

} // namespace vx::viewer::quotes
