// Workbooks from outside (templates the user edited and saved in another program): the compound
// file container and the BIFF8 records in it, read as the Excel export reads its template. What
// reads must write back to a container and a workbook that read again with the same cells.
// fuzz target links: vx_platform
#include "FuzzSupport.h"

#include "platform/CompoundFile.h"
#include "platform/XlsWorkbook.h"

using namespace vx;

namespace {

constexpr int kCheckedRows = 64;

XlsWorkbook sample() {
    XlsWorkbook b;
    const int bold = b.addFont(QStringLiteral("Arial"), 200, true);
    const quint16 money =
        b.addCellFormat(bold, b.addNumberFormat(QStringLiteral("\"$\"#,##0.00")), XlsWorkbook::AlignRight, false);
    b.setText(0, 0, QStringLiteral("<#CompanyInfo>"));
    b.setText(1, 1, QString(300, QChar(0x4e2d)));
    b.setNumber(2, 0, 3);
    b.setNumber(2, 3, 25.5);
    b.setCellFormat(2, 3, money);
    b.setFormula(2, 5, QStringLiteral("=ROUND(SUM(A3*D3)-SUM(A3*D3)*E3,2)"));
    b.setFormula(3, 5, QStringLiteral("=Sum(F1:F3)"));
    b.merge({0, 0, 3, 5});
    b.setRowHeight(0, 1800);
    b.setColumnWidth(1, 3000);
    b.calculate();
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const XlsWorkbook b = sample();
        return vxfuzz::Seeds{
            {"workbook.xls", b.write()},
            {"stream.bin", b.workbookStream()},
            {"two-streams.cf",
             CompoundFile::write({{QStringLiteral("Workbook"), b.workbookStream()}, {QStringLiteral("Other"), "x"}})},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    if (const auto file = CompoundFile::read(bytes)) {
        QList<CompoundFile::Stream> streams;
        for (const QString& name : file->streamNames())
            if (!name.isEmpty() && name.size() <= 31)
                streams.append({name, *file->stream(name)});
        const QByteArray again = CompoundFile::write(streams);
        if (!again.isEmpty()) {
            const auto back = CompoundFile::read(again);
            VX_FUZZ_CHECK(back);
            for (const auto& s : streams)
                VX_FUZZ_CHECK(back->stream(s.name) && back->stream(s.name)->startsWith(s.data));
        }
    }

    auto book = CompoundFile::hasSignature(bytes) ? XlsWorkbook::read(bytes) : XlsWorkbook::readStream(bytes);
    if (!book)
        return 0;
    book->calculate();
    const auto back = XlsWorkbook::readStream(book->workbookStream());
    VX_FUZZ_CHECK(back);
    for (int row = 0; row < kCheckedRows; ++row)
        for (int col = 0; col < 8; ++col)
            VX_FUZZ_CHECK(back->displayText(row, col) == book->displayText(row, col));
    // The row operations of the export.
    book->deleteRow(7);
    book->insertRow(8);
    book->copyRow(7, 8);
    book->calculate();
    VX_FUZZ_CHECK(XlsWorkbook::readStream(book->workbookStream()));
    return 0;
}
