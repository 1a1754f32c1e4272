/*
 * Wraps UpdaterDownload in a small fixed-size window and acts as its host. The download calls back
 * into the form for the status text, the progress sink over the bar, enabling the Cancel button,
 * the busy cursor, event pumping and ending the program. The work is started by a single-shot
 * timer armed on the first show. It runs inside Timer1Timer, which records the outcome and closes
 * the window. ShowUpdaterDownload keeps at most one live window through a QPointer that becomes
 * null when the window deletes itself on close.
 */
#include "TavroUpdaterDownload.h"

#include "common/scUtils.h"
#include "platform/ui/ProgressBarSink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx::viewer {

TTavroUpdaterDownloadForm::TTavroUpdaterDownloadForm(const UpdaterDownloadContext& context, MessageBoxes* boxes,
                                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Downloading the Quelt Varnex Updater..."));
    setFixedSize(449, 97);
    auto* layout = new QVBoxLayout(this);
    StatusLabel = new QLabel(QStringLiteral("Please Wait..."), this);
    QFont bold = StatusLabel->font();
    bold.setBold(true);
    StatusLabel->setFont(bold);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    CancelDownloadBtn = new QPushButton(QStringLiteral("Cancel Download"), this);
    // The button stays disabled until the download turns it on through setCancelEnabled.
    CancelDownloadBtn->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(ProgressBar, 1);
    row->addWidget(CancelDownloadBtn);
    layout->addWidget(StatusLabel);
    layout->addLayout(row);
    // The sink drives the bar and the status label, and the download reaches it through
    // progress().
    m_sink = std::make_unique<ProgressBarSink>(ProgressBar, StatusLabel);
    // The form passes itself as the download's host. The cast selects the privately inherited host
    // base, which is reachable here inside the class.
    m_download = std::make_unique<UpdaterDownload>(context, boxes, static_cast<UpdaterDownloadHost*>(this));
    Timer1.setInterval(250);
    // Single-shot with a 250 ms delay, so the download starts a quarter second after the window
    // first shows, once the window is already up.
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TTavroUpdaterDownloadForm::Timer1Timer);
    connect(CancelDownloadBtn, &QPushButton::clicked, this, &TTavroUpdaterDownloadForm::CancelDownloadBtnClick);
}

TTavroUpdaterDownloadForm::~TTavroUpdaterDownloadForm() = default;

void TTavroUpdaterDownloadForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_activated) { // the first activation only
        m_activated = true;
        Timer1.start();
    }
}

void TTavroUpdaterDownloadForm::Timer1Timer() {
    Timer1.stop();
    // The whole download runs inside this call. The outcome and the finished flag are set before
    // close, and a window opened through ShowUpdaterDownload is also deleted when it closes.
    m_outcome = m_download->Timer1Timer();
    m_finished = true;
    close();
}

void TTavroUpdaterDownloadForm::CancelDownloadBtnClick() {
    m_download->CancelDownloadBtnClick();
}

bool TTavroUpdaterDownloadForm::ctrlHeld() const {
    // A ctrlState supplied by a test takes precedence. Otherwise the live keyboard state is
    // queried, not the modifiers of the last event.
    return ctrlState ? ctrlState() : QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void TTavroUpdaterDownloadForm::setStatus(const QString& text) {
    StatusLabel->setText(text);
}

ProgressSink* TTavroUpdaterDownloadForm::progress() {
    return m_sink.get();
}

void TTavroUpdaterDownloadForm::setCancelEnabled(bool enabled) {
    CancelDownloadBtn->setEnabled(enabled);
}

void TTavroUpdaterDownloadForm::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void TTavroUpdaterDownloadForm::processMessages() {
    ProcessMessages();
}

void TTavroUpdaterDownloadForm::endProgram() {
    // With no handler set, ending the program does nothing here.
    if (onEndProgram)
        onEndProgram();
}

TTavroUpdaterDownloadForm* ShowUpdaterDownload(QWidget* mainWindow, const UpdaterDownloadContext& context,
                                               MessageBoxes* boxes, bool updateRunning,
                                               std::function<void()> endProgram) {
    // The QPointer becomes null once the window is deleted on close, so the next call builds a new
    // window.
    static QPointer<TTavroUpdaterDownloadForm> instance;
    // While an update runs, no window is shown or raised, not even an existing one.
    if (updateRunning)
        return nullptr;
    if (instance) {
        instance->raise();
        instance->activateWindow();
        return instance;
    }
    instance = new TTavroUpdaterDownloadForm(context, boxes, mainWindow);
    instance->setAttribute(Qt::WA_DeleteOnClose);
    instance->onEndProgram = std::move(endProgram);
    if (mainWindow)
        instance->move(mainWindow->geometry().center() - instance->rect().center());
    instance->show();
    return instance;
}

} // namespace vx::viewer
