// The quote window's ".DOC" and ".XLS" commands, driven offscreen: the file written into the
// documents folder's "Quotes" and handed to the desktop, the notice and hourglass while the
// workbook is made, and a template that cannot be used.
#include "Sandbox.h"
#include "common/MessageBoxes.h"
#include "common/UrlLauncher.h"
#include "platform/Paths.h"
#include "platform/RtfDocument.h"
#include "platform/XlsWorkbook.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QToolBar>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

// Fixture that builds a shown quote window on the sandbox's "app" and "docs" folders. It puts a
// recording URL opener in place and loads a quote with one header row and one item. The destructor
// puts the earlier opener back.
struct OfficeWindow {
    RecordingMessageBoxes boxes;
    QList<QUrl> opened;
    // One entry per opened URL, recording whether the export notice was on screen at the moment
    // the file was handed to the desktop.
    QList<bool> noticeShown;
    TURL::Opener previousOpener;
    std::unique_ptr<TSalesQuoteFrm> w;

    OfficeWindow() {
        auto* box = vxtest::Sandbox::current();
        TSalesQuoteFrm::Setup s;
        s.appDataDir = box->path("app");
        s.documentsDir = box->path("docs");
        s.messages = &boxes;
        // The opener records each URL and returns true. It reads w, so it only works once the
        // window below has been made.
        previousOpener = TURL::setOpener([this](const QUrl& url) {
            opened << url;
            // exportNotice() is checked for null before its visibility is read.
            noticeShown << (w->exportNotice() && w->exportNotice()->isVisible());
            return true;
        });
        w = std::make_unique<TSalesQuoteFrm>(s);
        w->resize(900, 620);
        w->show();
        SalesQuote q = w->editor().quote();
        // The prepared-by name gives the proposed file name, "Quote From Pat Seller" in the tests
        // below.
        q.preparedBy = "Pat Seller";
        q.salesTaxPercentage = "8.000";
        q.rows = {QuoteRow::headerRow("Workstations"),
                  QuoteRow::item("3", "VT4410-A2-LONG-PART-NUMBER-123", "Tower 4410 workstation", "$100.00", "10 %")};
        w->editor().setQuote(q);
    }
    ~OfficeWindow() {
        // The window is destroyed explicitly before the global opener is restored.
        w.reset();
        TURL::setOpener(previousOpener);
    }
    // Finds a toolbar action by its icon text and gives nullptr if there is none. The window must
    // have a QToolBar child, since the findChild result is used without a check.
    QAction* toolbarAction(const QString& text) const {
        for (QAction* a : w->findChild<QToolBar*>()->actions())
            if (a->iconText() == text)
                return a;
        return nullptr;
    }
    // Lists only the .xls and .rtf files in docs/Quotes, by name. " (2)" sorts before ".", which
    // gives the order expected below.
    QStringList written() const {
        return QDir(vxtest::Sandbox::current()->path("docs/Quotes")).entryList({"*.xls", "*.rtf"}, QDir::Files);
    }
};

} // namespace

TEST(QuoteOfficeCommands, ExportsOpenTheFileWrittenIntoTheQuotesFolder) {
    OfficeWindow f;
    // Both templates were put in place when the window was made.
    EXPECT_TRUE(QFile::exists(vxtest::Sandbox::current()->path("app/Quotes/") + kExcelTemplateName));
    EXPECT_TRUE(QFile::exists(vxtest::Sandbox::current()->path("app/Quotes/") + kWordTemplateName));

    QAction* xls = f.toolbarAction(".XLS");
    ASSERT_TRUE(xls);
    EXPECT_EQ(xls->toolTip(), "As Excel Document");
    xls->trigger();
    ASSERT_EQ(f.opened.size(), 1);
    // The notice was visible when the file was opened. Afterwards it is hidden again and no
    // override cursor is left.
    EXPECT_EQ(f.noticeShown, QList<bool>{true});
    EXPECT_FALSE(f.w->exportNotice()->isVisible());
    EXPECT_EQ(f.w->exportNotice()->text(), "Exporting to Microsoft Excel Format\n\nPlease Wait...");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const QString xlsPath = f.opened[0].toLocalFile();
    EXPECT_EQ(xlsPath, vxtest::Sandbox::current()->path("docs/Quotes/Quote From Pat Seller.xls"));
    const auto book = XlsWorkbook::read(vxtest::readFile(xlsPath));
    ASSERT_TRUE(book);
    // The long part number reaches row 8, column 1 of the workbook whole.
    EXPECT_EQ(book->displayText(8, 1), "VT4410-A2-LONG-PART-NUMBER-123");

    QAction* doc = f.toolbarAction(".DOC");
    ASSERT_TRUE(doc);
    doc->trigger();
    ASSERT_EQ(f.opened.size(), 2);
    const auto rtf = RtfDocument::parse(vxtest::readFile(f.opened[1].toLocalFile()));
    ASSERT_TRUE(rtf);
    EXPECT_TRUE(rtf->plainText().contains("VT4410-A2-LONG-PART-NUMBER-123"));
    // For the DOC export the notice was not showing when the file was handed over.
    EXPECT_EQ(f.noticeShown.last(), false);
    // A second workbook takes the next free name.
    xls->trigger();
    // The second .xls export finds the first name taken and writes "Quote From Pat Seller
    // (2).xls".
    EXPECT_EQ(f.written(),
              QStringList({"Quote From Pat Seller (2).xls", "Quote From Pat Seller.rtf", "Quote From Pat Seller.xls"}));
    EXPECT_TRUE(f.boxes.shown.isEmpty());
}

TEST(QuoteOfficeCommands, ATemplateThatCannotBeUsedIsNamedAndNothingIsLeft) {
    OfficeWindow f;
    // Overwrites the Excel template made at construction with text that is not a workbook.
    const QString tpl = vxtest::Sandbox::current()->writeFile("app/Quotes/" + kExcelTemplateName, "not a workbook");
    f.toolbarAction(".XLS")->trigger();
    EXPECT_TRUE(f.opened.isEmpty());
    ASSERT_EQ(f.boxes.shown.size(), 1);
    // The message names the template by its full path in double quotes.
    EXPECT_TRUE(f.boxes.shown[0].text.contains("\"" + tpl + "\"")) << qPrintable(f.boxes.shown[0].text);
    EXPECT_FALSE(f.w->exportNotice()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // No partial workbook is left in the quotes folder.
    EXPECT_TRUE(f.written().isEmpty());
}
