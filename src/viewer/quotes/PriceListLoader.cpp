/*
 * Builds the merged price table. load returns the cache when it holds parts; otherwise it checks
 * the zipped Internet list and reads every filled alternate slot into memory. It then sizes one
 * table for all of them, parses the Internet rows with parseInternetList, merges each alternate
 * list in slot order with mergeAlternateList, and saves a new cache. readAlternateList serves both
 * the merge and alternateListProblem, so a list is judged by one set of rules. Outcomes, file
 * lists and the currency flag travel back in PriceLoadResult, whose messages turn them into error
 * texts.
 */
#include "viewer/quotes/PriceListLoader.h"

#include "common/RegUtils.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Progress.h"
#include "platform/Result.h"
#include "platform/ZipArchive.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/NumberText.h"
#include "viewer/quotes/PriceListCache.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace vx::viewer::quotes {

namespace {

// These three helpers let every caller pass a null progress sink; setTotal also rewinds the
// position to 0, so each phase's bar starts empty.
void say(ProgressSink* p, const QString& text) {
    if (p)
        p->setText(text);
}

void setTotal(ProgressSink* p, qint64 total) {
    if (p) {
        p->setTotal(total);
        p->setPosition(0);
    }
}

void setPosition(ProgressSink* p, qint64 position) {
    if (p)
        p->setPosition(position);
}

// A bare number written with a decimal comma, as spreadsheets write it beside a semicolon or a
// TAB: "0,12", "45,90", "1.234,50".
std::optional<Decimal> decimalCommaNumber(const QString& cell) {
    // Optional minus, then either plain digits or one to three digits followed by groups of "."
    // and exactly three digits, then a comma and at least one digit: "1.234,50" matches, while
    // "12.34,5", "1,2,3" and "1234.5" do not.
    static const QRegularExpression form(QStringLiteral("^\\s*-?(\\d+|\\d{1,3}(\\.\\d{3})+),\\d+\\s*$"));
    if (!form.match(cell).hasMatch())
        return std::nullopt;
    auto value = readNumberText(cell);
    if (value && cell.trimmed().startsWith(QLatin1Char('-')))
        value->mantissa = -value->mantissa;
    return value;
}

// The alternate lists' price rule: "$..." stays; a number in the locale's form becomes "$" and the
// number with "." as decimal point as typed, so does a number with a decimal comma in a list whose
// fields a comma does not separate; anything else (or -1) stays and is reported.
QString alternatePrice(const QString& cell, QChar separator, const LocaleValues& locale, bool& currencyError) {
    // A leading "$" is kept as typed without further checks, so "$abc" passes and sets no currency
    // error.
    if (cell.startsWith(QLatin1Char('$')))
        return cell;
    auto value = parseLocaleNumber(cell, locale);
    // The decimal-comma form is tried only after the locale parse fails, and only when a comma is
    // not the field separator.
    if (!value && separator != QLatin1Char(','))
        value = decimalCommaNumber(cell);
    // A failed parse, or a value that converts to exactly -1, leaves the cell as typed and raises
    // the caller's flag; "abc" and "-1" stay unchanged and are reported.
    if (!value || (value->mantissa != 0 && value->toDouble() == -1.0)) {
        currencyError = true;
        return cell;
    }
    return QStringLiteral("$") + dotText(*value);
}

// True also when the file is already gone, so archiveDeleted means no archive is left rather than
// that a delete just happened.
bool removeFile(const QString& path) {
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace

// One entry is appended per slot even when the read leaves the path empty, so slotPaths index n-1
// always holds slot n.
PriceLoadInputs PriceLoadInputs::fromSettings(const QString& appDataDir, const QString& dataSourcesDir,
                                              bool networkData, PriceTablePtr current) {
    PriceLoadInputs in;
    in.appDataDir = appDataDir;
    in.dataSourcesDir = dataSourcesDir;
    in.networkData = networkData;
    in.current = std::move(current);
    in.locale = localeValues();
    for (int n = 1; n <= kAlternateSlots; ++n) {
        QString path;
        bestEffort(lcQuotes(), "reading an alternate price list",
                   [&] { path = ReadRegString(kPricingSection, kAlternateFileValue + QString::number(n), QString()); });
        in.slotPaths << path;
    }
    return in;
}

namespace {

const QString kAmbiguousAdvice =
    QStringLiteral("\r\n\r\nSave a list with its fields in double quotes, or with TABs between them.");

} // namespace

// Up to three texts, in this order: unavailable files, ambiguous files, then currency errors. Each
// file text is worded singular or plural by the list's count.
QStringList PriceLoadResult::messages() const {
    QStringList out;
    if (failedFiles.size() == 1)
        out << QStringLiteral("The following file was not available and was not loaded.\r\n\r\n") + failedFiles[0];
    else if (failedFiles.size() > 1)
        out << QStringLiteral("The following files were not available and were not loaded.\r\n\r\n") +
                   failedFiles.join(QStringLiteral("\r\n"));
    if (ambiguousFiles.size() == 1)
        out << QStringLiteral("The following file was not loaded: its lines read as prices with more than one "
                              "separator, so which prices are meant cannot be told.\r\n\r\n") +
                   ambiguousFiles[0] + kAmbiguousAdvice;
    else if (ambiguousFiles.size() > 1)
        out << QStringLiteral("The following files were not loaded: their lines read as prices with more than one "
                              "separator, so which prices are meant cannot be told.\r\n\r\n") +
                   ambiguousFiles.join(QStringLiteral("\r\n")) + kAmbiguousAdvice;
    if (currencyError)
        out << QStringLiteral("Currency formatting errors reported when importing alternate price list files.\r\n"
                              "Check the help file for instructions on formatting the data for inclusion.");
    return out;
}

// Lines are cut at the first TAB (the part, upper-cased) and at the first "\t$". For
// "AB1\tCable\t$4.50", tab is 3 and price is 9, giving part "AB1", description "Cable" (bytes 4 to
// 8) and price "$4.50".
void PriceListLoader::parseInternetList(const QByteArray& bytes, PriceTable& table) {
    const QString zero = QStringLiteral("0");
    // Blank as the text would be after decoding: Windows-1252 keeps these bytes' meaning.
    auto blank = [](QByteArrayView line) {
        return std::all_of(line.begin(), line.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b == ' ' || (b >= 0x09 && b <= 0x0d) || b == 0xa0;
        });
    };
    auto text = [](QByteArrayView part) { return fromCp1252(part.data(), part.size()); };
    const QByteArrayView all(bytes);
    qsizetype pos = all.indexOf('\n');
    if (pos < 0)
        return; // the header line alone
    // Skips past the header's newline; the data starts on the second line.
    ++pos;
    // The newline count bounds the data lines from above, and is capped because reserve takes an
    // int.
    table.reserve(table.rowCount() + int(std::min<qsizetype>(bytes.count('\n'), std::numeric_limits<int>::max())));
    while (pos < all.size()) {
        qsizetype end = all.indexOf('\n', pos);
        // The last line may lack a newline; it then runs to the end of the bytes.
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(pos, end - pos);
        pos = end + 1;
        // CR LF endings lose the CR here, so it never reaches the price text.
        if (line.endsWith('\r'))
            line.chop(1);
        if (blank(line))
            continue;
        // One byte is one character in Windows-1252, so the cut at 255 is the same either way.
        const qsizetype tab = line.indexOf('\t');
        const qsizetype price = line.indexOf(QByteArrayView("\t$"));
        PriceRow r;
        if (tab >= 0)
            r.part = text(line.first(tab)).toUpper();
        if (price < 0) {
            // Without "\t$" the price is the whole line cut to 255 bytes and the description stays
            // empty; a line without any TAB also leaves the part empty.
            r.price = text(line.first(std::min<qsizetype>(line.size(), 255)));
        } else {
            r.description = text(line.sliced(tab + 1, price - tab - 1));
            // The price keeps its "$" and takes at most 255 bytes after the TAB.
            r.price = text(line.sliced(price + 1, std::min<qsizetype>(line.size() - price - 1, 255)));
        }
        // Source "0" marks every Internet-list row.
        r.source = zero;
        table.append(std::move(r));
    }
}

namespace {

// An alternate list read whole, or why it does not load.
struct AlternateRows {
    QList<CsvReader::Record> records;
    QChar separator;
    // Empty when the list loads. Whenever it is set, records is empty, so a rejected list
    // contributes no rows.
    QString problem;
    // True only when separator detection could not choose; other problems leave it false.
    bool ambiguous = false;
};

// Picks "an" only when the name starts with a lower-case vowel.
QString withArticle(QChar separator) {
    const QString name = CsvReader::separatorName(separator);
    return (QStringLiteral("aeiou").contains(name.front()) ? QStringLiteral("an ") : QStringLiteral("a ")) + name;
}

// rivals must not be empty, since takeLast and front need an element. With three rivals, the first
// two are joined by ", ", the last follows "or", and the first rival is named as the one that cuts
// fields apart.
QString ambiguityProblem(const QList<QChar>& rivals) {
    QStringList names;
    for (QChar r : rivals)
        names << withArticle(r);
    const QString last = names.takeLast();
    return QStringLiteral("The lines read as prices with %1 or %2 between the fields, and the %3 cuts numbers or "
                          "quoted texts apart, so which prices are meant cannot be told. Save the list with its "
                          "fields in double quotes, or with TABs between them.")
        .arg(names.join(QStringLiteral(", ")), last, CsvReader::separatorName(rivals.front()));
}

AlternateRows readAlternateList(const QByteArray& bytes) {
    AlternateRows out;
    // A NUL byte marks the bytes as not text; UTF-16 text of ASCII characters holds NUL bytes and
    // is refused here too.
    if (bytes.contains('\0')) {
        out.problem = QStringLiteral("The file is not a text file.");
        return out;
    }
    const QString text = CsvReader::decode(bytes);
    const CsvReader::Detection found = CsvReader::detect(text);
    if (found.ambiguous) {
        out.problem = ambiguityProblem(found.rivals);
        out.ambiguous = true;
        return out;
    }
    out.separator = found.separator;
    // Fields after the price are not kept: a line of nothing but separators costs no memory.
    out.records = CsvReader::records(text, found.separator, 3);
    if (out.records.isEmpty()) {
        out.problem = QStringLiteral("The file holds no price lines.");
        return out;
    }
    auto lineOf = [&](const CsvReader::Record& r) {
        const QStringView before = QStringView(text).first(r.begin);
        return before.count(QLatin1Char('\n')) + before.count(QLatin1Char('\r')) -
               before.count(QStringLiteral("\r\n")) + 1;
    };
    // The first bad line rejects the whole list. An empty description is accepted; only a short
    // line or an empty price fails.
    for (const CsvReader::Record& r : out.records) {
        if (r.fields.size() < 3)
            out.problem =
                QStringLiteral("Line %1 has fewer than three fields (part number, description, price).").arg(lineOf(r));
        else if (r.fields[2].isEmpty())
            out.problem = QStringLiteral("Line %1 has no price.").arg(lineOf(r));
        if (!out.problem.isEmpty()) {
            out.records.clear();
            break;
        }
    }
    return out;
}

} // namespace

// Lets a caller test a list's bytes by exactly the rules the merge applies.
QString PriceListLoader::alternateListProblem(const QByteArray& bytes) {
    return readAlternateList(bytes).problem;
}

bool PriceListLoader::mergeAlternateList(const QByteArray& bytes, int source, const LocaleValues& locale,
                                         PriceTable& table, bool& currencyError, ProgressSink* progress,
                                         const QString& displayName, bool* ambiguous) {
    AlternateRows list = readAlternateList(bytes);
    if (ambiguous)
        *ambiguous = list.ambiguous;
    if (!list.problem.isEmpty())
        return false;
    const QString sourceText = QString::number(source);
    struct Row {
        PriceRow row;
        int existing = -1; // the first row of the part in the table, or -1: new
    };
    std::vector<Row> rows;
    rows.reserve(size_t(list.records.size()));
    // Positions run from 0 to count - 1, so the last row brings the bar to its total.
    setTotal(progress, list.records.size() - 1);
    say(progress, QStringLiteral("Loading \"%1\"...").arg(displayName));
    // Collected apart and ORed in at the end, so the caller's flag is only ever raised, never
    // cleared, and stays untouched when the list is rejected.
    bool localError = false;
    for (qsizetype r = 0; r < list.records.size(); ++r) {
        QStringList& f = list.records[r].fields;
        QString price = alternatePrice(f[2], list.separator, locale, localError);
        // Parts are upper-cased to match the Internet rows, because find compares exactly. Moving
        // the fields out leaves the records hollow; they are dropped just below to free memory
        // before the merge.
        rows.push_back({PriceRow{std::move(f[0]).toUpper(), std::move(f[1]), std::move(price), sourceText}});
        setPosition(progress, r);
    }
    list.records.clear();
    say(progress, QStringLiteral("Checking for existing part numbers..."));
    setPosition(progress, 0);
    // All marks are set before the merge: a new part twice in one file is appended twice. Rows are
    // only appended meanwhile, so a part's first row stays where the mark found it.
    for (Row& r : rows)
        r.existing = table.find(r.row.part);
    say(progress, QStringLiteral("Adding new part numbers...\""));
    setPosition(progress, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& r = rows[i];
        // An existing part keeps its row and position; only description, price and source change.
        // A later slot therefore overrides the Internet list or an earlier slot, and a part
        // repeated in one file updates the same row, the last occurrence winning.
        if (r.existing >= 0)
            table.update(r.existing, r.row.description, r.row.price, r.row.source);
        else
            table.append(std::move(r.row));
        setPosition(progress, qint64(i));
    }
    currencyError = currencyError || localError;
    return true;
}

PriceLoadResult PriceListLoader::load(const PriceLoadInputs& in, ProgressSink* progress) {
    PriceLoadResult result;
    // Without a current table an empty one is used, so result.table is never null even on early
    // returns.
    result.table = in.current ? in.current : std::make_shared<const PriceTable>();
    const QString cachePath = QDir(toNativePath(in.appDataDir)).filePath(kPriceCacheName);

    // A cache that loads and holds parts is trusted; anything else is damaged and rebuilt.
    if (QFile::exists(cachePath)) {
        // A cache that reads but holds no rows counts as damaged and is deleted like any other.
        if (auto cached = PriceListCache::load(cachePath); cached && cached->hasPrices()) {
            result.table = std::make_shared<const PriceTable>(std::move(*cached));
            result.fromCache = true;
            return result;
        }
        QFile::remove(cachePath);
        if (QFile::exists(cachePath)) // could not delete it: leave the table as it is
            return result;
    }

    // Without an archive the current table stays, and rebuilt remains false.
    const auto archive = findInFolder(toNativePath(in.dataSourcesDir), kPriceArchiveName);
    if (!archive)
        return result;

    // A file we cannot open is not known to be damaged: keep it.
    QFile probe(*archive);
    if (!probe.open(QIODevice::ReadOnly))
        return result;
    probe.close();

    // Deletes the archive and the cache only when the data is not on the network; either way the
    // current table is returned unchanged.
    auto damaged = [&]() {
        if (!in.networkData) {
            result.archiveDeleted = removeFile(*archive);
            removeFile(cachePath);
        }
        return result;
    };
    ZipReader zip;
    // An archive that does not open, or one without members, is treated as damaged.
    if (!zip.open(*archive) || zip.count() < 1)
        return damaged();
    auto member = zip.readAt(0, kMaxListSize);
    // Only the first member is read. Both the read and zip.test must succeed, or the archive is
    // treated as damaged.
    if (!member || !zip.test(8LL * 1024 * 1024 * 1024, 0))
        return damaged();
    zip.close();

    // The alternate lists are read first, so the table is sized once for every row it may get.
    struct Alternate {
        int slot;
        QString stored, path;
        std::optional<QByteArray> bytes;
    };
    std::vector<Alternate> alternates;
    // An upper bound on rows: the Internet list's newlines plus, for each alternate list, its
    // newlines plus one for a last line without a newline.
    qsizetype rows = member->count('\n');
    for (int n = 1; n <= kAlternateSlots; ++n) {
        const QString stored = in.slotPaths.value(n - 1);
        if (stored.isEmpty())
            continue;
        Alternate a{n, stored, toNativePath(stored), std::nullopt};
        QFile f(a.path);
        // A list that does not open, or that exceeds kMaxListSize, is still kept with no bytes, so
        // the merge below reports it among failedFiles.
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxListSize) {
            a.bytes = f.readAll();
            rows += a.bytes->count('\n') + 1;
        }
        alternates.push_back(std::move(a));
    }

    auto table = std::make_shared<PriceTable>();
    table->reserve(int(std::min<qsizetype>(rows, std::numeric_limits<int>::max())));
    parseInternetList(*member, *table);
    // Frees the decompressed Internet list before the alternate lists are merged.
    member.reset();

    say(progress, QStringLiteral("Loading Alternate Price List..."));
    // Slot order matters, because a later slot updates parts that earlier slots or the Internet
    // list added. Each list's bytes are freed right after its merge.
    for (Alternate& a : alternates) {
        bool ambiguous = false;
        const bool ok = a.bytes && mergeAlternateList(*a.bytes, a.slot, in.locale, *table, result.currencyError,
                                                      progress, QFileInfo(a.path).fileName(), &ambiguous);
        a.bytes.reset();
        // An ambiguous list is reported only among ambiguousFiles; lists that failed for any other
        // reason, or had no bytes, go to failedFiles, both under the path as stored in the slot.
        if (ambiguous)
            result.ambiguousFiles << a.stored;
        else if (!ok)
            result.failedFiles << a.stored;
    }

    result.table = table;
    // Set even when every alternate list failed or the Internet list gave no rows. An empty table
    // is saved too, and the next load treats that cache as damaged and rebuilds.
    result.rebuilt = true;
    // A failed save leaves no cache and keeps the table; the archive is sound, so it stays.
    result.cacheSaved = PriceListCache::save(cachePath, *table);
    return result;
}

} // namespace vx::viewer::quotes
