// The reader of the alternate price lists: lines, separator detection, field splitting and the
// merge into a price table under three locales. Fields written back with the writer's quoting
// must split into the same fields, and the merged table must keep finding each part's first row.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/PriceListLoader.h"

#include <algorithm>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

PriceTable internetTable() {
    PriceTable t;
    t.append(
        {QStringLiteral("VT4410-A2"), QStringLiteral("Halvor 4410"), QStringLiteral("$1,234.00"), QStringLiteral("0")});
    t.append({QStringLiteral("KB-100"), QStringLiteral("Keyboard"), QStringLiteral("$12.00"), QStringLiteral("0")});
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{
            {"comma.csv", "\"vt4410-a2\",\"Halvor, \"\"new\"\"\",\"$1299.00\"\r\nNEW-1,New part,12.5\r\n\r\n"},
            {"semicolon.csv", "KB-100;Keyboard;12,50\r\nKB-200;\"Mouse; wireless\";EUR 12\r\n"},
            {"tab.csv", "A\tB\t-1\nC\t\"lone \" quote\"\t$3\n"},
            {"pipes.csv", "X|Y|$1|extra\rZ|W|\r"},
            {"spreadsheet.csv", "\xEF\xBB\xBFMON-1,Monitor 24\" wide,$199\r\nMON-9,\"Big\" monitor,$5\r\n"
                                "\"MON-3\",\"two\r\nlines, \"\"quoted\"\"\",\"$1\"\r\n"},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const QStringList lines = CsvReader::lines(bytes);
    for (const QString& line : lines)
        VX_FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    const QChar sep = CsvReader::detectSeparator(lines);
    VX_FUZZ_CHECK(CsvReader::separators().contains(sep));
    for (const QString& line : lines) {
        const QStringList fields = CsvReader::splitLine(line, sep);
        VX_FUZZ_CHECK(!fields.isEmpty());
        QStringList quoted;
        for (const QString& f : fields)
            quoted << CsvReader::quoteField(f);
        VX_FUZZ_CHECK(CsvReader::splitLine(quoted.join(sep), sep) == fields);
    }

    // Records of the whole text: each field quoted back, one record a line, reads as the same
    // fields, line breaks inside fields included; no more fields are kept than asked for.
    const QString text = CsvReader::decode(bytes);
    const QList<CsvReader::Record> records = CsvReader::records(text, sep);
    QString written;
    for (const CsvReader::Record& r : records) {
        VX_FUZZ_CHECK(r.begin <= r.end && r.end <= text.size());
        QStringList quoted;
        for (const QString& f : r.fields)
            quoted << CsvReader::quoteField(f);
        written += quoted.join(sep) + QStringLiteral("\r\n");
    }
    const QList<CsvReader::Record> back = CsvReader::records(written, sep);
    VX_FUZZ_CHECK(back.size() == records.size());
    for (qsizetype i = 0; i < std::min(back.size(), records.size()); ++i)
        VX_FUZZ_CHECK(back[i].fields == records[i].fields);
    for (const CsvReader::Record& r : CsvReader::records(text, sep, 3))
        VX_FUZZ_CHECK(r.fields.size() <= 3);
    const QString problem = PriceListLoader::alternateListProblem(bytes);

    for (const LocaleValues& locale : {LocaleValues::english(), LocaleValues::german(), LocaleValues::japanese()}) {
        PriceTable table = internetTable();
        bool currencyError = false;
        const bool merged = PriceListLoader::mergeAlternateList(bytes, 3, locale, table, currencyError);
        VX_FUZZ_CHECK(merged || table == internetTable());
        VX_FUZZ_CHECK(merged == problem.isEmpty());
        for (int i = 0; i < table.rowCount(); ++i) {
            const int first = table.find(table.row(i).part);
            VX_FUZZ_CHECK(first >= 0 && first <= i);
        }
    }
    return 0;
}
