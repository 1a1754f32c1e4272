#pragma once
// The program's own document tags: kvDefine, kvIfDefined, kvSection, kvHeader, kvFooter, links
// with the "system" scheme and the NotInPDF blocks.
#include "catalog/KVSections.h"
#include "catalog/TagParser.h"

#include <QStringList>

namespace vx {

class TKVTagParser : public TTagParser {
public:
    explicit TKVTagParser(TKVInfo* info);

    void RegisterTags() override;

    TNameValueList Defines;  // each defined name has the value "True"
    QStringList NotInPDFIds; // renumbered IDs of the blocks kept out of print, in document order
    // Asked for the text of a system link (name, raw content); a non-empty answer is used.
    std::function<QString(const QString& name, const QString& content)> OnSystemLink;
    // Told the name and the text a system link was given.
    std::function<void(const QString& name, const QString& text)> OnSystemLinkDone;
    TKVInfo* Info; // not owned

    QByteArray SystemLinkText(const QByteArray& name, const QByteArray& content);

private:
    void DoDefine(const TNameValueList& attrs);
    void DoIfDefined(const TNameValueList& attrs, const QByteArray& content, QByteArray& out);
    void DoSection(const TNameValueList& attrs, const QByteArray& content, QByteArray& out);
    void DoLink(const QByteArray& name, const TNameValueList& attrs, const QByteArray& content, QByteArray& out);
    void DoBlock(const QByteArray& name, const TNameValueList& attrs, QByteArray& out);
    void DoHeaderFooter(const QByteArray& name, const TNameValueList& attrs);
};

} // namespace vx
