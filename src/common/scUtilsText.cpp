// Text: splitting, lookup, locale items and HTML to text.
#include "scUtils.h"

#include "HtmlBytesToText.h"

#include "platform/Cp1252.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx {

void SplitText(const QString& text, const QString& delimiter, QStringList& list) {
    list.clear();
    if (delimiter.isEmpty()) {
        list << text;
        return;
    }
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

int IndexOfText(const QString& text, const QStringList& texts) {
    for (int i = 0; i < texts.size(); ++i) {
        if (equalsAsciiCI(text, texts[i]))
            return i;
    }
    return -1;
}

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

void StripHtmlTags(QString& text) {
    // Each character at most once plus a blank per ">": written straight into a buffer that size.
    QString out(text.size() + text.count(QLatin1Char('>')), Qt::Uninitialized);
    QChar* o = out.data();
    bool skipping = false;
    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('<'))
            skipping = true;
        if (!skipping)
            *o++ = c;
        if (c == QLatin1Char('>')) {
            *o++ = QLatin1Char(' ');
            skipping = false;
        }
    }
    out.truncate(o - out.constData());
    text = out;
}

namespace {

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
        qsizetype q = p + 2;
        const bool hex = q < text.size() && (text[q] == QLatin1Char('x') || text[q] == QLatin1Char('X'));
        if (hex)
            ++q;
        const qsizetype digitsStart = q;
        while (q < text.size() && (hex ? isHexDigit(text[q]) : text[q].isDigit() && text[q].unicode() < 128) &&
               q - digitsStart < 8)
            ++q;
        bool ok = false;
        const uint code = text.mid(digitsStart, q - digitsStart).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += QLatin1String("&#");
            i = p + 2;
            continue;
        }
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

namespace {

// Calls each(start, length) for every "&...;" run: from an "&" to the first ";" after it, with no
// other "&" between them. An entity name holds no "&" or ";", so it occurs exactly where a run is.
template <typename Each> void forEachEntityRun(const QString& text, Each each) {
    // The first ";" after an "&" is looked for again only once the "&"s have passed it, so that a
    // text of "&"s without ";" is read once, not once per "&".
    qsizetype end = -1;
    for (qsizetype p = text.indexOf(QLatin1Char('&')); p >= 0;) {
        const qsizetype next = text.indexOf(QLatin1Char('&'), p + 1);
        if (end <= p) {
            end = text.indexOf(QLatin1Char(';'), p + 1);
            if (end < 0)
                return;
        }
        if (next < 0 || end < next)
            each(p, end - p + 1);
        p = next;
    }
}

// The case-folded runs: which entities the text holds.
QSet<QString> entityRuns(const QString& text) {
    QSet<QString> runs;
    forEachEntityRun(text, [&](qsizetype at, qsizetype length) { runs.insert(text.mid(at, length).toCaseFolded()); });
    return runs;
}

// Every run equal to name without regard to case becomes replacement, as a case-insensitive
// replace of the name does.
void replaceEntity(QString& text, const QString& name, const QString& replacement) {
    QString out;
    qsizetype copied = 0;
    forEachEntityRun(text, [&](qsizetype at, qsizetype length) {
        if (length != name.size() || QStringView(text).mid(at, length).compare(name, Qt::CaseInsensitive) != 0)
            return;
        if (out.isNull())
            out.reserve(text.size());
        out += QStringView(text).mid(copied, at - copied);
        out += replacement;
        copied = at + length;
    });
    if (out.isNull())
        return;
    out += QStringView(text).mid(copied);
    text = out;
}

} // namespace

namespace {

// A conversion's second buffer is kept for the next one up to this many characters.
constexpr qsizetype kKeptSpareCharacters = 4 * 1024 * 1024;

// Windows-1252 bytes to text with the tags dropped, as fromCp1252 and StripHtmlTags do one after the
// other, written into out (its room reused): a tag's bytes are skipped without being decoded. No
// byte but "<" and ">" decodes to those characters, so skipping on bytes is the same.
void strippedFromCp1252(const char* data, qsizetype size, QString& out) {
    static const std::array<char16_t, 256> decoded = [] {
        std::array<char16_t, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = cp1252ToChar(uchar(b)).unicode();
        return table;
    }();
    const char* const end = data + size;
    // No byte gives more than two characters (a ">" and its blank); the room of a reused buffer
    // is taken without being written.
    out.resize(2 * size);
    QChar* const start = out.data();
    QChar* o = start;
    const char* p = data;
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes a step while they are ASCII without a "<" or ">": each is its own
        // character. A step that meets one still writes all sixteen and keeps those before it:
        // the output is at most twice the input read, so the store stays within the room.
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int stop =
                _mm_movemask_epi8(_mm_or_si128(bytes, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')))));
            auto* wide = reinterpret_cast<__m128i*>(o);
            _mm_storeu_si128(wide, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            _mm_storeu_si128(wide + 1, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
            if (stop == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const int n = __builtin_ctz(unsigned(stop));
            p += n;
            o += n;
            break;
        }
        if (p == end)
            break;
#endif
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '<') {
            // A tag is skipped to its ">" and leaves a blank; one without an end drops the rest.
            const char* close = nullptr;
            const char* q = p + 1;
#if defined(__SSE2__)
            for (; end - q >= 16; q += 16) {
                const int hit = _mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8('>')));
                if (hit != 0) {
                    close = q + __builtin_ctz(unsigned(hit));
                    break;
                }
            }
#endif
            if (!close)
                close = static_cast<const char*>(std::memchr(q, '>', size_t(end - q)));
            if (!close)
                break;
            *o++ = QLatin1Char(' ');
            p = close + 1;
            continue;
        }
        // Outside a tag a ">" is kept and followed by a blank.
        *o++ = QChar(decoded[byte]);
        ++p;
        if (byte == '>')
            *o++ = QLatin1Char(' ');
    }
    out.truncate(o - start);
}

// HtmlToText after the tags are gone; spare is room to write into, left holding whatever.
void tagFreeHtmlToText(QString& text, QString& spare);

} // namespace

void HtmlToText(QString& text) {
    if (!text.contains(QLatin1Char('<')))
        return;
    StripHtmlTags(text);
    QString spare;
    tagFreeHtmlToText(text, spare);
}

QString HtmlBytesToText(QByteArrayView cp1252) {
    if (!cp1252.contains('<'))
        return fromCp1252(cp1252.data(), cp1252.size());
    QString text;
    strippedFromCp1252(cp1252.data(), cp1252.size(), text);
    QString spare;
    tagFreeHtmlToText(text, spare);
    return text;
}

void HtmlBytesToText(QByteArrayView cp1252, QString& text) {
    if (!cp1252.contains('<')) {
        text.resize(cp1252.size());
        QChar* o = text.data();
        for (const char c : cp1252)
            *o++ = cp1252ToChar(uchar(c));
        return;
    }
    strippedFromCp1252(cp1252.data(), cp1252.size(), text);
    // The second buffer of this thread's conversions, kept while it is of a document's size.
    thread_local QString spare;
    tagFreeHtmlToText(text, spare);
    if (spare.capacity() > kKeptSpareCharacters)
        spare = QString();
}

namespace {

// Whether any of four characters occurs in the text: one pass where four searches would take four.
bool holdsAnyOf(const QString& text, const std::array<char16_t, 4>& wanted) {
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16(short(wanted[0])), b = _mm_set1_epi16(short(wanted[1]));
    const __m128i c = _mm_set1_epi16(short(wanted[2])), d = _mm_set1_epi16(short(wanted[3]));
    for (; i + 8 <= size; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(eight, a), _mm_cmpeq_epi16(eight, b)),
                                         _mm_or_si128(_mm_cmpeq_epi16(eight, c), _mm_cmpeq_epi16(eight, d)));
        if (_mm_movemask_epi8(hit) != 0)
            return true;
    }
#endif
    for (; i < size; ++i)
        if (std::find(wanted.begin(), wanted.end(), in[i]) != wanted.end())
            return true;
    return false;
}

void tagFreeHtmlToText(QString& text, QString& spare) {
    // Most entities occur in no document: only those among the text's runs are replaced, in the
    // table's order (the runs are taken again after each replacement, which may form another).
    QSet<QString> runs = entityRuns(text);
    for (const Entity& e : kEntities) {
        if (runs.isEmpty())
            break;
        const QString name = QLatin1String(e.name);
        if (!runs.contains(name.toCaseFolded()))
            continue;
        replaceEntity(text, name, e.byte ? QString(cp1252ToChar(e.byte)) : QString());
        runs = entityRuns(text);
    }
    // Superscript two and the cent sign have no other case; "\xD2;" matches with either case of the
    // letter. One pass for the three replacements.
    // (A ";" after one of those letters in the text is the only case of the third: the pass writes
    // neither letter itself. Style sheets give most documents a ";", so the pass is not run for it.)
    if (holdsAnyOf(text, {0xB2, 0xA2, 0xD2, 0xF2}) &&
        (text.contains(QChar(0xB2)) || text.contains(QChar(0xA2)) ||
         ((text.contains(QChar(0xD2)) || text.contains(QChar(0xF2))) &&
          (text.contains(QStringView(u"\u00D2;")) || text.contains(QStringView(u"\u00F2;")))))) {
        QString out;
        out.reserve(text.size() + text.size() / 2);
        for (const QChar c : std::as_const(text)) {
            if (c == QChar(0xB2)) {
                out += QLatin1Char('"');
            } else if (c == QChar(0xA2)) {
                out += QLatin1Char('\'');
            } else if (c == QLatin1Char(';') && !out.isEmpty() &&
                       (out.back() == QChar(0xD2) || out.back() == QChar(0xF2))) {
                out.chop(1);
                out += QLatin1String("#174");
            } else {
                out += c;
            }
        }
        text = out;
    }
    // Line breaks become blanks ("\r\n" one), then runs of blanks shrink as the replacements of
    // 6, 5, 4, 3 and 2 blanks by one, in that order, shrink them; in one pass, which also notes
    // whether the text can hold " . " or "&#" at all (the passes for those are skipped otherwise).
    // The divisions are taken from a table for the runs documents hold (indentation, blank lines).
    static const std::array<quint8, 128> shrunkRuns = [] {
        std::array<quint8, 128> table{};
        for (qsizetype n = 0; n < qsizetype(table.size()); ++n) {
            qsizetype m = n;
            for (qsizetype k = 6; k >= 2; --k)
                m -= (m / k) * (k - 1);
            table[size_t(n)] = quint8(m);
        }
        return table;
    }();
    const auto shrunk = [](qsizetype n) {
        if (n < qsizetype(shrunkRuns.size()))
            return qsizetype(shrunkRuns[size_t(n)]);
        for (qsizetype k = 6; k >= 2; --k)
            n -= (n / k) * (k - 1);
        return n;
    };
    spare.resize(text.size());
    QChar* const start = spare.data();
    QChar* o = start;
    qsizetype blanks = 0;
    bool blankDot = false;
    bool numeric = false;
    const QChar* const in = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
#if defined(__SSE2__)
        // A run of characters above "." after no pending blank is copied eight at a time, up to
        // its end; so is a single blank before a character above the blank, which stays as it is
        // (a line of words is mostly one step). No blank comes before such a blank: none is
        // pending before the first, and the run stops at a blank that another follows. The output
        // never runs ahead of the input, so a whole step's store stays within the buffer.
        if (blanks == 0) {
            const __m128i dot = _mm_set1_epi16(short(u'.')), blank = _mm_set1_epi16(short(u' '));
            while (i + 9 <= size) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
                // Signed: characters from U+8000 on count as not above and take the slow way.
                const __m128i above = _mm_cmpgt_epi16(eight, dot);
                const __m128i lone = _mm_and_si128(_mm_cmpeq_epi16(eight, blank), _mm_cmpgt_epi16(next, blank));
                const int plain = _mm_movemask_epi8(_mm_or_si128(above, lone));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), eight);
                if (plain == 0xFFFF) {
                    i += 8;
                    o += 8;
                    continue;
                }
                const int run = __builtin_ctz(unsigned(~plain)) / 2;
                i += run;
                o += run;
                break;
            }
        }
#endif
        QChar c = in[i];
        // Above "." a character is no line break, blank, dot or "#": it is only written.
        if (c.unicode() > u'.') {
            if (blanks > 0) {
                for (qsizetype n = blanks == 1 ? 1 : shrunk(blanks); n > 0; --n)
                    *o++ = QLatin1Char(' ');
                blanks = 0;
            }
            *o++ = c;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < size && in[i + 1] == QLatin1Char('\n'))
                ++i;
            c = QLatin1Char(' ');
        }
        if (c == QLatin1Char(' ')) {
            ++blanks;
            continue;
        }
        if (blanks > 0) {
            for (qsizetype n = blanks == 1 ? 1 : shrunk(blanks); n > 0; --n)
                *o++ = QLatin1Char(' ');
            blanks = 0;
        }
        if (o > start) {
            blankDot = blankDot || (c == QLatin1Char('.') && o[-1] == QLatin1Char(' '));
            numeric = numeric || (c == QLatin1Char('#') && o[-1] == QLatin1Char('&'));
        }
        *o++ = c;
    }
    for (qsizetype n = shrunk(blanks); n > 0; --n)
        *o++ = QLatin1Char(' ');
    spare.truncate(o - start);
    text.swap(spare);
    if (blankDot)
        text.replace(QLatin1String(" . "), QLatin1String(". "));
    if (numeric && text.contains(QLatin1String("&#")))
        decodeNumericReferences(text);
    if (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
}

} // namespace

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

QString HtmlVisibleText(const QString& text) {
    return HtmlToPlainText(text, 0);
}

} // namespace vx
