/*
 * Runs the Gateway as a tray application. The constructor creates the session, driver and log
 * window, reports an unusable directory set-up, builds the popup menu and shows the tray icon, or
 * polls until a tray appears. It then rotates old logs and starts the schedule. Around a run,
 * runStarted, menusRestored and runStopped animate the icon and swap the start item and the hint.
 * Closing passes FormCloseQuery and then finishClose, which quits once. Settings and Help are
 * enabled only when their dialog callbacks exist.
 */
#include "GatewayMainForm.h"

#include "Splashscreen.h"

#include "common/MessageBoxes.h"
#include "gateway/GatewaySchedule.h"
#include "update/UpdateLogFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace vx::gateway {

const QString TGatewayMainForm::kCaption = QStringLiteral("Quelt Varnex Gateway");

namespace {

constexpr int kRestingIcon = 8;
constexpr int kCycleFrames = 8;
constexpr int kCycleMs = 150;
constexpr int kTrayTimerMs = 2000;

// The probe is a function-local static, so setTrayAvailable can replace the system-tray check;
// while it is empty, Qt's own check answers.
std::function<bool()>& trayProbe() {
    static std::function<bool()> probe;
    return probe;
}

bool trayAvailable() {
    return trayProbe() ? trayProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace

void TGatewayMainForm::setTrayAvailable(std::function<bool()> probe) {
    trayProbe() = std::move(probe);
}

// Indexes 0 to 7 add an arc 120 degrees long, starting at minus index times 45 degrees, given in
// Qt's sixteenths of a degree. Index 2 starts at -1440, which is -90 degrees. Any other index,
// such as kRestingIcon, draws the globe alone.
QIcon TGatewayMainForm::ilstUpdating(int index) {
    // A globe of the network; during a run an arc turns round it, one eighth per frame.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 50, 110), 1.5));
    p.setBrush(QColor(60, 130, 220));
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(QPen(QColor(220, 235, 255), 1.2));
    p.drawLine(QPointF(6, 16), QPointF(26, 16));
    p.drawEllipse(QRectF(11, 5.5, 10, 21));
    if (index >= 0 && index < kCycleFrames) {
        p.setPen(QPen(QColor(255, 170, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(2, 2, 28, 28), -index * 45 * 16, 120 * 16);
    }
    p.end();
    return QIcon(pixmap);
}

TGatewayMainForm::TGatewayMainForm(MessageBoxes& messages, GatewayDialogs dialogs,
                                   std::function<void(GatewaySession&)> prepare, QObject* parent)
    : QObject(parent), m_messages(messages), m_dialogs(std::move(dialogs)) {
    setObjectName(QStringLiteral("TGatewayMainForm"));
    // The session comes first because the driver and the log window hold references to it.
    m_session = std::make_unique<GatewaySession>(false);
    m_driver = std::make_unique<GatewayDriver>(*m_session, this);
    connect(m_driver.get(), &GatewayDriver::quitRequested, this, &TGatewayMainForm::finishClose);
    m_logWindow = std::make_unique<GatewayLogWindow>(*m_session, *m_driver);
    connect(m_driver.get(), &GatewayDriver::runFinished, m_logWindow.get(), &GatewayLogWindow::runFinished);
    // prepare sees the session before FormCreate runs, so it can shape start-up.
    if (prepare)
        prepare(*m_session);

    m_startup = m_session->FormCreate();
    if (!m_startup.directories.usable)
        m_messages.Show(kCaption, m_startup.directories.text, m_startup.directories.type, mbOK);

    // Each step runs whatever an earlier one found: the program must stay reachable in the tray.
    buildMenu();
    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_menu);
    setHint(kCaption);
    setIconIndex(kRestingIcon);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            mi_StartUpdateClick();
    });
    m_trayTimer.setInterval(kTrayTimerMs);
    connect(&m_trayTimer, &QTimer::timeout, this, &TGatewayMainForm::TrayTimerTimer);
    m_cycle.setInterval(kCycleMs);
    // Frames cycle modulo 8, so frame 7 is followed by 0; the resting icon returns only through
    // runStopped.
    connect(&m_cycle, &QTimer::timeout, this, [this] { setIconIndex((m_iconIndex + 1) % kCycleFrames); });
    if (trayAvailable())
        ShowTrayIcon();
    else
        StartTrayTimer();
    // A failure while rotating logs or building the menu is reported through the session, and
    // construction still goes on to start the schedule.
    try {
        // Logs are rotated only when a runner exists, keeping its maxLogFiles of the "*.pbl"
        // files.
        if (GatewayRunner* runner = m_session->runner())
            RotateUpdateLogs(m_session->appDataDir(), runner->run().maxLogFiles(), QStringLiteral("*.pbl"));
        rebuildLogFilesMenu();
    } catch (const std::exception& ex) {
        m_session->ExceptionMessage(QString::fromLocal8Bit(ex.what()));
    }
    // The end of the desktop session is handled as a click on Close.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this] { WMEndSession(); });
    m_driver->startSchedule();
}

TGatewayMainForm::~TGatewayMainForm() {
    // The log window goes first, while the session and driver it refers to still exist; the menu
    // has no parent, so it is deleted here.
    m_logWindow.reset();
    delete m_menu;
    if (m_splash)
        delete m_splash.data();
    if (m_aboutWindow)
        delete m_aboutWindow.data();
}

void TGatewayMainForm::buildMenu() {
    m_menu = new QMenu();
    m_menu->setObjectName(QStringLiteral("mnuPopup"));
    m_startUpdate = m_menu->addAction(QStringLiteral("Start &Update"), this, &TGatewayMainForm::mi_StartUpdateClick);
    m_startUpdate->setObjectName(QStringLiteral("mi_StartUpdate"));
    m_menu->addSeparator();
    m_logMenu = new QMenu(QStringLiteral("&Log Files"), m_menu);
    m_logFiles = m_menu->addMenu(m_logMenu);
    m_logFiles->setObjectName(QStringLiteral("mi_LogFiles"));
    m_preferences = m_menu->addAction(QStringLiteral("&Settings..."), this, &TGatewayMainForm::mi_PreferencesClick);
    m_preferences->setObjectName(QStringLiteral("mi_Preferences"));
    m_help = m_menu->addAction(QStringLiteral("&Help..."), this, &TGatewayMainForm::Help1Click);
    m_help->setObjectName(QStringLiteral("Help1"));
    m_menu->addSeparator();
    m_about = m_menu->addAction(QStringLiteral("About..."), this, &TGatewayMainForm::A1Click);
    m_about->setObjectName(QStringLiteral("A1"));
    m_menu->addSeparator();
    m_close = m_menu->addAction(QStringLiteral("&Close"), this, &TGatewayMainForm::mi_CloseClick);
    m_close->setObjectName(QStringLiteral("mi_Close"));
    // Windows that come with the Gateway's dialogs: their items wait for them.
    const QString later = QStringLiteral("Not available in this version");
    m_preferences->setEnabled(bool(m_dialogs.settings));
    m_help->setEnabled(bool(m_dialogs.help));
    if (!m_dialogs.settings)
        m_preferences->setStatusTip(later);
    if (!m_dialogs.help)
        m_help->setStatusTip(later);
    connect(m_menu, &QMenu::aboutToShow, this, &TGatewayMainForm::mnuPopupPopup);
}

void TGatewayMainForm::rebuildLogFilesMenu() {
    m_logMenu->clear();
    // With no data folder the list is empty and the submenu is disabled.
    const QList<UpdateLogMenuItem> items =
        m_session->appDataDir().isEmpty() ? QList<UpdateLogMenuItem>() : UpdateLogMenuItems(m_session->appDataDir());
    for (const UpdateLogMenuItem& item : items) {
        QAction* a = m_logMenu->addAction(item.caption);
        // The item carries its file: a run may change the list before the click.
        a->setData(item.path);
        const QString path = item.path;
        connect(a, &QAction::triggered, this, [this, path] { m_logWindow->ViewLogFile(path); });
    }
    // The submenu is shown again here because runStarted hides it during a run.
    m_logFiles->setVisible(true);
    m_logFiles->setEnabled(!items.isEmpty());
}

void TGatewayMainForm::setIconIndex(int index) {
    m_iconIndex = index;
    m_tray->setIcon(ilstUpdating(index));
}

void TGatewayMainForm::setHint(const QString& hint) {
    m_hint = hint;
    m_tray->setToolTip(hint);
}

void TGatewayMainForm::setSplash(TFormSplashscreen* splash) {
    m_splash = splash;
}

void TGatewayMainForm::closeSplash() {
    if (m_splash)
        m_splash->close();
}

void TGatewayMainForm::mi_StartUpdateClick() {
    if (m_driver->runInProgress()) {
        ShowUpdateProgressClick();
        return;
    }
    m_driver->mi_StartUpdateClick(GatewayDriver::Trigger::Menu);
}

void TGatewayMainForm::ShowUpdateProgressClick() {
    showLogWindow();
}

void TGatewayMainForm::mnuPopupPopup() {
    // Opening the menu switches the schedule timer to GatewaySchedule::kMenuTickMs and closes any
    // splash.
    m_driver->TimerUpdateSchedule().setInterval(GatewaySchedule::kMenuTickMs);
    closeSplash();
}

void TGatewayMainForm::A1Click() {
    // Each click makes a new About window; m_aboutWindow tracks only the latest one for the
    // destructor.
    auto* about = new TFormSplashscreen(TFormSplashscreen::Mode::About);
    m_aboutWindow = about;
    about->show();
    about->activateWindow();
    about->btnClose()->setFocus();
    about->update();
}

void TGatewayMainForm::mi_PreferencesClick() {
    if (m_dialogs.settings)
        m_dialogs.settings();
}

void TGatewayMainForm::Help1Click() {
    if (m_dialogs.help)
        m_dialogs.help();
}

void TGatewayMainForm::ShowTrayIcon() {
    setIconIndex(kRestingIcon);
    m_tray->show();
    m_trayShown = true;
}

void TGatewayMainForm::StartTrayTimer() {
    m_trayTimer.start();
}

void TGatewayMainForm::TrayTimerTimer() {
    // The timer polls every two seconds until a tray exists, then stops and shows the icon.
    if (!trayAvailable())
        return;
    m_trayTimer.stop();
    ShowTrayIcon();
}

void TGatewayMainForm::WMEndSession() {
    mi_CloseClick();
}

void TGatewayMainForm::mi_CloseClick() {
    // The window closes only when the driver's close query agrees.
    if (FormCloseQuery())
        finishClose();
}

bool TGatewayMainForm::FormCloseQuery() {
    return m_driver->FormCloseQuery();
}

void TGatewayMainForm::FormClose() {
    m_tray->hide();
    m_trayShown = false;
}

void TGatewayMainForm::finishClose() {
    // Both the driver's quit request and the Close item lead here; m_closed makes any later call
    // do nothing.
    if (m_closed)
        return;
    m_closed = true;
    FormClose();
    emit closed();
    QCoreApplication::quit();
}

bool TGatewayMainForm::FormDestroy() {
    return m_session->FormDestroy();
}

void TGatewayMainForm::showLogWindow() {
    m_logWindow->ShowUpdateProgress();
}

void TGatewayMainForm::openSettings() {
    if (m_dialogs.settings)
        m_dialogs.settings();
}

void TGatewayMainForm::showMessage(const QString& text) {
    m_messages.Show(kCaption, text, MsgType::Information, mbOK);
}

bool TGatewayMainForm::confirmCancelAndClose() {
    return m_messages.Show(kCaption, QStringLiteral("The Update service is running.  Cancel the Update and close?"),
                           MsgType::Confirmation, mbYes | mbNo, mbNo) == mbYes;
}

void TGatewayMainForm::bindStartItem(bool running) {
    m_startUpdate->setText(running ? QStringLiteral("Show Update Progress...") : QStringLiteral("Start &Update"));
    // Settings stays disabled during a run, and always when no settings dialog was given.
    m_preferences->setEnabled(!running && bool(m_dialogs.settings));
}

void TGatewayMainForm::runStarted() {
    closeSplash();
    m_logFiles->setVisible(false);
    m_cycle.start();
    bindStartItem(true);
    setHint(QStringLiteral("Quelt Varnex Gateway - Updating..."));
    // Pending events run here, such as repainting the new hint and menu, before the log window is
    // prepared.
    QCoreApplication::processEvents();
    m_logWindow->runStarted();
}

void TGatewayMainForm::runStopped() {
    m_cycle.stop();
    setIconIndex(kRestingIcon);
}

void TGatewayMainForm::menusRestored() {
    m_logWindow->runCompleting();
    bindStartItem(false);
    setHint(kCaption);
}

void TGatewayMainForm::balloon(const QString& title, const QString& text, int icon, int ms) {
    // No balloon while the icon waits for a tray.
    if (!m_trayShown || m_trayTimer.isActive())
        return;
    // Each balloon shown is recorded as "title|text", for example "Error|An error occurred during
    // the update.".
    m_balloons.append(title + QLatin1Char('|') + text);
    m_tray->showMessage(title, text, QSystemTrayIcon::MessageIcon(icon), ms);
}

void TGatewayMainForm::ShowErrorBalloon() {
    balloon(QStringLiteral("Error"), QStringLiteral("An error occurred during the update."), QSystemTrayIcon::Critical,
            60000);
}

void TGatewayMainForm::ShowNewContentBalloon() {
    balloon(QStringLiteral("New Content Group"),
            QStringLiteral("A new content group is available for selection.\rClick \"Settings...\" on the popup menu "
                           "to modify your selections."),
            QSystemTrayIcon::Information, 30000);
}

void TGatewayMainForm::logFilesChanged() {
    rebuildLogFilesMenu();
}

} // namespace vx::gateway
