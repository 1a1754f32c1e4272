#pragma once
// Marks misspelt words of a text document with a red wavy underline.
#include <QSyntaxHighlighter>

namespace vx {
class SpellChecker;
}

namespace vx::viewer::quotes {

class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument* document, const SpellChecker* checker);

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker* m_checker;
};

} // namespace vx::viewer::quotes
