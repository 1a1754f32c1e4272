// HtmlToText against its first form (kept here as the reference, which read the rest of the text
// once per "&"): the same text for documents made from entities, references, tags and blanks.
#include "common/HtmlBytesToText.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <QSet>

#include <array>
#include <random>

using namespace vx;

namespace {

namespace reference {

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

// Calls each(start, length) for every "&...;" run: from an "&" to the first ";" after it, with no
// other "&" between them. An entity name holds no "&" or ";", so it occurs exactly where a run is.
template <typename Each> void forEachEntityRun(const QString& text, Each each) {
    for (qsizetype p = text.indexOf(QLatin1Char('&')); p >= 0;) {
        const qsizetype next = text.indexOf(QLatin1Char('&'), p + 1);
        const qsizetype end = text.indexOf(QLatin1Char(';'), p + 1);
        if (end >= 0 && (next < 0 || end < next))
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

void HtmlToText(QString& text) {
    if (!text.contains(QLatin1Char('<')))
        return;
    StripHtmlTags(text);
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
    if (text.contains(QChar(0xB2)) || text.contains(QChar(0xA2)) || text.contains(QLatin1Char(';'))) {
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
    // 6, 5, 4, 3 and 2 blanks by one, in that order, shrink them; in one pass.
    const auto shrunk = [](qsizetype n) {
        for (qsizetype k = 6; k >= 2; --k)
            n -= (n / k) * (k - 1);
        return n;
    };
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype blanks = 0;
    const auto putBlanks = [&] {
        for (qsizetype n = shrunk(blanks); n > 0; --n)
            *o++ = QLatin1Char(' ');
        blanks = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            c = QLatin1Char(' ');
        }
        if (c == QLatin1Char(' ')) {
            ++blanks;
            continue;
        }
        putBlanks();
        *o++ = c;
    }
    putBlanks();
    out.truncate(o - out.constData());
    text = out;
    text.replace(QLatin1String(" . "), QLatin1String(". "));
    if (text.contains(QLatin1String("&#")))
        decodeNumericReferences(text);
    if (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
}
} // namespace reference

} // namespace

TEST(HtmlToTextEquivalence, SameTextAsBefore) {
    const QStringList fixtures = {
        "no tags &amp; no change\r\n",
        "<p>A&nbsp;B</p>",
        "<b>&#65;&#174;</b>",
        "<b>it&#8217;s</b>",
        "<b>&#x41;&#X2019;</b>",
        "<b>&#65</b>",
        "<b>&#abc; &#66;</b>",
        "<b>&#0; &#1114112;</b>",
        "<i>&euro;&trade;</i>",
        "<i>&eacute;&acirc;&szlig;</i>",
        "<i>&AMP;&Lt;&quot;</i>",
        "<i>&sup2;&cent;</i>",
        "<i>&laquo;</i>",
        "<p>a\r\nb\rc\nd</p>",
        "<p>a       b</p>",
        "<p>end . next</p>",
        "a > b <br>c",
        "<p>  two</p>",
        "<p>&#150;&#147;q&#148;&#128;&#x99;&#159;</p>",
        "<p>&#127;&#160;</p>",
        "<p>&amp;lt;&a&b;c;&&;;&nbsp;&nbsp&am&nbsp;p;",
        "<p>&&&&&&&&",
        "<p>;;;&;&;;&amp",
    };
    // The byte form decodes and drops the tags in one pass: the same text as decoding first.
    const auto fromBytes = [](const QString& in) { return HtmlBytesToText(toCp1252(in)); };
    for (const QString& in : fixtures) {
        QString now = in, before = in;
        HtmlToText(now);
        reference::HtmlToText(before);
        EXPECT_EQ(now, before) << in.toStdString();
        EXPECT_EQ(fromBytes(in), before) << in.toStdString();
    }
    const QStringList pieces = {"&",
                                ";",
                                "&amp;",
                                "&AMP;",
                                "&lt;",
                                "&nbsp;",
                                "&nbsp",
                                "&eacute;",
                                "&Eacute;",
                                "&sup2;",
                                "&cent;",
                                "&#",
                                "&#65;",
                                "&#x41;",
                                "&#1",
                                "a",
                                "amp",
                                "lt",
                                "nbsp",
                                "<b>",
                                "<",
                                ">",
                                " ",
                                "\r\n",
                                "\n",
                                " . ",
                                QString(QChar(0xD2)),
                                QString(QChar(0xB2)),
                                "&Ograve;",
                                "#174",
                                QString(QChar(0xF2)),
                                QString(QChar(0xA2)),
                                QString(QChar(0x20AC)),
                                QString(QChar(0x81)),
                                "<a href=\"x>y\">",
                                "<!-- c -->",
                                "A",
                                "Z",
                                "\t"};
    std::mt19937 random(5);
    for (int i = 0; i < 5000; ++i) {
        QString in = "<p>";
        const int n = int(random() % 16);
        for (int k = 0; k < n; ++k)
            in += pieces[int(random() % unsigned(pieces.size()))];
        QString now = in, before = in;
        HtmlToText(now);
        reference::HtmlToText(before);
        ASSERT_EQ(now, before) << in.toStdString();
        // Also without the leading tag: a text with no tag stays as it is.
        const QString bare = in.mid(3);
        QString bareBefore = bare;
        reference::HtmlToText(bareBefore);
        ASSERT_EQ(fromBytes(in), before) << in.toStdString();
        ASSERT_EQ(fromBytes(bare), bareBefore) << bare.toStdString();
    }
    // Longer texts: words longer than eight characters next to blanks, runs of blanks past a
    // hundred, tags longer than sixteen bytes, and characters from U+8000 on (given as text, not
    // bytes).
    const QStringList longPieces = {"workstation",
                                    "engineering",
                                    "abcdefgh",
                                    "abcdefg",
                                    " ",
                                    QString(101, ' '),
                                    QString(7, ' '),
                                    QString(130, ' '),
                                    "\r\n",
                                    ".",
                                    "&#",
                                    "&#65;",
                                    "&amp;",
                                    "<b>",
                                    "#",
                                    "&",
                                    QString(QChar(0xFF21)) + "wide" + QString(QChar(0x8000)),
                                    QString(QChar(0xD2)) + ";",
                                    "<table border=\"1\" cellpadding=\"3\" width=\"100%\">",
                                    "<",
                                    ">",
                                    QString(QChar(0xE9)) + QString(QChar(0x20AC))};
    for (int i = 0; i < 3000; ++i) {
        QString in = "<p>";
        const int n = int(random() % 40);
        for (int k = 0; k < n; ++k)
            in += longPieces[int(random() % unsigned(longPieces.size()))];
        QString now = in, before = in;
        HtmlToText(now);
        reference::HtmlToText(before);
        ASSERT_EQ(now, before) << in.toStdString();
        QString bytesBefore = fromCp1252(toCp1252(in));
        reference::HtmlToText(bytesBefore);
        ASSERT_EQ(fromBytes(in), bytesBefore) << in.toStdString();
    }
}

TEST(HtmlToTextEquivalence, EveryByteDecodesAsBefore) {
    // Each byte value inside and outside a tag, and an unterminated tag at the end.
    QByteArray bytes = "x>";
    for (int b = 1; b < 256; ++b)
        bytes += char(b);
    bytes += "<p>";
    for (int b = 1; b < 256; ++b)
        bytes += char(b);
    bytes += "<br";
    QString before = fromCp1252(bytes);
    reference::HtmlToText(before);
    EXPECT_EQ(HtmlBytesToText(bytes), before);
}

TEST(HtmlToTextEquivalence, LongRunsAsBefore) {
    // Runs longer than the byte form's sixteen-byte steps, broken anywhere by a ">", a byte above
    // ASCII, a tag, a line break or a run of blanks of any length.
    const QStringList pieces = {"Lorem ipsum dolor sit amet, consectetur adipiscing",
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                                "x>y",
                                ">",
                                QString(QChar(0xE9)),
                                QString(QChar(0x2019)),
                                "<b>",
                                "</p>",
                                "\r\n",
                                " ",
                                "  ",
                                "       ",
                                "             ",
                                " . ",
                                "&amp;",
                                "&#65;"};
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        QString in = "<p>";
        const int n = int(random() % 12);
        for (int k = 0; k < n; ++k)
            in += pieces[int(random() % unsigned(pieces.size()))];
        QString before = in;
        reference::HtmlToText(before);
        QString now = in;
        HtmlToText(now);
        ASSERT_EQ(now, before) << in.toStdString();
        ASSERT_EQ(HtmlBytesToText(toCp1252(in)), before) << in.toStdString();
        thread_local QString reused;
        HtmlBytesToText(toCp1252(in), reused);
        ASSERT_EQ(reused, before) << in.toStdString();
    }
}
