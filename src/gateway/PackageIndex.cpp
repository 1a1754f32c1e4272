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

// addIndexMember on an archive open in one of the two readers; tested: the archive test ran (or
// runs here, in the same read) and must pass. Nothing when the bytes failed the test.
std::optional<bool> indexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp,
                                QString* comment, bool test) {
    // Most packages are plain archives, checked and extended here without libzip; others take the
    // general zip layer.
    PlainZip plain;
    ZipReader zip;
    const bool isPlain = plain.parse(package);
    if (!isPlain && !zip.openData(package))
        return test ? std::nullopt : std::optional<bool>(false);
    const qsizetype dot = packageName.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? packageName : packageName.left(dot)).toLower();
    const QString htmlName = base + QStringLiteral(".html");
    // The archive test inflates every member: the HTML member is kept from that read.
    std::optional<QByteArray> html;
    if (isPlain) {
        const int htmlIndex = plain.indexOf(htmlName);
        if (test) {
            QByteArray kept;
            if (!plain.test(htmlIndex, kept))
                return std::nullopt;
            if (htmlIndex >= 0)
                html = std::move(kept);
        }
        *comment = plain.comment();
        for (const PlainZip::Entry& e : plain.entries())
            if (e.name.toLower().contains(QStringLiteral(".idx")))
                return true;
        if (!test)
            html = plain.read(htmlIndex);
    } else {
        if (test && !zip.test())
            return std::nullopt;
        *comment = zip.comment();
        for (const QString& name : zip.names())
            if (name.toLower().contains(QStringLiteral(".idx")))
                return true;
        html = zip.read(htmlName);
    }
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

} // namespace

bool addIndexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp, QString* comment) {
    return *indexMember(package, packageName, stamp, comment, false);
}

std::optional<bool> testAndAddIndexMember(QByteArray& package, const QString& packageName, const ZipStamp& stamp,
                                          QString* comment) {
    return indexMember(package, packageName, stamp, comment, true);
}

} // namespace vx::gateway
