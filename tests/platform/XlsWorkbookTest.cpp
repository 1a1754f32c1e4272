/*
 * Tests XlsWorkbook: sheets built in memory with fonts, number and cell formats, text, numbers,
 * formulas, merges, sizes and a JPEG picture are calculated, written into a compound file and read
 * back. Round trips are compared value by value, and byte for byte on the workbook stream. Row
 * deletion, insertion and copying are also checked. The helpers patch the raw stream to make
 * damaged inputs: recordAt walks BIFF records, each a 16-bit type and a 16-bit length followed by
 * that many bytes, and put16 overwrites one little-endian word. Every damaged input must make read
 * fail with a non-empty error.
 */
#include "platform/XlsWorkbook.h"
#include "platform/CompoundFile.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace vx;

namespace {

XlsWorkbook sample() {
    XlsWorkbook b;
    // addFont and addNumberFormat return indexes that addCellFormat combines into the format
    // applied to the price cell at (1, 1).
    const int bold = b.addFont(QStringLiteral("Arial"), 240, true);
    const int money = b.addNumberFormat(QStringLiteral("\"$\"#,##0.00"));
    const quint16 xf = b.addCellFormat(bold, money, XlsWorkbook::AlignRight, false);
    b.setText(0, 0, QStringLiteral("Quote \u20ac \u4e2d"));
    b.setNumber(1, 0, 3);
    b.setNumber(1, 1, 269.5);
    b.setCellFormat(1, 1, xf);
    b.setFormula(1, 2, QStringLiteral("=SUM(A2*B2)-SUM(A2*B2)*0.1"));
    b.setFormula(2, 2, QStringLiteral("=Sum(C2:C2)"));
    b.merge({3, 3, 0, 3});
    b.setColumnWidth(1, 5000);
    b.setRowHeight(0, 1200);
    return b;
}

void put16(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}

// The offset of the first record of a type in a workbook stream.
qsizetype recordAt(const QByteArray& s, quint16 type) {
    // The bound at + 4 <= size keeps the 4-byte header readable; each step skips the header plus
    // its length, so a record of length 2 at offset 0 leads to offset 6. Gives -1 when no record
    // of the type is found.
    for (qsizetype at = 0; at + 4 <= s.size();) {
        if (qFromLittleEndian<quint16>(s.constData() + at) == type)
            return at;
        at += 4 + qFromLittleEndian<quint16>(s.constData() + at + 2);
    }
    return -1;
}

} // namespace

TEST(XlsWorkbook, WritesAndReadsCellsFormatsAndLayout) {
    XlsWorkbook b = sample();
    b.calculate();
    // Worked value: A2 * B2 = 3 * 269.5 = 808.5, less 10% (80.85) gives 727.65; C3 sums only C2,
    // so it holds the same value.
    EXPECT_DOUBLE_EQ(*b.numberValue(1, 2), 727.65);
    EXPECT_DOUBLE_EQ(*b.numberValue(2, 2), 727.65);
    QString error;
    const auto r = XlsWorkbook::read(b.write(), &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->displayText(0, 0), QStringLiteral("Quote \u20ac \u4e2d"));
    EXPECT_EQ(r->numberValue(1, 1), 269.5);
    EXPECT_EQ(r->formulaText(1, 2), QStringLiteral("=SUM(A2*B2)-SUM(A2*B2)*0.1"));
    // The formula was set as "=Sum(...)" but reads back as "=SUM(...)": function names come back
    // in upper case.
    EXPECT_EQ(r->formulaText(2, 2), QStringLiteral("=SUM(C2:C2)"));
    EXPECT_DOUBLE_EQ(*r->numberValue(2, 2), 727.65);
    EXPECT_EQ(r->numberFormatCode(r->numberFormatOf(r->cellFormat(1, 1))), QStringLiteral("\"$\"#,##0.00"));
    EXPECT_EQ(r->alignmentOf(r->cellFormat(1, 1)), XlsWorkbook::AlignRight);
    EXPECT_EQ(r->merges(), QList<XlsRange>({{3, 3, 0, 3}}));
    EXPECT_EQ(r->columnWidth(1), 5000);
    EXPECT_EQ(r->rowHeight(0), 1200);
    // What was read writes back to the same stream.
    EXPECT_EQ(r->workbookStream(), b.workbookStream());
}

TEST(XlsWorkbook, RowOperationsMoveCellsAndMergesButNotFormulaReferences) {
    XlsWorkbook b;
    for (int row = 0; row < 5; ++row)
        b.setText(row, 0, QStringLiteral("r%1").arg(row));
    b.setFormula(4, 1, QStringLiteral("=SUM(A1:A2)"));
    b.merge({3, 3, 0, 2});
    b.setRowHeight(3, 400);
    // Deleting row 1 moves each row below it up by one: the text "r2" lands in row 1, the merge
    // moves from row 3 to row 2, and the 400 height follows it.
    b.deleteRow(1);
    EXPECT_EQ(b.displayText(1, 0), QStringLiteral("r2"));
    EXPECT_EQ(b.merges(), QList<XlsRange>({{2, 2, 0, 2}}));
    EXPECT_EQ(b.rowHeight(2), 400);
    // Inserting row 1 pushes rows down again, so the merge returns to row 3; copyRow then fills
    // the new row with row 0's text.
    b.insertRow(1);
    b.copyRow(0, 1);
    EXPECT_EQ(b.displayText(1, 0), QStringLiteral("r0"));
    EXPECT_EQ(b.displayText(2, 0), QStringLiteral("r2"));
    EXPECT_EQ(b.merges(), QList<XlsRange>({{3, 3, 0, 2}}));
    // The formula cell moved up and back down, but its text still reads A1:A2: references are not
    // rewritten when rows shift.
    EXPECT_EQ(b.formulaText(4, 1), QStringLiteral("=SUM(A1:A2)"));
    // Cloning format 15 with the same alignment and wrap a second time returns the same index, so
    // identical formats are not added twice.
    const quint16 left = b.cloneFormat(15, XlsWorkbook::AlignLeft, false);
    EXPECT_EQ(b.alignmentOf(left), XlsWorkbook::AlignLeft);
    EXPECT_FALSE(b.wrapsText(left));
    EXPECT_EQ(b.cloneFormat(15, XlsWorkbook::AlignLeft, false), left);
    // A formula with an unclosed parenthesis is rejected and leaves the cell's earlier text in
    // place.
    EXPECT_FALSE(b.setFormula(0, 0, QStringLiteral("=SUM(A1")));
    EXPECT_EQ(b.displayText(0, 0), QStringLiteral("r0"));
}

TEST(XlsWorkbook, LongStringTablesContinueAcrossRecords) {
    XlsWorkbook b;
    // Forty strings of 700 to 739 characters each, alternating é and x, with a CJK character added
    // to every third one, far more text than one record holds.
    for (int row = 0; row < 40; ++row)
        b.setText(row, 0,
                  QString(700 + row, QChar(row % 2 ? u'x' : u'\u00e9')) +
                      (row % 3 ? QString() : QStringLiteral("\u4e2d")));
    const auto r = XlsWorkbook::read(b.write());
    ASSERT_TRUE(r);
    for (int row = 0; row < 40; ++row)
        EXPECT_EQ(r->displayText(row, 0), b.displayText(row, 0)) << row;
}

TEST(XlsWorkbook, RefusesWorkbooksThatDoNotRead) {
    const QByteArray stream = sample().workbookStream();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray encrypted = stream;
    {
        // FILEPASS in place of the code page record.
        const qsizetype at = recordAt(encrypted, 0x0042);
        put16(encrypted, at, 0x002F);
    }
    QByteArray badString = stream;
    {
        const qsizetype at = recordAt(badString, 0x00FD);
        // In the 0x00FD cell record, the 4-byte header and 6 bytes of row, column and format come
        // before the 32-bit string index; 99 points well past the strings the sample has.
        qToLittleEndian<quint32>(99, badString.data() + at + 4 + 6);
    }
    QByteArray pastEnd = stream;
    // The length field of the first 0x0208 record is raised to 8000, so the record claims bytes
    // beyond the end of the stream.
    put16(pastEnd, recordAt(pastEnd, 0x0208) + 2, 8000);
    // The first three cases wrap a patched stream as the "Workbook" stream of a compound file; the
    // rest give an unpatched stream under another name, a raw stream cut short, and text that is
    // no workbook at all.
    const Case cases[] = {
        {"encrypted", CompoundFile::write({{QStringLiteral("Workbook"), encrypted}})},
        {"string index out of range", CompoundFile::write({{QStringLiteral("Workbook"), badString}})},
        {"record past its stream", CompoundFile::write({{QStringLiteral("Workbook"), pastEnd}})},
        {"no workbook stream", CompoundFile::write({{QStringLiteral("WordDocument"), stream}})},
        {"truncated stream", stream.left(stream.size() - 30)},
        {"not a workbook", QByteArray("{\\rtf1 hello}")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(XlsWorkbook::read(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(XlsWorkbook, APictureIsKeptThroughReadingAndRowOperations) {
    XlsWorkbook b = sample();
    // JPEG start and end markers around 12000 filler bytes, so the picture data is larger than one
    // record holds.
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(12000, 'j') + QByteArray("\xFF\xD9", 2);
    ASSERT_TRUE(b.addJpegPicture(jpeg, {0, 0, 0, 0, 2, 850, 1, 0}));
    EXPECT_FALSE(b.addJpegPicture(jpeg, {}));
    auto r = XlsWorkbook::read(b.write());
    ASSERT_TRUE(r);
    r->deleteRow(2);
    const QByteArray stream = r->workbookStream();
    // The drawing group (with the JPEG, continued past one record), the drawing and its object.
    EXPECT_GE(recordAt(stream, 0x00EB), 0);
    // recordAt finds the stream's first 0x0809 record, so this asks that the 0x00EC drawing record
    // comes somewhere after it.
    EXPECT_GE(recordAt(stream, 0x00EC), recordAt(stream, 0x0809 + 0) + 1);
    EXPECT_GE(recordAt(stream, 0x005D), 0);
    // Both ends of the picture data are still present after the read and the row deletion.
    EXPECT_TRUE(stream.contains(jpeg.left(2000)));
    EXPECT_TRUE(stream.contains(jpeg.right(2000)));
    EXPECT_LT(recordAt(stream, 0x00EB), recordAt(stream, 0x00FC)); // before the string table
}
