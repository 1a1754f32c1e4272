// The quote file ".QTE" as "Open Quote..." reads it, both layouts, with the re-localising of
// amounts under three locales and the recalculation the window runs after opening. A file that
// reads must write back (both save modes) to bytes that read as the same quote.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteMoney.h"

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

const QString kPath = QStringLiteral("C:\\Quotes\\Fuzz.QTE");

SalesQuote sampleQuote() {
    SalesQuote q;
    q.templateName = QStringLiteral("Quote Template.HTML");
    q.preparedBy = QStringLiteral("Ann");
    q.validFor = QStringLiteral("For 14 Days");
    q.description = QStringLiteral("First line\r\nsecond | line");
    q.salesTaxPercentage = QStringLiteral("8.000");
    q.freight = QStringLiteral("10.00");
    q.miscLabel = QStringLiteral("Misc.");
    q.misc = QStringLiteral("0.00");
    q.pdfTitle = QStringLiteral("Quote");
    q.rows = {QuoteRow::item(QStringLiteral("3"), QStringLiteral("VT4410-A2"), QStringLiteral("Halvor\r\nserver"),
                             QStringLiteral("$1,100.00"), QStringLiteral("10.0 %"), QStringLiteral("$2,970.00")),
              QuoteRow::headerRow(QString()), QuoteRow::headerRow(QStringLiteral("Options")),
              QuoteRow::item(QString(), QString(), QStringLiteral("note\x01"), QString(), QString())};
    return q;
}

// An item row with all six cells empty reads back as an empty header row.
SalesQuote normalized(SalesQuote q) {
    for (QuoteRow& row : q.rows)
        if (!row.header && row.isEmpty())
            row = QuoteRow::headerRow(QString());
    q.fileName.clear();
    return q;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const SalesQuote q = sampleQuote();
        return vxfuzz::Seeds{
            {"save.QTE", QuoteFile::write(q, QuoteFile::Mode::Save)},
            {"save-as.QTE", QuoteFile::write(q, QuoteFile::Mode::SaveAs)},
            {"old-layout.QTE", "7,9\r\ncw 0,15\r\ncw 1,55\r\n1,0,Quote Template.HTML\r\n1,1,Bob\r\n1,3,a|b\r\n"
                               "1,4,8,000\r\n1,5,1.234,50\r\n1,8,2\r\n2,8,X1\r\n4,8,12,50 \xe2\x82\xac\r\n"
                               "5,8,15,0 %\r\n"},
            {"counts.QTE", "7,2000000000\r\n"},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const auto parsed = QuoteFile::parse(bytes, kPath);
    if (const auto* message = std::get_if<QString>(&parsed)) {
        VX_FUZZ_CHECK(*message == QuoteFile::corruptMessage(kPath));
        return 0;
    }
    const QuoteFile::Content& content = std::get<QuoteFile::Content>(parsed);
    VX_FUZZ_CHECK(!content.quote.rows.isEmpty() && content.quote.rows.size() <= QuoteFile::kMaxItemRows + 4);

    // What was read writes back to the same quote.
    for (const QuoteFile::Mode mode : {QuoteFile::Mode::Save, QuoteFile::Mode::SaveAs}) {
        const auto again = QuoteFile::parse(QuoteFile::write(content.quote, mode), kPath);
        const auto* back = std::get_if<QuoteFile::Content>(&again);
        VX_FUZZ_CHECK(back && !back->oldLayout);
        SalesQuote expected = content.quote;
        if (mode == QuoteFile::Mode::Save)
            for (QuoteRow& row : expected.rows)
                if (row.header && row.label.isEmpty())
                    row.label = QuoteFile::kEmptyCell;
        VX_FUZZ_CHECK(normalized(back->quote) == normalized(expected));
    }

    for (const LocaleValues& locale : {LocaleValues::english(), LocaleValues::german(), LocaleValues::japanese()}) {
        SalesQuote q = QuoteFile::localize(content, locale, QStringLiteral("Author"));
        const QuoteMoney money(locale);
        money.recalculate(q);
        const auto reread = QuoteFile::read(QuoteFile::write(q, QuoteFile::Mode::Save), kPath, locale, QString());
        VX_FUZZ_CHECK(std::holds_alternative<SalesQuote>(reread));
    }
    return 0;
}
