/*
 * Collects helpers for files and folders, paths, text and HTML, dates, numbers and sizes, and
 * system queries, each a free function in namespace vx that callers use on its own. The file and
 * folder helpers convert each path with toNativePath and then use POSIX calls. The folder walk
 * uses lstat, so symbolic links are handled as entries and not followed. The HTML helpers strip
 * tags and then decode named and numeric entities through Windows-1252. The number helpers move
 * between the locale's decimal separator and a dot form. The only shared state is the static
 * month, day and alphabet lists, built on first use, and several Windows queries return fixed
 * values on this platform.
 */
#include "scUtils.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "platform/Wildcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vx {

// ---------------------------------------------------------------------------------------------
// Files and folders

bool DeleteToRecycleBin(const QString& path) {
    // Both checks are needed because QFileInfo::exists follows a symbolic link. A dangling link
    // counts as missing unless isSymLink is asked too, and such a link still goes to the trash.
    const QString native = toNativePath(path);
    if (!QFileInfo::exists(native) && !QFileInfo(native).isSymLink())
        return false;
    // False when the trash is unavailable or the move fails; the entry is then left where it was.
    return QFile::moveToTrash(native);
}

bool CopyFileOverwrite(const QString& source, const QString& target) {
    // Written beside the target and renamed over it, so a failed copy leaves the old target intact.
    return atomicCopyFile(source, target);
}

// Moves one file, or a symbolic link as the link itself, but never a folder. A source that lstat
// cannot read, or that is a directory, fails at once.
bool MoveFileOverwrite(const QString& source, const QString& target) {
    const QByteArray src = QFile::encodeName(toNativePath(source));
    const QByteArray dst = QFile::encodeName(toNativePath(target));
    struct stat st {};
    if (::lstat(src.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // One file system: one rename replaces the target; the final file is never missing.
    if (std::rename(src.constData(), dst.constData()) == 0)
        return true;
    // Only a cross-device error falls back to copying; any other rename failure, such as a missing
    // target folder or a denied permission, gives false.
    if (errno != EXDEV)
        return false;
    // Across file systems the move is a copy followed by an unlink. If the unlink fails, the
    // target already holds the copy, the source remains, and the result is false.
    if (!CopyFileOverwrite(source, target))
        return false;
    return ::unlink(src.constData()) == 0;
}

namespace {

// Lists names of entries without following symbolic links; false when the folder cannot be listed
// (missing, not a folder, or no right to read it).
bool listFolder(const QString& folder, QStringList& names) {
    // Cleared first, so after a failure the list holds only what this call read.
    names.clear();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    // readdir returns null both at the end and on an error. Resetting errno before each call makes
    // a nonzero errno after the loop mean the listing broke off.
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names << QFile::decodeName(d->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    // Sorting gives callers a stable order; the recursive delete, for example, visits subfolders
    // alphabetically.
    names.sort();
    return complete;
}

} // namespace

// Deletes the files whose names match mask and, with recurse, empties every subfolder the same way
// and then tries to remove it. No failure is reported to the caller. If an rmdir fails, for
// example because a subfolder still holds files the mask did not match, the whole pass at that
// level stops and later subfolders are left untouched.
void DeleteFilesInFolder(const QString& folder, const QString& mask, bool recurse) {
    QString base = toNativePath(folder);
    // The trailing slash lets base + name form each child's path, both here and in the recursive
    // call.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList names;
    if (!listFolder(base, names))
        return;
    // Files (and links of any kind, which are removed themselves and never followed).
    for (const QString& name : names) {
        const QByteArray p = QFile::encodeName(base + name);
        struct stat st {};
        // Directories are skipped in this pass whatever the mask. lstat reports a link to a folder
        // as a link, not a directory, so it is unlinked like a file when its name matches.
        if (::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode) || !matchesMask(name, mask))
            continue;
        // A failed unlink gets one retry after owner write permission is added to the entry's own
        // mode; a second failure is ignored.
        if (::unlink(p.constData()) != 0) {
            ::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR);
            ::unlink(p.constData());
        }
    }
    // Subfolders are handled only after all files, in a second pass over the same sorted list.
    if (!recurse)
        return;
    for (const QString& name : names) {
        const QByteArray p = QFile::encodeName(base + name);
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        ::chmod(p.constData(), (st.st_mode & 07777) | S_IRWXU);
        // The recursion keeps the same mask, so a subfolder can only be removed once every entry
        // left in it has matched.
        DeleteFilesInFolder(base + name + QLatin1Char('/'), mask, true);
        if (::rmdir(p.constData()) != 0)
            return;
    }
}

// Returns 0 both for a missing file and for an empty one.
qint64 GetFileSize64(const QString& path) {
    QFileInfo fi(toNativePath(path));
    return fi.exists() ? fi.size() : 0;
}

// A folder that cannot be listed, missing or unreadable, gives false, the same answer as a folder
// with entries.
bool IsFolderEmpty(const QString& folder) {
    QStringList names;
    if (!listFolder(toNativePath(folder), names))
        return false;
    return names.isEmpty();
}

// A missing file gives the TDateTime 0.
TDateTime GetFileDate(const QString& path) {
    QFileInfo fi(toNativePath(path));
    if (!fi.exists())
        return 0;
    return fromQDateTime(fi.lastModified());
}

// Sets only the modification time; UTIME_OMIT leaves the access time unchanged. Returns 0 on
// success, otherwise the errno left by utimensat.
int SetFileDate(const QString& path, TDateTime date) {
    const QDateTime dt = toQDateTime(date);
    const qint64 ms = dt.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // floor keeps the nanoseconds non-negative for times before the epoch. For example, ms = -1500
    // gives tv_sec = -2 and tv_nsec = 500000000.
    times[1].tv_sec = static_cast<time_t>(std::floor(ms / 1000.0));
    times[1].tv_nsec = static_cast<long>((ms - static_cast<qint64>(times[1].tv_sec) * 1000) * 1000000);
    // The flags argument of 0 follows a symbolic link, so the file the link points to receives the
    // date.
    if (::utimensat(AT_FDCWD, QFile::encodeName(toNativePath(path)).constData(), times, 0) != 0)
        return errno;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString StripTrailingBackslash(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char(' '))
        --end;
    while (end > 0 && path[end - 1] == QLatin1Char('\\'))
        --end;
    return path.left(end);
}

// An empty or all-backslash path stays empty instead of becoming a lone backslash.
QString SetTrailingBackslash(const QString& path) {
    QString p = StripTrailingBackslash(path);
    return p.isEmpty() ? p : p + QLatin1Char('\\');
}

// ---------------------------------------------------------------------------------------------
// Text

void SplitText(const QString& text, const QString& delimiter, QStringList& list) {
    list.clear();
    // With an empty delimiter the whole text becomes the single item.
    if (delimiter.isEmpty()) {
        list << text;
        return;
    }
    // Appending the delimiter makes the last piece end in a match, so every piece is emitted,
    // empty ones included. For example, "a,,b" gives "a", "" and "b", and an empty text gives one
    // empty item.
    const QString s = text + delimiter;
    qsizetype start = 0;
    for (;;) {
        const qsizetype p = s.indexOf(delimiter, start);
        if (p < 0)
            break;
        list << s.mid(start, p - start);
        start = p + delimiter.size();
    }
}

namespace {
// Only ASCII a to z are folded to upper case, by subtracting 32; every other character, accented
// letters included, must match exactly.
bool equalsAsciiCI(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

// Index of the first entry that matches ignoring ASCII case, or -1 when none does. ParseLongDate
// adds 1 to turn this into a month number.
int IndexOfText(const QString& text, const QStringList& texts) {
    for (int i = 0; i < texts.size(); ++i) {
        if (equalsAsciiCI(text, texts[i]))
            return i;
    }
    return -1;
}

// Maps a Windows locale item number to the platform's locale values. The two code pages are fixed
// strings, and an item not listed gives an empty string.
QString GetLocaleText(int localeItem) {
    const LocaleValues l = localeValues();
    QString v;
    switch (localeItem) {
    case LOCALE_SLANGUAGE:
        v = l.languageName;
        break;
    case LOCALE_SCOUNTRY:
        v = l.countryName;
        break;
    case LOCALE_IDEFAULTCODEPAGE:
        v = QStringLiteral("437");
        break;
    case LOCALE_IDEFAULTANSICODEPAGE:
        v = QStringLiteral("1252");
        break;
    case LOCALE_SDECIMAL:
        v = l.decimalSeparator;
        break;
    case LOCALE_STHOUSAND:
        v = l.thousandSeparator;
        break;
    case LOCALE_SCURRENCY:
        v = l.currencySymbol;
        break;
    case LOCALE_SMONDECIMALSEP:
        v = l.monetaryDecimalSeparator;
        break;
    case LOCALE_SMONTHOUSANDSEP:
        v = l.monetaryThousandSeparator;
        break;
    case LOCALE_SDATE:
        v = l.dateSeparator;
        break;
    case LOCALE_STIME:
        v = l.timeSeparator;
        break;
    case LOCALE_SSHORTDATE:
        v = l.shortDateFormat;
        break;
    case LOCALE_SLONGDATE:
        v = l.longDateFormat;
        break;
    default:
        return QString();
    }
    // The system call fills a buffer of 19 characters including the terminator.
    return v.left(18);
}

// Drops everything from each '<' through the next '>' and puts one blank where each tag was, so
// "a<b>c" becomes "a c". A '<' with no closing '>' drops the rest of the text. A '>' outside a tag
// is kept and also followed by a blank.
void StripHtmlTags(QString& text) {
    QString out;
    out.reserve(text.size());
    bool skipping = false;
    for (QChar c : text) {
        if (c == QLatin1Char('<'))
            skipping = true;
        if (!skipping)
            out += c;
        if (c == QLatin1Char('>')) {
            out += QLatin1Char(' ');
            skipping = false;
        }
    }
    text = out;
}

namespace {

// One row of the named-entity table: the entity as written, with its ampersand and semicolon, and
// the single byte that replaces it.
struct Entity {
    const char* name;
    unsigned char byte; // 0: removed
};

// The named entities in the order they are replaced; each stands for its Windows-1252 byte.
constexpr std::array<Entity, 98> kEntities = {{
    {"&euro;", 0x80},   {"&quot;", 0x22},   {"&amp;", 0x26},    {"&lt;", 0x3C},     {"&gt;", 0x3E},
    {"&nbsp;", 0},      {"&iexcl;", 0xA1},  {"&cent;", 0xA2},   {"&pound;", 0xA3},  {"&curren;", 0xA4},
    {"&yen;", 0xA5},    {"&brvbar;", 0xA6}, {"&sect;", 0xA7},   {"&uml;", 0xA8},    {"&copy;", 0xA9},
    {"&ordf;", 0xAA},   {"&not;", 0xAC},    {"&trade;", 0x99},  {"&shy;", 0xAD},    {"&reg;", 0xAE},
    {"&macr;", 0xAF},   {"&deg;", 0xB0},    {"&plusmn;", 0xB1}, {"&sup2;", 0xB2},   {"&sup3;", 0xB3},
    {"&acute;", 0xB4},  {"&micro;", 0xB5},  {"&para;", 0xB6},   {"&middot;", 0xB7}, {"&cedil;", 0xB8},
    {"&sup1;", 0xB9},   {"&ordm;", 0xBA},   {"&raquo;", 0xBB},  {"&frac14;", 0xBC}, {"&frac12;", 0xBD},
    {"&frac34;", 0xBE}, {"&iquest;", 0xBF}, {"&Agrave;", 0xC0}, {"&Aacute;", 0xC1}, {"&Atilde;", 0xC3},
    {"&Auml;", 0xC4},   {"&Aring;", 0xC5},  {"&AElig;", 0xC6},  {"&Ccedil;", 0xC7}, {"&Egrave;", 0xC8},
    {"&Eacute;", 0xC9}, {"&Ecirc;", 0xCA},  {"&Igrave;", 0xCC}, {"&Iacute;", 0xCD}, {"&Icirc;", 0xCE},
    {"&Iuml;", 0xCF},   {"&ETH;", 0xD0},    {"&Ntilde;", 0xD1}, {"&Ograve;", 0xD2}, {"&Oacute;", 0xD3},
    {"&Ocirc;", 0xD4},  {"&Otilde;", 0xD5}, {"&Ouml;", 0xD6},   {"&times;", 0xD7},  {"&Oslash;", 0xD8},
    {"&Ugrave;", 0xD9}, {"&Uacute;", 0xDA}, {"&Ucirc;", 0xDB},  {"&Uuml;", 0xDC},   {"&Yacute;", 0xDD},
    {"&THORN;", 0xDE},  {"&szlig;", 0xDF},  {"&agrave;", 0xE0}, {"&aacute;", 0xE1}, {"&acirc;", 0xE2},
    {"&atilde;", 0xE3}, {"&auml;", 0xE4},   {"&aring;", 0xE5},  {"&aelig;", 0xE6},  {"&ccedil;", 0xE7},
    {"&egrave;", 0xE8}, {"&eacute;", 0xE9}, {"&ecirc;", 0xEA},  {"&euml;", 0xEB},   {"&igrave;", 0xEC},
    {"&iacute;", 0xED}, {"&icirc;", 0xEE},  {"&iuml;", 0xEF},   {"&eth;", 0xF0},    {"&ntilde;", 0xF1},
    {"&ograve;", 0xF2}, {"&oacute;", 0xF3}, {"&ocirc;", 0xF4},  {"&otilde;", 0xF5}, {"&ouml;", 0xF6},
    {"&divide;", 0xF7}, {"&oslash;", 0xF8}, {"&ugrave;", 0xF9}, {"&uacute;", 0xFA}, {"&ucirc;", 0xFB},
    {"&uuml;", 0xFC},   {"&yacute;", 0xFD}, {"&thorn;", 0xFE},
}};

// Accepts ASCII hex digits only; QChar::isDigit would also accept digits of other scripts.
bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Decodes "&#NNN;" and "&#xHHH;" throughout; a reference that is no valid character stays as written.
void decodeNumericReferences(QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype p = text.indexOf(QLatin1String("&#"), i);
        if (p < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, p - i);
        // q moves past "&#" and an optional x or X, which selects base 16.
        qsizetype q = p + 2;
        const bool hex = q < text.size() && (text[q] == QLatin1Char('x') || text[q] == QLatin1Char('X'));
        if (hex)
            ++q;
        const qsizetype digitsStart = q;
        // At most 8 digits are read, so a long run of digits cannot overflow toUInt, and decimal
        // digits must be ASCII.
        while (q < text.size() && (hex ? isHexDigit(text[q]) : text[q].isDigit() && text[q].unicode() < 128) &&
               q - digitsStart < 8)
            ++q;
        bool ok = false;
        const uint code = text.mid(digitsStart, q - digitsStart).toUInt(&ok, hex ? 16 : 10);
        // When no digits follow, or the value is 0, above 0x10FFFF or a surrogate, only "&#" is
        // copied and scanning resumes right after it. The rest is therefore kept as written:
        // "&#xZZ;" stays unchanged.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += QLatin1String("&#");
            i = p + 2;
            continue;
        }
        // The semicolon is optional, so "&#65x" gives "Ax".
        if (q < text.size() && text[q] == QLatin1Char(';'))
            ++q;
        // 128-159 are the Windows-1252 characters (dashes, curly quotes, ...), as the documents mean
        // them, not the control characters of those numbers.
        const char32_t c = code >= 0x80 && code <= 0x9F ? cp1252ToChar(uchar(code)).unicode() : code;
        out += QString::fromUcs4(&c, 1);
        i = q;
    }
    text = out;
}

} // namespace

// Acts only on text that contains a '<'. Text without tags keeps its entities and its line breaks.
void HtmlToText(QString& text) {
    if (!text.contains(QLatin1Char('<')))
        return;
    StripHtmlTags(text);
    // A case-insensitive replace scans the whole text; most entities occur in no document, so a
    // case-folded copy tells which do (refreshed after each replacement, which may form another).
    QString folded = text.toCaseFolded();
    // The table order matters. "&amp;" is replaced before "&lt;", so "&amp;lt;" first becomes
    // "&lt;" and then "<".
    for (const Entity& e : kEntities) {
        const QString name = QLatin1String(e.name);
        if (!folded.contains(name.toCaseFolded()))
            continue;
        // A zero byte removes the entity; any other byte becomes the character that cp1252ToChar
        // gives for it.
        text.replace(name, e.byte ? QString(cp1252ToChar(e.byte)) : QString(), Qt::CaseInsensitive);
        folded = text.toCaseFolded();
    }
    text.replace(QChar(0xB2), QLatin1Char('"'), Qt::CaseInsensitive);
    text.replace(QChar(0xA2), QLatin1Char('\''), Qt::CaseInsensitive);
    text.replace(QString(QChar(0xD2)) + QLatin1Char(';'), QStringLiteral("#174"), Qt::CaseInsensitive);
    // Line breaks of every kind become blanks. Each later pass shrinks runs of that many blanks to
    // one, so "a   b" with three blanks ends as "a b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (int run = 6; run >= 2; --run)
        text.replace(QString(run, QLatin1Char(' ')), QLatin1String(" "));
    // Pulls back a full stop that a removed tag left standing alone: "end . Next" becomes "end.
    // Next".
    text.replace(QLatin1String(" . "), QLatin1String(". "));
    // Numeric references are decoded after the named ones, and the output is not scanned again. A
    // decoded "&#38;lt;" therefore stays "&lt;" rather than becoming "<".
    decodeNumericReferences(text);
    // Only one leading blank is removed, such as the one a leading tag leaves behind.
    if (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
}

// Mode 0 keeps the text outside tags and mode 1 the text inside them; any other mode gives an
// empty string. The five entities are decoded before the scan, so an encoded "&lt;" then counts as
// a tag bracket.
QString HtmlToPlainText(const QString& text, int mode) {
    if (mode != 0 && mode != 1)
        return QString();
    QString s = text;
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
    s.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);
    QString out;
    // depth counts each '<' minus each '>'. A stray '>' drives it below 0, and the next character
    // resets it to 0, so one stray bracket does not hide the text that follows.
    int depth = 0;
    for (QChar c : s) {
        if (c == QLatin1Char('<')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char('>')) {
            --depth;
            continue;
        }
        if (mode == 0) {
            if (depth <= 0) {
                out += c;
                if (depth < 0)
                    depth = 0;
            }
        } else {
            if (depth > 0)
                out += c;
            else if (depth < 0)
                depth = 0;
        }
    }
    return out;
}

// Unlike HtmlToText, no blank is put where a tag was, so "a<b>c" gives "ac".
QString HtmlVisibleText(const QString& text) {
    return HtmlToPlainText(text, 0);
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {
// Built once on the first call and then shared. The names are English whatever the locale and are
// indexed from 0.
const QStringList& englishMonths() {
    static const QStringList m = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return m;
}
const QStringList& englishDays() {
    static const QStringList d = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return d;
}

// Fails on anything toInt rejects, an empty string included.
bool toIntStrict(const QString& s, int& out) {
    bool ok = false;
    out = s.toInt(&ok);
    return ok;
}
} // namespace

// Reads an English long date in the form "Month D, YYYY". Commas are removed, the month name is
// matched ignoring ASCII case, and day and year are split at the next blank. Any part that fails
// gives defaultValue.
TDateTime ParseLongDate(const QString& text, TDateTime defaultValue) {
    QString s = text;
    s.remove(QLatin1Char(','));
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return defaultValue;
    const int month = IndexOfText(s.left(blank), englishMonths()) + 1;
    if (month <= 0)
        return defaultValue;
    // Only 7 characters after the month are examined, and the year is cut to 4 characters. For
    // example, "12 345678" leaves "12 3456", which reads as day 12 and year 3456.
    const QString rest = s.mid(blank + 1, 7);
    const qsizetype blank2 = rest.indexOf(QLatin1Char(' '));
    if (blank2 < 0)
        return defaultValue;
    int day = 0, year = 0;
    if (!toIntStrict(rest.left(blank2), day) || !toIntStrict(rest.mid(blank2 + 1, 4), year))
        return defaultValue;
    TDateTime result = 0;
    // defaultValue is also returned when TryEncodeDate rejects the combination.
    return TryEncodeDate(year, month, day, result) ? result : defaultValue;
}

QString EnglishDayName(bool full, TDateTime date) {
    // value() gives an empty name when the index falls outside the seven days.
    const QString n = englishDays().value(DayOfWeek(date) - 1);
    return full ? n : n.left(3);
}

QString EnglishMonthName(bool full, TDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    // The short form is the first three letters of the name, so September gives "Sep".
    const QString n = englishMonths().value(m - 1);
    return full ? n : n.left(3);
}

namespace {
// The first occurrence of what (ignoring case) replaced by with.
void replaceFirstCI(QString& s, const QString& what, const QString& with) {
    const qsizetype p = s.indexOf(what, 0, Qt::CaseInsensitive);
    if (p >= 0)
        s.replace(p, what.size(), with);
}
QString quoted(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}
} // namespace

// Puts quoted English day and month names in place of their tokens and the quoted ordinal suffix
// in place of each '^', then lets FormatDateTime expand the rest. The quotes keep FormatDateTime
// from reading letters of the names as format codes.
QString FormatDateText(const QString& format, bool englishNames, TDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    QString suffix = QStringLiteral("th");
    // The suffix follows the day number: 1, 21 and 31 give "st", 2 and 22 give "nd", 3 and 23 give
    // "rd", and all others, including 11, 12 and 13, give "th".
    if (d == 1 || d == 21 || d == 31)
        suffix = QStringLiteral("st");
    else if (d == 2 || d == 22)
        suffix = QStringLiteral("nd");
    else if (d == 3 || d == 23)
        suffix = QStringLiteral("rd");
    QString f = format;
    if (englishNames) {
        // The longer token is tried first so "dddd" is not taken as "ddd" plus a "d". Only the
        // first occurrence of each token is replaced.
        if (f.contains(QLatin1String("dddd")))
            replaceFirstCI(f, QStringLiteral("dddd"), quoted(EnglishDayName(true, date)));
        else
            replaceFirstCI(f, QStringLiteral("ddd"), quoted(EnglishDayName(false, date)));
        if (f.contains(QLatin1String("mmmm")))
            replaceFirstCI(f, QStringLiteral("mmmm"), quoted(EnglishMonthName(true, date)));
        else
            replaceFirstCI(f, QStringLiteral("mmm"), quoted(EnglishMonthName(false, date)));
    }
    // Every '^' is replaced, so "d^ mmmm" on day 2 becomes d"nd" followed by the quoted month.
    f.replace(QLatin1Char('^'), quoted(suffix));
    return FormatDateTime(f, date);
}

// ---------------------------------------------------------------------------------------------
// Numbers and sizes

namespace {

// Shifts the decimal point of a "g"-formatted number so that no exponent remains.
QString toFixedNotation(const QString& g) {
    // For "1.5e-05" the digits are "15" and the new point is 1 - 5 = -4, so four zeros are
    // prefixed and the result is "0.000015". For "1.5e+20" zeros are appended, giving 15 followed
    // by 19 zeros.
    const qsizetype e = g.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e < 0)
        return g;
    QString mantissa = g.left(e);
    const int exponent = g.mid(e + 1).toInt();
    QString sign;
    if (mantissa.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        mantissa.remove(0, 1);
    }
    qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = mantissa.size();
    QString digits = mantissa;
    digits.remove(QLatin1Char('.'));
    qsizetype newPoint = point + exponent;
    if (newPoint <= 0) {
        digits = QString(-newPoint, QLatin1Char('0')) + digits;
        newPoint = 0;
    } else if (newPoint > digits.size()) {
        digits += QString(newPoint - digits.size(), QLatin1Char('0'));
    }
    QString intPart = digits.left(newPoint);
    QString frac = digits.mid(newPoint);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    return sign + intPart + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
}

// [sign] digits [sep digits] [e [sign] digits], nothing else.
bool parseFloatStrict(const QString& s, QChar separator, double& out) {
    QByteArray ascii;
    ascii.reserve(s.size());
    bool seenSep = false, seenExp = false, digits = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ascii += char(c.unicode());
            digits = true;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) &&
                   (i == 0 || (seenExp && (s[i - 1] == QLatin1Char('e') || s[i - 1] == QLatin1Char('E'))))) {
            ascii += char(c.unicode());
        } else if (c == separator && !seenSep && !seenExp) {
            ascii += '.';
            seenSep = true;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits && !seenExp) {
            ascii += 'e';
            seenExp = true;
            digits = false;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    bool ok = false;
    out = QByteArray(ascii).toDouble(&ok);
    // An infinite result from a huge exponent counts as failure, so "1e999" gives false.
    return ok && std::isfinite(out);
}

// The first non-digit after an optional sign is taken as the decimal separator whatever it is, so
// "3.5", "3,5" and "3'5" all read as 3.5. A later stray character makes the parse fail, and so
// does blank text.
bool strToFloatAny(const QString& text, double& out) {
    QString s = text.trimmed();
    const QChar separator = localeValues().decimalSeparator;
    // A leading sign is the sign, not the decimal separator.
    const qsizetype from = s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+')) ? 1 : 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (!(s[i].unicode() >= '0' && s[i].unicode() <= '9')) {
            s[i] = separator;
            break;
        }
    }
    return parseFloatStrict(s, separator, out);
}

} // namespace

// NaN and infinities give an empty string. Otherwise the value is written with 15 significant
// digits and its exponent expanded, and every character except a leading minus and the digits
// becomes a dot. For example, 1e20 gives "100000000000000000000".
QString FloatToDotStr(double value) {
    if (!std::isfinite(value))
        return QString();
    QString s = toFixedNotation(QString::number(value, 'g', 15));
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('-') && i == 0)
            continue;
        if (!(s[i].unicode() >= '0' && s[i].unicode() <= '9'))
            s[i] = QLatin1Char('.');
    }
    return s;
}

// A failed parse gives 0, so "0" and "abc" both give 0.0; StrToFloatAnyDef tells the two apart.
double StrToFloatAny(const QString& text) {
    double v = 0;
    return strToFloatAny(text, v) ? v : 0.0;
}

double StrToFloatAnyDef(const QString& text, double defaultValue) {
    double v = 0;
    // Blank text also gives defaultValue.
    if (text.trimmed().isEmpty())
        return defaultValue;
    return strToFloatAny(text, v) ? v : defaultValue;
}

// Any single non-digit, such as a dot or a comma, is taken as the decimal point, so "1,5" gives
// 1.5. A second one gives defaultValue, as in "1.2.3". A minus is a sign only first and only when
// more follows, so a lone "-" gives defaultValue, as does empty text.
double DotStrToFloatDef(const QString& text, double defaultValue) {
    QString s;
    s.reserve(text.size());
    bool seenPoint = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            s += c;
        } else if (i == 0 && c == QLatin1Char('-') && text.size() > 1) {
            s += c;
        } else {
            if (seenPoint)
                return defaultValue;
            seenPoint = true;
            s += QLatin1Char('.');
        }
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && !s.isEmpty() && std::isfinite(v) ? v : defaultValue;
}

// Puts a comma every three digits counted from the right and keeps the sign outside: -1234567
// gives "-1,234,567".
QString FormatThousands(qint64 value) {
    QString digits = QString::number(value);
    QString sign;
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return sign + digits;
}

// Rounds to the given number of decimals and drops trailing zeros and a zero whole part. With 2
// decimals, 2.50 gives "2.5" and 0.05 gives ".05", using the locale separator. rightJustified
// restores the zero that the fraction 5 would otherwise lose.
QString FormatOptionalDecimals(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale);
    const qint64 whole = static_cast<qint64>(rounded / scale);
    qint64 frac = static_cast<qint64>(rounded - static_cast<double>(whole) * scale);
    QString fracText = frac ? QString::number(frac).rightJustified(decimals, QLatin1Char('0')) : QString();
    while (fracText.endsWith(QLatin1Char('0')))
        fracText.chop(1);
    // A value that rounds to zero gets no minus sign.
    QString out = (value < 0 && rounded != 0) ? QStringLiteral("-") : QString();
    if (whole != 0)
        out += QString::number(whole);
    if (!fracText.isEmpty())
        out += localeValues().decimalSeparator + fracText;
    return out;
}

// Each unit is chosen only when size exceeds it. Exactly 1024 gives "1024 bytes", while 1536 gives
// 1.5 KB with the locale's separator. Terabytes are gigabytes divided by 1024 again.
QString FormatFileSize(qint64 size) {
    constexpr qint64 KB = 1024, MB = 1048576, GB = 1073741824;
    if (size > GB) {
        const double value = static_cast<double>(size) / GB;
        if (value > 1024)
            return FormatOptionalDecimals(value / 1024, 2) + QStringLiteral(" TB");
        return FormatOptionalDecimals(value, 2) + QStringLiteral(" GB");
    }
    if (size > MB)
        return FormatOptionalDecimals(static_cast<double>(size) / MB, 2) + QStringLiteral(" MB");
    if (size > KB)
        return FormatOptionalDecimals(static_cast<double>(size) / KB, 2) + QStringLiteral(" KB");
    return FormatOptionalDecimals(static_cast<double>(size), 2) + QStringLiteral(" bytes");
}

// ---------------------------------------------------------------------------------------------
// Versions and system

int CompareVersions(const QString& a, const QString& b) {
    // Part by part: the first part must be a number (an empty one counts as 0), the others count as
    // 0 when they are not; missing parts are 0 and parts after the fourth are ignored.
    auto parts = [](const QString& v) {
        QStringList list;
        SplitText(v, QStringLiteral("."), list);
        std::array<qint64, 4> out{};
        for (int i = 0; i < 4 && i < list.size(); ++i) {
            bool ok = false;
            const QString p = list[i];
            qint64 n = p.toLongLong(&ok);
            if (!ok) {
                if (i == 0 && !p.isEmpty())
                    throw EConvertError("'" + v.toStdString() + "' is not a valid version");
                n = 0;
            }
            out[i] = n;
        }
        return out;
    };
    const auto pa = parts(a), pb = parts(b);
    for (int i = 0; i < 4; ++i) {
        if (pa[i] != pb[i])
            return pa[i] > pb[i] ? 1 : 2;
    }
    return 0;
}

// Turns a family flag and major.minor into the codes WindowsVersionName names. In the NT family,
// 6.1 through 6.100 and 7.0 all give 10, and any pair not listed gives 0.
int WindowsVersionCode(bool ntFamily, int major, int minor) {
    if (!ntFamily) {
        if (major == 4 && minor == 0)
            return 1;
        if (major == 4 && minor == 10)
            return 2;
        if (major == 4 && minor == 90)
            return 5;
        return 0;
    }
    if (major == 4 && minor == 0)
        return 4;
    if (major == 5 && minor == 0)
        return 6;
    if (major == 5 && minor == 1)
        return 8;
    if (major == 5 && minor == 2)
        return 7;
    if (major == 6 && minor == 0)
        return 9;
    if (major == 6 && minor >= 1 && minor <= 100)
        return 10;
    if (major == 7 && minor == 0)
        return 10;
    return 0;
}

// Any code without a case, 0 and 3 included, gives "Unknown".
QString WindowsVersionName(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("Win95");
    case 2:
        return QStringLiteral("Win98");
    case 4:
        return QStringLiteral("WinNT");
    case 5:
        return QStringLiteral("WinME");
    case 6:
        return QStringLiteral("Win2000");
    case 7:
        return QStringLiteral("WinServer2003");
    case 8:
        return QStringLiteral("WinXP");
    case 9:
        return QStringLiteral("Vista");
    case 10:
        return QStringLiteral("Windows 7");
    default:
        return QStringLiteral("Unknown");
    }
}

// Linux is none of the listed Windows versions.
int GetWindowsVersion() {
    return 0;
}
// On this platform this is always "Unknown", since GetWindowsVersion returns 0.
QString GetWindowsVersionName() {
    return WindowsVersionName(GetWindowsVersion());
}
bool IsRunningOnWine() {
    return false;
}

// Waits at least the given time while keeping the program responsive. With an application object,
// events are processed for up to 10 ms per round; without one, the thread sleeps 1 ms per round. A
// zero or negative wait returns at once.
void Delay(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    try {
        while (timer.elapsed() < milliseconds) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            else
                ::usleep(1000);
        }
    } catch (...) {
        // An error raised by an event handler ends the wait silently.
    }
}

// Maps the CSIDL numbers it knows to the platform's special folders. Desktop and desktop directory
// share one folder, as do roaming and local application data, and any other number gives an empty
// string.
QString GetSpecialFolder(int csidl) {
    SpecialFolder f;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        f = SpecialFolder::Desktop;
        break;
    case CSIDL_PERSONAL:
        f = SpecialFolder::Documents;
        break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        f = SpecialFolder::AppData;
        break;
    case CSIDL_COMMON_APPDATA:
        f = SpecialFolder::CommonAppData;
        break;
    case CSIDL_PROGRAM_FILES:
        f = SpecialFolder::ProgramFolder;
        break;
    default:
        return QString();
    }
    const QString p = specialFolderPath(f);
    // The path is converted to system form and its trailing backslash stripped; an empty lookup
    // result stays empty.
    return p.isEmpty() ? p : StripTrailingBackslash(toSystemPath(p));
}

bool IsTaskbarAutoHide() {
    return false;
}

// The 4096-byte buffer holds the strings of the password entry. A failure, a missing entry or an
// empty name gives "Unknown", and a longer name is cut to 254 characters.
QString GetWindowsUserName() {
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) != 0 || !result || !pw.pw_name || !*pw.pw_name)
        return QStringLiteral("Unknown");
    return QString::fromLocal8Bit(pw.pw_name).left(254);
}

// Draws 25 characters from 62 letters and digits using the system random source. bounded keeps
// each pick uniform across the alphabet.
QString NewInstallationID() {
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890");
    QString id;
    id.reserve(25);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < 25; ++i)
        id += alphabet[static_cast<int>(rng->bounded(static_cast<quint32>(alphabet.size())))];
    return id;
}

// Writes a new ID under SOFTWARE and keyName, asking OpenKey with true so the key may be created.
// The per-user root is used only when keyName equals the literal compared here; any other name
// goes under the machine root.
void WriteInstallationID(const QString& keyName) {
    Registry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(keyName == QLatin1String("Quelt Varnex") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    try {
        if (reg.OpenKey(QStringLiteral("\\SOFTWARE\\") + keyName, true))
            reg.WriteString(QStringLiteral("ID"), NewInstallationID());
    } catch (const std::exception&) {
        // Reported by the result of the caller's next read, as the other routines do.
    }
    // Runs after the catch, so the key is closed both when the write succeeds and when it throws a
    // std::exception.
    reg.CloseKey();
}

// Reads the live keyboard state, not the modifiers of the current event, so the result is also
// right outside an input handler.
bool IsCtrlDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}
bool IsShiftDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}
bool IsAltDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

} // namespace vx
