#pragma once
// The Gateway's tray program: a hidden main object that owns the session, the run driver, the
// tray icon with its menu and the timers. The daemon runs the same session and driver without it.
#include "gateway/GatewayDriver.h"
#include "gateway/GatewaySession.h"
#include "gateway/ui/GatewayLogWindow.h"
#include "gateway/ui/Splashscreen.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vx {
class MessageBoxes;
}

namespace vx::gateway {

// The windows behind the tray menu that come with the Gateway's dialogs; an empty one leaves its
// menu item disabled.
struct GatewayDialogs {
    std::function<void()> settings; // "&Settings..." (also a missing location)
    std::function<void()> help;     // "&Help..."
};

class TGatewayMainForm : public QObject, public DriverHost {
    Q_OBJECT
public:
    static const QString kCaption; // "Quelt Varnex Gateway"

    // Runs the start-up steps; messages: the folder-check boxes and questions. prepare: called with
    // the session before its start-up steps (tests: servers, keys).
    explicit TGatewayMainForm(MessageBoxes& messages, GatewayDialogs dialogs = {},
                              std::function<void(GatewaySession&)> prepare = {}, QObject* parent = nullptr);
    ~TGatewayMainForm() override;

    GatewaySession& session() { return *m_session; }
    GatewayDriver& driver() { return *m_driver; }
    GatewayLogWindow& logWindow() { return *m_logWindow; }
    const StartupReport& startup() const { return m_startup; }

    // The tray and its menu.
    QSystemTrayIcon* CoolTrayIcon() const { return m_tray; }
    QMenu* mnuPopup() const { return m_menu; }
    QAction* mi_StartUpdate() const { return m_startUpdate; }
    QAction* mi_LogFiles() const { return m_logFiles; }
    QAction* mi_Preferences() const { return m_preferences; }
    QAction* Help1() const { return m_help; }
    QAction* A1() const { return m_about; }
    QAction* mi_Close() const { return m_close; }
    bool trayIconShown() const { return m_trayShown; }
    bool trayTimerRunning() const { return m_trayTimer.isActive(); }
    int iconIndex() const { return m_iconIndex; }
    bool iconsCycling() const { return m_cycle.isActive(); }
    QString trayHint() const { return m_hint; }
    // The balloons shown, newest last ("title|text").
    QStringList balloons() const { return m_balloons; }
    // The icons: 0 to 7 the turning arrows of a run, 8 the resting icon.
    static QIcon ilstUpdating(int index);

    // Whether a system tray exists (tests replace it).
    static void setTrayAvailable(std::function<bool()> probe);

    // The splash shown at start, closed by the menu and by a run (the one reference the program keeps).
    void setSplash(TFormSplashscreen* splash);
    TFormSplashscreen* splash() const { return m_splash; }

    // Handlers of the menu, the tray and the timers.
    void mi_StartUpdateClick();
    void ShowUpdateProgressClick();
    void mnuPopupPopup();
    void A1Click();
    void mi_CloseClick();
    void mi_PreferencesClick();
    void Help1Click();
    void TrayTimerTimer();
    void ShowTrayIcon();
    void StartTrayTimer();
    // A log-off closes the program as "&Close" does.
    void WMEndSession();
    // True when the program may end now (see GatewayDriver::FormCloseQuery).
    bool FormCloseQuery();
    void FormClose();
    // True when the gateway updater was started.
    bool FormDestroy();
    void rebuildLogFilesMenu();

    // DriverHost
    void closeSplash() override;
    void showLogWindow() override;
    void openSettings() override;
    void showMessage(const QString& text) override;
    bool confirmCancelAndClose() override;
    void runStarted() override;
    void runStopped() override;
    void menusRestored() override;
    void ShowErrorBalloon() override;
    void ShowNewContentBalloon() override;
    void logFilesChanged() override;
    ProgressSink* logStatus() override { return m_logWindow->logStatus(); }
    ProgressSink* logProgress() override { return m_logWindow->logProgress(); }
    void setDownloadingText(const QString& text) override { m_logWindow->setDownloadingText(text); }
    void logRecount(int) override { m_logWindow->logRecount(); }
    void logNodeSelected(TDCTreeNode* node) override { m_logWindow->logNodeSelected(node); }
    bool logVisible() const override { return m_logWindow->logVisible(); }

signals:
    // The program ends (close, log-off, a new gateway updater).
    void closed();

private:
    void buildMenu();
    void balloon(const QString& title, const QString& text, int icon, int ms);
    void setIconIndex(int index);
    void setHint(const QString& hint);
    void bindStartItem(bool running);
    void finishClose();

    MessageBoxes& m_messages;
    GatewayDialogs m_dialogs;
    std::unique_ptr<GatewaySession> m_session;
    std::unique_ptr<GatewayDriver> m_driver;
    std::unique_ptr<GatewayLogWindow> m_logWindow;
    StartupReport m_startup;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_logMenu = nullptr;
    QAction* m_startUpdate = nullptr;
    QAction* m_logFiles = nullptr;
    QAction* m_preferences = nullptr;
    QAction* m_help = nullptr;
    QAction* m_about = nullptr;
    QAction* m_close = nullptr;
    QTimer m_trayTimer;
    QTimer m_cycle;
    QPointer<TFormSplashscreen> m_splash;
    QPointer<TFormSplashscreen> m_aboutWindow;
    QStringList m_balloons;
    QString m_hint;
    int m_iconIndex = 8;
    bool m_trayShown = false;
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace vx::gateway
