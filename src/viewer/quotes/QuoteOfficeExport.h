#pragma once
// One Word or Excel export from start to finish, without a window: the template from the
// application data folder's "Quotes" (written from the default when missing), filled, and
// written whole into the documents folder's "Quotes" under the quote's name, numbered when the
// name is taken. The caller opens the file with the desktop's default application.
#include "platform/DateTime.h"
#include "platform/Result.h"
#include "viewer/quotes/QuoteMoney.h"
#include "viewer/quotes/QuoteRenderer.h"
#include "viewer/quotes/SalesQuote.h"

#include <QString>

namespace vx::viewer::quotes {

class QuoteOfficeExport {
public:
    enum class Kind { Word, Excel };
    static constexpr qint64 kMaxTemplate = 32LL * 1024 * 1024;
    inline static const QString kExcelNotice =
        QStringLiteral("Exporting to Microsoft Excel Format\r\n\r\nPlease Wait...");

    struct Request {
        QString appDataDir;   // its "Quotes" holds the templates
        QString documentsDir; // its "Quotes" receives the file
        SalesQuote quote;
        QuoteMoney money;
        QString companyInfo;
        TDateTime now = 0;
        QString legalText = QuoteRenderer::kLegalText;
    };

    // The message of a template that cannot be used.
    static QString templateMessage(const QString& path, const QString& reason);
    static QString writeMessage(const QString& path, const QString& reason);

    // The file the export writes: the quote's file name without extension (unsaved: "Quote From "
    // + the preparer; a name that is no plain file name: "Quote") + extension, with " (2)",
    // " (3)" ... added while the name is taken.
    static QString outputPath(const QString& documentsDir, const SalesQuote& quote, const QString& extension);

    // Runs the export; on success path holds the file written. On failure nothing is left.
    static Result run(Kind kind, const Request& request, QString* path);
};

} // namespace vx::viewer::quotes
