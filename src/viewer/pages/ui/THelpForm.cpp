/*
 * Shows the user manual from the help archive in the inherited document view, handles its links
 * and sends printing through the page host. FormCreate prepares the header and footer folder.
 * LoadHelpFile then opens the archive, reads the manual member with its pictures served from the
 * archive, and fills the [version] and [date] placeholders. On any failure LoadHelpFile shows the
 * corrupt-file message, may delete the archive, and closes the window. The setActive callback
 * follows the window's activation.
 */
#include "viewer/pages/ui/THelpForm.h"

#include "catalog/ui/HtmlPDFView.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Result.h"
#include "viewer/pages/DocumentRules.h"
#include "viewer/pages/Log.h"
#include "viewer/pages/MarkupRewrite.h"
#include "viewer/pages/PageHost.h"
#include "viewer/pages/PageSettingNames.h"
#include "viewer/pages/ui/PrintPreview.h"
#include "viewer/pages/ui/PrintStatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

const QString kCaption = QStringLiteral("Quelt Varnex Help");
const QString kApp = viewersettings::kAppSection;

// Read on every use, so a changed setting takes effect at the next preparation or load.
bool forceArial() {
    return ReadRegBool(kApp, pagesettings::kForceArial.name, pagesettings::kForceArial.fallback);
}

} // namespace

// A tool window. The viewer's link clicks go to LinkClick, and the find bar keeps its statistics
// in the help's own section.
THelpForm::THelpForm(PageHost* page, HelpHost host, QWidget* parent)
    : THelpWindow(std::make_unique<FindBarLogic>(), parent, Qt::Tool), m_page(page), m_host(std::move(host)) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(kCaption);
    resize(1000, 602);
    connect(PrintMenu->addAction(QStringLiteral("Print Preview...")), &QAction::triggered, this,
            &THelpForm::PrintPreviewClick);
    connect(PrintMenu->addAction(QStringLiteral("Print Setup...")), &QAction::triggered, this, [this] {
        if (m_page)
            m_page->printerSetup();
    });
    Viewer->OnLinkClick = [this](const QString& url) { return LinkClick(url); };
    StatusLabel->setText(QStringLiteral("Quelt Varnex Help - Version 7.0"));
    Find.BoxCaption = kCaption;
    static_cast<FindBarLogic&>(Find).StatsSection = pagesettings::kHelpFindsSection;
}

THelpForm::~THelpForm() = default;

MessageBoxes* THelpForm::messageBoxes() const {
    return m_page ? m_page->messages() : nullptr;
}

// No folder means no header or footer is prepared. Inside bestEffort a failure is logged and
// skipped. The header is rewritten only when removing the Futura fonts changed its bytes, and
// atomically, so a half-written header never replaces the old one.
void THelpForm::FormCreate() {
    const QString dir = m_host.headerFooterDir;
    if (dir.isEmpty())
        return;
    // Without its header and footer the help still shows.
    bestEffort(lcPages(), "preparing the help header and footer", [&] {
        ExtractHelpHeaderFooter(dir, m_host.headerFooterZip);
        if (forceArial()) {
            const QString header = dir + kHelpHeaderName;
            QFile file(header);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                file.close();
                const QByteArray stripped = removeFuturaFonts(text);
                if (stripped != text)
                    atomicWriteFile(header, stripped);
            }
        }
    });
}

bool THelpForm::LoadHelpFile() {
    const QString path = m_host.archivePath.isEmpty() ? m_host.dataSourcesDir + kHelpArchiveName : m_host.archivePath;
    MessageBoxes* boxes = m_page ? m_page->messages() : nullptr;
    // entryTestFailed is true when the archive will not open and false when reading it threw.
    // Together with the network-folder flag it decides whether the file is deleted. Closing the
    // window and returning false both happen here, so each failure path ends the same way.
    auto fail = [&](bool entryTestFailed) {
        if (boxes)
            boxes->Show(kCaption, kHelpCorrupt, MsgType::Error, mbOK);
        m_archive.Close();
        // Only a damaged archive in a folder of our own goes; the update run fetches it again.
        if (ShouldDeleteDamagedHelp(entryTestFailed, m_host.networkFolder))
            QFile::remove(path);
        m_loaded = false;
        close();
        return false;
    };
    if (!m_archive.Open(path))
        return fail(true);
    try {
        m_version = m_archive.Version();
        StatusLabel->setText(QStringLiteral("Quelt Varnex Help - Version ") + m_version);
        WriteRegString(kApp, pagesettings::kHelpVersion.name, m_version);
        KVPanel->show();
        KVPanel->raise();
        ProgressBar->setValue(0);
        const QByteArray text = m_archive.Member(kHelpMember, {true, m_host.headerFooterDir, forceArial()});
        // Pictures named in the document are read from the open archive when the viewer asks for
        // them.
        Viewer->setResourceRequest([this](const QString& name) { return m_archive.Picture(name); });
        Viewer->HeaderFooterFolder = m_host.headerFooterDir;
        const QString version = m_page ? m_page->productVersion() : QString();
        const QString today = FormatDateText(QStringLiteral("mmmm d^, yyyy"), true, Today());
        Viewer->SetStringPlaceHolders({
            TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[version]"), version),
            TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[date]"), today),
        });
        // The contents tree is emptied and the current section reset to the root, so a reload does
        // not append headings to the previous ones.
        m_info.Root()->Children.clear();
        m_info.Section = m_info.Root();
        Viewer->LoadTaggedText(text, m_info, m_host.dataSourcesDir + kHelpMember);
        Viewer->setVerticalPosition(0);
        Viewer->setBackground(Qt::white);
        ProgressBar->setValue(100);
        documentLoaded();
    } catch (const std::exception& e) {
        logThrown(lcPages(), "showing the help", QString::fromLocal8Bit(e.what()));
        return fail(false);
    }
    return true;
}

// Returns true for every link, so the viewer never follows a link itself. A failed opening shows a
// message naming Acrobat for a .pdf target and the browser otherwise.
bool THelpForm::LinkClick(const QString& link) {
    const HelpLinkAction action = ClassifyHelpLink(link, m_host.dataSourcesDir);
    MessageBoxes* boxes = m_page ? m_page->messages() : nullptr;
    switch (action.kind) {
    case HelpLinkAction::ScrollToAnchor:
        Viewer->scrollToAnchor(action.target);
        break;
    case HelpLinkAction::OpenFile:
        if (!(m_host.openUrl && m_host.openUrl(QUrl::fromLocalFile(action.target))) && boxes)
            boxes->Show(kCaption,
                        action.target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                            ? QStringLiteral("An error occurred when trying to open the link in Adobe Acrobat!")
                            : QStringLiteral("An error occurred when trying to open the link in your default browser!"),
                        MsgType::Error, mbOK);
        break;
    case HelpLinkAction::OpenUrl:
        if (!(m_host.openUrl && m_host.openUrl(QUrl(action.target))) && boxes)
            boxes->Show(kCaption,
                        QStringLiteral("An error occurred when trying to open the link in your default browser!"),
                        MsgType::Error, mbOK);
        break;
    case HelpLinkAction::Nothing:
        break;
    }
    return true;
}

// Without a page host the viewer's four margins are used. With one, the left margin still comes
// from the viewer, and top, right and bottom are elements 0 to 2 of documentMargins.
std::array<double, 4> THelpForm::printMargins() const {
    if (!m_page)
        return {Viewer->PrintMarginLeft, Viewer->PrintMarginTop, Viewer->PrintMarginRight, Viewer->PrintMarginBottom};
    const auto margins = m_page->documentMargins();
    return {Viewer->PrintMarginLeft, margins[0], margins[1], margins[2]};
}

QPrinter* THelpForm::askPrinter(int& fromPage, int& toPage) {
    return m_page ? m_page->printDialog(fromPage, toPage) : nullptr;
}

void THelpForm::printPages(QPrinter& printer, int fromPage, int toPage) {
    TPrnStatusForm status(this);
    bool cancelled = false;
    status.RunPrint(*Viewer, printer, fromPage, toPage, cancelled);
}

// With larger fonts the preview's font is scaled by 1.25, for example 8 points to 10. The preview
// fills the available screen, its Print command runs PrintClick, and it shows only when Prepare
// succeeds.
void THelpForm::PrintPreviewClick() {
    TPPForm form(this);
    if (m_page && m_page->largerFonts()) {
        QFont f = form.font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        form.setFont(f);
    }
    if (QScreen* screen = window()->screen())
        form.setGeometry(screen->availableGeometry());
    form.OnPrint = [this] { PrintClick(); };
    if (form.Prepare(*Viewer))
        form.ShowModalPreview();
}

// With m_freeOnClose set, the form is deleted after closing, so the next opening builds a new form
// that loads the replaced archive.
void THelpForm::closeEvent(QCloseEvent* event) {
    if (m_host.setActive)
        m_host.setActive(false);
    if (m_freeOnClose)
        deleteLater();
    THelpWindow::closeEvent(event);
}

bool THelpForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && m_host.setActive)
        m_host.setActive(true);
    else if (event->type() == QEvent::WindowDeactivate && m_host.setActive)
        m_host.setActive(false);
    return THelpWindow::event(event);
}

} // namespace vx::viewer
