// The reader of the alternate price lists: lines, decoding (line by line where UTF-8 and
// Windows-1252 lines mix), separator detection, field splitting and the merge into a price table
// under three locales. Fields written back with the writer's quoting must split into the same
// fields, the merged table must keep finding each part's first row, a list the detection cannot
// tell is refused, and "Add to..." writes its line readable and keeps the bytes before it.
// fuzz target links: vx_viewer_quotes
#include "FuzzSupport.h"

#include "viewer/quotes/AlternatePriceListWriter.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/PriceListLoader.h"

#include <QFile>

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
            {"german.csv", "\"K-1\";\"Schraube M4x0,7\";0,12\nK-2;NYM-J 3x1,5 mm\xC2\xB2;45,9\n"},
            {"german-tab.csv", "K-1\tSchraube M4x0,7\t0,12\nK-2\t\"Stecker \"\"Schuko\"\"\"\t1234,5\n"},
            {"ambiguous.csv", "K-7;\"Schraube\" M4x0,7;0,12\r\n"},
            {"mixed.csv", "PL-1,\"\xC5\x81\xC3\xB3"
                          "d\xC5\xBA kabel\",$3.00\nCB-7,C\xE2"
                          "ble \xD8"
                          " 7 mm,$7.00\n"},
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
    const CsvReader::Detection detection = CsvReader::detect(text);
    VX_FUZZ_CHECK(detection.separator == CsvReader::detectSeparator(text));
    VX_FUZZ_CHECK(!detection.ambiguous || (!problem.isEmpty() && detection.rivals.size() >= 2 &&
                                           detection.rivals.front() == detection.separator));

    // Every character of the text comes from bytes of its own, in order.
    const CsvReader::Decoded decoded = CsvReader::decodeLines(bytes);
    VX_FUZZ_CHECK(decoded.text == text);
    VX_FUZZ_CHECK(decoded.byteAt(decoded.text.size()) == bytes.size());
    qsizetype lastByte = 0;
    for (const CsvReader::Record& r : records) {
        const qsizetype begin = decoded.byteAt(r.begin), end = decoded.byteAt(r.end);
        VX_FUZZ_CHECK(lastByte <= begin && begin <= end && end <= bytes.size());
        lastByte = end;
    }

    // "Add to...": the list's own line for a part it holds, or a new line after every byte it had.
    const QString path = vxfuzz::writeScratch(QStringLiteral("list.csv"), bytes);
    const QString part = QStringLiteral("FUZZ-NEW-1");
    QString error;
    if (AlternatePriceListWriter::addPart(path, part, QStringLiteral("Neu \u00e4"), Decimal{1234, 2}, 2, &error)) {
        VX_FUZZ_CHECK(!detection.ambiguous);
        QFile f(path);
        VX_FUZZ_CHECK(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        const bool had = text.contains(part, Qt::CaseInsensitive);
        if (!had)
            VX_FUZZ_CHECK(after.startsWith(bytes));
        bool found = false;
        for (const CsvReader::Record& r : CsvReader::records(CsvReader::decode(after), detection.separator, 3))
            found = found || (r.fields.value(0).trimmed().compare(part, Qt::CaseInsensitive) == 0 &&
                              r.fields.mid(1) == QStringList{QStringLiteral("Neu \u00e4"), QStringLiteral("$12.34")});
        VX_FUZZ_CHECK(found);
    } else {
        VX_FUZZ_CHECK(detection.ambiguous || !error.isEmpty());
    }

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
