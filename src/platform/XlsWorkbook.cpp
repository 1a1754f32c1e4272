/*
 * Reads, edits and writes the BIFF8 "Workbook" stream of an Excel 97-2003 file. The first sheet's
 * cells live in a map; other sheets stay raw records. XlsReader splits the stream into substreams.
 * It moves the contents of the font, format, XF, sheet-list and string tables, and of the first
 * sheet's column, dimension and merge records, into the model, leaving placeholder records marked
 * table where they stood. Editing methods change the model, and calculate() evaluates the formulas
 * FormulaCompiler makes. workbookStream() walks the same record lists, expands each placeholder
 * from the model and patches sheet offsets last.
 */
#include "platform/XlsWorkbook.h"

#include "platform/CompoundFile.h"
#include "platform/LittleEndian.h"
#include "platform/Log.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

namespace vx {

namespace {

// Upper bound on a record's data. substream() rejects longer records, and the writers split or
// drop data to stay within it.
constexpr int kMaxRecord = 8224;
// 1026 ranges of 8 bytes plus the 2-byte count make 8210 bytes, which fits in one record.
constexpr int kMaxMergesPerRecord = 1026;
// evaluate() gives up beyond this depth of nested references, so a long chain of formulas cannot
// exhaust the stack.
constexpr int kMaxFormulaDepth = 64;
constexpr quint16 kRound = 27; // function number of ROUND

// ROUND as spreadsheets do it: half away from zero on the number's 15 significant digits.
double roundTo(double value, int digits) {
    // The scaled value is printed to 15 significant digits before rounding, which removes binary
    // noise. For roundTo(2.675, 2), 267.49999999999997 becomes 267.5, std::round takes it away
    // from zero to 268, and the result is 2.68. Negative digits round left of the point:
    // roundTo(1234, -2) is 12.34 → 12 → 1200.
    const double scale = std::pow(10.0, std::clamp(digits, -15, 15));
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    return std::round(scaled) / scale;
}

enum : quint16 {
    rtFormula = 0x0006,
    rtEof = 0x000A,
    rtFilePass = 0x002F,
    rtFont = 0x0031,
    rtContinue = 0x003C,
    rtColInfo = 0x007D,
    rtWsBool = 0x0081,
    rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD,
    rtMulBlank = 0x00BE,
    rtRString = 0x00D6,
    rtDbCell = 0x00D7,
    rtXf = 0x00E0,
    rtMergedCells = 0x00E5,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtSetup = 0x00A1,
    rtExtSst = 0x00FF,
    rtDimensions = 0x0200,
    rtBlank = 0x0201,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtBoolErr = 0x0205,
    rtString = 0x0207,
    rtRow = 0x0208,
    rtIndex = 0x020B,
    rtArray = 0x0221,
    rtWindow2 = 0x023E,
    rtRk = 0x027E,
    rtStyle = 0x0293,
    rtFormat = 0x041E,
    rtShrFmla = 0x04BC,
    rtBof = 0x0809,
};

// memcpy avoids an unaligned read; the caller guarantees 8 bytes at the position.
double f64(const QByteArray& b, qsizetype at) {
    double d;
    std::memcpy(&d, b.constData() + at, 8);
    return qFromLittleEndian(d);
}
void addF64(QByteArray& b, double v) {
    char s[8];
    const double le = qToLittleEndian(v);
    std::memcpy(s, &le, 8);
    b.append(s, 8);
}

// With bit 1 set, the upper 30 bits are a signed integer. Otherwise they are the top 30 bits of a
// double whose low 34 bits are zero. Bit 0 divides the result by 100. rk 0x192 gives 402 >> 2 =
// 100; rk 0x193 gives 1.
double rkValue(quint32 rk) {
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// Decides between one byte per character (all characters up to U+00FF) and two.
bool latin1Only(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// An XLUnicodeString: 8- or 16-bit length, flags, characters.
QByteArray unicodeString(const QString& s, bool shortLength) {
    QByteArray b;
    if (shortLength)
        b.append(char(s.size()));
    else
        appendLe16(b, quint16(s.size()));
    // Flag byte 0 means one byte per character, 1 means UTF-16 little-endian. With a 16-bit
    // length, "Ab" becomes 02 00 00 41 62.
    const bool compressed = latin1Only(s);
    b.append(char(compressed ? 0 : 1));
    for (QChar c : s) {
        if (compressed)
            b.append(char(c.unicode()));
        else
            appendLe16(b, c.unicode());
    }
    return b;
}

// Reads an XLUnicodeString inside one record; nothing when it runs past the end.
std::optional<QString> readUnicodeString(const QByteArray& b, qsizetype at, bool shortLength,
                                         qsizetype* end = nullptr) {
    // The head is the length (1 or 2 bytes) plus the flags byte, so the flags sit at at + head -
    // 1.
    const qsizetype head = shortLength ? 2 : 3;
    if (at + head > b.size())
        return std::nullopt;
    const int cch = shortLength ? quint8(b[at]) : le16(b, at);
    const quint8 flags = quint8(b[at + head - 1]);
    qsizetype pos = at + head;
    int runs = 0;
    quint32 ext = 0;
    // Bit 0x08 announces a count of 4-byte formatting runs and bit 0x04 a byte count of extended
    // data. Both follow the characters and are only stepped over, so *end lands past the whole
    // string.
    if (flags & 0x08) {
        if (pos + 2 > b.size())
            return std::nullopt;
        runs = le16(b, pos);
        pos += 2;
    }
    if (flags & 0x04) {
        if (pos + 4 > b.size())
            return std::nullopt;
        ext = le32(b, pos);
        pos += 4;
    }
    const bool wide = flags & 0x01;
    const qsizetype bytes = qsizetype(cch) * (wide ? 2 : 1);
    if (pos + bytes > b.size())
        return std::nullopt;
    QString s;
    s.reserve(cch);
    for (int i = 0; i < cch; ++i)
        s += wide ? QChar(le16(b, pos + 2 * i)) : QChar(quint8(b[pos + i]));
    pos += bytes + qsizetype(runs) * 4 + qsizetype(ext);
    if (end)
        *end = pos;
    return s;
}

// A record is a 16-bit type and a 16-bit length, both little-endian, followed by the data.
QByteArray recordBytes(quint16 type, const QByteArray& data) {
    QByteArray b;
    appendLe16(b, type);
    appendLe16(b, quint16(data.size()));
    b += data;
    return b;
}

// Version 0x0600 and kind 0x0005 are what run() demands of the globals' BOF; the constructor uses
// kind 0x0010 for the sheet.
QByteArray bof(quint16 kind) {
    QByteArray d;
    appendLe16(d, 0x0600);
    appendLe16(d, kind);
    appendLe16(d, 0x0DBB);
    appendLe16(d, 0x07CC);
    appendLe32(d, 0x000100C1);
    appendLe32(d, 0x00000406);
    return d;
}

// The 20-byte XF layout that the reader keeps: font index, number format at offset 2, type word at
// 4 and alignment byte at 6. In the alignment byte, bits 0-2 are horizontal, bit 3 is wrap and
// bits 4-6 are vertical; this layout is shared with alignmentOf, wrapsText, cloneFormat and
// addCellFormat.
QByteArray defaultXf(bool style, quint16 font = 0) {
    QByteArray d;
    appendLe16(d, font);
    appendLe16(d, 0);
    appendLe16(d, style ? 0xFFF5 : 0x0001); // style: fStyle and parent 0xFFF; cell: locked, parent 0
    d.append(char(0x20));                   // general, bottom
    d.append(char(0));
    d.append(char(0));
    d.append(char(style ? 0 : 0xF8));
    appendLe16(d, 0);
    appendLe16(d, 0);
    appendLe32(d, 0);
    appendLe16(d, 0x20C0);
    return d;
}

// Height is in twips, so the default 200 is 10 points. Weight is 700 when bold and 400 otherwise.
QByteArray fontRecord(const QString& name, int height, bool bold, bool italic) {
    QByteArray d;
    appendLe16(d, quint16(height));
    // Bit 0 repeats the weight for readers of older versions.
    appendLe16(d, quint16((italic ? 0x0002 : 0) | (bold ? 0x0001 : 0)));
    appendLe16(d, 0x7FFF);
    appendLe16(d, bold ? 700 : 400);
    appendLe16(d, 0);
    d.append(char(0));
    d.append(char(0));
    d.append(char(0));
    d.append(char(0));
    d += unicodeString(name, true);
    return d;
}

// Column letters: 0 -> "A", 26 -> "AA".
QString columnName(int col) {
    // Works in bijective base 26. For col 27, c = 28: (27 % 26) gives 'B', then c = 1 gives 'A',
    // so the result is "AB".
    QString s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

QString cellName(int row, int col) {
    // Rows are 0-based here: (0, 0) gives "A1".
    return columnName(col) + QString::number(row + 1);
}

// ---- formula compiler: A1 references, areas, numbers, + - * /, parentheses, SUM --------------

class FormulaCompiler {
public:
    // A recursive-descent compiler that emits tokens in reverse Polish order, operands first and
    // then their operator. expression handles + and -, term handles * and /, and factor handles
    // the rest, which gives the usual precedence. "=A1+2*3" becomes ref A1, number 2, number 3,
    // 0x05, 0x03.
    explicit FormulaCompiler(const QString& text) : m_s(text) {}

    // The leading "=" is optional. The whole text must be consumed, trailing blanks aside, so "A1
    // B2" fails.
    std::optional<QByteArray> compile() {
        if (m_s.startsWith(QLatin1Char('=')))
            m_i = 1;
        if (!expression(false) || (skip(), m_i != m_s.size()))
            return std::nullopt;
        return m_out;
    }

private:
    void skip() {
        while (m_i < m_s.size() && m_s[m_i] == QLatin1Char(' '))
            ++m_i;
    }
    // inFunction is passed down so that a reference standing alone as a SUM argument can be
    // emitted as a reference rather than a value.
    bool expression(bool inFunction) {
        if (!term(inFunction))
            return false;
        for (;;) {
            skip();
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('+') || m_s[m_i] == QLatin1Char('-'))) {
                // Operators are emitted after their right operand, which keeps them
                // left-associative: "1-2-3" gives 1 2 0x04 3 0x04.
                const char op = m_s[m_i] == QLatin1Char('+') ? 0x03 : 0x04;
                ++m_i;
                if (!term(inFunction))
                    return false;
                m_out.append(op);
            } else {
                return true;
            }
        }
    }
    bool term(bool inFunction) {
        if (!factor(inFunction))
            return false;
        for (;;) {
            skip();
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('*') || m_s[m_i] == QLatin1Char('/'))) {
                const char op = m_s[m_i] == QLatin1Char('*') ? 0x05 : 0x06;
                ++m_i;
                if (!factor(inFunction))
                    return false;
                m_out.append(op);
            } else {
                return true;
            }
        }
    }
    // Accepts one or two ASCII letters, in either case, and one to five digits; no "$". "AB" gives
    // col 26 + 2 = 28, stored as index 27. m_i moves only on success.
    std::optional<std::pair<int, int>> reference() {
        qsizetype j = m_i;
        int col = 0, letters = 0;
        while (j < m_s.size() && m_s[j].isLetter() && m_s[j].unicode() < 128) {
            col = col * 26 + (m_s[j].toUpper().unicode() - u'A' + 1);
            ++j;
            if (++letters > 2)
                return std::nullopt;
        }
        int row = 0, digits = 0;
        while (j < m_s.size() && m_s[j].isDigit()) {
            row = row * 10 + m_s[j].digitValue();
            ++j;
            if (++digits > 5)
                return std::nullopt;
        }
        // Row is 1-based and col is still 1-based here, so col equal to kMaxCols is the last
        // allowed column.
        if (!letters || !digits || row < 1 || row > XlsWorkbook::kMaxRows || col > XlsWorkbook::kMaxCols)
            return std::nullopt;
        m_i = j;
        return std::pair{row - 1, col - 1};
    }
    bool factor(bool inFunction) {
        skip();
        if (m_i >= m_s.size())
            return false;
        const QChar c = m_s[m_i];
        // A sign applies to the factor that follows, so "-2*3" compiles to 2 0x13 3 0x05 and "--1"
        // nests.
        if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            ++m_i;
            if (!factor(inFunction))
                return false;
            m_out.append(char(c == QLatin1Char('-') ? 0x13 : 0x12));
            return true;
        }
        if (c == QLatin1Char('(')) {
            ++m_i;
            if (!expression(inFunction))
                return false;
            skip();
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char(')'))
                return false;
            ++m_i;
            // 0x15 only records the parentheses, so formulaText can restore them; evaluate ignores
            // it.
            m_out.append(char(0x15));
            return true;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            qsizetype j = m_i;
            while (j < m_s.size() && (m_s[j].isDigit() || m_s[j] == QLatin1Char('.')))
                ++j;
            bool ok = false;
            const double v = m_s.mid(m_i, j - m_i).toDouble(&ok);
            if (!ok)
                return false;
            m_i = j;
            m_out.append(char(0x1F));
            addF64(m_out, v);
            return true;
        }
        // Each argument is compiled with inFunction true. "SUM()" fails because expression needs a
        // factor. The token is 0x42, the argument count and function number 4, which formulaText
        // and evaluate accept as SUM.
        if (m_s.mid(m_i, 4).compare(QStringLiteral("SUM("), Qt::CaseInsensitive) == 0) {
            m_i += 4;
            int args = 0;
            for (;;) {
                if (!expression(true))
                    return false;
                ++args;
                skip();
                if (m_i < m_s.size() && m_s[m_i] == QLatin1Char(',')) {
                    ++m_i;
                    continue;
                }
                break;
            }
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char(')') || args > 30)
                return false;
            ++m_i;
            m_out.append(char(0x42));
            m_out.append(char(args));
            appendLe16(m_out, 4);
            return true;
        }
        // Exactly two arguments, compiled as values, so a lone reference becomes a value token.
        // 0x41 carries a fixed argument count, so only the function number follows.
        if (m_s.mid(m_i, 6).compare(QStringLiteral("ROUND("), Qt::CaseInsensitive) == 0) {
            m_i += 6;
            if (!expression(false))
                return false;
            skip();
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char(','))
                return false;
            ++m_i;
            if (!expression(false))
                return false;
            skip();
            if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char(')'))
                return false;
            ++m_i;
            m_out.append(char(0x41));
            appendLe16(m_out, kRound);
            return true;
        }
        const auto first = reference();
        if (!first)
            return false;
        // Sets the top two bits of the column word. formulaText and evaluate mask them off with
        // 0x3FFF.
        const auto relative = [](int col) { return quint16(col | 0xC000); };
        // Corners are normalised, so "B3:A1" stores rows 0..2 and columns 0..1, in the order first
        // row, last row, first column, last column that readers of 0x25 use.
        if (m_i < m_s.size() && m_s[m_i] == QLatin1Char(':')) {
            ++m_i;
            const auto last = reference();
            if (!last)
                return false;
            m_out.append(char(0x25));
            appendLe16(m_out, quint16(std::min(first->first, last->first)));
            appendLe16(m_out, quint16(std::max(first->first, last->first)));
            appendLe16(m_out, relative(std::min(first->second, last->second)));
            appendLe16(m_out, relative(std::max(first->second, last->second)));
            return true;
        }
        // A reference standing alone as a function argument is passed as a reference.
        skip();
        const bool alone =
            inFunction && m_i < m_s.size() && (m_s[m_i] == QLatin1Char(')') || m_s[m_i] == QLatin1Char(','));
        // "SUM(A1)" gives 0x24 and "A1+1" gives 0x44. TokenWalker folds both to base 0x24.
        m_out.append(char(alone ? 0x24 : 0x44));
        appendLe16(m_out, quint16(first->first));
        appendLe16(m_out, relative(first->second));
        return true;
    }

    QString m_s;
    qsizetype m_i = 0;
    QByteArray m_out;
};

// Walks formula tokens; false on a token it does not know or one cut short.
struct TokenWalker {
    const QByteArray& t;
    qsizetype i = 0;
    // Calls back per token with its first byte and position; returns the token size or 0.
    static qsizetype size(const QByteArray& t, qsizetype i) {
        // Token variants fold onto one base: op & 0x1F | 0x20 maps 0x44 and 0x64 to 0x24, and 0x42
        // to 0x22. The size is 0 for an unknown token or one whose length bytes are missing;
        // callers must still check that i + size stays within the tokens.
        const quint8 op = quint8(t[i]);
        const quint8 base = op >= 0x20 ? quint8((op & 0x1F) | 0x20) : op;
        switch (base) {
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x16:
            return 1;
        case 0x17: // a string constant: length, flags, characters
            // A wide string of 5 characters takes 3 + 10 = 13 bytes.
            return i + 2 < t.size() ? 3 + qsizetype(quint8(t[i + 1])) * ((t[i + 2] & 1) ? 2 : 1) : 0;
        case 0x19: {
            if (i + 1 >= t.size())
                return 0;
            const quint8 kind = quint8(t[i + 1]);
            if (kind & 0x04) { // choose: jump table
                if (i + 3 >= t.size())
                    return 0;
                // The jump table has one 16-bit entry more than the count at i + 2.
                return 4 + (qsizetype(le16(t, i + 2)) + 1) * 2;
            }
            return 4;
        }
        case 0x1C:
        case 0x1D:
            return 2;
        case 0x1E:
            return 3;
        case 0x1F:
            return 9;
        case 0x21:
            return 3;
        case 0x22:
            return 4;
        case 0x24:
        case 0x2A:
        case 0x2C:
            return 5;
        case 0x25:
        case 0x2B:
        case 0x2D:
            return 9;
        case 0x23:
            return 5;
        default:
            return 0;
        }
    }
};

} // namespace

// ---- reader ---------------------------------------------------------------------------------

class XlsReader {
public:
    // Fills an XlsWorkbook from one BIFF8 stream through a single run(). On failure, error() tells
    // why, and readStream drops the partly filled book.
    XlsReader(const QByteArray& stream, XlsWorkbook& book) : m_s(stream), m_book(book) {}

    bool run() {
        // The globals substream.
        qsizetype pos = 0;
        QList<XlsWorkbook::Record> globals;
        if (!substream(pos, globals))
            return false;
        // The first record must be a BOF of version 0x0600 and kind 0x0005.
        if (globals.isEmpty() || globals[0].type != rtBof || globals[0].data.size() < 4 ||
            le16(globals[0].data, 0) != 0x0600 || le16(globals[0].data, 2) != 0x0005)
            return fail(QStringLiteral("not a BIFF8 workbook"));
        // Clearing drops the default fonts, formats and XFs of the constructed book, so only the
        // file's tables remain.
        m_book.m_globals.clear();
        m_book.m_fonts.clear();
        m_book.m_formats.clear();
        m_book.m_xfs.clear();
        QList<std::pair<quint32, QByteArray>> sheets;
        bool sst = false;
        for (qsizetype i = 0; i < globals.size(); ++i) {
            const auto& r = globals[i];
            switch (r.type) {
            case rtFilePass:
                return fail(QStringLiteral("the workbook is encrypted"));
            case rtFont:
                if (r.data.size() < 16)
                    return fail(QStringLiteral("short FONT record"));
                // The placeholder stands where the first FONT record stood. Later FONT records
                // only add to the model, and the writer emits them all at that place.
                table(rtFont);
                m_book.m_fonts.append(r.data);
                break;
            case rtFormat: {
                const auto code = r.data.size() >= 2 ? readUnicodeString(r.data, 2, false) : std::nullopt;
                if (!code)
                    return fail(QStringLiteral("short FORMAT record"));
                table(rtFormat);
                m_book.m_formats.append({le16(r.data, 0), *code});
                break;
            }
            case rtXf:
                if (r.data.size() < 20)
                    return fail(QStringLiteral("short XF record"));
                table(rtXf);
                // Only the first 20 bytes are kept, the size every XF written later has.
                m_book.m_xfs.append(r.data.left(20));
                break;
            case rtSst: {
                // The CONTINUE records are taken with the SST and i moves past them, so none stays
                // among the globals.
                QList<QByteArray> parts{r.data};
                while (i + 1 < globals.size() && globals[i + 1].type == rtContinue)
                    parts.append(globals[++i].data);
                if (!readSst(parts))
                    return false;
                table(rtSst);
                sst = true;
                break;
            }
            // EXTSST is dropped; the writer builds a new one from the rebuilt string table.
            case rtExtSst:
                break;
            case rtBoundSheet:
                if (r.data.size() < 8)
                    return fail(QStringLiteral("short BOUNDSHEET record"));
                // Keeps the sheet's stream offset, and the flags and name, for the sheet loop
                // below.
                sheets.append({le32(r.data, 0), r.data.mid(4)});
                m_book.m_globals.append({r.type, QByteArray(), true});
                break;
            default:
                m_book.m_globals.append(r);
            }
        }
        // The substream ended on EOF, so the last record is that EOF, and the string table
        // placeholder goes just before it. A table is always written.
        if (!sst) {
            // The string table goes before the end of the globals.
            const XlsWorkbook::Record end = m_book.m_globals.takeLast();
            m_book.m_globals.append({rtSst, QByteArray(), true});
            m_book.m_globals.append(end);
        }
        // Sixteen XFs are needed because index 15 serves as the default cell format in cellFormat
        // and in the writer.
        if (m_book.m_fonts.isEmpty() || m_book.m_xfs.size() < 16)
            return fail(QStringLiteral("the workbook lacks its font or cell format tables"));
        if (sheets.isEmpty())
            return fail(QStringLiteral("the workbook has no sheet"));
        // The old table is kept so that the writer can remap the other sheets' LABELSST indices
        // into the new one.
        m_book.m_oldStrings = m_strings;

        for (qsizetype n = 0; n < sheets.size(); ++n) {
            const auto& [offset, bound] = sheets[n];
            qsizetype at = offset;
            QList<XlsWorkbook::Record> records;
            if (qsizetype(offset) >= m_s.size() || !substream(at, records))
                return fail(QStringLiteral("a sheet lies outside the stream"));
            // Only the first sheet is parsed into cells; every other sheet keeps its records and
            // sheet-list data unchanged.
            if (n > 0) {
                m_book.m_otherSheets.append({bound, records});
                continue;
            }
            // Byte 1 of the kept data is the sheet type, and only 0 is accepted here.
            if (bound.size() < 2 || quint8(bound[1]) != 0)
                return fail(QStringLiteral("the first sheet is not a worksheet"));
            const auto name = readUnicodeString(bound, 2, true);
            if (!name)
                return fail(QStringLiteral("short BOUNDSHEET record"));
            m_book.m_sheetName = *name;
            m_book.m_sheetBoundFlags = bound.left(2);
            if (!readSheet(records))
                return false;
        }
        return true;
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString& why) {
        m_error = why;
        return false;
    }

    // Adds at most one placeholder per table type, at the first record of that type.
    void table(quint16 type) {
        for (const auto& r : m_book.m_globals)
            if (r.table && r.type == type)
                return;
        m_book.m_globals.append({type, QByteArray(), true});
    }

    // Records from BOF to its EOF; nested substreams (charts) are read through.
    bool substream(qsizetype& pos, QList<XlsWorkbook::Record>& out) {
        // Counts BOF and EOF, so nested substreams stay inside: BOF, BOF, EOF, EOF goes 1, 2, 1, 0
        // and returns at the last EOF with pos just after it.
        int depth = 0;
        while (pos < m_s.size()) {
            if (pos + 4 > m_s.size())
                return fail(QStringLiteral("a record runs past its stream"));
            const quint16 type = le16(m_s, pos);
            const quint16 len = le16(m_s, pos + 2);
            if (len > kMaxRecord || pos + 4 + len > m_s.size())
                return fail(QStringLiteral("a record runs past its stream"));
            out.append({type, m_s.mid(pos + 4, len), false});
            pos += 4 + len;
            if (out.size() == 1 && type != rtBof)
                return fail(QStringLiteral("no BOF record where a substream starts"));
            if (type == rtBof)
                ++depth;
            else if (type == rtEof && --depth == 0)
                return true;
        }
        return fail(QStringLiteral("a substream has no end"));
    }

    // The shared string table, whose strings may continue in CONTINUE records.
    bool readSst(const QList<QByteArray>& parts) {
        if (parts[0].size() < 8)
            return fail(QStringLiteral("short SST record"));
        qsizetype total = 0;
        for (const auto& p : parts)
            total += p.size();
        const quint32 unique = le32(parts[0], 4);
        // Each string takes at least 3 bytes (length and flags), so a count above total / 3 + 1
        // cannot fit. With 30 bytes, at most 11 strings pass, which stops a huge count from
        // looping.
        if (unique > quint32(total / 3 + 1))
            return fail(QStringLiteral("string table count beyond its records"));
        int part = 0;
        qsizetype pos = 8;
        // Moves into the next part without reading a flags byte; used for headers and run or
        // extension data, which may straddle parts.
        auto byte = [&](quint8& out) {
            while (part < parts.size() && pos >= parts[part].size()) {
                ++part;
                pos = 0;
            }
            if (part >= parts.size())
                return false;
            out = quint8(parts[part][pos++]);
            return true;
        };
        auto skipBytes = [&](quint64 n) {
            quint8 b;
            for (quint64 k = 0; k < n; ++k)
                if (!byte(b))
                    return false;
            return true;
        };
        for (quint32 k = 0; k < unique; ++k) {
            quint8 a, b, flags;
            if (!byte(a) || !byte(b) || !byte(flags))
                return fail(QStringLiteral("string table cut short"));
            const int cch = a | (b << 8);
            quint16 runs = 0;
            quint32 ext = 0;
            if (flags & 0x08) {
                if (!byte(a) || !byte(b))
                    return fail(QStringLiteral("string table cut short"));
                runs = quint16(a | (b << 8));
            }
            if (flags & 0x04) {
                quint8 e[4];
                for (quint8& x : e)
                    if (!byte(x))
                        return fail(QStringLiteral("string table cut short"));
                ext = quint32(e[0]) | quint32(e[1]) << 8 | quint32(e[2]) << 16 | quint32(e[3]) << 24;
            }
            bool wide = flags & 1;
            QString s;
            // The reservation is capped so that a bogus length cannot allocate much before the
            // bytes run out.
            s.reserve(std::min(cch, 8224));
            for (int c = 0; c < cch; ++c) {
                // A string split by a CONTINUE record restarts with its own flags byte.
                if (part < parts.size() && pos >= parts[part].size() && part + 1 < parts.size()) {
                    ++part;
                    pos = 0;
                    quint8 f;
                    if (!byte(f))
                        return fail(QStringLiteral("string table cut short"));
                    wide = f & 1;
                }
                quint8 lo, hi = 0;
                if (!byte(lo) || (wide && !byte(hi)))
                    return fail(QStringLiteral("string table cut short"));
                // Compressed characters keep hi at 0, so each byte is read as Latin-1.
                s += QChar(quint16(lo | (hi << 8)));
            }
            // Formatting runs and extension data are skipped byte by byte, across parts if need
            // be.
            if (!skipBytes(quint64(runs) * 4 + ext))
                return fail(QStringLiteral("string table cut short"));
            m_strings.append(s);
        }
        return true;
    }

    // Splits the sheet into head (before the first cell record), cell table (into the model) and
    // tail (after it). MERGEDCELLS does not end the cell table. Cell records after the table are
    // still read, with a log line; other records inside the table are dropped. Dimension, column
    // and merge records become single placeholders.
    bool readSheet(const QList<XlsWorkbook::Record>& records) {
        m_book.m_sheetHead.clear();
        m_book.m_sheetTail.clear();
        bool inCells = false, afterCells = false, dims = false, cols = false, merges = false;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            const QByteArray& d = r.data;
            // Records the message and returns false; the caller returns false in turn, so the
            // message survives.
            auto need = [&](qsizetype n) {
                if (d.size() < n)
                    m_error = QStringLiteral("record %1 too short").arg(r.type, 4, 16, QLatin1Char('0'));
                return d.size() >= n;
            };
            // at() creates the cell, so the bounds must be checked first.
            auto place = [&](int row, int col) {
                if (row >= XlsWorkbook::kMaxRows || col >= XlsWorkbook::kMaxCols) {
                    m_error = QStringLiteral("a cell lies outside the sheet");
                    return static_cast<XlsCell*>(nullptr);
                }
                return &m_book.at(row, col);
            };
            const bool cellRecord = r.type == rtRow || r.type == rtLabelSst || r.type == rtLabel ||
                                    r.type == rtRString || r.type == rtNumber || r.type == rtRk || r.type == rtMulRk ||
                                    r.type == rtBlank || r.type == rtMulBlank || r.type == rtBoolErr ||
                                    r.type == rtFormula || r.type == rtString || r.type == rtDbCell ||
                                    r.type == rtShrFmla || r.type == rtArray || r.type == 0x0236;
            if (cellRecord) {
                if (afterCells)
                    m_book.m_log << QStringLiteral("cell record after the cell table kept in it");
                inCells = true;
            } else if (inCells && r.type != rtMergedCells) {
                inCells = false;
                afterCells = true;
            }
            switch (r.type) {
            case rtDimensions:
                // DIMENSIONS becomes one placeholder, because the writer computes it from the
                // cells. INDEX is dropped, because the writer lays out no index.
                if (!dims)
                    m_book.m_sheetHead.append({rtDimensions, QByteArray(), true});
                dims = true;
                continue;
            case rtIndex:
                continue;
            case rtColInfo: {
                if (!need(10))
                    return false;
                if (!cols)
                    m_book.m_sheetHead.append({rtColInfo, QByteArray(), true});
                cols = true;
                XlsWorkbook::ColInfo c;
                c.first = le16(d, 0);
                // The last column is clamped to the sheet. A range that then ends before it starts
                // lies wholly outside and is dropped.
                c.last = std::min<int>(le16(d, 2), XlsWorkbook::kMaxCols - 1);
                c.width = le16(d, 4);
                c.xf = le16(d, 6);
                c.flags = le16(d, 8);
                if (c.first <= c.last)
                    m_book.m_cols.append(c);
                continue;
            }
            case rtMergedCells: {
                if (!need(2))
                    return false;
                const int count = le16(d, 0);
                // The count of 8-byte ranges must fit in the record. Ranges with reversed corners
                // or beyond the last column are discarded.
                if (!need(2 + 8 * qsizetype(count)))
                    return false;
                for (int k = 0; k < count; ++k) {
                    const qsizetype at = 2 + 8 * k;
                    XlsRange m{le16(d, at), le16(d, at + 2), le16(d, at + 4), le16(d, at + 6)};
                    if (m.firstRow <= m.lastRow && m.firstCol <= m.lastCol && m.lastCol < XlsWorkbook::kMaxCols)
                        m_book.m_merges.append(m);
                }
                if (!merges)
                    m_book.m_sheetTail.append({rtMergedCells, QByteArray(), true});
                merges = true;
                continue;
            }
            case rtRow: {
                if (!need(16))
                    return false;
                XlsWorkbook::RowInfo info;
                const quint16 h = le16(d, 6);
                info.flags = le32(d, 12);
                // Bit 15 of the height word means default height and is stored as -1; otherwise
                // the low 15 bits are twips. The 32-bit flags are kept for writing back.
                info.height = (h & 0x8000) ? -1 : (h & 0x7FFF);
                m_book.m_rows[le16(d, 0)] = info;
                continue;
            }
            case rtLabelSst: {
                if (!need(10))
                    return false;
                const quint32 index = le32(d, 6);
                if (index >= quint32(m_strings.size()))
                    return fail(QStringLiteral("a text cell names a string past the string table"));
                XlsCell* c = place(le16(d, 0), le16(d, 2));
                if (!c)
                    return false;
                *c = XlsCell{XlsCell::Kind::Text, le16(d, 4)};
                c->text = m_strings[qsizetype(index)];
                continue;
            }
            case rtLabel:
            case rtRString: {
                if (!need(8))
                    return false;
                const auto s = readUnicodeString(d, 6, false);
                if (!s)
                    return fail(QStringLiteral("a text cell runs past its record"));
                XlsCell* c = place(le16(d, 0), le16(d, 2));
                if (!c)
                    return false;
                *c = XlsCell{XlsCell::Kind::Text, le16(d, 4)};
                c->text = *s;
                continue;
            }
            case rtNumber:
            case rtRk: {
                if (!need(r.type == rtNumber ? 14 : 10))
                    return false;
                XlsCell* c = place(le16(d, 0), le16(d, 2));
                if (!c)
                    return false;
                *c = XlsCell{XlsCell::Kind::Number, le16(d, 4)};
                c->number = r.type == rtNumber ? f64(d, 6) : rkValue(le32(d, 6));
                continue;
            }
            case rtMulRk:
            case rtMulBlank: {
                // Each MULRK entry is 6 bytes (xf and RK) and each MULBLANK entry is 2 (xf). Six
                // bytes of row, first column and trailing last column are not entries: a MULRK of
                // 3 cells has 24 bytes, and (24 - 6) / 6 = 3.
                const int each = r.type == rtMulRk ? 6 : 2;
                if (!need(6))
                    return false;
                const int row = le16(d, 0), first = le16(d, 2);
                const int count = int((d.size() - 6) / each);
                for (int k = 0; k < count; ++k) {
                    XlsCell* c = place(row, first + k);
                    if (!c)
                        return false;
                    const qsizetype at = 4 + qsizetype(k) * each;
                    *c = XlsCell{r.type == rtMulRk ? XlsCell::Kind::Number : XlsCell::Kind::Blank, le16(d, at)};
                    if (r.type == rtMulRk)
                        c->number = rkValue(le32(d, at + 2));
                }
                continue;
            }
            case rtBlank: {
                if (!need(6))
                    return false;
                XlsCell* c = place(le16(d, 0), le16(d, 2));
                if (!c)
                    return false;
                *c = XlsCell{XlsCell::Kind::Blank, le16(d, 4)};
                continue;
            }
            case rtBoolErr: {
                if (!need(8))
                    return false;
                XlsCell* c = place(le16(d, 0), le16(d, 2));
                if (!c)
                    return false;
                // Byte 7 chooses error or bool. Byte 6 is the value, stored in both fields.
                const bool error = d[7] != 0;
                *c = XlsCell{error ? XlsCell::Kind::Error : XlsCell::Kind::Bool, le16(d, 4)};
                c->boolean = d[6] != 0;
                c->error = quint8(d[6]);
                continue;
            }
            case rtFormula: {
                if (!need(22))
                    return false;
                const int cce = le16(d, 20);
                if (!need(22 + qsizetype(cce)))
                    return false;
                XlsCell* c = place(le16(d, 0), le16(d, 2));
                if (!c)
                    return false;
                XlsCell f{XlsCell::Kind::Formula, le16(d, 4)};
                f.tokens = d.mid(22, cce);
                // 0xFFFF at offsets 12 and 13 marks a result that is not a number. Byte 6 then
                // gives the kind: 0 for text (in the next STRING record), 1 for bool, 2 for error,
                // anything else for empty. Otherwise the 8 bytes at offset 6 are the double.
                const bool special = quint8(d[12]) == 0xFF && quint8(d[13]) == 0xFF;
                if (!special) {
                    f.cached = XlsCell::Cached::Number;
                    f.number = f64(d, 6);
                } else {
                    switch (quint8(d[6])) {
                    case 0:
                        f.cached = XlsCell::Cached::Text;
                        // The STRING record must follow at once; otherwise the cached text stays
                        // empty.
                        if (i + 1 < records.size() && records[i + 1].type == rtString) {
                            if (const auto s = readUnicodeString(records[i + 1].data, 0, false))
                                f.text = *s;
                        }
                        break;
                    case 1:
                        f.cached = XlsCell::Cached::Bool;
                        f.boolean = d[8] != 0;
                        break;
                    case 2:
                        f.cached = XlsCell::Cached::Error;
                        f.error = quint8(d[8]);
                        break;
                    default:
                        f.cached = XlsCell::Cached::Empty;
                    }
                }
                // Shared and array formulas are read as their results.
                if (!f.tokens.isEmpty() && f.tokens[0] == 0x01) {
                    // With its tokens gone, the cell becomes a plain value of its cached kind, so
                    // the writer emits a value record for it.
                    f.tokens.clear();
                    switch (f.cached) {
                    case XlsCell::Cached::Number:
                        f.kind = XlsCell::Kind::Number;
                        break;
                    case XlsCell::Cached::Text:
                        f.kind = XlsCell::Kind::Text;
                        break;
                    case XlsCell::Cached::Bool:
                        f.kind = XlsCell::Kind::Bool;
                        break;
                    case XlsCell::Cached::Error:
                        f.kind = XlsCell::Kind::Error;
                        break;
                    case XlsCell::Cached::Empty:
                        f.kind = XlsCell::Kind::Blank;
                    }
                }
                *c = f;
                continue;
            }
            // STRING was consumed by the formula before it. The others belong to the dropped cell
            // table or to the shared formulas turned into values.
            case rtString:
            case rtDbCell:
            case rtShrFmla:
            case rtArray:
                continue;
            default:
                break;
            }
            // Any other record inside the cell table would be written in the wrong place, so it is
            // dropped.
            if (inCells) {
                m_book.m_log
                    << QStringLiteral("record %1 inside the cell table dropped").arg(r.type, 4, 16, QLatin1Char('0'));
                continue;
            }
            (afterCells ? m_book.m_sheetTail : m_book.m_sheetHead).append(r);
        }
        // The fixups that follow guarantee a DIMENSIONS and a COLINFO placeholder in the head, EOF
        // as the last tail record, and a MERGEDCELLS placeholder just before it. The writer needs
        // these to place the expanded tables, with the cells between head and tail.
        if (!dims)
            m_book.m_sheetHead.append({rtDimensions, QByteArray(), true});
        // A sheet without cells ends in its head.
        if (!m_book.m_sheetHead.isEmpty() && m_book.m_sheetHead.last().type == rtEof)
            m_book.m_sheetTail.append(m_book.m_sheetHead.takeLast());
        if (!cols)
            m_book.m_sheetHead.insert(m_book.m_sheetHead.size() - 1, {rtColInfo, QByteArray(), true});
        if (m_book.m_sheetTail.isEmpty() || m_book.m_sheetTail.last().type != rtEof)
            return fail(QStringLiteral("the sheet has no end"));
        if (!merges) {
            m_book.m_sheetTail.insert(m_book.m_sheetTail.size() - 1, {rtMergedCells, QByteArray(), true});
        }
        if (m_book.m_sheetTail.isEmpty() || m_book.m_sheetTail.last().type != rtEof)
            return fail(QStringLiteral("the sheet has no end"));
        return true;
    }

    const QByteArray& m_s;
    XlsWorkbook& m_book;
    QStringList m_strings;
    QString m_error;
};

// ---- the model ------------------------------------------------------------------------------

XlsWorkbook::XlsWorkbook() {
    // A new one-sheet workbook. Records marked true are placeholders that workbookStream() expands
    // from the model.
    m_globals = {{rtBof, bof(0x0005)},
                 {0x00E1, QByteArray("\xB0\x04", 2)}, // INTERFACEHDR: code page 1200
                 {0x00E2, QByteArray()},              // INTERFACEEND
                 {0x0042, QByteArray("\xB0\x04", 2)}, // CODEPAGE 1200
                 {0x003D, QByteArray("\x68\x01\x1E\x00\x34\x44\x1C\x2B\x38\x00\x00\x00\x00\x00\x01\x00\x58\x02", 18)},
                 {0x0022, QByteArray("\x00\x00", 2)}, // DATEMODE 1900
                 {0x000E, QByteArray("\x01\x00", 2)}, // PRECISION as shown: off
                 {rtFont, QByteArray(), true},
                 {rtFormat, QByteArray(), true},
                 {rtXf, QByteArray(), true},
                 {rtStyle, QByteArray("\x00\x80\x00\xFF", 4)},
                 {rtBoundSheet, QByteArray(), true},
                 {rtSst, QByteArray(), true},
                 {rtEof, QByteArray()}};
    // Five fonts: index 4 is never used by reference, as readers expect.
    for (int i = 0; i < 4; ++i)
        m_fonts.append(fontRecord(QStringLiteral("Arial"), 200, false, false));
    // Fifteen style XFs, then one cell XF at index 15, the default that cellFormat and the writer
    // fall back to.
    for (int i = 0; i < 15; ++i)
        m_xfs.append(defaultXf(true));
    m_xfs.append(defaultXf(false));
    m_sheetHead = {{rtBof, bof(0x0010)},
                   {0x0055, QByteArray("\x08\x00", 2)}, // DEFCOLWIDTH
                   {rtColInfo, QByteArray(), true},
                   {rtDimensions, QByteArray(), true}};
    m_sheetTail = {
        {rtWindow2, QByteArray("\xB6\x06\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 18)},
        {rtMergedCells, QByteArray(), true},
        {rtEof, QByteArray()}};
}

std::optional<XlsWorkbook> XlsWorkbook::read(const QByteArray& bytes, QString* error) {
    // Bytes without the compound-file signature are taken as a bare BIFF stream.
    if (!CompoundFile::hasSignature(bytes))
        return readStream(bytes, error);
    QString why;
    const auto file = CompoundFile::read(bytes, &why);
    if (!file) {
        if (error)
            *error = QStringLiteral("not a readable compound file (") + why + QLatin1Char(')');
        return std::nullopt;
    }
    // Either stream marks an encrypted package, which cannot be read as BIFF.
    if (file->stream(QStringLiteral("EncryptedPackage")) || file->stream(QStringLiteral("EncryptionInfo"))) {
        if (error)
            *error = QStringLiteral("the workbook is encrypted");
        return std::nullopt;
    }
    const auto stream = file->stream(QStringLiteral("Workbook"));
    if (!stream) {
        if (error)
            *error = QStringLiteral("no \"Workbook\" stream (not an Excel 97-2003 workbook)");
        return std::nullopt;
    }
    return readStream(*stream, error);
}

std::optional<XlsWorkbook> XlsWorkbook::readStream(const QByteArray& stream, QString* error) {
    // The constructor's default records are cleared so that the reader's records alone fill the
    // lists; run() clears the default tables. Log lines are written only for a workbook that was
    // read.
    XlsWorkbook book;
    book.m_globals.clear();
    book.m_sheetHead.clear();
    book.m_sheetTail.clear();
    XlsReader reader(stream, book);
    if (!reader.run()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    for (const QString& line : book.m_log)
        qCInfo(lcPlatform) << "workbook:" << line;
    return book;
}

XlsCell& XlsWorkbook::at(int row, int col) {
    // operator[] creates the row and the cell when they are missing. Read-only lookups use cell()
    // so as not to grow the map.
    return m_cells[row][col];
}

const XlsCell* XlsWorkbook::cell(int row, int col) const {
    const auto r = m_cells.find(row);
    if (r == m_cells.end())
        return nullptr;
    const auto c = r->second.find(col);
    return c == r->second.end() ? nullptr : &c->second;
}

// A formula shows its cached result. Numbers use 15 significant digits, so 0.1+0.2 shows as "0.3".
// Errors and blanks give an empty string.
QString XlsWorkbook::displayText(int row, int col) const {
    const XlsCell* c = cell(row, col);
    if (!c)
        return QString();
    const bool formula = c->kind == XlsCell::Kind::Formula;
    if (c->kind == XlsCell::Kind::Text || (formula && c->cached == XlsCell::Cached::Text))
        return c->text;
    if (c->kind == XlsCell::Kind::Number || (formula && c->cached == XlsCell::Cached::Number))
        return QString::number(c->number, 'g', 15);
    if (c->kind == XlsCell::Kind::Bool || (formula && c->cached == XlsCell::Cached::Bool))
        return c->boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return QString();
}

std::optional<double> XlsWorkbook::numberValue(int row, int col) const {
    const XlsCell* c = cell(row, col);
    if (c && (c->kind == XlsCell::Kind::Number ||
              (c->kind == XlsCell::Kind::Formula && c->cached == XlsCell::Cached::Number)))
        return c->number;
    return std::nullopt;
}

void XlsWorkbook::setText(int row, int col, const QString& text) {
    XlsCell& c = at(row, col);
    // The cell's format survives the change of content.
    c = XlsCell{XlsCell::Kind::Text, c.xf};
    c.text = text.left(32767);
}

void XlsWorkbook::setNumber(int row, int col, double value) {
    XlsCell& c = at(row, col);
    c = XlsCell{XlsCell::Kind::Number, c.xf};
    // Infinity and NaN are stored as 0.
    c.number = std::isfinite(value) ? value : 0;
}

void XlsWorkbook::setBlank(int row, int col) {
    XlsCell& c = at(row, col);
    c = XlsCell{XlsCell::Kind::Blank, c.xf};
}

// A formula that does not compile leaves the cell as it was. A new formula is marked as a cached
// number, so it is written with an 8-byte result, which calculate() fills in.
bool XlsWorkbook::setFormula(int row, int col, const QString& formula) {
    const auto tokens = FormulaCompiler(formula).compile();
    if (!tokens)
        return false;
    XlsCell& c = at(row, col);
    c = XlsCell{XlsCell::Kind::Formula, c.xf};
    c.tokens = *tokens;
    c.cached = XlsCell::Cached::Number;
    return true;
}

QString XlsWorkbook::formulaText(int row, int col) const {
    const XlsCell* c = cell(row, col);
    if (!c || c->kind != XlsCell::Kind::Formula)
        return QString();
    const QByteArray& t = c->tokens;
    QStringList stack;
    for (qsizetype i = 0; i < t.size();) {
        const qsizetype n = TokenWalker::size(t, i);
        if (n == 0 || i + n > t.size())
            return QString();
        const quint8 op = quint8(t[i]);
        const quint8 base = op >= 0x20 ? quint8((op & 0x1F) | 0x20) : op;
        auto binary = [&](const char* sign) {
            if (stack.size() < 2)
                return false;
            const QString b = stack.takeLast(), a = stack.takeLast();
            stack << a + QLatin1String(sign) + b;
            return true;
        };
        bool ok = true;
        switch (base) {
        case 0x03:
            ok = binary("+");
            break;
        case 0x04:
            ok = binary("-");
            break;
        case 0x05:
            ok = binary("*");
            break;
        case 0x06:
            ok = binary("/");
            break;
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
            if (stack.isEmpty())
                return QString();
            if (base == 0x15)
                stack.last() = QLatin1Char('(') + stack.last() + QLatin1Char(')');
            else if (base == 0x14)
                stack.last() += QLatin1Char('%');
            else
                stack.last().prepend(base == 0x13 ? QLatin1Char('-') : QLatin1Char('+'));
            break;
        case 0x19:
            // Attribute tokens without bit 0x10 leave the text unchanged.
            if (quint8(t[i + 1]) & 0x10) { // SUM of one argument
                if (stack.isEmpty())
                    return QString();
                stack.last() = QStringLiteral("SUM(") + stack.last() + QLatin1Char(')');
            }
            break;
        case 0x1E:
            // 0x1E holds a 16-bit integer constant.
            stack << QString::number(le16(t, i + 1));
            break;
        case 0x1F:
            stack << QString::number(f64(t, i + 1), 'g', 15);
            break;
        case 0x24:
            stack << cellName(le16(t, i + 1), le16(t, i + 3) & 0x3FFF);
            break;
        case 0x25:
            stack << cellName(le16(t, i + 1), le16(t, i + 5) & 0x3FFF) + QLatin1Char(':') +
                         cellName(le16(t, i + 3), le16(t, i + 7) & 0x3FFF);
            break;
        case 0x21: {
            // ROUND is the only fixed-argument function understood.
            if (le16(t, i + 1) != kRound || stack.size() < 2)
                return QString();
            const QString digits = stack.takeLast(), value = stack.takeLast();
            stack << QStringLiteral("ROUND(") + value + QLatin1Char(',') + digits + QLatin1Char(')');
            break;
        }
        case 0x22: {
            // The low 7 bits are the argument count; only function 4, SUM, is accepted.
            const int args = quint8(t[i + 1]) & 0x7F;
            if (le16(t, i + 2) != 4 || stack.size() < args)
                return QString();
            const QStringList a = stack.mid(stack.size() - args);
            stack.resize(stack.size() - args);
            stack << QStringLiteral("SUM(") + a.join(QLatin1Char(',')) + QLatin1Char(')');
            break;
        }
        default:
            return QString();
        }
        if (!ok)
            return QString();
        i += n;
    }
    // A well-formed formula leaves exactly one text.
    return stack.size() == 1 ? QLatin1Char('=') + stack.first() : QString();
}

void XlsWorkbook::removeCell(int row, int col) {
    const auto r = m_cells.find(row);
    if (r != m_cells.end()) {
        r->second.erase(col);
        // An emptied row is dropped so that lastRow() and the writer's row list do not see it.
        if (r->second.empty())
            m_cells.erase(r);
    }
}

int XlsWorkbook::lastRow() const {
    return m_cells.empty() ? -1 : m_cells.rbegin()->first;
}

quint16 XlsWorkbook::cellFormat(int row, int col) const {
    const XlsCell* c = cell(row, col);
    // An absent cell reports the default cell XF.
    return c ? c->xf : 15;
}

void XlsWorkbook::setCellFormat(int row, int col, quint16 xf) {
    at(row, col).xf = xf;
}

quint16 XlsWorkbook::cloneFormat(quint16 xf, std::optional<Align> horizontal, std::optional<bool> wrap) {
    // Indices past the table copy the last XF. The type word keeps only its low two bits, which
    // makes the parent the Normal style. An identical existing XF is reused, so repeated calls
    // with the same arguments return the same index.
    QByteArray d = xf < m_xfs.size() ? m_xfs[xf] : m_xfs.last();
    // A cell format whose parent is the Normal style.
    putLe16(d, 4, quint16(le16(d, 4) & 0x0003));
    quint8 align = quint8(d[6]);
    if (horizontal)
        align = quint8((align & ~0x07) | *horizontal);
    if (wrap)
        align = quint8(*wrap ? (align | 0x08) : (align & ~0x08));
    d[6] = char(align);
    d[9] = char(quint8(d[9]) | 0x10);
    for (qsizetype i = 0; i < m_xfs.size(); ++i)
        if (m_xfs[i] == d)
            return quint16(i);
    m_xfs.append(d);
    return quint16(m_xfs.size() - 1);
}

int XlsWorkbook::numberFormatOf(quint16 xf) const {
    // 0 (General) for an index past the table.
    return xf < m_xfs.size() ? le16(m_xfs[xf], 2) : 0;
}

XlsWorkbook::Align XlsWorkbook::alignmentOf(quint16 xf) const {
    const int a = xf < m_xfs.size() ? quint8(m_xfs[xf][6]) & 0x07 : 0;
    // Values above AlignRight in the three horizontal bits read as general.
    return a <= AlignRight ? Align(a) : AlignGeneral;
}

bool XlsWorkbook::wrapsText(quint16 xf) const {
    return xf < m_xfs.size() && (quint8(m_xfs[xf][6]) & 0x08);
}

// The workbook's own formats win; then a few built-in codes apply; any other index gives an empty
// string.
QString XlsWorkbook::numberFormatCode(int index) const {
    for (const auto& [i, code] : m_formats)
        if (i == index)
            return code;
    static const std::map<int, QString> builtIn = {
        {0, QStringLiteral("General")},
        {1, QStringLiteral("0")},
        {2, QStringLiteral("0.00")},
        {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")},
        {5, QStringLiteral("\"$\"#,##0_);(\"$\"#,##0)")},
        {6, QStringLiteral("\"$\"#,##0_);[Red](\"$\"#,##0)")},
        {7, QStringLiteral("\"$\"#,##0.00_);(\"$\"#,##0.00)")},
        {8, QStringLiteral("\"$\"#,##0.00_);[Red](\"$\"#,##0.00)")},
        {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")},
        {49, QStringLiteral("@")},
    };
    const auto it = builtIn.find(index);
    return it == builtIn.end() ? QString() : it->second;
}

// Returns the index by which cells refer to the new font. References skip 4, so a font stored at
// position 4 or later is referred to by position + 1. With 4 fonts, the new one lands at position
// 4 and is referred to as 5; with 3 fonts, it lands at 3 and is referred to as 3.
int XlsWorkbook::addFont(const QString& name, int heightTwips, bool bold, bool italic) {
    m_fonts.append(fontRecord(name, heightTwips, bold, italic));
    // Index 4 is skipped by references.
    return int(m_fonts.size()) >= 5 ? int(m_fonts.size()) : int(m_fonts.size()) - 1;
}

int XlsWorkbook::addNumberFormat(const QString& code) {
    // Identical codes are reused. A new code gets one past the highest index, and at least 164:
    // with {164, 165} present it gets 166.
    int next = 164;
    for (const auto& [i, c] : m_formats) {
        if (c == code)
            return i;
        next = std::max(next, i + 1);
    }
    m_formats.append({next, code});
    return next;
}

quint16 XlsWorkbook::addCellFormat(int font, int numberFormat, Align horizontal, bool wrap, int vertical) {
    // Always appends, unlike cloneFormat. Vertical alignment fills bits 4-6 of the alignment byte.
    QByteArray d = defaultXf(false, quint16(font));
    putLe16(d, 2, quint16(numberFormat));
    d[6] = char(horizontal | (wrap ? 0x08 : 0) | ((vertical & 7) << 4));
    m_xfs.append(d);
    return quint16(m_xfs.size() - 1);
}

// Rows below move up, both cells and row info. A merge lying wholly on the deleted row goes. A
// merge spanning it loses a row: rows 3..5 with row 4 deleted become 3..4. A merge left covering a
// single cell is dropped.
void XlsWorkbook::deleteRow(int row) {
    std::map<int, Row> cells;
    for (auto& [r, cols] : m_cells)
        if (r != row)
            cells[r > row ? r - 1 : r] = std::move(cols);
    m_cells = std::move(cells);
    std::map<int, RowInfo> rows;
    for (const auto& [r, info] : m_rows)
        if (r != row)
            rows[r > row ? r - 1 : r] = info;
    m_rows = std::move(rows);
    QList<XlsRange> merges;
    for (XlsRange m : m_merges) {
        if (m.firstRow == row && m.lastRow == row)
            continue;
        if (m.firstRow > row)
            --m.firstRow;
        if (m.lastRow >= row)
            --m.lastRow;
        if (m.firstRow != m.lastRow || m.firstCol != m.lastCol)
            merges.append(m);
    }
    m_merges = merges;
}

void XlsWorkbook::insertRow(int row, int count) {
    if (count <= 0)
        return;
    // Moved once however many rows come in, so a band of rows costs one pass.
    std::map<int, Row> cells;
    // Shifting keeps the keys in order, since every key from row on moves by the same count. The
    // end hint is therefore always right, and the pass stays linear.
    for (auto& [r, cols] : m_cells)
        cells.emplace_hint(cells.end(), r >= row ? r + count : r, std::move(cols));
    m_cells = std::move(cells);
    std::map<int, RowInfo> rows;
    for (const auto& [r, info] : m_rows)
        rows.emplace_hint(rows.end(), r >= row ? r + count : r, info);
    m_rows = std::move(rows);
    // A merge that starts above row but ends at or below it grows: rows 2..4 with two rows
    // inserted at 3 become 2..6.
    for (XlsRange& m : m_merges) {
        if (m.firstRow >= row)
            m.firstRow += count;
        if (m.lastRow >= row)
            m.lastRow += count;
    }
}

// The target row becomes a copy of the source, or is cleared when the source has no cells or row
// info. Single-row merges of the source are repeated on the target.
void XlsWorkbook::copyRow(int from, int to) {
    const auto src = m_cells.find(from);
    if (src == m_cells.end())
        m_cells.erase(to);
    else
        m_cells[to] = Row(src->second);
    const auto info = m_rows.find(from);
    if (info == m_rows.end())
        m_rows.erase(to);
    else
        m_rows[to] = info->second;
    // The merges are copied first because merge() replaces m_merges inside the loop.
    const QList<XlsRange> merges = m_merges;
    for (const XlsRange& m : merges)
        if (m.firstRow == from && m.lastRow == from)
            merge({to, to, m.firstCol, m.lastCol});
}

int XlsWorkbook::rowHeight(int row) const {
    const auto it = m_rows.find(row);
    // -1 when the row has no ROW info or keeps the default height.
    return it == m_rows.end() ? -1 : it->second.height;
}

void XlsWorkbook::setRowHeight(int row, int twips) {
    RowInfo& info = m_rows[row];
    info.height = twips;
    info.flags |= 0x40; // height set by hand
}

void XlsWorkbook::merge(const XlsRange& range) {
    // A new range replaces those it overlaps.
    QList<XlsRange> kept;
    // A merge is kept only when it is disjoint from the new range in rows or in columns.
    for (const XlsRange& m : m_merges)
        if (m.lastRow < range.firstRow || m.firstRow > range.lastRow || m.lastCol < range.firstCol ||
            m.firstCol > range.lastCol)
            kept.append(m);
    kept.append(range);
    m_merges = kept;
}

int XlsWorkbook::columnWidth(int col) const {
    // The first range that contains the column gives its width; -1 when none does.
    for (const ColInfo& c : m_cols)
        if (col >= c.first && col <= c.last)
            return c.width;
    return -1;
}

// Any range containing the column is split around it, and the new one-column entry takes over that
// range's xf and flags. Range 2..6 of width 10 with column 4 set to 20 becomes 2..3, 4..4 and
// 5..6. Without such a range, xf 15 applies.
void XlsWorkbook::setColumnWidth(int col, int width) {
    QList<ColInfo> cols;
    ColInfo mine{col, col, width, 15, 0};
    for (const ColInfo& c : m_cols) {
        if (col < c.first || col > c.last) {
            cols.append(c);
            continue;
        }
        mine.xf = c.xf;
        mine.flags = c.flags;
        if (c.first < col)
            cols.append({c.first, col - 1, c.width, c.xf, c.flags});
        if (c.last > col)
            cols.append({col + 1, c.last, c.width, c.xf, c.flags});
    }
    cols.append(mine);
    std::sort(cols.begin(), cols.end(), [](const ColInfo& a, const ColInfo& b) { return a.first < b.first; });
    m_cols = cols;
}

void XlsWorkbook::addGlobalRecord(quint16 type, const QByteArray& data) {
    // Before the string table, where the drawing group belongs.
    for (qsizetype i = 0; i < m_globals.size(); ++i)
        if (m_globals[i].type == rtSst) {
            m_globals.insert(i, {type, data});
            return;
        }
    // Without a string table the record goes before the last global record, the EOF.
    m_globals.insert(m_globals.size() - 1, {type, data});
}

void XlsWorkbook::addSheetRecord(quint16 type, const QByteArray& data) {
    // Drawing records stand after the cells, before the window settings.
    for (qsizetype i = 0; i < m_sheetTail.size(); ++i)
        if (m_sheetTail[i].type == rtWindow2) {
            m_sheetTail.insert(i, {type, data});
            return;
        }
    // Without WINDOW2 the record goes before the last tail record, the EOF.
    m_sheetTail.insert(m_sheetTail.size() - 1, {type, data});
}

std::optional<XlsWorkbook::PageSetup> XlsWorkbook::pageSetup() const {
    const Record* setup = nullptr;
    const Record* wsBool = nullptr;
    // SETUP needs 34 bytes and WSBOOL 2; for a repeated type the last one wins.
    for (const Record& r : m_sheetHead) {
        if (r.type == rtSetup && r.data.size() >= 34)
            setup = &r;
        else if (r.type == rtWsBool && r.data.size() >= 2)
            wsBool = &r;
    }
    if (!setup)
        return std::nullopt;
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(setup->data.constData() + at); };
    PageSetup p;
    p.paperSize = u16(0);
    const quint16 flags = u16(10);
    // setPageSetup writes 0 for landscape and 0x0002 for portrait, which this test reads back.
    p.landscape = !(flags & 0x0004) && !(flags & 0x0002); // fNoPls leaves the orientation unset
    p.fitToPages = wsBool && (qFromLittleEndian<quint16>(wsBool->data.constData()) & 0x0100);
    p.fitWidth = u16(6);
    p.fitHeight = u16(8);
    return p;
}

void XlsWorkbook::setPageSetup(const PageSetup& p) {
    // Old SETUP and WSBOOL records are removed first, so repeated calls leave one of each.
    m_sheetHead.removeIf([](const Record& r) { return r.type == rtSetup || r.type == rtWsBool; });
    QByteArray wsBool(2, '\0');
    // Automatic page breaks shown, summary rows below and columns right, as a new sheet has them.
    qToLittleEndian<quint16>(quint16(0x04C1 | (p.fitToPages ? 0x0100 : 0)), wsBool.data());
    QByteArray setup(34, '\0');
    char* d = setup.data();
    qToLittleEndian<quint16>(p.paperSize, d);
    qToLittleEndian<quint16>(100, d + 2); // scale, when not fitted
    qToLittleEndian<quint16>(1, d + 4);   // first page number
    qToLittleEndian<quint16>(p.fitWidth, d + 6);
    qToLittleEndian<quint16>(p.fitHeight, d + 8);
    qToLittleEndian<quint16>(p.landscape ? 0x0000 : 0x0002, d + 10);
    qToLittleEndian<quint16>(600, d + 12);
    qToLittleEndian<quint16>(600, d + 14);
    const double half = qToLittleEndian(0.5); // header and footer margins, inches
    std::memcpy(d + 16, &half, 8);
    std::memcpy(d + 24, &half, 8);
    qToLittleEndian<quint16>(1, d + 32); // copies
    // The page settings stand before the column settings.
    qsizetype at = m_sheetHead.size();
    for (qsizetype i = 0; i < m_sheetHead.size(); ++i)
        if (m_sheetHead[i].type == 0x0055 || m_sheetHead[i].type == rtColInfo || m_sheetHead[i].type == rtDimensions) {
            at = i;
            break;
        }
    // Both inserts use the same index, so WSBOOL ends up just before SETUP.
    m_sheetHead.insert(at, {rtSetup, setup});
    m_sheetHead.insert(at, {rtWsBool, wsBool});
}

// ---- evaluation -----------------------------------------------------------------------------

std::optional<double> XlsWorkbook::evaluate(int row, int col, int depth, std::map<std::pair<int, int>, int>& state) {
    // Evaluates a cell to a number. A missing or blank cell gives 0, a bool gives 1 or 0, and text
    // or an error gives nothing. For a formula, state 1 means evaluation is in progress, so
    // meeting it again is a cycle. State 2 means done, and the cached number is returned. With B1
    // = 5 and A1 "=B1*2", A1 gives 10 and caches it.
    XlsCell* c = nullptr;
    if (const auto r = m_cells.find(row); r != m_cells.end())
        if (const auto it = r->second.find(col); it != r->second.end())
            c = &it->second;
    if (!c || c->kind == XlsCell::Kind::Blank)
        return 0.0;
    if (c->kind == XlsCell::Kind::Number)
        return c->number;
    if (c->kind == XlsCell::Kind::Bool)
        return c->boolean ? 1.0 : 0.0;
    if (c->kind != XlsCell::Kind::Formula)
        return std::nullopt;
    int& s = state[{row, col}];
    if (s == 2)
        return c->cached == XlsCell::Cached::Number ? std::optional<double>(c->number) : std::nullopt;
    if (s == 1 || depth > kMaxFormulaDepth)
        return std::nullopt; // a cycle, or too deep
    s = 1;
    // A reference stays a rectangle until an operator needs a number, so that SUM can walk an
    // area.
    struct Value {
        double number = 0;
        bool isArea = false;
        int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    };
    std::vector<Value> stack;
    const QByteArray tokens = c->tokens;
    bool ok = true;
    // A one-cell area is evaluated recursively; a larger area used as a number fails the formula.
    auto number = [&](const Value& v) -> std::optional<double> {
        if (!v.isArea)
            return v.number;
        if (v.r1 == v.r2 && v.c1 == v.c2)
            return evaluate(v.r1, v.c1, depth + 1, state);
        return std::nullopt;
    };
    // Walks only stored cells in the rectangle and skips text. Any cell that fails makes the whole
    // sum fail. A1:A3 holding 1, "x" and 2 gives 3.
    auto sum = [&](const Value& v) -> std::optional<double> {
        if (!v.isArea)
            return v.number;
        double total = 0;
        for (auto r = m_cells.lower_bound(v.r1); r != m_cells.end() && r->first <= v.r2; ++r)
            for (auto it = r->second.lower_bound(v.c1); it != r->second.end() && it->first <= v.c2; ++it) {
                if (it->second.kind == XlsCell::Kind::Text)
                    continue;
                const auto x = evaluate(r->first, it->first, depth + 1, state);
                if (!x)
                    return std::nullopt;
                total += *x;
            }
        return total;
    };
    for (qsizetype i = 0; ok && i < tokens.size();) {
        const qsizetype n = TokenWalker::size(tokens, i);
        if (n == 0 || i + n > tokens.size()) {
            ok = false;
            break;
        }
        const quint8 op = quint8(tokens[i]);
        const quint8 base = op >= 0x20 ? quint8((op & 0x1F) | 0x20) : op;
        switch (base) {
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06: {
            if (stack.size() < 2) {
                ok = false;
                break;
            }
            const Value b = stack.back();
            stack.pop_back();
            const Value a = stack.back();
            stack.pop_back();
            const auto x = number(a), y = number(b);
            // Division by zero fails the formula instead of producing an infinity.
            if (!x || !y || (base == 0x06 && *y == 0)) {
                ok = false;
                break;
            }
            const double v = base == 0x03 ? *x + *y : base == 0x04 ? *x - *y : base == 0x05 ? *x * *y : *x / *y;
            stack.push_back({v});
            break;
        }
        case 0x12:
        case 0x13:
        case 0x14: {
            if (stack.empty()) {
                ok = false;
                break;
            }
            const auto x = number(stack.back());
            if (!x) {
                ok = false;
                break;
            }
            // 0x14 is percent: the operand is divided by 100.
            stack.back() = {base == 0x13 ? -*x : base == 0x14 ? *x / 100 : *x};
            break;
        }
        case 0x15:
            break;
        case 0x19:
            // Attribute kinds 0 and 1 pass through; any other bit stops evaluation.
            if (quint8(tokens[i + 1]) & 0x10) {
                if (stack.empty()) {
                    ok = false;
                    break;
                }
                const auto x = sum(stack.back());
                if (!x)
                    ok = false;
                else
                    stack.back() = {*x};
            } else if (quint8(tokens[i + 1]) & ~0x01) {
                ok = false; // jumps of IF and CHOOSE are not followed
            }
            break;
        case 0x1E:
            stack.push_back({double(le16(tokens, i + 1))});
            break;
        case 0x1F:
            stack.push_back({f64(tokens, i + 1)});
            break;
        case 0x24: {
            const int r = le16(tokens, i + 1), cc = le16(tokens, i + 3) & 0x3FFF;
            stack.push_back({0, true, r, r, cc, cc});
            break;
        }
        case 0x25:
            stack.push_back({0, true, le16(tokens, i + 1), le16(tokens, i + 3), le16(tokens, i + 5) & 0x3FFF,
                             le16(tokens, i + 7) & 0x3FFF});
            break;
        case 0x21: {
            if (le16(tokens, i + 1) != kRound || stack.size() < 2) {
                ok = false;
                break;
            }
            const Value digits = stack.back();
            stack.pop_back();
            const auto d = number(digits), x = number(stack.back());
            if (!d || !x || !std::isfinite(*d) || !std::isfinite(*x)) {
                ok = false;
                break;
            }
            // Digits beyond what a double holds change nothing.
            stack.back() = {roundTo(*x, int(std::clamp(*d, -15.0, 15.0)))};
            break;
        }
        case 0x22: {
            const int args = quint8(tokens[i + 1]) & 0x7F;
            if (le16(tokens, i + 2) != 4 || int(stack.size()) < args) {
                ok = false;
                break;
            }
            double total = 0;
            // Arguments are popped last first; the order does not change a sum.
            for (int k = 0; k < args && ok; ++k) {
                const auto x = sum(stack.back());
                stack.pop_back();
                if (!x)
                    ok = false;
                else
                    total += *x;
            }
            stack.push_back({total});
            break;
        }
        default:
            ok = false;
        }
        i += n;
    }
    std::optional<double> result;
    if (ok && stack.size() == 1)
        result = number(stack.back());
    // The cell may have moved in the map while others were evaluated: look it up again.
    XlsCell& again = m_cells[row][col];
    // A failed or non-finite result leaves the previous cached value in place.
    if (result && std::isfinite(*result)) {
        again.cached = XlsCell::Cached::Number;
        again.number = *result;
    } else {
        result.reset();
    }
    // The cell is marked done even after a failure, so a later reference gets the old cached
    // number, if it is one, without trying again.
    state[{row, col}] = 2;
    return result;
}

void XlsWorkbook::calculate() {
    std::map<std::pair<int, int>, int> state;
    // Positions are collected first and evaluated afterwards. The shared state makes each formula
    // evaluate once, with its references evaluated on demand.
    std::vector<std::pair<int, int>> formulas;
    for (const auto& [r, cols] : m_cells)
        for (const auto& [c, cell] : cols)
            if (cell.kind == XlsCell::Kind::Formula)
                formulas.push_back({r, c});
    for (const auto& [r, c] : formulas)
        evaluate(r, c, 0, state);
}

// ---- writer ---------------------------------------------------------------------------------

namespace {

// The string table: SST with CONTINUE records, each string's position kept for EXTSST.
struct SstWriter {
    // Data of the SST and its CONTINUE records. The SST's 8-byte count header is not included;
    // room() reserves it in the first record.
    QList<QByteArray> records{QByteArray()};
    struct Place {
        int record;
        qsizetype offset;
    };
    // The record and offset where each string starts, for EXTSST.
    QList<Place> places;

    // The first record also holds the two counts.
    qsizetype room() const { return kMaxRecord - (records.size() == 1 ? 8 : 0) - records.last().size(); }

    // A string's 3-byte head and first character are never split. Characters that do not fit go on
    // in a new record that starts with the flags byte, as readSst expects. With 5 bytes of room, a
    // compressed string puts its head and 2 characters there and continues in the next record.
    void add(const QString& s) {
        const bool compressed = latin1Only(s);
        const int charSize = compressed ? 1 : 2;
        if (room() < 3 + charSize)
            records.append(QByteArray());
        places.append({int(records.size() - 1), records.last().size()});
        QByteArray& head = records.last();
        appendLe16(head, quint16(s.size()));
        head.append(char(compressed ? 0 : 1));
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (room() < charSize)
                records.append(QByteArray(1, char(compressed ? 0 : 1)));
            if (compressed)
                records.last().append(char(s[i].unicode()));
            else
                appendLe16(records.last(), s[i].unicode());
        }
    }
};

// Rows are 32-bit and columns 16-bit; the second row and column values are one past the last.
QByteArray dimensions(int firstRow, int lastRowPlus1, int firstCol, int lastColPlus1) {
    QByteArray d;
    appendLe32(d, quint32(firstRow));
    appendLe32(d, quint32(lastRowPlus1));
    appendLe16(d, quint16(firstCol));
    appendLe16(d, quint16(lastColPlus1));
    appendLe16(d, 0);
    return d;
}

} // namespace

// Builds the stream in dependency order. The cell table comes first, because interning its texts
// fills the string table. The other sheets' text indices are remapped next, then the SST is laid
// out. The globals are written with zero sheet offsets, and after the sheets those offsets are
// patched.
QByteArray XlsWorkbook::workbookStream() const {
    // Strings of the first sheet, then those other sheets still use.
    QStringList strings;
    QHash<QString, int> index;
    quint32 references = 0;
    // Counts every use for the SST's total and returns the first index of a repeated text: "a",
    // "b", "a" gives 0, 1, 0 with 3 references and 2 unique strings.
    auto intern = [&](const QString& s) {
        ++references;
        const auto it = index.constFind(s);
        if (it != index.constEnd())
            return *it;
        strings.append(s);
        index.insert(s, int(strings.size() - 1));
        return int(strings.size() - 1);
    };
    QByteArray cells;
    // The sheet's cell table: ROW records per block of 32 rows, then the cells of the block.
    std::map<int, bool> rowsUsed;
    for (const auto& [r, cols] : m_cells)
        rowsUsed[r] = true;
    for (const auto& [r, info] : m_rows)
        rowsUsed[r] = true;
    int minCol = kMaxCols, maxCol = -1;
    for (const auto& [r, cols] : m_cells)
        if (!cols.empty()) {
            minCol = std::min(minCol, cols.begin()->first);
            maxCol = std::max(maxCol, cols.rbegin()->first);
        }
    std::vector<int> rowList;
    for (const auto& [r, used] : rowsUsed)
        rowList.push_back(r);
    // Rows go in blocks of 32: every ROW record of the block, then its cells. Rows 5, 40 and 41
    // give ROW 5 and the cells of 5, then ROW 40, ROW 41, the cells of 40 and the cells of 41.
    for (size_t b = 0; b < rowList.size();) {
        const int block = rowList[b] / 32;
        size_t e = b;
        while (e < rowList.size() && rowList[e] / 32 == block)
            ++e;
        for (size_t k = b; k < e; ++k) {
            const int r = rowList[k];
            QByteArray d;
            appendLe16(d, quint16(r));
            const auto cr = m_cells.find(r);
            const bool any = cr != m_cells.end() && !cr->second.empty();
            // The first column and one past the last, or 0 and 0 for a row that has only row info.
            appendLe16(d, quint16(any ? cr->second.begin()->first : 0));
            appendLe16(d, quint16(any ? cr->second.rbegin()->first + 1 : 0));
            const auto info = m_rows.find(r);
            const int height = info == m_rows.end() ? -1 : info->second.height;
            // The default height is written as 0x80FF, the bit the reader maps back to -1; other
            // heights are clamped to 2..8192 twips.
            appendLe16(d, height < 0 ? quint16(0x80FF) : quint16(std::clamp(height, 2, 8192)));
            appendLe16(d, 0);
            appendLe16(d, 0);
            appendLe32(d, (info == m_rows.end() ? 0u : info->second.flags) | 0x0100u);
            cells += recordBytes(rtRow, d);
        }
        for (size_t k = b; k < e; ++k) {
            const auto cr = m_cells.find(rowList[k]);
            if (cr == m_cells.end())
                continue;
            for (const auto& [col, c] : cr->second) {
                QByteArray d;
                appendLe16(d, quint16(rowList[k]));
                appendLe16(d, quint16(col));
                // An xf past the table is written as 15.
                appendLe16(d, c.xf < m_xfs.size() ? c.xf : 15);
                switch (c.kind) {
                case XlsCell::Kind::Blank:
                    cells += recordBytes(rtBlank, d);
                    break;
                case XlsCell::Kind::Number:
                    addF64(d, c.number);
                    cells += recordBytes(rtNumber, d);
                    break;
                case XlsCell::Kind::Text:
                    appendLe32(d, quint32(intern(c.text)));
                    cells += recordBytes(rtLabelSst, d);
                    break;
                case XlsCell::Kind::Bool:
                case XlsCell::Kind::Error:
                    d.append(char(c.kind == XlsCell::Kind::Bool ? (c.boolean ? 1 : 0) : c.error));
                    d.append(char(c.kind == XlsCell::Kind::Error ? 1 : 0));
                    cells += recordBytes(rtBoolErr, d);
                    break;
                case XlsCell::Kind::Formula: {
                    // Cached kinds other than numbers put 0xFFFF at bytes 6 and 7 of the result,
                    // which are record offsets 12 and 13, where the reader looks.
                    QByteArray result(8, '\0');
                    switch (c.cached) {
                    case XlsCell::Cached::Number: {
                        const double le = qToLittleEndian(c.number);
                        std::memcpy(result.data(), &le, 8);
                        break;
                    }
                    case XlsCell::Cached::Text:
                        result[0] = 0;
                        break;
                    case XlsCell::Cached::Bool:
                        result[0] = 1;
                        result[2] = char(c.boolean ? 1 : 0);
                        break;
                    case XlsCell::Cached::Error:
                        result[0] = 2;
                        result[2] = char(c.error);
                        break;
                    case XlsCell::Cached::Empty:
                        result[0] = 3;
                    }
                    if (c.cached != XlsCell::Cached::Number) {
                        result[6] = char(0xFF);
                        result[7] = char(0xFF);
                    }
                    d += result;
                    appendLe16(d, 0x0002); // calculate on load
                    appendLe32(d, 0);
                    appendLe16(d, quint16(c.tokens.size()));
                    d += c.tokens;
                    cells += recordBytes(rtFormula, d);
                    if (c.cached == XlsCell::Cached::Text)
                        cells += recordBytes(rtString, unicodeString(c.text.left(4000), false));
                    break;
                }
                }
            }
        }
        b = e;
    }

    // Other sheets' text cells point at the new table.
    QList<QByteArray> others;
    for (const OtherSheet& sheet : m_otherSheets) {
        QByteArray bytes;
        for (const Record& r : sheet.records) {
            // These records hold stream positions, which change once the globals are rewritten.
            if (r.type == rtIndex || r.type == rtDbCell)
                continue;
            QByteArray d = r.data;
            if (r.type == rtLabelSst && d.size() >= 10) {
                const quint32 old = le32(d, 6);
                // An old index past the old table is remapped to an empty string.
                putLe32(d, 6,
                        quint32(intern(old < quint32(m_oldStrings.size()) ? m_oldStrings[qsizetype(old)] : QString())));
            }
            bytes += recordBytes(r.type, d);
        }
        others.append(bytes);
    }

    SstWriter sst;
    for (const QString& s : strings)
        sst.add(s);

    // Globals, with the sheet positions filled in once the globals' size is known.
    QByteArray globals;
    QList<qsizetype> boundAt;
    // Remembers where the 32-bit offset sits, after the 4-byte record header, so that it can be
    // patched.
    auto writeBound = [&](const QByteArray& rest) {
        boundAt.append(globals.size() + 4);
        QByteArray d;
        appendLe32(d, 0);
        d += rest;
        globals += recordBytes(rtBoundSheet, d);
    };
    for (const Record& r : m_globals) {
        if (!r.table) {
            globals += recordBytes(r.type, r.data);
            continue;
        }
        switch (r.type) {
        case rtFont:
            for (const QByteArray& f : m_fonts)
                globals += recordBytes(rtFont, f);
            break;
        case rtFormat:
            for (const auto& [i, code] : m_formats) {
                QByteArray d;
                appendLe16(d, quint16(i));
                d += unicodeString(code, false);
                globals += recordBytes(rtFormat, d);
            }
            break;
        case rtXf:
            for (const QByteArray& x : m_xfs)
                globals += recordBytes(rtXf, x);
            break;
        case rtBoundSheet: {
            QByteArray first = m_sheetBoundFlags;
            first += unicodeString(m_sheetName, true);
            writeBound(first);
            for (const OtherSheet& s : m_otherSheets)
                writeBound(s.bound);
            break;
        }
        case rtSst: {
            QList<qsizetype> recordStart;
            for (int k = 0; k < sst.records.size(); ++k) {
                QByteArray d = sst.records[k];
                if (k == 0) {
                    QByteArray head;
                    // The first record carries the total number of references and the number of
                    // unique strings.
                    appendLe32(head, references);
                    appendLe32(head, quint32(strings.size()));
                    d.prepend(head);
                }
                recordStart.append(globals.size());
                globals += recordBytes(k == 0 ? rtSst : rtContinue, d);
            }
            // EXTSST: the position of every eighth string.
            QByteArray ext;
            appendLe16(ext, 8);
            for (qsizetype k = 0; k < sst.places.size(); k += 8) {
                const auto& p = sst.places[k];
                // The position counts from the record's start, including its 4-byte header and, in
                // the SST itself, the 8 count bytes: the first string gives 12.
                const qsizetype inRecord = p.offset + (p.record == 0 ? 8 : 0) + 4;
                appendLe32(ext, quint32(recordStart[p.record] + inRecord));
                appendLe16(ext, quint16(inRecord));
                appendLe16(ext, 0);
            }
            // With 8 bytes per bucket plus 2, more than 1027 buckets (over 8216 strings) would not
            // fit, and EXTSST is then left out.
            if (ext.size() <= kMaxRecord)
                globals += recordBytes(rtExtSst, ext);
            break;
        }
        default:
            break;
        }
    }

    // The first sheet.
    QByteArray sheet;
    for (const Record& r : m_sheetHead) {
        if (!r.table) {
            sheet += recordBytes(r.type, r.data);
        } else if (r.type == rtColInfo) {
            for (const ColInfo& c : m_cols) {
                QByteArray d;
                appendLe16(d, quint16(c.first));
                appendLe16(d, quint16(c.last));
                appendLe16(d, quint16(c.width));
                appendLe16(d, c.xf);
                appendLe16(d, c.flags);
                appendLe16(d, 0);
                sheet += recordBytes(rtColInfo, d);
            }
        } else if (r.type == rtDimensions) {
            // The dimensions come from the rows that hold cells, not from rows with row info only.
            sheet += recordBytes(
                rtDimensions, m_cells.empty() ? dimensions(0, 0, 0, 0)
                                              : dimensions(m_cells.begin()->first, lastRow() + 1, minCol, maxCol + 1));
        }
    }
    sheet += cells;
    for (const Record& r : m_sheetTail) {
        if (!r.table) {
            sheet += recordBytes(r.type, r.data);
        } else if (r.type == rtMergedCells) {
            // 2500 merges become records of 1026, 1026 and 448 ranges.
            for (qsizetype k = 0; k < m_merges.size(); k += kMaxMergesPerRecord) {
                QByteArray d;
                const qsizetype n = std::min<qsizetype>(kMaxMergesPerRecord, m_merges.size() - k);
                appendLe16(d, quint16(n));
                for (qsizetype j = k; j < k + n; ++j) {
                    appendLe16(d, quint16(m_merges[j].firstRow));
                    appendLe16(d, quint16(m_merges[j].lastRow));
                    appendLe16(d, quint16(m_merges[j].firstCol));
                    appendLe16(d, quint16(m_merges[j].lastCol));
                }
                sheet += recordBytes(rtMergedCells, d);
            }
        }
    }

    QByteArray out = globals;
    // The first sheet follows the globals, then the others in the same order as writeBound, so
    // boundAt[k] pairs with sheetAt[k].
    QList<qsizetype> sheetAt{out.size()};
    out += sheet;
    for (const QByteArray& o : others) {
        sheetAt.append(out.size());
        out += o;
    }
    for (qsizetype k = 0; k < boundAt.size() && k < sheetAt.size(); ++k)
        putLe32(out, boundAt[k], quint32(sheetAt[k]));
    return out;
}

QByteArray XlsWorkbook::write() const {
    // The stream is stored as the compound file's only stream, named "Workbook", the name read()
    // looks for.
    return CompoundFile::write({{QStringLiteral("Workbook"), workbookStream()}});
}

} // namespace vx
