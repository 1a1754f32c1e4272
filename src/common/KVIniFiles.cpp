/*
 * Keeps INI contents in memory as an ordered list of sections, each holding its raw "key=value"
 * lines, and reads or writes the whole file at once, either plain or enciphered through KVCipher.
 * TCustomIniFile builds typed reads and writes (integers, booleans, floats, dates, hex streams) on
 * the string primitives that TKVIniFile supplies. Loading runs LoadValues, LoadBytes, SetStrings;
 * saving runs UpdateFile, fileBytes, GetStrings, joinLines, and enciphers whenever the loaded
 * bytes were enciphered. Section and key lookups use case-folded indices that are built on first
 * use and marked stale by each change that adds or removes lines or sections. Changes stay in
 * memory until UpdateFile.
 */
#include "KVIniFiles.h"

#include "KVCipher.h"
#include "SettingsText.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"

#include <QFile>
#include <QRegularExpression>

namespace vx {

using namespace settingstext;

namespace {

// Case folding gives section and key lookups their case-insensitive match.
QString folded(const QString& s) {
    return s.toCaseFolded();
}

// Blanks and control characters off both ends.
QString trimControl(const QString& s) {
    // Everything at or below U+0020 counts, so tabs and other control characters are removed too.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// Lines split at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // Example: "a\r\n\r\nb\n" gives "a", "" and "b". The CR LF pair is consumed as one break, so
    // it adds no extra empty line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// Every line gets CR LF, the last one included, and then the text is encoded as Windows-1252.
QByteArray joinLines(const QStringList& lines) {
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return toCp1252(text);
}

// A line without '=' has an empty key, and ReadSection lists it as such.
QString keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

// Two-digit years fall into the 100 years around today.
int expandYear(int year, int digits) {
    // Only one- and two-digit years are expanded. The year is added to today's century and moved
    // up a century when it falls more than 50 years back, so the result lies from 50 years before
    // the current year to 49 after it.
    if (digits > 2)
        return year;
    int y = 0, m = 0, d = 0;
    DecodeDate(Today(), y, m, d);
    int full = year + y - y % 100;
    if (full < y - 50)
        full += 100;
    return full;
}

// Accepts one to four ASCII digits, which also bounds every date part to four characters.
bool allDigits(const QString& s) {
    if (s.isEmpty() || s.size() > 4)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool parseDate(const QString& text, const LocaleValues& loc, TDateTime& out) {
    const QStringList parts = text.trimmed().split(loc.dateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (const QString& p : parts)
        if (!allDigits(p))
            return false;
    int y = 0, m = 0, d = 0, yDigits = 4;
    // With two parts the current year is used, and only the day/month order swaps them.
    // YearMonthDay reads them as month then day.
    if (parts.size() == 2) {
        int ty = 0, tm = 0, td = 0;
        DecodeDate(Today(), ty, tm, td);
        y = ty;
        if (loc.dateOrder == DateOrder::DayMonthYear) {
            d = parts[0].toInt();
            m = parts[1].toInt();
        } else {
            m = parts[0].toInt();
            d = parts[1].toInt();
        }
    } else {
        const int a = parts[0].toInt(), b = parts[1].toInt(), c = parts[2].toInt();
        switch (loc.dateOrder) {
        case DateOrder::MonthDayYear:
            m = a, d = b, y = c, yDigits = int(parts[2].size());
            break;
        case DateOrder::DayMonthYear:
            d = a, m = b, y = c, yDigits = int(parts[2].size());
            break;
        case DateOrder::YearMonthDay:
            y = a, m = b, d = c, yDigits = int(parts[0].size());
            break;
        }
        y = expandYear(y, yDigits);
    }
    // Out-of-range months or days fail here, not in the digit checks.
    return TryEncodeDate(y, m, d, out);
}

bool parseTime(const QString& text, const LocaleValues& loc, TDateTime& out) {
    QString s = text.trimmed();
    int ampm = 0; // 1 am, 2 pm
    // Tried in order: the locale's strings, then "AM"/"PM", then "A"/"P"; the first suffix that
    // matches wins. A suffix is stripped only if text remains before it.
    const QString suffixes[][2] = {{loc.amString, loc.pmString}, {"AM", "PM"}, {"A", "P"}};
    for (const auto& pair : suffixes) {
        for (int i = 0; i < 2 && !ampm; ++i) {
            if (!pair[i].isEmpty() && s.endsWith(pair[i], Qt::CaseInsensitive) && s.size() > pair[i].size()) {
                s = s.left(s.size() - pair[i].size()).trimmed();
                ampm = i + 1;
            }
        }
    }
    const QStringList parts = s.split(loc.timeSeparator);
    // A single part is an hour and is valid only with a suffix, so "9 pm" parses and "9" does not.
    if (parts.isEmpty() || parts.size() > 3 || (parts.size() == 1 && !ampm))
        return false;
    int values[3] = {0, 0, 0};
    int msec = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString p = parts[i];
        if (i == 2) {
            // Only the seconds part may carry a fraction. "30.5" gives ms "5", padded to "500", so
            // msec is 500.
            const qsizetype dot = p.indexOf(QRegularExpression(QStringLiteral("[.,]")));
            if (dot >= 0) {
                const QString ms = p.mid(dot + 1);
                if (!allDigits(ms) || ms.size() > 3)
                    return false;
                msec = ms.leftJustified(3, QLatin1Char('0')).toInt();
                p = p.left(dot);
            }
        }
        if (!allDigits(p) || p.size() > 2)
            return false;
        values[i] = p.toInt();
    }
    int h = values[0];
    if (ampm) {
        if (h < 1 || h > 12)
            return false;
        // With a suffix the hour must be 1 to 12; 12 am becomes 0, 12 pm stays 12, 1 pm becomes
        // 13.
        h = h % 12 + (ampm == 2 ? 12 : 0);
    }
    return TryEncodeTime(h, values[1], values[2], msec, out);
}

bool parseDateTime(const QString& text, const LocaleValues& loc, TDateTime& out) {
    const QString s = text.trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    TDateTime date = 0, time = 0;
    if (blank < 0)
        return parseDate(s, loc, out);
    if (!parseDate(s.left(blank), loc, date) || !parseTime(s.mid(blank + 1), loc, time))
        return false;
    // For a negative date the time is subtracted, so the time fraction always moves away from day
    // zero.
    out = date < 0 ? date - time : date + time;
    return true;
}

} // namespace

// --- TCustomIniFile -------------------------------------------------------------------------------

TCustomIniFile::TCustomIniFile(const QString& fileName) : m_fileName(fileName) {}

TCustomIniFile::~TCustomIniFile() = default;

qint32 TCustomIniFile::ReadInteger(const QString& section, const QString& key, qint32 fallback) const {
    QString text = ReadString(section, key, QString());
    // Rewrites a "0x" prefix to "$" before strToInt. A bare "0x" is left as it is and fails.
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
        text = QLatin1Char('$') + text.mid(2);
    qint32 v = 0;
    return strToInt(text, v) ? v : fallback;
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& key, qint32 value) {
    WriteString(section, key, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& key, bool fallback) const {
    // A missing key or unreadable text gives the fallback; any other nonzero integer reads as
    // true.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TCustomIniFile::ReadBinaryStream(const QString& section, const QString& key, QIODevice& stream) const {
    const QString text = ReadString(section, key, QString());
    QByteArray bytes;
    // Reads pairs of hex digits and stops at the first bad pair; an odd last character is ignored.
    // The sign check is needed because toInt would accept a pair such as "-1".
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        bool ok = false;
        const int b = text.mid(i, 2).toInt(&ok, 16);
        if (!ok || text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))
            break;
        bytes += char(b);
    }
    // When no byte decodes, nothing is written to the stream and 0 is returned.
    if (bytes.isEmpty())
        return 0;
    return int(stream.write(bytes));
}

TDateTime TCustomIniFile::ReadDate(const QString& section, const QString& key, TDateTime fallback) const {
    TDateTime v = fallback;
    const QString text = ReadString(section, key, QString());
    return !text.isEmpty() && parseDate(text, localeValues(), v) ? v : fallback;
}

TDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& key, TDateTime fallback) const {
    TDateTime v = fallback;
    const QString text = ReadString(section, key, QString());
    return !text.isEmpty() && parseDateTime(text, localeValues(), v) ? v : fallback;
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& key, double fallback) const {
    QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return fallback;
    const QChar sep = decimalSeparator();
    // The file always holds '.', so the locale separator is put in its place before parsing, the
    // mirror of WriteFloat.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text[dot] = sep;
    double v = 0;
    return localeTextToFloat(text, sep, v) ? v : fallback;
}

TDateTime TCustomIniFile::ReadTime(const QString& section, const QString& key, TDateTime fallback) const {
    TDateTime v = fallback;
    const QString text = ReadString(section, key, QString());
    return !text.isEmpty() && parseTime(text, localeValues(), v) ? v : fallback;
}

void TCustomIniFile::WriteBinaryStream(const QString& section, const QString& key, QIODevice& stream) {
    // Reads from the stream's current position to its end and writes upper-case hex, which
    // ReadBinaryStream reads back.
    const QByteArray bytes = stream.read(stream.size() - stream.pos());
    WriteString(section, key, QString::fromLatin1(bytes.toHex().toUpper()));
}

void TCustomIniFile::WriteDate(const QString& section, const QString& key, TDateTime value) {
    // The text follows the current locale's date format, and ReadDate parses it with that locale's
    // separator and order.
    WriteString(section, key, FormatDateTime(QStringLiteral("ddddd"), value));
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& key, TDateTime value) {
    WriteString(section, key, FormatDateTime(QStringLiteral("c"), value));
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    const QChar sep = decimalSeparator();
    // The locale separator becomes '.', so the file reads the same under any locale.
    QString text = formatGeneral(value, sep);
    const qsizetype at = text.indexOf(sep);
    if (at >= 0)
        text[at] = QLatin1Char('.');
    WriteString(section, key, text);
}

void TCustomIniFile::WriteTime(const QString& section, const QString& key, TDateTime value) {
    WriteString(section, key, FormatDateTime(QStringLiteral("tt"), value));
}

bool TCustomIniFile::SectionExists(const QString& section) const {
    QStringList keys;
    // Lines without '=' still yield an (empty) key, so only a section with no lines at all reads
    // as missing.
    ReadSection(section, keys);
    return !keys.isEmpty();
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& key) const {
    QStringList keys;
    ReadSection(section, keys);
    for (const QString& k : keys)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// --- TKVIniFile -----------------------------------------------------------------------------------

qsizetype TKVIniFile::Section::find(const QString& key) const {
    // The index is built on first use and maps each folded key to its line. For duplicate keys the
    // first line wins, and a missing key gives -1.
    if (!indexed) {
        index.clear();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            if (eq >= 0) {
                const QString k = folded(lines[i].left(eq));
                if (!index.contains(k))
                    index.insert(k, i);
            }
        }
        indexed = true;
    }
    return index.value(folded(key), -1);
}

TKVIniFile::TKVIniFile(const QString& fileName, const QByteArray& passPhrase)
    : TCustomIniFile(fileName), m_passPhrase(passPhrase) {
    LoadValues();
}

TKVIniFile::TKVIniFile(const QString& fileName, FromBytes, const QByteArray& bytes, const QByteArray& passPhrase)
    : TCustomIniFile(fileName), m_passPhrase(passPhrase) {
    LoadBytes(bytes);
}

TKVIniFile::~TKVIniFile() = default;

const TKVIniFile::Section* TKVIniFile::findSection(const QString& name) const {
    // Duplicate section names resolve to the first. The returned pointer points into m_sections
    // and is valid only until that vector changes.
    if (!m_sectionsIndexed) {
        m_sectionIndex.clear();
        for (size_t i = 0; i < m_sections.size(); ++i) {
            const QString k = folded(m_sections[i].name);
            if (!m_sectionIndex.contains(k))
                m_sectionIndex.insert(k, i);
        }
        m_sectionsIndexed = true;
    }
    const auto it = m_sectionIndex.constFind(folded(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

TKVIniFile::Section* TKVIniFile::findSection(const QString& name) {
    // Shares the const lookup and its lazily built index.
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

QString TKVIniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const Section* s = findSection(section);
    if (!s)
        return fallback;
    const qsizetype i = s->find(key);
    if (i < 0)
        return fallback;
    const QString& line = s->lines[i];
    // The value is everything after the first '=', with bar sequences turned back into line
    // breaks.
    return barsToLineBreaks(line.mid(line.indexOf(QLatin1Char('=')) + 1));
}

void TKVIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Breaks are removed from section and key names; a break left in either would split the line
    // on reading.
    auto noBreaks = [](QString s) {
        s.remove(QLatin1Char('\r'));
        s.remove(QLatin1Char('\n'));
        return s;
    };
    const QString sectionName = noBreaks(section);
    const QString keyName = noBreaks(key);
    // The value's line breaks are stored as bars, which ReadString turns back into breaks.
    QString stored = lineBreaksToBars(value, false);
    // A lone CR or LF would split the line when the file is read again.
    stored.replace(QLatin1Char('\r'), QStringLiteral("/|/"));
    stored.replace(QLatin1Char('\n'), QStringLiteral("/|/"));
    Section* s = findSection(sectionName);
    if (!s)
        s = &m_sections[size_t(AddSection(sectionName))];
    const QString line = keyName + QLatin1Char('=') + stored;
    const qsizetype i = s->find(keyName);
    // Replacing in place keeps the index valid. An appended line is not in the index, so the index
    // is marked stale.
    if (i >= 0) {
        s->lines[i] = line;
    } else {
        s->lines << line;
        s->indexed = false;
    }
}

void TKVIniFile::ReadSection(const QString& section, QStringList& list) const {
    list.clear();
    if (const Section* s = findSection(section))
        for (const QString& line : s->lines)
            list << keyOf(line);
}

void TKVIniFile::ReadSections(QStringList& list) const {
    list.clear();
    for (const Section& s : m_sections)
        list << s.name;
}

void TKVIniFile::ReadSectionValues(const QString& section, QStringList& list) const {
    list.clear();
    // Gives the raw "key=value" lines, breaks still in their bar form.
    if (const Section* s = findSection(section))
        list = s->lines;
}

void TKVIniFile::EraseSection(const QString& section) {
    const Section* s = findSection(section);
    if (!s)
        return;
    // Only the first section with the name is erased; any later duplicate then becomes visible.
    m_sections.erase(m_sections.begin() + (s - m_sections.data()));
    m_sectionsIndexed = false;
}

void TKVIniFile::DeleteKey(const QString& section, const QString& key) {
    Section* s = findSection(section);
    if (!s)
        return;
    const qsizetype i = s->find(key);
    if (i < 0)
        return;
    // Only the first line with the key goes. Later lines shift, so the index is marked stale.
    s->lines.removeAt(i);
    s->indexed = false;
}

int TKVIniFile::AddSection(const QString& name) {
    Section s;
    s.name = name;
    m_sections.push_back(std::move(s));
    m_sectionsIndexed = false;
    return int(m_sections.size() - 1);
}

void TKVIniFile::Clear() {
    m_sections.clear();
    m_sectionsIndexed = false;
}

std::optional<QByteArray> TKVIniFile::decipherFile(const QByteArray& fileBytes, const QByteArray& passPhrase) {
    // Normalises CR, LF and CR LF breaks to CR LF before trimming what trails the text.
    QByteArray joined = joinLines(splitLines(fromCp1252(fileBytes)));
    // Line ends and blanks after the text (an empty last line, say) are no part of it.
    qsizetype end = joined.size();
    while (end > 0 &&
           (joined[end - 1] == '\r' || joined[end - 1] == '\n' || joined[end - 1] == ' ' || joined[end - 1] == '\t'))
        --end;
    joined.truncate(end);
    return decipherFromBase64(passPhrase, joined);
}

QByteArray TKVIniFile::encipherFile(const QByteArray& plainText, const QByteArray& passPhrase) {
    // The file is one Base64 line closed by CR LF.
    return encipherToBase64(passPhrase, plainText) + "\r\n";
}

void TKVIniFile::LoadValues() {
    const QString name = FileName();
    // An empty file name loads nothing and leaves the contents empty.
    QString path = name.isEmpty() ? QString() : toNativePath(name);
    m_loadedPath.clear();
    if (!path.isEmpty() && !QFile::exists(path)) {
        // Files placed by others are found whatever the case of their names.
        if (auto found = resolveCaseInsensitive(path)) {
            path = *found;
            // The resolved name is remembered so that UpdateFile writes back to the file actually
            // read.
            m_loadedPath = path;
        }
    }
    // No QFile::exists() first: it can answer false while another process renames a new copy
    // over the file, and a reader must see the old or the new one.
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        Clear();
        return;
    }
    LoadBytes(f.readAll());
}

void TKVIniFile::LoadBytes(const QByteArray& bytes) {
    // Only bytes starting with '[' count as plain. Empty bytes, or a file with a byte order mark
    // or a leading blank, are taken as enciphered and are saved enciphered later.
    m_encrypted = !bytes.startsWith('[');
    if (m_encrypted) {
        const auto plain = decipherFile(bytes, m_passPhrase);
        // A file that does not decipher loads as empty.
        SetStrings(plain ? splitLines(fromCp1252(*plain)) : QStringList());
    } else {
        SetStrings(splitLines(fromCp1252(bytes)));
    }
}

void TKVIniFile::SetStrings(const QStringList& lines) {
    Clear();
    Section* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = trimControl(raw);
        // Blank and ';' lines are dropped here and are not kept, so saving leaves them out.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &m_sections[size_t(AddSection(trimControl(line.mid(1, line.size() - 2))))];
            continue;
        }
        // Lines before the first section header are dropped.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Blanks around the key and the value are trimmed; lines without '=' are kept as they are.
        if (eq >= 0)
            current->lines << trimControl(line.left(eq)) + QLatin1Char('=') + trimControl(line.mid(eq + 1));
        else
            current->lines << line;
    }
}

void TKVIniFile::SetText(const QString& text) {
    SetStrings(splitLines(text));
}

void TKVIniFile::GetStrings(QStringList& lines) const {
    lines.clear();
    for (const Section& s : m_sections) {
        // Each section is written as its header, its lines, then an empty line.
        lines << QLatin1Char('[') + s.name + QLatin1Char(']');
        lines << s.lines;
        lines << QString();
    }
}

QByteArray TKVIniFile::fileBytes() const {
    QStringList lines;
    GetStrings(lines);
    const QByteArray plain = joinLines(lines);
    // Enciphered exactly when the loaded bytes were, with the pass phrase given at construction.
    return m_encrypted ? encipherFile(plain, m_passPhrase) : plain;
}

void TKVIniFile::UpdateFile() {
    QByteArray bytes;
    try {
        // Any exception from enciphering is reported as EIniFileError naming the file.
        bytes = fileBytes();
    } catch (const std::exception& e) {
        throw EIniFileError(
            QStringLiteral("Cannot encipher \"%1\". %2").arg(FileName(), QString::fromLocal8Bit(e.what())));
    }
    QString error;
    const QString target = m_loadedPath.isEmpty() ? toNativePath(FileName()) : m_loadedPath;
    // The whole file is replaced through atomicWriteFile, so a reader in LoadValues sees either
    // the old copy or the new one.
    if (!atomicWriteFile(target, bytes, -1, &error))
        throw EIniFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName(), error));
}

} // namespace vx
