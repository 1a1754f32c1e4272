#pragma once
// A word-processor document in Rich Text Format, as tokens (groups, control words and symbols,
// hex and Unicode escapes, text) over its bytes, written back unchanged where untouched. Tags
// "<#Name>" are found in the visible text of a paragraph even when a word processor split them
// across runs; table rows are the units of a repeated band.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vx {

class RtfDocument {
public:
    static constexpr qsizetype kMaxSize = 32 * 1024 * 1024;
    static constexpr int kMaxDepth = 500;

    // A tag's value, or nothing to leave the tag as it stands.
    using TagValue = std::function<std::optional<QString>(const QString& name)>;
    using BandValue = std::function<std::optional<QString>(int record, const QString& name)>;

    // Nothing (and error set) when the bytes are not an RTF document with balanced groups.
    static std::optional<RtfDocument> parse(const QByteArray& bytes, QString* error = nullptr);
    QByteArray toBytes() const { return m_bytes; }

    // The visible text: paragraph, cell and row ends as "\n", tabs as "\t".
    QString plainText() const;
    // The names of the tags in the visible text, in order ("CompanyInfo", "table:D1", "_Qty").
    QStringList tags() const;
    // Replaces the tags whose value is given; returns how many.
    int replaceTags(const TagValue& value);
    // The table row that holds the tag bandStart (the band's marks) is removed; the row after it is
    // written `count` times, the tags of copy i filled by value(i, name). False (error set) when
    // the tag is not in a table row or no row follows it.
    bool fillBand(const QString& bandStart, int count, const BandValue& value, QString* error = nullptr);

    // A value as RTF text: "\", "{", "}" escaped, Windows-1252 characters past ASCII as hex, other
    // characters as Unicode escapes, LF (and CR LF) as a line break, TAB as a tab.
    static QByteArray escape(const QString& value);

private:
    struct Token {
        enum Kind { Open, Close, Word, Symbol, Hex, Text, Ignored };
        Kind kind = Text;
        qsizetype start = 0, length = 0;
        QByteArray word; // control word name
        int param = 0;
        bool hasParam = false;
    };
    struct Visible {
        int token;
        QChar ch;
    };
    struct Match {
        qsizetype first, last; // in the visible list
        QString name;
    };

    bool tokenize(QString* error);
    std::vector<Visible> visible() const;
    static std::vector<Match> findTags(const std::vector<Visible>& chars);
    QByteArray tokenBytes(int from, int to) const; // tokens from..to inclusive
    // The table row around a token: first and last token, or nothing.
    std::optional<std::pair<int, int>> rowAround(int token) const;
    bool isWord(int token, const char* name) const;

    QByteArray m_bytes;
    std::vector<Token> m_tokens;
    std::vector<int> m_depth; // the depth each token stands at (a group's braces at the outer one)
};

} // namespace vx
