/*
 * Shows the CD packager as a dialog with two pages on a stacked widget: a settings page (target
 * folder, tickable data sources, image option) and a status page (status, name and percent lines,
 * progress bar, cancel button). The dialog owns a CdPackager and serves as its CdPackagerHost.
 * Ticks and the folder text go to the packager, and btnOKClick hands control to it for the whole
 * job. The packager reports back through the set*Line calls and the progress sink, and they
 * process events so the window stays live. A close during the job first asks to cancel.
 */
#include "CDPackager.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "platform/ui/ProgressBarSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Runs the callback on every FocusIn of the watched object, then returns the base filter's result,
// so the event still reaches the widget.
class FocusFilter : public QObject {
public:
    FocusFilter(QObject* parent, std::function<void()> onFocus) : QObject(parent), m_onFocus(std::move(onFocus)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            m_onFocus();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onFocus;
};

} // namespace

// The packager is built first because the source tree is filled from its sources(). The dialog
// passes itself as the host, so the packager can switch pages and write the status lines.
TCDPackagerForm::TCDPackagerForm(const CdPackagerContext& context, MessageBoxes* boxes, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("CD File Packager"));
    m_packager = std::make_unique<CdPackager>(context, boxes, static_cast<CdPackagerHost*>(this));
    auto* outer = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    outer->addWidget(pages);

    // "Settings"
    auto* settings = new QWidget(pages);
    auto* s = new QVBoxLayout(settings);
    auto* pathLabel = new QLabel(QStringLiteral("&Location for storing the CD files"), settings);
    edtPath = new QLineEdit(settings);
    edtPath->setMaxLength(255);
    pathLabel->setBuddy(edtPath);
    // Each time the path field gains focus, the packager may rewrite its text (see edtPathEnter).
    edtPath->installEventFilter(new FocusFilter(edtPath, [this] { edtPathEnter(); }));
    s->addWidget(pathLabel);
    s->addWidget(edtPath);
    auto* middle = new QHBoxLayout;
    auto* treeColumn = new QVBoxLayout;
    auto* treeLabel = new QLabel(QStringLiteral("&Data Files to include"), settings);
    tvSources = new QTreeWidget(settings);
    tvSources->setHeaderHidden(true);
    tvSources->setRootIsDecorated(false);
    tvSources->setItemsExpandable(false);
    treeLabel->setBuddy(tvSources);
    // Holds the last group row met; each source row that follows becomes a child of it, so
    // sources() must list every group before its sources.
    QTreeWidgetItem* group = nullptr;
    for (const CdSourceChoice& c : m_packager->sources()) {
        if (c.node.group) {
            group = new QTreeWidgetItem(tvSources, {c.node.caption});
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            // Group rows are only enabled: no check box and not selectable, so they never reach
            // setTicked.
            group->setFlags(Qt::ItemIsEnabled);
            continue;
        }
        auto* item = new QTreeWidgetItem(group, {c.node.caption});
        // The record id kept in UserRole is what the itemChanged handler passes to setTicked to
        // name the source.
        item->setData(0, Qt::UserRole, c.node.recordId);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, c.ticked ? Qt::Checked : Qt::Unchecked);
    }
    tvSources->expandAll();
    // Connected only after the tree is filled, so the initial setCheckState calls are not reported
    // back to the packager.
    connect(tvSources, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        m_packager->setTicked(item->data(0, Qt::UserRole).toString(), item->checkState(0) == Qt::Checked);
    });
    treeColumn->addWidget(treeLabel);
    treeColumn->addWidget(tvSources);
    middle->addLayout(treeColumn, 3);
    // The text is written with "\r\n" breaks; removing every '\r' leaves plain '\n' line breaks
    // for the label.
    auto* notice =
        new QLabel(QStringLiteral("This utility copies the necessary files \r\nfor creating a Varnex CD.  \r\nYou can "
                                  "choose which data files are \r\nincluded on the CD.  Only data source \r\nthat are "
                                  "subscribed to on this computer \r\nare available to be included in the \r\ninstall. "
                                  "Installing other data source will \r\nbe an option upon install but their data "
                                  "\r\nfiles will be downloaded upon the first \r\nupdate after an install.")
                       .remove(QLatin1Char('\r')),
                   settings);
    notice->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    middle->addWidget(notice, 2);
    s->addLayout(middle);
    chkImage = new QCheckBox(QStringLiteral("Also write a CD image (.iso file)"), settings);
    chkImage->setChecked(true);
    s->addWidget(chkImage);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("&Package CD Files"), settings);
    btnOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), settings);
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    s->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TCDPackagerForm::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    pages->addWidget(settings);

    // "Status"
    auto* status = new QWidget(pages);
    auto* st = new QVBoxLayout(status);
    lblStatus = new QLabel(status);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    st->addWidget(lblStatus);
    auto* panel = new QFrame(status);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* p = new QVBoxLayout(panel);
    lblName = new QLabel(QStringLiteral("Product Name"), panel);
    bar = new QProgressBar(panel);
    bar->setTextVisible(false);
    lblPercent = new QLabel(QStringLiteral("Please Wait..."), panel);
    p->addWidget(lblName);
    p->addWidget(bar);
    p->addWidget(lblPercent);
    st->addWidget(panel);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch();
    btnCancelWork = new QPushButton(QStringLiteral("&Cancel downloading of files"), status);
    cancelRow->addWidget(btnCancelWork);
    st->addLayout(cancelRow);
    connect(btnCancelWork, &QPushButton::clicked, this, &TCDPackagerForm::cancelClick);
    pages->addWidget(status);
    // The sink gives the packager's progress reports to the status page's bar.
    m_sink = std::make_unique<ProgressBarSink>(bar);
    resize(560, 380);
}

TCDPackagerForm::~TCDPackagerForm() = default;

void TCDPackagerForm::edtPathEnter() {
    edtPath->setText(CdPackager::edtPathEnter(edtPath->text()));
}

// m_closeAsks is true only while the packager's btnOKClick runs the job, so closeEvent asks about
// cancelling only during that time. The dialog closes as accepted for any outcome except
// NotStarted.
void TCDPackagerForm::btnOKClick() {
    m_packager->writeImage = chkImage->isChecked();
    m_closeAsks = true;
    const CdPackager::Outcome outcome = m_packager->btnOKClick(edtPath->text());
    m_closeAsks = false;
    if (outcome != CdPackager::Outcome::NotStarted)
        accept();
}

// Besides switching pages, the dialog shrinks to a height of 175 and processes events so the
// status page is painted before the work goes on.
void TCDPackagerForm::showStatusPage() {
    // The settings page no longer sets the window's least height.
    pages->widget(0)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pages->setCurrentIndex(1);
    setMinimumHeight(0);
    resize(width(), 175);
    ProcessMessages();
}

// After a confirmed cancel, the button is disabled so it cannot be confirmed twice. Events then
// run for half a second so the job can react.
void TCDPackagerForm::cancelClick() {
    if (m_packager->askCancel()) {
        btnCancelWork->setEnabled(false);
        wait(500);
    }
}

void TCDPackagerForm::closeEvent(QCloseEvent* event) {
    // A close is refused only when the job is running, not yet cancelled, and the user declines to
    // cancel. In every other case the dialog closes normally.
    if (m_closeAsks && m_packager->working() && !m_packager->cancelled() && !m_packager->askCancel()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TCDPackagerForm::setStatusLine(const QString& text) {
    lblStatus->setText(text);
}

void TCDPackagerForm::setNameLine(const QString& text) {
    lblName->setText(text);
}

// Events are processed here so the percent line repaints, and clicks are handled, while the job
// runs on this thread.
void TCDPackagerForm::setPercentLine(const QString& text) {
    lblPercent->setText(text);
    ProcessMessages();
}

void TCDPackagerForm::setCancelCaption(const QString& text) {
    btnCancelWork->setText(text);
}

ProgressSink* TCDPackagerForm::progress() {
    return m_sink.get();
}

// Processes events until ms milliseconds have passed, each time for at most the time still left.
// For example, at 320 of 500 ms elapsed the next call gets 180 ms.
void TCDPackagerForm::wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, int(ms - t.elapsed()));
}

// Returns the exec() result: QDialog::Accepted once a job was started, otherwise Rejected.
int ShowCdPackager(QWidget* mainWindow, const CdPackagerContext& context, MessageBoxes* boxes) {
    TCDPackagerForm form(context, boxes, mainWindow);
    return form.exec();
}

} // namespace vx::viewer
