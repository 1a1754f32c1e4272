// The quote window's Word and Excel exports: the work is the core's; the window shows the notice
// and the hourglass while it runs, names what went wrong and opens the result.
#include "common/MessageBoxes.h"
#include "common/UrlLauncher.h"
#include "platform/Paths.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteOfficeExport.h"
#include "viewer/quotes/QuoteOutput.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>

namespace vx::viewer::quotes {

namespace {

// The hourglass and, for the workbook, the notice: both go on every path out.
class ExportBusy {
public:
    // Sets one override cursor, which the destructor removes again. A notice is centred in its
    // parent window, and events are processed without user input so it is drawn before the export
    // blocks the thread.
    explicit ExportBusy(QLabel* notice) : m_notice(notice) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_notice) {
            QWidget* window = m_notice->parentWidget();
            m_notice->adjustSize();
            m_notice->move((window->width() - m_notice->width()) / 2, (window->height() - m_notice->height()) / 2);
            m_notice->show();
            m_notice->raise();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // Runs on every way out of the scope, so the notice and the cursor go away even if the export
    // fails.
    ~ExportBusy() {
        if (m_notice)
            m_notice->hide();
        QGuiApplication::restoreOverrideCursor();
    }
    ExportBusy(const ExportBusy&) = delete;
    ExportBusy& operator=(const ExportBusy&) = delete;

private:
    QLabel* m_notice;
};

} // namespace

QString TSalesQuoteFrm::documentsFolder() const {
    // With no documents folder set, the folder containing the quotes folder is used instead: a
    // quotes folder of "C:/Data/Quotes" gives "C:/Data".
    return m_setup.documentsDir.isEmpty() ? QFileInfo(toNativePath(m_setup.quotesFolder)).absolutePath()
                                          : toNativePath(m_setup.documentsDir);
}

void TSalesQuoteFrm::btnSaveToWordClick() {
    officeExport(false);
}

void TSalesQuoteFrm::btnSaveToExcelClick() {
    officeExport(true);
}

void TSalesQuoteFrm::officeExport(bool excel) {
    // The notice is created once and reused by later exports. CR LF pairs become LF because the
    // label needs only the newline.
    if (excel && !m_exportNotice) {
        m_exportNotice = new QLabel(
            QString(QuoteOfficeExport::kExcelNotice).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
        m_exportNotice->setObjectName(QStringLiteral("ExportNotice"));
        m_exportNotice->setAlignment(Qt::AlignCenter);
        m_exportNotice->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_exportNotice->setAutoFillBackground(true);
        m_exportNotice->setMargin(24);
        QFont font = m_exportNotice->font();
        font.setBold(true);
        m_exportNotice->setFont(font);
        // It stays hidden until ExportBusy shows it for an Excel export.
        m_exportNotice->hide();
    }
    QuoteOfficeExport::Request request;
    request.appDataDir = m_setup.appDataDir;
    request.documentsDir = documentsFolder();
    request.quote = m_editor->quote();
    request.money = m_editor->money();
    request.companyInfo = CompanyInfo::storedBlock();
    const QuoteOutput& out = output();
    // A clock hook on the output object, when set, overrides the real time.
    request.now = out.Now ? out.Now() : vx::Now();
    request.legalText = out.legalText;

    QString path;
    Result result;
    bool opened = false;
    {
        ExportBusy busy(excel ? m_exportNotice : nullptr);
        result = QuoteOfficeExport::run(excel ? QuoteOfficeExport::Kind::Excel : QuoteOfficeExport::Kind::Word, request,
                                        &path);
        if (result.ok()) {
            TURL url;
            url.setURLType(utFile);
            url.setURL(path);
            opened = url.Execute();
        }
    }
    // Three outcomes: the export failed, it succeeded but nothing opened the file, or it succeeded
    // and the file opened, which needs no message.
    if (!result.ok())
        messages().Show(windowTitle(), result.error, MsgType::Error, mbOK);
    else if (!opened)
        messages().Show(windowTitle(),
                        QStringLiteral("The quote was saved as \"") + toNativePath(path) +
                            QStringLiteral("\", but no program opened it."),
                        MsgType::Information, mbOK);
}

} // namespace vx::viewer::quotes
