#include "PackageIndex.h"

#include "gateway/Log.h"

#include "common/HtmlBytesToText.h"
#include "platform/Cp1252.h"
#include "platform/ZipArchive.h"

#include <QStringList>

namespace vx::gateway {

namespace {

// The index member is a search text read once per data sheet: the fastest level packs it within
// about one per cent of the highest.
constexpr int kIndexMemberLevel = 1;

} // namespace

bool addIndexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp, QString* comment) {
    // Most packages are plain archives, checked and extended here without libzip; others take the
    // general zip layer.
    PlainZip plain;
    ZipReader zip;
    const bool isPlain = plain.parse(package);
    if (!isPlain && !zip.openData(package))
        return false;
    *comment = isPlain ? plain.comment() : zip.comment();
    QStringList names;
    if (isPlain) {
        for (const PlainZip::Entry& e : plain.entries())
            names << e.name;
    } else {
        names = zip.names();
    }
    for (const QString& name : std::as_const(names))
        if (name.toLower().contains(QStringLiteral(".idx")))
            return true;
    const qsizetype dot = packageName.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? packageName : packageName.left(dot)).toLower();
    const QString htmlName = base + QStringLiteral(".html");
    const std::optional<QByteArray> html = isPlain ? plain.read(plain.indexOf(htmlName)) : zip.read(htmlName);
    // The member's bytes become text in one pass, as fromCp1252 and HtmlToText would make it.
    QString text;
    if (html)
        text = HtmlBytesToText(*html);
    const QString indexName = base + QStringLiteral(".idx");
    const QByteArray member = toCp1252(text);
    QByteArray indexed;
    if (isPlain) {
        indexed = plain.withMember(indexName, member, kIndexMemberLevel, stamp);
        if (PlainZip check; !check.parse(indexed))
            indexed.clear();
    }
    QString error;
    if (indexed.isEmpty())
        indexed = zipDataWithMember(package, ZipMember{indexName, member, false, QDateTime()}, &error);
    if (indexed.isEmpty()) {
        qCWarning(lcGateway) << "cannot add the index member to" << packageName << error;
        return false;
    }
    package = indexed;
    return true;
}

} // namespace vx::gateway
