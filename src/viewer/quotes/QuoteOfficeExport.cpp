/*
 * Runs one Word or Excel export end to end and builds its messages. run makes sure the templates
 * exist, reads the chosen one up to kMaxTemplate bytes and fills it from QuoteExportData through
 * the Excel or Word filler. It then picks a free name with outputPath and writes the result
 * atomically. Every failure returns early with a message naming the template or the target file.
 */
#include "viewer/quotes/QuoteOfficeExport.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "viewer/quotes/QuoteExcelExport.h"
#include "viewer/quotes/QuoteExportData.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/QuoteWordExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer::quotes {

QString QuoteOfficeExport::templateMessage(const QString& path, const QString& reason) {
    return QStringLiteral("The template \"") + toNativePath(path) + QStringLiteral("\" cannot be used: ") + reason +
           QLatin1Char('.');
}

QString QuoteOfficeExport::writeMessage(const QString& path, const QString& reason) {
    return QStringLiteral("The file \"") + toNativePath(path) + QStringLiteral("\" could not be written: ") + reason +
           QLatin1Char('.');
}

QString QuoteOfficeExport::outputPath(const QString& documentsDir, const SalesQuote& quote, const QString& extension) {
    // The target folder is the documents folder's "Quotes", and the base is the saved file's name
    // without extension or "Quote From " plus the preparer.
    const QString folder = QDir(toNativePath(documentsDir)).filePath(kQuotesFolderName);
    QString base = quote.fileName.isEmpty() ? QStringLiteral("Quote From ") + quote.preparedBy
                                            : QFileInfo(toNativePath(quote.fileName)).completeBaseName();
    // A base that checkedJoin refuses inside the folder falls back to "Quote".
    if (!checkedJoin(folder, base + extension))
        base = QStringLiteral("Quote");
    QString path = *checkedJoin(folder, base + extension);
    // Numbers start at 2 and stop at 9999, so "Quote.rtf" taken gives "Quote (2).rtf", then "Quote
    // (3).rtf".
    for (int n = 2; QFileInfo::exists(path) && n < 10000; ++n)
        path = *checkedJoin(folder, base + QStringLiteral(" (%1)").arg(n) + extension);
    return path;
}

Result QuoteOfficeExport::run(Kind kind, const Request& request, QString* path) {
    const bool excel = kind == Kind::Excel;
    const QString appQuotes = QDir(toNativePath(request.appDataDir)).filePath(kQuotesFolderName);
    // A missing template is first written from the default.
    QuoteOfficeTemplates::ensure(appQuotes, request.money);
    const QString templatePath = QuoteOfficeTemplates::path(appQuotes, excel);
    QFile file(templatePath);
    if (!QFileInfo(templatePath).isFile() || !file.open(QIODevice::ReadOnly))
        return Result::failure(templateMessage(templatePath, QStringLiteral("it does not exist or cannot be read")));
    // The size is checked before readAll so a huge file is never loaded into memory.
    if (file.size() > kMaxTemplate)
        return Result::failure(templateMessage(templatePath, QStringLiteral("it is too large for a template")));
    const QByteArray bytes = file.readAll();

    const QuoteExportData data =
        QuoteExportData::from(request.quote, request.money, request.companyInfo, request.now, request.legalText);
    QByteArray out;
    if (excel) {
        auto book = QuoteExcelExport::fill(bytes, data);
        // Each filler returns either an error text or its result; the error is reported against
        // the template path.
        if (const QString* error = std::get_if<QString>(&book))
            return Result::failure(templateMessage(templatePath, *error));
        out = std::get<XlsWorkbook>(book).write();
    } else {
        auto doc = QuoteWordExport::fill(bytes, data);
        if (const QString* error = std::get_if<QString>(&doc))
            return Result::failure(templateMessage(templatePath, *error));
        out = std::get<QByteArray>(doc);
    }
    // An empty result from either filler is reported as too large.
    if (out.isEmpty())
        return Result::failure(templateMessage(templatePath, QStringLiteral("the result is too large")));

    const QString target =
        outputPath(request.documentsDir, request.quote, excel ? QStringLiteral(".xls") : QStringLiteral(".rtf"));
    // The documents "Quotes" folder is created on demand, since the first export may come before
    // it exists.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    if (!atomicWriteFile(target, out, -1, &error))
        return Result::failure(writeMessage(target, error));
    // path is only set after the file is written, and a null path is allowed.
    if (path)
        *path = target;
    return Result::success();
}

} // namespace vx::viewer::quotes
