/*
 * Shows the Gateway's manual in an application-modal help window. ShowGatewayHelp builds a
 * THelpForm from a GatewayHelpHost, which GatewayHelpHostFor fills from the session and the
 * program's resources. It calls FormCreate, which writes the stored archive into the help folder,
 * loads its HTML member, and serves the page's resources from the same archive. It then waits
 * until the self-deleting window is gone and removes the written archive. Host callbacks, when
 * set, replace link opening, the printer check and the print dialogs; otherwise desktop services
 * and Qt dialogs are used.
 */
#include "GatewayHelpForm.h"

#include "catalog/ui/HtmlPDFView.h"
#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "gateway/GatewaySession.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/EventWait.h"
#include "platform/ZipArchive.h"
#ifdef VARNEX_GATEWAY_HELP
#include "catalog/stored/StoredFiles.h"
#endif

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QScreen>

namespace vx::gateway {

namespace {

const QString kCaption = QStringLiteral("Gateway Help");

// A resource that cannot be opened yields empty bytes, so the host then carries an empty manual.
QByteArray readResource(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QByteArray storedGatewayHelpFile() {
    return readResource(QStringLiteral(":/gateway/HelpFile"));
}

// Builds without VARNEX_GATEWAY_HELP hand an empty header archive to FormCreate.
QByteArray storedHeaderData() {
#ifdef VARNEX_GATEWAY_HELP
    return storedHeaderFooterZip();
#else
    return {};
#endif
}

THelpForm::THelpForm(GatewayHelpHost host, QWidget* parent)
    : THelpWindow(std::make_unique<FindBarRules>(), parent,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint),
      m_host(std::move(host)) {
    setObjectName(QStringLiteral("GatewayHelpForm"));
    // Closing deletes the form, and that deletion is what ends ShowGatewayHelp's wait.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    resize(1024, 630);
    // Centred on the primary screen's usable area; with no screen the window keeps its default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(PrintMenu->addAction(QStringLiteral("Print Setup...")), &QAction::triggered, this,
            &THelpForm::PrintSetupClick);
    Viewer->OnLinkClick = [this](const QString& url) { return LinkClick(url); };
    Find.BoxCaption = kCaption;
}

THelpForm::~THelpForm() = default;

void THelpForm::FormCreate() {
    // With an empty folder nothing is written and the archive is dropped, so the viewer gets empty
    // text.
    const QString dir = m_host.helpDir;
    m_extracted = ExtractHelpHeaderFooter(dir, m_host.headerFooterZip);
    StatusLabel->setText(QStringLiteral("Quelt Varnex Gateway Help - Version ") + m_host.fileVersion);
    KVPanel->show();
    KVPanel->raise();
    ProgressBar->setValue(0);

    // The manual is written anew at each opening and read from there, as the Viewer's is.
    const QString archivePath = dir + kGatewayHelpArchive;
    auto archive = std::make_shared<ZipReader>();
    QByteArray text;
    // The archive stays only when writing and opening both succeed; otherwise it is reset, so the
    // resource callback answers nothing.
    if (!dir.isEmpty() && atomicWriteFile(archivePath, m_host.helpFile) && archive->open(archivePath))
        text = archive->read(kGatewayHelpMember).value_or(QByteArray());
    else
        archive.reset();
    // Header and footer tags are added only to a manual that was actually read.
    if (!text.isEmpty())
        text = DropDashAfterTags(AddHelpHeaderFooterTags(std::move(text), dir));
    // The callback shares ownership of the archive, which keeps it open for as long as the viewer
    // holds the callback. Only the part after the last '/' or '\' is looked up: "img/logo.gif"
    // reads "logo.gif", and "img\" asks for nothing.
    Viewer->setResourceRequest([archive](const QString& name) -> std::optional<QByteArray> {
        const QString member = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
        if (!archive || member.isEmpty())
            return std::nullopt;
        return archive->read(member);
    });
    Viewer->SetStringPlaceHolders({
        TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[version]"), m_host.productVersion),
        TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, QStringLiteral("[date]"),
                           FormatDateText(QStringLiteral("mmmm d^, yyyy"), true, Today())),
    });
    // The contents tree is emptied and the section reset to the root, so a second FormCreate does
    // not append to the first one's contents.
    m_info.Root()->Children.clear();
    m_info.Section = m_info.Root();
    Viewer->LoadTaggedText(text, m_info, dir + kGatewayHelpMember);
    Viewer->setVerticalPosition(0);
    Viewer->setBackground(Qt::white);
    ProgressBar->setValue(100);
    documentLoaded();
}

bool THelpForm::LinkClick(const QString& link) {
    const HelpLinkAction action = ClassifyHelpLink(link, m_host.helpDir);
    const auto open = [this](const QUrl& url) {
        return m_host.openUrl ? m_host.openUrl(url) : QDesktopServices::openUrl(url);
    };
    bool failed = false;
    switch (action.kind) {
    case HelpLinkAction::ScrollToAnchor:
        Viewer->scrollToAnchor(action.target);
        break;
    case HelpLinkAction::OpenFile:
        failed = !open(QUrl::fromLocalFile(action.target));
        break;
    case HelpLinkAction::OpenUrl:
        failed = !open(QUrl(action.target));
        break;
    case HelpLinkAction::Nothing:
        break;
    }
    if (failed && m_host.boxes)
        m_host.boxes->Show(kCaption,
                           QStringLiteral("An error occurred when trying to open the link in your default browser!"),
                           MsgType::Error, mbOK);
    // The link always counts as handled, whether or not it opened.
    return true;
}

bool THelpForm::hasPrinter() const {
    if (m_host.hasPrinter)
        return m_host.hasPrinter();
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QPrinter& THelpForm::printer() {
    // The printer is made on first need and kept for the window's life, so choices made in Print
    // Setup carry over into printing.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void THelpForm::PrintSetupClick() {
    if (!hasPrinter()) {
        if (m_host.boxes)
            m_host.boxes->Show(kCaption, kNoPrinterText, MsgType::Information, mbOK);
        return;
    }
    if (m_host.printerSetupDialog) {
        m_host.printerSetupDialog(printer());
        return;
    }
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

std::array<double, 4> THelpForm::printMargins() const {
    return {0.25, 0, 0, 0.15};
}

QPrinter* THelpForm::askPrinter(int& fromPage, int& toPage) {
    QPrinter& p = printer();
    // The range of an earlier print is cleared before the dialog shows.
    p.setFromTo(0, 0);
    bool ok = false;
    if (m_host.printDialog) {
        ok = m_host.printDialog(p);
    } else {
        QPrintDialog dialog(&p, this);
        dialog.setMinMax(1, 9999);
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok)
        return nullptr;
    // Pages 1 to 9999 are printed unless a range was chosen. A range of 2 to 5 stays 2 to 5; a
    // range of 3 to 1 becomes 3 to 9999.
    fromPage = 1;
    toPage = 9999;
    if (p.printRange() == QPrinter::PageRange && p.fromPage() > 0) {
        fromPage = p.fromPage();
        toPage = p.toPage() >= fromPage ? p.toPage() : 9999;
    }
    return &p;
}

bool THelpForm::event(QEvent* event) {
    // Each activation shows the manual from its top on white.
    if (event->type() == QEvent::WindowActivate) {
        Viewer->setVerticalPosition(0);
        Viewer->setBackground(Qt::white);
    }
    return THelpWindow::event(event);
}

GatewayHelpHost GatewayHelpHostFor(GatewaySession& session, MessageBoxes* boxes) {
    GatewayHelpHost host;
    host.helpDir = session.helpDir();
    host.fileVersion = session.ProjInfo().FileVersion();
    host.productVersion = session.ProjInfo().ProductVersion();
    host.helpFile = storedGatewayHelpFile();
    host.headerFooterZip = storedHeaderData();
    host.boxes = boxes;
    return host;
}

void ShowGatewayHelp(GatewayHelpHost host) {
    const QString archive = host.helpDir + kGatewayHelpArchive;
    // The QPointer turns null once the form deletes itself on closing, which both the check and
    // the loop's predicate rely on.
    QPointer<THelpForm> form = new THelpForm(std::move(host));
    form->setWindowModality(Qt::ApplicationModal);
    form->FormCreate();
    form->show();
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (form)
        runNestedLoop(loop, [&form] { return !form; });
    // The archive that FormCreate wrote is removed once the window is gone; the path is taken
    // before the host is moved into the form.
    QFile::remove(archive);
}

} // namespace vx::gateway
