#pragma once
// General tag scanner. Registered tags are replaced by their handlers' output; everything else
// passes through byte for byte. Works on the document's own bytes (Windows-1252), never decoded.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vx {

// Name=value lines as a TStrings keeps them: the name is the part before the first "=", compared
// ignoring case, and the first matching line wins. A line without "=" is a valueless attribute
// and is never found by name.
class TNameValueList {
public:
    QList<QByteArray> Lines;

    int Count() const { return int(Lines.size()); }
    int IndexOfName(const QByteArray& name) const;
    QByteArray Value(const QByteArray& name) const;
    void SetValue(const QByteArray& name, const QByteArray& value);
    static QByteArray NameOf(const QByteArray& line); // empty when the line has no "="
    static bool HasValue(const QByteArray& line) { return line.contains('='); }
    void Clear() { Lines.clear(); }
};

class TTagParser;

// sender, tag name as written, attribute lines, content (empty for an empty tag), 1-based
// position of the tag's "<" (for a container, that of its closing tag), output. The content is a
// view of the text being parsed, valid during the call only: copy it to keep it.
using TTagEvent = std::function<void(TTagParser& sender, const QByteArray& name, const TNameValueList& attributes,
                                     const QByteArray& content, qsizetype pos, QByteArray& output)>;

enum class TTagKind { tkEmpty, tkContainer, tkUnregistered };

struct TTagDef {
    QByteArray Name;
    TTagKind Kind = TTagKind::tkUnregistered;
    TTagEvent Handler;
};

struct TTagInfo {
    QByteArray Name;
    TNameValueList Attributes;
    QByteArray Content;
    TTagKind Kind = TTagKind::tkUnregistered;
    TTagEvent Handler;
    qsizetype StartPos = 0; // 1-based, first character ("<")
    qsizetype EndPos = 0;   // 1-based, last character (">")
};

class TTagParser {
public:
    TTagParser() = default;
    virtual ~TTagParser() = default;
    TTagParser(const TTagParser&) = delete;
    TTagParser& operator=(const TTagParser&) = delete;

    virtual void RegisterTags();
    int AddTag(const QByteArray& name, TTagEvent handler);
    int AddContainerTag(const QByteArray& name, TTagEvent handler);
    TTagDef FindTag(const QByteArray& name) const;

    // Re-entrant: handlers may call Parse again on the same parser, up to kMaxNesting levels;
    // deeper text is returned as it stands.
    QByteArray Parse(const QByteArray& text);

    static constexpr int kMaxNesting = 256;

protected:
    std::vector<TTagDef> m_tags;

private:
    struct TagIndex;
    struct Frame;
    void buildIndex(const QByteArray& text, TagIndex& index) const;

    int m_level = 0;
    const Frame* m_frame = nullptr;
};

// Splits the text between a tag's "<" and its terminator into name and attribute lines.
TTagInfo SplitTag(const TTagParser& parser, const QByteArray& tagText);

// One pair of double (or single) quotes removed from a value of two or more characters.
QByteArray Unquote(const QByteArray& value);
QString Unquote(const QString& value);

enum class TLinkKind { lkNone, lkKvp, lkHttp, lkFtp, lkSystem };

// prefix "::" scheme "://" path "?" parameters. params may be null.
TLinkKind SplitLink(const QByteArray& href, QByteArray& prefix, QByteArray& path, QList<QByteArray>* params);
TLinkKind SplitLink(const QString& href, QString& prefix, QString& path, QStringList* params);

// Appends one item per run ending at a separator; the last run keeps its final character even
// when that is the separator. An empty text appends nothing.
void SplitAtChar(const QByteArray& text, char separator, QList<QByteArray>& list);
void SplitAtChar(const QString& text, QChar separator, QStringList& list);

QByteArray BuildOpenTag(const QByteArray& name, const TNameValueList& attributes);
QByteArray BuildElement(const QByteArray& name, const QByteArray& innerText, const TNameValueList& attributes);

} // namespace vx
