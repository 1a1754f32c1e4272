#pragma once
// A spreadsheet workbook in the Excel 97-2003 format (BIFF8 records in the "Workbook" stream of a
// compound file), read into a model and written back. Modelled: the global tables (fonts, number
// formats, cell formats; styles and palette kept as they stand; the string table built anew on
// writing) and the first sheet's cells, row heights, column widths and merged ranges. Records it
// does not model are kept where their place allows (the drawing records of a picture, other
// sheets) and dropped otherwise with a line in log(). Rows and columns count from 0 here.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vx {

struct XlsCell {
    enum class Kind { Blank, Number, Text, Bool, Error, Formula };
    // What a formula last gave.
    enum class Cached { Number, Text, Bool, Error, Empty };
    Kind kind = Kind::Blank;
    quint16 xf = 15;
    double number = 0;
    QString text;
    bool boolean = false;
    quint8 error = 0;
    QByteArray tokens; // formula tokens (the BIFF8 parsed expression)
    Cached cached = Cached::Number;
};

struct XlsRange {
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    bool operator==(const XlsRange& other) const = default;
};

class XlsWorkbook {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxCols = 256;
    enum Align { AlignGeneral = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

    // A workbook with the default tables and one empty sheet "Sheet1".
    XlsWorkbook();

    // From a compound file's bytes (or the bare "Workbook" stream); nothing when it does not read.
    static std::optional<XlsWorkbook> read(const QByteArray& bytes, QString* error = nullptr);
    static std::optional<XlsWorkbook> readStream(const QByteArray& stream, QString* error = nullptr);
    // The compound file, and the "Workbook" stream in it.
    QByteArray write() const;
    QByteArray workbookStream() const;

    const QStringList& log() const { return m_log; }

    // Cells of the first sheet.
    const XlsCell* cell(int row, int col) const;
    // A text cell's text, a number as the shortest decimal, a formula's cached result.
    QString displayText(int row, int col) const;
    std::optional<double> numberValue(int row, int col) const;
    void setText(int row, int col, const QString& text);
    void setNumber(int row, int col, double value);
    void setBlank(int row, int col);
    // "=SUM(F8:F10)", "=A8*D8-E8": references, areas, numbers, + - * /, parentheses and SUM.
    // False when the formula does not compile; the cell is then left as it was.
    bool setFormula(int row, int col, const QString& formula);
    // The formula of a cell as text ("=SUM(F8:F10)"); empty when not a formula or not understood.
    QString formulaText(int row, int col) const;
    void removeCell(int row, int col);
    int lastRow() const; // -1 when the sheet holds no cell
    int rowCount() const { return lastRow() + 1; }

    // Cell formats.
    quint16 cellFormat(int row, int col) const;
    void setCellFormat(int row, int col, quint16 xf);
    // A copy of a cell format with another alignment and wrapping; returns its index.
    quint16 cloneFormat(quint16 xf, std::optional<Align> horizontal, std::optional<bool> wrap);
    int numberFormatOf(quint16 xf) const;
    Align alignmentOf(quint16 xf) const;
    bool wrapsText(quint16 xf) const;
    int xfCount() const { return int(m_xfs.size()); }
    // The number format code of an index (built-in formats by their usual codes).
    QString numberFormatCode(int index) const;

    // Tables for writing templates.
    int addFont(const QString& name, int heightTwips, bool bold, bool italic = false);
    int addNumberFormat(const QString& code);
    quint16 addCellFormat(int font, int numberFormat, Align horizontal, bool wrap, int vertical = 2);

    // Rows (the row operations move cells, row heights and merged ranges; formula tokens stay).
    void deleteRow(int row);
    // count empty rows before row.
    void insertRow(int row, int count = 1);
    void copyRow(int from, int to);
    int rowHeight(int row) const; // twips; -1 when the row keeps the default height
    void setRowHeight(int row, int twips);

    QList<XlsRange> merges() const { return m_merges; }
    void merge(const XlsRange& range);

    int columnWidth(int col) const; // 1/256 of a character; -1 when default
    void setColumnWidth(int col, int width);

    // Evaluates every formula of the first sheet and stores each result, so readers that do not
    // recalculate show it. Formulas it cannot evaluate keep their results.
    void calculate();

    QString sheetName() const { return m_sheetName; }

    // How the first sheet prints: the paper (1 Letter, 9 A4), the orientation and, when fitted,
    // how many pages wide and high it shrinks to (0: as many as it takes).
    struct PageSetup {
        quint16 paperSize = 1;
        bool landscape = false;
        bool fitToPages = false;
        quint16 fitWidth = 1, fitHeight = 0;
    };
    // Nothing when the sheet carries no page setup.
    std::optional<PageSetup> pageSetup() const;
    void setPageSetup(const PageSetup& setup);

    // Raw records the writer keeps as they stand: the drawing group of the globals and the
    // drawing of the first sheet (a picture object), appended before the sheet's end.
    void addGlobalRecord(quint16 type, const QByteArray& data);
    void addSheetRecord(quint16 type, const QByteArray& data);

    // A JPEG picture on the first sheet, anchored from cell (row1, col1) to (row2, col2) with
    // offsets in 1/1024 of a column's width and 1/256 of a row's height. For a workbook without
    // drawings (a template being made); false when it already has some.
    struct Anchor {
        int col1 = 0, dx1 = 0, row1 = 0, dy1 = 0, col2 = 0, dx2 = 0, row2 = 0, dy2 = 0;
    };
    bool addJpegPicture(const QByteArray& jpeg, const Anchor& anchor);

    struct Record {
        quint16 type = 0;
        QByteArray data;
        bool table = false; // stands for a modelled table written in its place
    };

private:
    friend class XlsReader;
    using Row = std::map<int, XlsCell>;
    struct RowInfo {
        int height = -1;
        quint32 flags = 0;
    };
    struct ColInfo {
        int first = 0, last = 0, width = 0;
        quint16 xf = 15, flags = 0;
    };

    XlsCell& at(int row, int col);
    std::optional<double> evaluate(int row, int col, int depth, std::map<std::pair<int, int>, int>& state);

    QList<Record> m_globals;
    QList<QByteArray> m_fonts;
    QList<std::pair<int, QString>> m_formats;
    QList<QByteArray> m_xfs;
    QString m_sheetName = QStringLiteral("Sheet1");
    QByteArray m_sheetBoundFlags = QByteArray(2, '\0');
    QList<Record> m_sheetHead, m_sheetTail;
    std::map<int, Row> m_cells;
    std::map<int, RowInfo> m_rows;
    QList<ColInfo> m_cols;
    QList<XlsRange> m_merges;
    // Further sheets, kept as records; their text cells point into the old string table.
    struct OtherSheet {
        QByteArray bound; // BOUNDSHEET after its position field
        QList<Record> records;
    };
    QList<OtherSheet> m_otherSheets;
    QStringList m_oldStrings;
    QStringList m_log;
};

} // namespace vx
