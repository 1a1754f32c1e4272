/*
 * Writes repeatable price-list test files: a zipped, tab-separated master list of generated part
 * numbers, then several alternate lists whose rows mix part numbers from that master list with
 * invented ones. partNumber derives a part number from a row index alone, so an alternate list
 * repeats a master entry just by drawing an index below the part count. A single mt19937_64 seeded
 * from the options makes every random choice in a fixed order, so the same options give the same
 * files. All text is Windows-1252 with CRLF line ends.
 */
#include "PriceListGenerator.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/ZipArchive.h"

#include <QDir>

#include <random>

namespace vx::catgen {

namespace {

const char* const kSeries[] = {"VT", "VX", "KS", "MN", "DS", "NB", "PS", "SV"};
const char* const kNouns[] = {"Tower",           "Workstation", "Keyboard",     "Monitor",
                              "Docking station", "Notebook",    "Power supply", "Server"};
const char* const kOptions[] = {"#ABA", "#ABB", "#ABD", "#UUF"};

// Example i=9: series 9%8=1 gives "VX", digits 1000+9/8=1001, letter 'A' (9/72000=0), final digit
// 1+0=1, and since 9%5==4 the suffix is kOptions[(9/5)%4]="#ABB", so the result is
// "VX1001-A1#ABB".
QString partNumber(int i) {
    const int series = i % 8;
    return QString("%1%2-%3%4")
               .arg(QLatin1String(kSeries[series]))
               .arg(1000 + (i / 8) % 9000)
               .arg(QChar('A' + (i / 72000) % 26))
               .arg(1 + (i / 8) / 9000) +
           (i % 5 == 4 ? QString::fromLatin1(kOptions[(i / 5) % 4]) : QString());
}

// Commas are inserted from the right every three digits: 123456789 cents gives whole "1234567",
// then "1234,567", then "1,234,567", and the result is "$1,234,567.89".
QString dollars(qint64 cents) {
    QString whole = QString::number(cents / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return "$" + whole + "." + QString::number(cents % 100).rightJustified(2, '0');
}

// Embedded quotes are doubled and the whole field is wrapped in quotes. Unquoted text passes
// through unchanged, even when it holds the separator or quotes.
QString field(const QString& text, bool quoted) {
    if (!quoted)
        return text;
    return "\"" + QString(text).replace("\"", "\"\"") + "\"";
}

} // namespace

bool generatePriceLists(const QString& dir, const PriceOptions& o, QStringList* lists, QString* error) {
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = "cannot create " + dir;
        return false;
    }
    std::mt19937_64 random(o.seed);
    // Reduces a draw modulo n; an n below 1 is treated as 1, so it returns 0.
    auto below = [&](int n) { return int(random() % quint64(std::max(1, n))); };
    QString dai = "PartNumber\tDescription\tListPrice\r\n";
    dai.reserve(o.parts * 60);
    // The price is 1999 + ((i%5000)*1337 % 900000) cents; for example, i=1 gives 3336, which is
    // "$33.36".
    for (int i = 0; i < o.parts; ++i)
        dai += partNumber(i) + "\t" + QLatin1String(kNouns[i % 8]) + " " + QString::number(i) +
               ", base configuration\t" + dollars(1999 + qint64(i % 5000) * 1337 % 900000) + "\r\n";
    if (!writeZipFile(QDir(dir).filePath("IPL.KV"), {ZipMember{"IPL.DAI", toCp1252(dai)}}, QString(), error))
        return false;

    const QString sep(o.separator);
    for (int l = 1; l <= o.lists; ++l) {
        QString text;
        text.reserve(o.rows * 50);
        for (int r = 0; r < o.rows; ++r) {
            QString part;
            // below(100) is drawn before parts is checked, so each row consumes this draw even
            // when parts is 0. The case draw happens only for known rows.
            if (below(100) < o.knownPercent && o.parts > 0) {
                part = partNumber(below(o.parts));
                if (below(100) < o.otherCasePercent)
                    part = part.toLower();
            } else {
                // Invented parts are named after the list and row, e.g. "ALT2-7"; no master series
                // code is "ALT".
                part = QString("ALT%1-%2").arg(l).arg(r);
            }
            // A random price is drawn on every row, even when a fault then replaces it.
            QString price = dollars(500 + qint64(below(400000)));
            // "Call" takes precedence over the comma-decimal fault. Row 7 gives a value such as
            // "123,45", and that is quoted when the separator is a comma.
            if (o.faults && r % 17 == 5)
                price = "Call";
            else if (o.faults && r % 13 == 7)
                price = QString("%1,%2").arg(below(900) + 1).arg(below(90) + 10);
            // Only the middle row (rows/2) of the last list loses its price, whatever value was
            // chosen.
            if (o.faults && l == o.lists && r == o.rows / 2)
                price.clear();
            // The description always contains quotes, so with quoting off the raw quotes land in
            // the file.
            text += field(part, o.quoted) + sep + field(QString("Dealer item %1 \"%2\"").arg(r).arg(l), o.quoted) +
                    sep + field(price, o.quoted || price.contains(sep)) + "\r\n";
            if (o.faults && r % 23 == 11)
                text += "\r\n";
        }
        const QString path = QDir(dir).filePath(QString("alt%1.csv").arg(l));
        // Returns at the first failed list, leaving earlier lists on disk and their paths already
        // in *lists.
        if (!atomicWriteFile(path, toCp1252(text), -1, error))
            return false;
        if (lists)
            *lists << path;
    }
    return true;
}

} // namespace vx::catgen
