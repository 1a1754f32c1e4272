#pragma once
// The two templates the Word and Excel exports fill, written into the application data folder's
// "Quotes" when missing: "Quote Template.xls", a workbook laid out with the placeholders, marks
// and rows the export relies on, and "Quote Template.DOC", an RTF document (word processors open
// it whatever its extension) with the same blocks, the logo and the item table.
#include "viewer/quotes/QuoteMoney.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QByteArray>
#include <QString>

namespace vx::viewer::quotes {

class QuoteOfficeTemplates {
public:
    // The file names as the window writes them; existing files are found without regard to case.
    inline static const QString kWordName = kWordTemplateName;
    inline static const QString kExcelName = kExcelTemplateName;

    // Amounts in the money's currency symbol with two decimals; the logo (a JPEG) as a picture.
    static QByteArray defaultWorkbook(const QuoteMoney& money = QuoteMoney(),
                                      const QByteArray& logoJpeg = QByteArray());
    static QByteArray defaultDocument(const QByteArray& logoJpeg);

    // The template of one export in the folder (found without regard to case), or the path it is
    // written to when missing.
    static QString path(const QString& appQuotesFolder, bool excel);
    // Writes either template that is missing; false when one could not be written.
    static bool ensure(const QString& appQuotesFolder, const QuoteMoney& money = QuoteMoney());
    // Lets the quote window's creation write them.
    static void install();
};

} // namespace vx::viewer::quotes
