/*
 * Extends the generic tag parser with the program's own tags. Each handler writes replacement
 * markup into its out buffer and may call Parse on nested content. Parsing state lives in this
 * parser and in the TKVInfo it was given: the defined names, the renumbered NotInPDF IDs, the
 * current section, and the header and footer sources. Sections nest because Info->Section moves
 * down while a kvSection's content is parsed and moves back afterwards.
 */
#include "catalog/KVTagParser.h"

#include "platform/Cp1252.h"

namespace vx {

TKVTagParser::TKVTagParser(TKVInfo* info) : Info(info) {
    RegisterTags();
}

void TKVTagParser::RegisterTags() {
    // Base tags are registered first and the state is cleared afterwards, so registering again
    // starts a fresh document's defines and NotInPDF numbering.
    TTagParser::RegisterTags();
    Defines.Clear();
    NotInPDFIds.clear();
    using A = const TNameValueList&;
    using B = const QByteArray&;
    AddTag("kvDefine", [this](TTagParser&, B, A a, B, qsizetype, QByteArray&) { DoDefine(a); });
    AddContainerTag("kvSection", [this](TTagParser&, B, A a, B c, qsizetype, QByteArray& o) { DoSection(a, c, o); });
    AddContainerTag("kvIfDefined",
                    [this](TTagParser&, B, A a, B c, qsizetype, QByteArray& o) { DoIfDefined(a, c, o); });
    AddContainerTag("a", [this](TTagParser&, B n, A a, B c, qsizetype, QByteArray& o) { DoLink(n, a, c, o); });
    auto block = [this](TTagParser&, B n, A a, B, qsizetype, QByteArray& o) { DoBlock(n, a, o); };
    for (const char* name : {"table", "div", "form", "ul", "ol", "p"})
        AddTag(name, block);
    auto headerFooter = [this](TTagParser&, B n, A a, B, qsizetype, QByteArray&) { DoHeaderFooter(n, a); };
    AddTag("kvHeader", headerFooter);
    AddTag("kvFooter", headerFooter);
}

void TKVTagParser::DoDefine(const TNameValueList& attrs) {
    const QByteArray name = Unquote(attrs.Value("name"));
    Defines.SetValue(name, "True");
}

void TKVTagParser::DoIfDefined(const TNameValueList& attrs, const QByteArray& content, QByteArray& out) {
    // For an undefined name the content is not parsed and out is not written.
    if (!Defines.Value(Unquote(attrs.Value("name"))).isEmpty())
        out = Parse(content);
}

void TKVTagParser::DoSection(const TNameValueList& attrs, const QByteArray& content, QByteArray& out) {
    TKVSection* saved = Info->Section;
    TKVSection* child = saved->AddChild(fromCp1252(Unquote(attrs.Value("name"))));
    out = "<a name=\"" + child->Anchor.toLatin1() + "\"></a>";
    // The current section moves to the child while its content is parsed, so nested kvSection tags
    // become its children. The Restore guard puts the previous section back whenever the function
    // leaves, including by an exception.
    Info->Section = child;
    struct Restore {
        TKVInfo* info;
        TKVSection* section;
        ~Restore() { info->Section = section; }
    } restore{Info, saved};
    out += Parse(content);
}

void TKVTagParser::DoLink(const QByteArray& name, const TNameValueList& attrs, const QByteArray& content,
                          QByteArray& out) {
    QByteArray prefix, path;
    QList<QByteArray> params;
    // The query part is kept apart so that the path pieces alone name a system link.
    const TLinkKind kind = SplitLink(Unquote(attrs.Value("href")), prefix, path, &params);
    QByteArray inner;
    if (kind == TLinkKind::lkSystem) {
        QList<QByteArray> pieces;
        SplitAtChar(path, '/', pieces);
        // A system path with fewer than two "/" pieces leaves the link text empty; otherwise the
        // second piece is the name passed to SystemLinkText.
        if (pieces.size() >= 2)
            inner = SystemLinkText(pieces[1], content);
    } else {
        inner = Parse(content);
    }
    out = BuildElement(name, inner, attrs);
}

QByteArray TKVTagParser::SystemLinkText(const QByteArray& name, const QByteArray& content) {
    QByteArray result;
    if (OnSystemLink)
        result = toCp1252(OnSystemLink(fromCp1252(name), fromCp1252(content)));
    if (result.isEmpty())
        result = content.isEmpty() ? "&lt;" + name + "&gt;" : content;
    if (OnSystemLinkDone)
        OnSystemLinkDone(fromCp1252(name), fromCp1252(result));
    return result;
}

void TKVTagParser::DoBlock(const QByteArray& name, const TNameValueList& attrs, QByteArray& out) {
    TNameValueList lines = attrs;
    const int idx = lines.IndexOfName("ID");
    if (idx >= 0) {
        const QByteArray id = Unquote(lines.Value("ID")).trimmed();
        // Each block whose trimmed ID is NotInPDF, in any letter case, gets the next number: the
        // first becomes "NotInPDF0", the second "NotInPDF1".
        if (id.compare("NotInPDF", Qt::CaseInsensitive) == 0) {
            const QString newId = QStringLiteral("NotInPDF") + QString::number(NotInPDFIds.size());
            lines.Lines[idx] = "ID=\"" + newId.toLatin1() + '"';
            NotInPDFIds.append(newId);
        }
    }
    out = BuildOpenTag(name, lines);
}

void TKVTagParser::DoHeaderFooter(const QByteArray& name, const TNameValueList& attrs) {
    const QString src = fromCp1252(Unquote(attrs.Value("src")));
    if (name.compare("kvheader", Qt::CaseInsensitive) == 0)
        Info->Header.Src = src;
    else if (name.compare("kvfooter", Qt::CaseInsensitive) == 0)
        Info->Footer.Src = src;
}

} // namespace vx
