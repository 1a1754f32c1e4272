// The Gateway's help window on its stored manual and on hand-made ones: header files extracted
// once, the contents, links, find, printing and the printer set-up without a printer (offscreen).
#include "GatewayTestSupport.h"
#include "Screenshot.h"

#include "catalog/ui/HtmlPDFView.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "gateway/ui/GatewayHelpForm.h"
#include "platform/ZipArchive.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace vxtest;
using vx::gateway::GatewayHelpHost;
using vx::gateway::THelpForm;

namespace {

// Builds the host that each help window is made from. Boxes are recorded, and openUrl only records
// the URL it is given.
class GatewayHelpTest : public testing::Test {
protected:
    // The stored manual is the default; other tests pass a hand-made zip. The help folder lies in
    // the sandbox, so extracted files can be checked directly.
    GatewayHelpHost host(const QByteArray& helpFile = vx::gateway::storedGatewayHelpFile()) {
        GatewayHelpHost h;
        h.helpDir = Sandbox::current()->path("Tavro Gateway HF") + "/";
        h.fileVersion = "7.40.2.5";
        h.productVersion = "7.40";
        h.helpFile = helpFile;
        h.headerFooterZip = vx::gateway::storedHeaderData();
        h.boxes = &m_boxes;
        // Returning true tells the window the link was opened.
        h.openUrl = [this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        };
        return h;
    }
    static QString shownText(THelpForm& form) { return form.Viewer->browser()->toPlainText(); }

    vx::RecordingMessageBoxes m_boxes;
    QStringList m_opened;
};

TEST_F(GatewayHelpTest, OpenedTwiceExtractsTheHeaderFilesOnceAndWritesTheManualEachTime) {
    ASSERT_FALSE(vx::gateway::storedGatewayHelpFile().isEmpty());
    ASSERT_FALSE(vx::gateway::storedHeaderData().isEmpty());
    const GatewayHelpHost h = host();
    {
        THelpForm form(h);
        form.FormCreate();
        // True only in the window that extracted the header files. The second window finds them
        // present and reports false.
        EXPECT_TRUE(form.headerFilesExtracted());
        for (const QString& name : {vx::kHelpHeaderName, vx::kHelpFooterName, vx::kHelpLogoName})
            EXPECT_TRUE(QFile::exists(h.helpDir + name)) << name.toStdString();
        EXPECT_EQ(form.windowTitle(), "Gateway Help");
        EXPECT_EQ(form.size(), QSize(1024, 630));
        EXPECT_EQ(form.StatusLabel->text(), "Quelt Varnex Gateway Help - Version 7.40.2.5");
        EXPECT_TRUE(form.DocumentTitle->isEnabled());
        QStringList top;
        for (int i = 0; i < form.Sections->topLevelItemCount(); ++i)
            top << form.Sections->topLevelItem(i)->text(0);
        EXPECT_EQ(top, QStringList({"Introduction", "The Tray Menu", "Settings", "Logs", "Service", "Uninstall"}));
        ASSERT_EQ(form.Sections->topLevelItem(1)->childCount(), 3);
        EXPECT_EQ(form.Sections->topLevelItem(1)->child(0)->text(0), "Start Update");
        const QString text = shownText(form);
        // The test expects the product version in the manual's text and no [version] placeholder
        // left over.
        EXPECT_TRUE(text.contains("version 7.40.")) << text.left(400).toStdString();
        EXPECT_FALSE(text.contains("[version]"));
        EXPECT_FALSE(text.contains(QChar(0x2014)));
        form.show();
        screenshot(&form, "help-window");
        // After the logs topic is shown and the document title is clicked, the viewer is expected
        // to be scrolled away from the top.
        form.ShowHelpTopic("logs");
        form.DocumentTitleClick();
        screenshot(&form, "help-window-contents");
        EXPECT_TRUE(form.Viewer->verticalPosition() > 0);
    }
    // A damaged header file stays as it is (they are all there); the manual is written anew.
    Sandbox::current()->writeFile("Tavro Gateway HF/" + vx::kHelpFooterName, "<p>ours</p>");
    // A stale archive is overwritten with the host's help file each time a window opens.
    Sandbox::current()->writeFile("Tavro Gateway HF/" + vx::gateway::kGatewayHelpArchive, "stale");
    THelpForm again(h);
    again.FormCreate();
    // All three header files already exist, so none is extracted and the altered footer stays as
    // written.
    EXPECT_FALSE(again.headerFilesExtracted());
    EXPECT_EQ(readFile(h.helpDir + vx::kHelpFooterName), "<p>ours</p>");
    EXPECT_EQ(readFile(h.helpDir + vx::gateway::kGatewayHelpArchive), h.helpFile);
    EXPECT_TRUE(again.loaded());
}

TEST_F(GatewayHelpTest, AManualWithoutSectionsLeavesTheContentsDisabled) {
    struct Case {
        const char* name;
        QByteArray member, html;
        bool contents;
        QString shows;
    };
    // Contains a byte the window must not show as U+2014.
    const QByteArray plain = "<html><body><p>Only one page.</p><p>>\x97"
                             "Dash dropped.</p></body></html>";
    const QByteArray twoSections = "<html><body><kvSection name=\"One\"></kvSection><p>A</p>"
                                   "<kvSection name=\"Two\"></kvSection><p>B</p></body></html>";
    // Member names match in any letter case. With no manual member the contents stay disabled, and
    // the empty shows text requires nothing of the page.
    const Case cases[] = {
        {"no sections, name in another case", "GATEWAY HELP.HTML", plain, false, "Only one page."},
        {"two sections", "Gateway Help.html", twoSections, true, "B"},
        {"no manual member", "Other.html", twoSections, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THelpForm form(host(vx::writeZipData({{QString::fromLatin1(c.member), c.html}}, {})));
        form.FormCreate();
        EXPECT_EQ(form.DocumentTitle->isEnabled(), c.contents);
        EXPECT_TRUE(shownText(form).contains(c.shows));
        EXPECT_FALSE(shownText(form).contains(QChar(0x2014)));
    }
}

TEST_F(GatewayHelpTest, LinksFindAndPrinting) {
    GatewayHelpHost h = host();
    bool printer = false;
    int setups = 0;
    const QString pdf = Sandbox::current()->path("help.pdf");
    // printer switches what hasPrinter reports, so both Print Setup paths run in one window.
    h.hasPrinter = [&printer] { return printer; };
    h.printerSetupDialog = [&setups](QPrinter&) { ++setups; };
    // The dialog sends output to a PDF file, limits it to pages 1 to 2, and accepts.
    h.printDialog = [pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(1, 2);
        return true;
    };
    THelpForm form(h);
    form.FormCreate();
    form.show();

    // "Print Setup..." without a printer says so; with one it opens the set-up.
    form.PrintSetupClick();
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, "This computer does not have a printer installed!");
    EXPECT_EQ(int(m_boxes.shown[0].type), int(vx::MsgType::Information));
    printer = true;
    form.PrintSetupClick();
    EXPECT_EQ(setups, 1);
    // With a printer, the set-up opens and no further box appears.
    EXPECT_EQ(m_boxes.shown.size(), 1);

    form.PrintClick();
    // Printing sets these margins on the viewer.
    EXPECT_DOUBLE_EQ(form.Viewer->PrintMarginLeft, 0.25);
    EXPECT_DOUBLE_EQ(form.Viewer->PrintMarginRight, 0.0);
    EXPECT_DOUBLE_EQ(form.Viewer->PrintMarginTop, 0.0);
    EXPECT_DOUBLE_EQ(form.Viewer->PrintMarginBottom, 0.15);
    // Pages 1 and 2 of the manual.
    const QString written = QString::fromLatin1(readFile(pdf));
    // Counting /Type /Page objects, and not /Pages, confirms that exactly two pages were written.
    EXPECT_EQ(written.count(QRegularExpression("/Type\\s*/Page[^s]")), 2);

    // Programs never run; web and mail addresses open with the desktop.
    struct Link {
        const char* link;
        QStringList opened;
    };
    // A link naming a program is reported as handled but opens nothing.
    const Link links[] = {
        {"Setup.exe /s", {}},
        {"https://support.example.com/gateway", {"https://support.example.com/gateway"}},
        {"mailto:help@example.com", {"mailto:help@example.com"}},
    };
    for (const Link& l : links) {
        m_opened.clear();
        EXPECT_TRUE(form.LinkClick(QString::fromLatin1(l.link)));
        EXPECT_EQ(m_opened, l.opened) << l.link;
    }

    // Find: a match, and the Gateway keeps no statistics of its finds.
    form.FindBtnClick();
    form.FindText->setEditText("notification area");
    form.btnFindNextClick();
    EXPECT_EQ(form.btnFindNext->text(), "Find Next");
    EXPECT_FALSE(form.Viewer->selectedText().isEmpty());
    QStringList finds;
    // The find leaves no values under Stats\Help Finds.
    vx::ReadRegValueNames("Stats\\Help Finds", finds);
    EXPECT_TRUE(finds.isEmpty());
}

TEST_F(GatewayHelpTest, ShownModallyAndTheArchiveGoesAfterwards) {
    const GatewayHelpHost h = host();
    QStringList seen;
    // The zero-delay timer fires once the window's modal loop is running. It records whether the
    // window is modal and loaded, then closes it so that ShowGatewayHelp returns.
    QTimer::singleShot(0, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<THelpForm*>(w)) {
                seen << QString::number(form->isModal()) << QString::number(form->loaded());
                form->close();
            }
    });
    vx::gateway::ShowGatewayHelp(h);
    EXPECT_EQ(seen, QStringList({"1", "1"}));
    // After the window closes the manual archive is deleted, while the header files remain for
    // later windows.
    EXPECT_FALSE(QFile::exists(h.helpDir + vx::gateway::kGatewayHelpArchive));
    EXPECT_TRUE(QFile::exists(h.helpDir + vx::kHelpHeaderName));
    // Runs the pending deferred deletions now, so that no window outlives the test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
