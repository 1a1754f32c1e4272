/*
 * Builds a Gateway session and driver the way the program does, against the fixture's sandbox and
 * loopback update server, and records what the driver asks of its host. A test calls configure to
 * write the sandbox folders and the served base URL into the settings key. It then calls start to
 * make the session, run FormCreate and quiet the engine's waiting, and then startRun to click
 * start with a fixed start time and keep the run's log text. GatewayLogCapture swaps the
 * process-wide Qt message handler for its own lifetime. RecordingDriverHost turns each host
 * callback into one string in calls.
 */
#pragma once
// The Gateway's session and driver over a served catalogue: the settings key names the sandbox's
// folders, the run talks to the loopback update server, and a host records what the tray would show.
#include "GatewayTestSupport.h"

#include "gateway/GatewayDriver.h"
#include "gateway/GatewaySession.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace vxtest {

// The warnings of the Gateway's category while it lives, as "vx.gateway: text" lines.
class GatewayLogCapture {
public:
    GatewayLogCapture() {
        // The lines live in a function-local static shared by every instance, so a new capture
        // first empties whatever an earlier one left.
        lines().clear();
        // The replaced handler is kept so the destructor can put it back; capture never forwards
        // to it, so messages of other categories are dropped while a capture lives.
        m_previous = qInstallMessageHandler(capture);
    }
    ~GatewayLogCapture() { qInstallMessageHandler(m_previous); }
    GatewayLogCapture(const GatewayLogCapture&) = delete;
    GatewayLogCapture& operator=(const GatewayLogCapture&) = delete;
    QString text() const {
        std::lock_guard lock(mutex());
        return lines().join('\n');
    }
    void clear() {
        std::lock_guard lock(mutex());
        lines().clear();
    }

private:
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // A Qt message handler is a plain function pointer, so it reaches the lines and their lock
    // through the statics rather than through an object.
    static void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
        // The category name must match exactly; a message from any other category is ignored.
        if (qstrcmp(context.category, "vx.gateway") != 0)
            return;
        std::lock_guard lock(mutex());
        lines() << QStringLiteral("vx.gateway: ") + message;
    }
    QtMessageHandler m_previous = nullptr;
};

// Records each call of the driver in order; answers as told.
class RecordingDriverHost : public vx::gateway::DriverHost {
public:
    void closeSplash() override { calls << "closeSplash"; }
    void showLogWindow() override { calls << "showLogWindow"; }
    // onSettings lets a test act while the settings would be open, for example by writing a
    // location that the driver then reads.
    void openSettings() override {
        calls << "openSettings";
        if (onSettings)
            onSettings();
    }
    void showMessage(const QString& text) override { calls << "message:" + text; }
    bool confirmCancelAndClose() override {
        calls << "confirmCancelAndClose";
        // answerYes stands for the user's answer to the question of cancelling the run and
        // closing.
        return answerYes;
    }
    void runStarted() override { calls << "runStarted"; }
    void runStopped() override { calls << "runStopped"; }
    void menusRestored() override { calls << "menusRestored"; }
    void ShowErrorBalloon() override { calls << "errorBalloon"; }
    void ShowNewContentBalloon() override { calls << "newContentBalloon"; }
    void logFilesChanged() override { calls << "logFilesChanged"; }

    QStringList calls;
    bool answerYes = true;
    std::function<void()> onSettings;
};

class DriverFixture : public GatewayFixture {
protected:
    void TearDown() override {
        // The driver holds a reference to the session, so it is released first, before the base
        // fixture tears down.
        m_driver.reset();
        m_session.reset();
        GatewayFixture::TearDown();
    }

    // Points the settings key at the sandbox's folders and the served catalogue.
    void configure() {
        auto* box = Sandbox::current();
        m_appData = box->path("appdata");
        QDir().mkpath(m_appData);
        QDir().mkpath(m_data);
        // Folders are stored with a trailing slash.
        m_settings.writeString(QString(), "Application Data Directory", m_appData + "/");
        m_settings.writeString(QString(), "Data Sources Directory", m_data + "/");
        m_settings.writeString("Update", "Internet Path", baseUrl());
    }

    // A session and driver as the program makes them (FormCreate run).
    void start(bool service) {
        m_session = std::make_unique<vx::gateway::GatewaySession>(service);
        const vx::gateway::GatewayContext c = context();
        // The hook copies the fixture's engine version, stats URL and updater key into each
        // context the session fills.
        m_session->setContextHook([c](vx::gateway::GatewayContext& context) {
            context.engine.ownVersion = c.engine.ownVersion;
            context.statsUrl = c.statsUrl;
            context.updaterPublicKeyHex = c.updaterPublicKeyHex;
        });
        m_session->setPublicKeyHex(c.updaterPublicKeyHex);
        // The driver is made before FormCreate, with the recording host standing in for the tray.
        m_driver = std::make_unique<vx::gateway::GatewayDriver>(*m_session, &m_host);
        m_report = m_session->FormCreate();
        auto& run = m_session->runner()->run();
        // The waiter that returns at once keeps the engine's waits from delaying the test, and
        // 1500 ms bounds each request to the loopback server.
        run.engine().setWaiter([](int, const std::function<bool()>&) {});
        run.engine().http().setTimeout(1500);
    }

    vx::gateway::GatewayDriver::Outcome
    startRun(vx::gateway::GatewayDriver::Trigger trigger = vx::gateway::GatewayDriver::Trigger::Menu) {
        // A fixed start time makes the saved log's name and the recorded last-update time
        // predictable.
        m_driver->setStartTime(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0));
        const auto outcome = m_driver->mi_StartUpdateClick(trigger);
        // The log text is kept for the failure messages of the tests.
        m_logText = vx::UpdateLogText(m_session->runner()->run().log());
        return outcome;
    }

    QString m_appData;
    RecordingDriverHost m_host;
    std::unique_ptr<vx::gateway::GatewaySession> m_session;
    std::unique_ptr<vx::gateway::GatewayDriver> m_driver;
    vx::gateway::StartupReport m_report;
};

} // namespace vxtest
