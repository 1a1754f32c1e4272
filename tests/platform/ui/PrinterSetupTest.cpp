// The default printer without a print queue: the PDF output stands in, on the paper of the locale.
#include "platform/ui/PrinterSetup.h"

#include "Sandbox.h"

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// The ignore switches and the default locale are process-wide. TearDown resets them so later tests
// start from the system state.
class PrinterSetupTest : public ::testing::Test {
protected:
    // With the print queues hidden, the PDF output is the only printer left to choose.
    void SetUp() override { setIgnorePrintQueues(true); }
    void TearDown() override {
        setIgnorePrintQueues(false);
        setIgnorePrinters(false);
        QLocale::setDefault(QLocale::system());
    }
};

} // namespace

// Letter is expected for the United States, both Canadian locales and Mexico. A4 is expected for
// every other locale in the table.
TEST_F(PrinterSetupTest, PdfOutputIsTheDefaultPrinterOnThePaperOfTheLocale) {
    struct Case {
        const char* locale;
        QPageSize::PageSizeId paper;
    } cases[] = {
        {"en_US", QPageSize::Letter}, {"en_CA", QPageSize::Letter}, {"fr_CA", QPageSize::Letter},
        {"es_MX", QPageSize::Letter}, {"en_GB", QPageSize::A4},     {"de_DE", QPageSize::A4},
        {"fr_FR", QPageSize::A4},     {"ja_JP", QPageSize::A4},     {"en_AU", QPageSize::A4},
    };
    for (const Case& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(localePaperSize(locale), c.paper) << c.locale;
        // currentPageSetup takes its paper from the default locale, so the default is set before
        // each query.
        QLocale::setDefault(locale);
        const PageSetup s = currentPageSetup();
        EXPECT_TRUE(s.hasPrinter()) << c.locale;
        EXPECT_TRUE(s.pdfOutput) << c.locale;
        // With no queue, the chosen printer is the PDF output under this display name.
        EXPECT_EQ(s.printerName, "Print to File (PDF)") << c.locale;
        EXPECT_EQ(s.layout.pageSize().id(), c.paper) << c.locale;
        // The page keeps the configured margins inside the paper.
        EXPECT_GT(s.layout.paintRect(QPageLayout::Point).left(), 0) << c.locale;
    }
}

TEST_F(PrinterSetupTest, NoPrinterAtAllStaysAFailure) {
    // When printers are ignored as well, there is not even a PDF output, so the setup reports no
    // printer.
    setIgnorePrinters(true);
    const PageSetup s = currentPageSetup();
    EXPECT_FALSE(s.hasPrinter());
    EXPECT_FALSE(s.pdfOutput);
}

TEST_F(PrinterSetupTest, PrinterPointedAtThePdfOutputWritesTheChosenFile) {
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // usePrinter carries the setup over to a real QPrinter: PDF output format and the A4 paper of
    // de_DE.
    QPrinter printer(QPrinter::HighResolution);
    usePrinter(printer, currentPageSetup());
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    const QString file = vxtest::Sandbox::current()->path("printed.pdf");
    printer.setOutputFileName(file);
    {
        QPainter p(&printer);
        ASSERT_TRUE(p.isActive());
        p.drawText(QPointF(100, 100), QStringLiteral("printed"));
    }
    // A PDF file begins with the "%PDF" header.
    EXPECT_TRUE(vxtest::readFile(file).startsWith("%PDF"));
}

// The paper the user chose holds on the PDF output whatever the locale, until cleared.
TEST_F(PrinterSetupTest, ChosenPaperHoldsOverTheLocalesPaper) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The configured layout is saved here and written back at the end, so the chosen A5 layout
    // cannot reach other tests.
    const QPageLayout before = configuredPageLayout();
    setChosenPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    PageSetup s = currentPageSetup();
    EXPECT_TRUE(s.pdfOutput);
    EXPECT_EQ(s.layout.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(s.layout.orientation(), QPageLayout::Landscape);
    clearChosenPageLayout();
    setConfiguredPageLayout(before);
    // Once the choice is cleared and the configuration restored, the en_US paper (Letter) applies
    // again.
    EXPECT_EQ(currentPageSetup().layout.pageSize().id(), QPageSize::Letter);
}
