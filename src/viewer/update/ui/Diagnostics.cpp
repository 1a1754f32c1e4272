/*
 * Builds the diagnostics window as a column of tool buttons, one for each check of a shared
 * DiagnosticsRun, grouped under bold headings, with a "please wait" panel, a hint line and a Close
 * button. A single-shot timer calls StartTimer one second after construction, and that call runs
 * the whole check sequence synchronously. While it runs, the run reports each result through
 * checkDone, which sets the button's caption, icon and hint and enables it only if the check
 * failed. It also pumps events through wait, so the window stays live. When the run returns, the
 * wait panel is hidden, each button is shown or hidden by its check's visible flag, and the hint
 * line appears if any check failed.
 */
#include "Diagnostics.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Status pictures: 0 success, 1 failure, 2 warning.
QIcon statusIcon(int picture) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Only 0 and 2 pick a colour of their own and every other value is red, while the mark below
    // uses 1 for the cross; a value of 3 therefore gives a red disc with the warning mark.
    const QColor colour = picture == 0   ? QColor(0x2e, 0xa0, 0x43)
                          : picture == 2 ? QColor(0xe0, 0xa8, 0x00)
                                         : QColor(0xd0, 0x30, 0x30);
    p.setPen(colour.darker(130));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2));
    if (picture == 0) {
        p.drawLine(QPointF(4.5, 8.5), QPointF(7, 11));
        p.drawLine(QPointF(7, 11), QPointF(11.5, 5));
    } else if (picture == 1) {
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    } else {
        p.drawLine(QPointF(8, 4), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11.5));
    }
    return QIcon(pixmap);
}

QLabel* groupLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

TDiagnosticsForm::TDiagnosticsForm(const DiagnosticsContext& context, MessageBoxes* boxes, QWidget* parent)
    : QDialog(parent), m_boxes(boxes) {
    setWindowTitle(QStringLiteral("Diagnostics"));
    // The window is the run's host, so the run calls back into checkDone and wait. The run is held
    // by shared pointer so StartTimer can keep it alive in a local copy.
    m_run = std::make_shared<DiagnosticsRun>(context, static_cast<DiagnosticsHost*>(this));
    auto* layout = new QVBoxLayout(this);
    // m_buttons is indexed by check index in checkDone and StartTimer, so the addButton calls
    // below must add the checks in their index order.
    auto addButton = [&](int index) {
        auto* b = new QToolButton(this);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setText(m_run->checks()[index].name);
        // Every button starts disabled; checkDone enables only the failed ones, which makes them
        // clickable.
        b->setEnabled(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A disabled button is a passed check: its result stays readable.
        QPalette palette = b->palette();
        palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                         palette.color(QPalette::Active, QPalette::ButtonText));
        palette.setColor(QPalette::Disabled, QPalette::WindowText,
                         palette.color(QPalette::Active, QPalette::WindowText));
        b->setPalette(palette);
        // Captures the index rather than the button, so explain reads the check's state at click
        // time.
        connect(b, &QToolButton::clicked, this, [this, index] { explain(index); });
        m_buttons << b;
        layout->addWidget(b);
    };
    layout->addWidget(groupLabel(QStringLiteral("Registry Test"), this));
    addButton(kDiagRegistry);
    addButton(kDiagUninstall);
    layout->addWidget(groupLabel(QStringLiteral("Application Settings"), this));
    addButton(kDiagAppPath);
    addButton(kDiagAppDataPath);
    addButton(kDiagDataSourcesPath);
    layout->addWidget(groupLabel(QStringLiteral("Connection Tests"), this));
    addButton(kDiagDownload);
    addButton(kDiagUpload);
    addButton(kDiagLocation);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* running = groupLabel(QStringLiteral("Running Diagnostics Test"), panel);
    running->setAlignment(Qt::AlignCenter);
    auto* wait = new QLabel(QStringLiteral("Please Wait..."), panel);
    wait->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(running);
    panelLayout->addWidget(wait);
    m_waitPanel = panel;
    layout->addWidget(panel);

    m_explanationLine = new QLabel(QStringLiteral("Click on any item reporting a problem for more details."), this);
    m_explanationLine->hide();
    layout->addWidget(m_explanationLine);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    setMinimumWidth(520);

    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy Results"), this);
    connect(copy, &QAction::triggered, this, &TDiagnosticsForm::copyResults);
    addAction(copy);

    // Single-shot, so the window is on screen for a second before the blocking run starts.
    Start.setInterval(1000);
    Start.setSingleShot(true);
    connect(&Start, &QTimer::timeout, this, &TDiagnosticsForm::StartTimer);
    Start.start();
}

TDiagnosticsForm::~TDiagnosticsForm() {
    // If the window is destroyed while StartTimer is still inside the run, the run survives
    // through StartTimer's local copy; Stop is called on it here.
    m_run->Stop();
}

void TDiagnosticsForm::StartTimer() {
    // StartTimer is public, so it can be called directly while the timer is still pending;
    // stopping the timer and checking m_finished keep a second call from running the checks again.
    Start.stop();
    if (m_finished)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The waits keep events running: the window may be destroyed before the run returns.
    const std::shared_ptr<DiagnosticsRun> run = m_run;
    const QPointer<TDiagnosticsForm> self(this);
    run->StartTimer();
    QApplication::restoreOverrideCursor();
    // Returns without touching any member once the window is gone.
    if (!self)
        return;
    m_waitPanel->hide();
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setVisible(m_run->checks()[i].visible);
    m_explanationLine->setVisible(m_run->anyFailed());
    m_finished = true;
}

void TDiagnosticsForm::checkDone(int index, const DiagnosticCheck& check) {
    // value() gives nullptr for an index outside m_buttons, so an unknown index is ignored.
    QToolButton* b = m_buttons.value(index);
    if (!b)
        return;
    b->setText(check.caption);
    // The picture itself, not the greyed form of a disabled button.
    const QIcon icon = statusIcon(check.picture);
    // The same pixmap is set for both modes, so a passed check, whose button is disabled, keeps
    // its coloured icon.
    QIcon both;
    both.addPixmap(icon.pixmap(16, 16), QIcon::Normal);
    both.addPixmap(icon.pixmap(16, 16), QIcon::Disabled);
    b->setIcon(both);
    // Only the short hint shows: the part before "|".
    b->setToolTip(check.hint.section(QLatin1Char('|'), 0, 0));
    b->setEnabled(check.failed);
    // Repaints between checks, because the run blocks the event loop while it works.
    ProcessMessages();
}

void TDiagnosticsForm::wait(int ms) {
    // A non-positive wait returns at once.
    if (ms <= 0)
        return;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, int(ms - t.elapsed()));
}

void TDiagnosticsForm::explain(int index) {
    const DiagnosticCheck& c = m_run->checks()[index];
    // Only failed checks explain themselves, and only when a message box service was given.
    // Picture 2 gives a warning box and any other picture gives an error box.
    if (m_boxes && c.failed)
        m_boxes->Show(QStringLiteral("Diagnostics"), c.explanation, c.picture == 2 ? MsgType::Warning : MsgType::Error,
                      mbOK, mbOK);
}

void TDiagnosticsForm::copyResults() {
    QApplication::clipboard()->setText(m_run->resultsText());
}

TDiagnosticsForm* ShowDiagnostics(QWidget* mainWindow, const DiagnosticsContext& context, MessageBoxes* boxes) {
    // The window is not modal and deletes itself on close, so the returned pointer is valid only
    // until the window closes.
    auto* form = new TDiagnosticsForm(context, boxes, mainWindow);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

} // namespace vx::viewer
