// The quote window's output commands: print, PDF, HTML and JPG, and the quote image window.
#include "common/RegUtils.h"
#include "common/UrlLauncher.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/ui/PrinterSetup.h"
#include "viewer/pages/ui/PrintStatus.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteOutput.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TQuoteViewerForm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>

#include <exception>

namespace vx::viewer::quotes {

namespace {

// A name proposed from the preparer must not lead into another folder.
QString quoteFrom(const QString& preparedBy, const QString& extension) {
    // Both kinds of slash become hyphens, so "A/B" plus ".HTML" gives "Quote From A-B.HTML".
    QString name = QStringLiteral("Quote From ") + preparedBy + extension;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name;
}

// Holds the busy cursor for one scope and restores it on every way out.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// The first separator on the toolbar marks the insertion point. If there is none, "before" stays
// null and insertAction appends the actions at the end.
void TSalesQuoteFrm::buildOutputCommands() {
    // On the toolbar after the file commands, before the row commands.
    QAction* before = nullptr;
    for (QAction* a : m_toolbar->actions())
        if (a->isSeparator()) {
            before = a;
            break;
        }
    auto add = [this, before](const QString& text, const QString& tip, const QKeySequence& key, auto slot,
                              bool onToolbar = true) {
        auto* a = new QAction(text, this);
        a->setIconText(text); // toolbars drop a trailing "..." otherwise
        a->setToolTip(tip);
        a->setShortcut(key);
        if (onToolbar)
            m_toolbar->insertAction(before, a);
        // Added to the window as well, so each shortcut works even for an action that is not on
        // the toolbar.
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Print..."), QStringLiteral("Print..."), QKeySequence(Qt::CTRL | Qt::Key_P),
        [this]() { btnPrintClick(); });
    add(QStringLiteral(".PDF"), QStringLiteral("As PDF Document"), QKeySequence(), [this]() { btnSavetoPDFClick(); });
    add(QStringLiteral(".HTML"), QStringLiteral("As HTML Document"), QKeySequence(),
        [this]() { btnSaveQuoteToHTMLClick(); });
    add(QStringLiteral(".DOC"), QStringLiteral("As Word Document"), QKeySequence(), [this]() { btnSaveToWordClick(); });
    add(QStringLiteral(".XLS"), QStringLiteral("As Excel Document"), QKeySequence(),
        [this]() { btnSaveToExcelClick(); });
    add(QStringLiteral(".JPG"), QStringLiteral("As JPG Image"), QKeySequence(), [this]() { btnSaveJPGClick(); });
    // View Quote Image is left off the toolbar; it is reached through its Ctrl+Shift+V shortcut.
    add(
        QStringLiteral("View Quote Image"), QStringLiteral("View Quote Image"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this]() { OpenSavedQuoteJPGImage1Click(); }, false);
}

// Created on first use. The documents folder is captured at that moment.
QuoteOutput& TSalesQuoteFrm::output() {
    if (!m_output) {
        m_output = std::make_unique<QuoteOutput>(m_setup.appDataDir, documentsFolder());
        // Print and PDF pages follow the printer's paper, as the main window's do.
        m_output->view().PageSetupProvider = currentPageSetup;
    }
    return *m_output;
}

// Injected message boxes win. Otherwise widget boxes are made once, and their owner is set on
// every call.
MessageBoxes& TSalesQuoteFrm::messages() {
    if (m_setup.messages)
        return *m_setup.messages;
    if (!m_desktopBoxes)
        m_desktopBoxes = std::make_unique<WidgetMessageBoxes>();
    m_desktopBoxes->owner = this;
    return *m_desktopBoxes;
}

// An injected file dialog receives the same request and bypasses the widget dialog entirely.
QString TSalesQuoteFrm::askFile(bool save, const QString& title, const QString& filter, const QString& suffix,
                                const QString& proposedName) {
    FileDialogRequest request{save, title, filter, suffix, saveQuotesFolder(), proposedName};
    if (m_setup.fileDialog)
        return m_setup.fileDialog(request);
    // Saved files carry upper-case extensions; files of other programs may not.
    const QString upper = QStringLiteral("*.") + suffix.toUpper();
    // With suffix "PDF", the filter "(*.PDF)" becomes "(*.PDF *.pdf)".
    QFileDialog d(this, title, request.folder,
                  QString(filter).replace(upper, upper + QLatin1Char(' ') + upper.toLower()));
    d.setDefaultSuffix(request.defaultSuffix);
    d.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A wildcard such as "*.JPG" is a pattern rather than a name, so it is not preselected.
    if (!request.proposedName.isEmpty() && !request.proposedName.contains(QLatin1Char('*')))
        d.selectFile(request.proposedName);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

// The stored folder ends in a backslash, which cleanPath removes. An empty value, or a path that
// is not an existing folder, falls back to the documents folder.
QString TSalesQuoteFrm::saveQuotesFolder() const {
    const QString documents = documentsFolder();
    QString folder;
    bestEffort(lcQuotes(), "reading the quotes folder", [&] {
        folder = ReadRegString(kAppSettingsSection, kSaveQuotesDirectory,
                               toSystemPath(QDir(documents).filePath(kQuotesFolderName)) + QLatin1Char('\\'));
    });
    folder = QDir::cleanPath(toNativePath(folder));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : documents;
}

// Always renders first. With renderOnly true it stops there; the PDF and HTML commands use it that
// way.
bool TSalesQuoteFrm::btnPrintClick(bool renderOnly, bool forHtmlExport) {
    QuoteOutput& out = output();
    out.companyInfo = CompanyInfo::storedBlock();
    out.render(m_editor->quote(), m_editor->money(), forHtmlExport);
    if (renderOnly)
        return true;

    QPrinter printer(QPrinter::HighResolution);
    // kMargin is applied in millimetres, ten per unit, on all four sides.
    const double mm = QuoteOutput::kMargin * 10;
    printer.setPageMargins(QMarginsF(mm, mm, mm, mm), QPageLayout::Millimeter);
    // The 1 to 9999 bounds let the dialog accept any page range.
    printer.setFromTo(1, 9999);
    bool accepted = false;
    if (m_setup.printDialog) {
        accepted = m_setup.printDialog(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(1, 9999);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    // With no range chosen, the pages passed are 1 and 0.
    const bool range = printer.printRange() == QPrinter::PageRange;
    // A print failure arrives as an exception; its text is shown and the command returns false.
    try {
        out.print(printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0);
    } catch (const std::exception& e) {
        messages().Show(windowTitle(), QString::fromUtf8(e.what()), MsgType::Error, mbOK);
        return false;
    }
    return true;
}

void TSalesQuoteFrm::btnSavetoPDFClick() {
    const SalesQuote& q = m_editor->quote();
    // Proposes the saved quote's base name without an extension, or nothing at all for an unsaved
    // quote.
    const QString file =
        askFile(true, QStringLiteral("Save Quote to PDF File"), QStringLiteral("PDF Quote Files (*.PDF)"),
                QStringLiteral("PDF"),
                q.fileName.isEmpty() ? QString() : QFileInfo(toNativePath(q.fileName)).completeBaseName());
    // The folder chosen is remembered; a cancelled dialog forgets it.
    struct RememberFolder {
        // A reference to "file", which is declared first and so outlives this object.
        const QString& file;
        ~RememberFolder() {
            bestEffort(lcQuotes(), "remembering the quotes folder", [&] {
                WriteRegString(kAppSettingsSection, kSaveQuotesDirectory,
                               file.isEmpty()
                                   ? QString()
                                   : toSystemPath(QFileInfo(toNativePath(file)).absolutePath()) + QLatin1Char('\\'));
            });
        }
    } remember{file};
    if (file.isEmpty())
        return;

    QuotePdfTexts texts = QuoteRenderer::pdfTexts(q, CompanyInfo::storedBlock());
    if (m_setup.pdfProperties) {
        m_setup.pdfProperties(texts.title, texts.author, texts.subject);
    } else {
        // However the dialog is closed, its texts are taken.
        auto* properties = new TPDFProperties(this);
        properties->PDFTitle->setText(texts.title);
        properties->Author->setText(texts.author);
        properties->Subject->setText(texts.subject);
        // finished is emitted on both accept and reject, so the texts are taken either way. The
        // capture by reference is valid because exec blocks until the dialog closes.
        connect(properties, &QDialog::finished, this, [&texts, properties]() {
            texts = {properties->PDFTitle->text(), properties->Author->text(), properties->Subject->text()};
        });
        properties->exec();
    }
    // The chosen texts are kept in the quote, and the author is also stored as the default for
    // later.
    m_editor->setPdfTexts(texts.title, texts.author, texts.subject);
    bestEffort(lcQuotes(), "saving the quote author", [&] { WriteRegString(kQuoteSection, kAuthor, texts.author); });

    // Renders without printing, so the view holds the current quote before it is saved as PDF.
    btnPrintClick(true);
    QuoteOutput& out = output();
    // The keywords carry the year from the same clock hook used elsewhere.
    const QString keywords = QuoteRenderer::pdfKeywords(toQDate(out.Now ? out.Now() : vx::Now()).year());
    TPdfSaveResult result;
    {
        WaitCursor wait;
        bool cancelled = false, silent = false;
        // A save cut short by Cancel says so itself.
        result = TPrnPDFStatusForm::SaveViewerAsPDF(out.view(), cancelled, silent, file, texts.title, texts.subject,
                                                    texts.author, keywords, this, &messages());
    }
    // Only a Failed status gets a message here.
    if (result.status == TPdfSaveResult::Failed)
        messages().Show(windowTitle(), QuoteOutput::kPdfError, MsgType::Information, mbOK);
}

void TSalesQuoteFrm::btnSaveQuoteToHTMLClick() {
    const SalesQuote& q = m_editor->quote();
    const QString file = askFile(true, QStringLiteral("Save HTML Version Of Quote As"),
                                 QStringLiteral("HTML files (*.HTML)"), QStringLiteral("HTML"),
                                 q.fileName.isEmpty() ? quoteFrom(q.preparedBy, QStringLiteral(".HTML"))
                                                      : QFileInfo(toNativePath(q.fileName)).completeBaseName() +
                                                            QStringLiteral(".HTML"));
    if (file.isEmpty())
        return;
    // Renders in HTML mode before saving.
    btnPrintClick(true, true);
    const Result result = output().saveHtml(file);
    if (!result.ok()) {
        messages().Show(windowTitle(), result.error, MsgType::Error, mbOK);
        return;
    }
    TURL url;
    url.setURLType(utFile);
    url.setURL(toNativePath(file));
    // The saved page is opened with the program that handles the file. Whether that works is not
    // checked.
    url.Execute();
}

TQuoteViewerForm* TSalesQuoteFrm::quoteViewer() const {
    return m_quoteViewer;
}

// Reports whether the viewer was made by this call. The viewer is parented to this window and
// reused afterwards.
TQuoteViewerForm* TSalesQuoteFrm::ensureQuoteViewer(bool* created) {
    *created = !m_quoteViewer;
    if (!m_quoteViewer) {
        TQuoteViewerForm::Setup setup;
        setup.messages = m_setup.messages;
        setup.activeChanged = m_setup.quoteViewerActive;
        setup.visibleChanged = m_setup.quoteViewerVisible;
        m_quoteViewer = new TQuoteViewerForm(std::move(setup), this);
    }
    return m_quoteViewer;
}

void TSalesQuoteFrm::btnSaveJPGClick() {
    const SalesQuote& q = m_editor->quote();
    const QFileInfo quoteFile(toNativePath(q.fileName));
    // Proposes a full path next to the saved quote file, unlike PDF and HTML, which propose only a
    // name.
    const QString file = askFile(
        true, QStringLiteral("Save JPG Image Of Quote As"), QStringLiteral("JPEG files (*.JPG)"), QStringLiteral("JPG"),
        q.fileName.isEmpty() ? quoteFrom(q.preparedBy, QStringLiteral(".JPG"))
                             : QDir(quoteFile.path()).filePath(quoteFile.completeBaseName() + QStringLiteral(".JPG")));
    if (file.isEmpty())
        return;
    QuoteOutput& out = output();
    out.companyInfo = CompanyInfo::storedBlock();
    out.renderHtml(m_editor->quote(), m_editor->money());
    QString tooTall;
    // A null image is reported through the write-failure message, which includes the tooTall text.
    const QImage image = out.image(&tooTall);
    bool created = false;
    // The viewer is fetched before saving, and it is closed again if the save fails.
    TQuoteViewerForm* viewer = ensureQuoteViewer(&created);
    const Result result = image.isNull() ? Result::failure(QuoteOutput::writeFailedMessage(file, tooTall))
                                         : QuoteOutput::saveJpeg(image, file);
    if (!result.ok()) {
        viewer->close();
        messages().Show(windowTitle(), result.error, MsgType::Error, mbOK);
        return;
    }
    viewer->ShowImage(image, file);
    viewer->FitToImage(false, 2);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void TSalesQuoteFrm::OpenSavedQuoteJPGImage1Click() {
    const QString file =
        askFile(false, QStringLiteral("Select Saved Quote Image File"),
                QStringLiteral("Saved Quote Image Files (*.JPG)"), QStringLiteral("JPG"), QStringLiteral("*.JPG"));
    if (file.isEmpty())
        return;
    bool created = false;
    TQuoteViewerForm* viewer = ensureQuoteViewer(&created);
    // A file that cannot be loaded closes the viewer without a message from this method.
    if (!viewer->LoadFile(file)) {
        viewer->close();
        return;
    }
    // A window already open keeps its size.
    if (created)
        viewer->FitToImage(true, 1);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

} // namespace vx::viewer::quotes
