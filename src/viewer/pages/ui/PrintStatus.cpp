/*
 * Shows progress windows for printing, print preview and PDF export of a paginated document, plus
 * the PDF properties dialog. Every run goes through runWith, which puts pageEvent in place of the
 * paginator's page callback, may show the window, runs the work, and on leaving, even by
 * exception, puts the old callback back and hides the window. pageEvent shows the stage, gives the
 * event loop a turn so Cancel can be clicked, and turns Cancelled into the paginator's stop flag.
 * The PDF path turns the export's page count and the Cancelled flag into a TPdfSaveResult. The
 * properties dialog registers itself in a file-level pointer that Instance returns.
 */
#include "viewer/pages/ui/PrintStatus.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace vx::viewer {

TPrnStatusBase::TPrnStatusBase(const QString& caption, QWidget* owner) : QDialog(owner) {
    setWindowTitle(caption);
    // A title bar with no close, minimise or maximise buttons, so Cancel is the only way a user
    // can end a run from this window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    StatusLabel = new QLabel(QStringLiteral("Status"), this);
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setMinimumWidth(260);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(StatusLabel);
    layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
    connect(CancelButton, &QPushButton::clicked, this, &TPrnStatusBase::CancelButtonClick);
}

void TPrnStatusBase::CancelButtonClick() {
    Cancelled = true;
}

// A run already cancelled stops at once without touching the label. Otherwise page 0 is the layout
// stage and page 3, for example, shows "Page Number 3".
void TPrnStatusBase::pageEvent(TDocumentPaginator& view, int page, bool& stop) {
    (void)view;
    if (Cancelled) {
        stop = true;
        return;
    }
    const QString text =
        page == 0 ? QStringLiteral("Formating") : QStringLiteral("Page Number ") + QString::number(page);
    StatusLabel->setText(text);
    // repaint paints right away rather than queuing, so the text is current before the long work
    // goes on.
    StatusLabel->repaint();
    if (OnStatus)
        OnStatus(*this, text);
    ProcessMessages();
    // Cancelled is read again after ProcessMessages, so a Cancel click handled during that call
    // stops the run at this page.
    stop = Cancelled;
}

void TPrnStatusBase::runWith(TDocumentPaginator& view, bool show, bool keepCancel, const std::function<void()>& work) {
    // Reset so a Cancel from an earlier run on the same window does not stop this one.
    Cancelled = false;
    const std::function<void(int, bool&)> saved = view.OnPage;
    // Its destructor runs on every exit from runWith, including a throw from work, so the
    // paginator never keeps a handler that points at this window and the window is always hidden.
    struct Restore {
        TDocumentPaginator& v;
        std::function<void(int, bool&)> saved;
        QDialog* window;
        ~Restore() {
            v.OnPage = saved;
            window->hide();
        }
    } restore{view, saved, this};
    view.OnPage = [this, &view](int page, bool& stop) { pageEvent(view, page, stop); };
    if (show) {
        if (parentWidget())
            move(parentWidget()->geometry().center() - rect().center());
        // Preview and PDF pass false, so Cancel stays hidden while the window first paints. Print
        // passes true. Cancel is made visible again before the work starts either way.
        CancelButton->setVisible(keepCancel);
        QDialog::show();
        ProcessMessages();
        CancelButton->setVisible(true);
    }
    work();
}

TPrnStatusForm::TPrnStatusForm(QWidget* owner) : TPrnStatusBase(QStringLiteral("Printing..."), owner) {}

bool TPrnStatusForm::RunPreview(TDocumentPaginator& view, TPreviewPages& pages, bool& cancelled) {
    runWith(view, true, false, [&] {
        bool stop = false;
        // Page 0 is reported before any work, so "Formating" shows first and a Cancel already
        // pressed ends the run before any page is made.
        pageEvent(view, 0, stop); // the layout comes first
        if (!stop)
            view.PrintPreview(&pages, false);
    });
    cancelled = Cancelled;
    return cancelled;
}

bool TPrnStatusForm::RunPrint(TDocumentPaginator& view, QPrinter& printer, int firstPage, int lastPage,
                              bool& cancelled) {
    runWith(view, true, true, [&] {
        bool stop = false;
        pageEvent(view, 0, stop);
        if (!stop)
            view.PrintTo(firstPage, lastPage >= 9999 ? 0 : lastPage, printer);
    });
    cancelled = Cancelled;
    return cancelled;
}

TPrnPDFStatusForm::TPrnPDFStatusForm(QWidget* owner) : TPrnStatusBase(QStringLiteral("Saving as PDF"), owner) {}

QString PdfCutShortText(int pages) {
    return QStringLiteral("Saving as PDF was cancelled. The file holds only the %1 page(s) made before Cancel was "
                          "pressed.")
        .arg(pages);
}

TPdfSaveResult TPrnPDFStatusForm::SaveViewerAsPDF(TDocumentPaginator& view, bool& cancelled, bool& silent,
                                                  const QString& fileName, const QString& title, const QString& subject,
                                                  const QString& author, const QString& keywords, QWidget* owner,
                                                  MessageBoxes* boxes) {
    TPdfSaveResult result;
    // A new window is made for each save and lives only for this call. Tests see it through
    // OnCreated before the run starts.
    TPrnPDFStatusForm form(owner);
    if (OnCreated)
        OnCreated(form);
    try {
        form.runWith(view, !silent, false,
                     [&] { result.pages = view.ExportToPDF(fileName, title, subject, author, keywords); });
        cancelled = form.Cancelled;
        result.status = cancelled ? TPdfSaveResult::CutShort : TPdfSaveResult::Complete;
        // A zero page count overrides both other outcomes: a save cancelled before its first page
        // is Failed as empty, not CutShort with 0 pages.
        if (result.pages == 0) {
            result.status = TPdfSaveResult::Failed;
            result.error = QStringLiteral("The document is empty.");
        }
    } catch (const std::exception& e) {
        cancelled = form.Cancelled;
        result.status = TPdfSaveResult::Failed;
        result.error = QString::fromUtf8(e.what());
    }
    // The notice is shown only for a cancelled save that still has pages, only when not silent,
    // and only when a message box service was given.
    if (result.status == TPdfSaveResult::CutShort && !silent && boxes)
        boxes->Show(QStringLiteral("Saving as PDF"), PdfCutShortText(result.pages), MsgType::Information, mbOK);
    return result;
}

namespace {
// Holds the most recently constructed properties dialog, or null.
TPDFProperties* g_properties = nullptr;
} // namespace

TPDFProperties::TPDFProperties(QWidget* owner) : QDialog(owner) {
    g_properties = this;
    setWindowTitle(QStringLiteral("PDF Document Properties"));
    // Closing deletes the dialog, so its destructor runs and clears the registered pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(this);
    PDFTitle = new QLineEdit(this);
    Author = new QLineEdit(this);
    Subject = new QLineEdit(this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    form->addRow(QStringLiteral("&Title"), PDFTitle);
    form->addRow(QStringLiteral("&Author"), Author);
    form->addRow(QStringLiteral("&Subject"), Subject);
    form->addRow(CloseBtn);
    // rowCount minus 1 skips the Close row, which has no label item. Each remaining label becomes
    // its field's buddy, so its & shortcut moves focus to that field.
    for (int i = 0; i < form->rowCount() - 1; ++i)
        if (auto* label = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget()))
            label->setBuddy(form->itemAt(i, QFormLayout::FieldRole)->widget());
    // Enter moves on from the title to the author and the subject, and closes from there.
    connect(PDFTitle, &QLineEdit::returnPressed, Author, qOverload<>(&QWidget::setFocus));
    connect(Author, &QLineEdit::returnPressed, Subject, qOverload<>(&QWidget::setFocus));
    connect(Subject, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Stops Enter in a field from pressing Close as the dialog's auto-default button, so the
    // returnPressed chain above decides what Enter does.
    CloseBtn->setAutoDefault(false);
}

TPDFProperties::~TPDFProperties() {
    // Clears the pointer only when it still names this dialog, because a newer dialog may already
    // have replaced it.
    if (g_properties == this)
        g_properties = nullptr;
}

TPDFProperties* TPDFProperties::Instance() {
    return g_properties;
}

} // namespace vx::viewer
