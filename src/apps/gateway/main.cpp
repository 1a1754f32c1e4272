// varnex-gateway: the Gateway, as a tray program on the desktop or, with --service, as the daemon
// of the systemd user unit "Tavro_Gateway.service".
//   varnex-gateway                 the tray program (one per user)
//   varnex-gateway --service       the daemon: no window, runs on schedule, SIGTERM ends it
//   varnex-gateway -install|/install [-silent]     installs the user unit (not started)
//   varnex-gateway -uninstall|/uninstall [-silent] removes it
//   varnex-gateway -Uninstall_Gateway              the uninstaller
//
// VARNEX_UNATTENDED=1 answers every message box with its default button and writes it to standard
// error (runs without a user: tests); the uninstall, which asks the user, is refused with exit code 2.
#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "gateway/GatewayDriver.h"
#include "gateway/GatewaySession.h"
#include "gateway/GatewayUninstall.h"
#include "gateway/ui/GatewayHelpForm.h"
#include "gateway/ui/GatewayMainForm.h"
#include "gateway/ui/PreferencesForm.h"
#include "gateway/ui/Splashscreen.h"
#include "gateway/ui/Uninstall.h"
#include "platform/MessageLog.h"
#include "platform/Paths.h"
#include "platform/ServiceControl.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

using namespace vx;
using namespace vx::gateway;

namespace {

// The program's log: in the machine's Gateway folder until the settings name the application data
// folder.
void logTo(GatewaySession* session) {
    MessageLogFolder log;
    log.folder =
        toNativeFolder(specialFolderPath(SpecialFolder::CommonAppData)) + QStringLiteral("Quelt Varnex Gateway/");
    if (session) {
        if (!session->appDataDir().isEmpty())
            log.folder = session->appDataDir();
        log.debug = session->settings().readBool(QString(), kLogDebugMessages, false);
    }
    setMessageLogFolder(log);
}

// Unhandled errors of the event loop go to the error log; no dialog is ever shown for them.
template <typename Base> class GatewayApplication : public Base {
public:
    using Base::Base;
    std::function<void(const QString&)> exceptionHandler;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            if (exceptionHandler)
                exceptionHandler(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            if (exceptionHandler)
                exceptionHandler(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

// "install" or "uninstall" written directly after "-", "/" or "\", anywhere on the command line.
struct ServiceSwitch {
    enum Action { None, Install, Uninstall } action = None;
    bool registers = false; // after "-" or "/"; the backslash form registers nothing
    bool silent = false;
};

ServiceSwitch parseServiceSwitch(const QStringList& arguments) {
    static const QRegularExpression pattern(QStringLiteral("^([-/\\\\])(install|uninstall)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression silent(QStringLiteral("^[-/]silent$"), QRegularExpression::CaseInsensitiveOption);
    ServiceSwitch s;
    for (const QString& a : arguments) {
        if (silent.match(a).hasMatch())
            s.silent = true;
        const QRegularExpressionMatch m = pattern.match(a);
        if (m.hasMatch() && s.action == ServiceSwitch::None) {
            s.action = m.captured(2).compare(QLatin1String("install"), Qt::CaseInsensitive) == 0
                           ? ServiceSwitch::Install
                           : ServiceSwitch::Uninstall;
            s.registers = m.captured(1) != QLatin1String("\\");
        }
    }
    return s;
}

QString socketOf(const char* name) {
    QString error;
    const QString path = instanceSocketPath(QLatin1String(name), &error);
    if (path.isEmpty())
        std::fprintf(stderr, "varnex-gateway: no single-instance socket (%s)\n", qPrintable(error));
    return path;
}

int serviceControl(int argc, char** argv, const ServiceSwitch& sw) {
    // The backslash form chooses service mode but registers nothing; not started by systemd, it ends.
    if (!sw.registers)
        return 0;
    const bool unattended = qEnvironmentVariableIntValue("VARNEX_UNATTENDED") == 1;
    std::unique_ptr<QCoreApplication> app;
    if (sw.silent || unattended)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    ServiceControl control(ServiceUnit{QString::fromLatin1(kGatewayServiceName),
                                       QString::fromLatin1(kGatewayServiceDescription),
                                       QCoreApplication::applicationFilePath()});
    const bool install = sw.action == ServiceSwitch::Install;
    // A removed unit must not leave its daemon running: stopped first, as the settings' switch does.
    Result r = install ? control.install() : control.installed() ? control.stop() : Result::success();
    if (!install && r.ok())
        r = control.uninstall();
    QString text;
    if (r.ok())
        text = install ? QStringLiteral("The Quelt Varnex Gateway service is installed. It starts with the system.")
                       : QStringLiteral("The Quelt Varnex Gateway service is removed.");
    else
        text = (install ? QStringLiteral("The Quelt Varnex Gateway service could not be installed: ")
                        : kServiceNotRemovedText) +
               r.error;
    if (!r.ok())
        std::fprintf(stderr, "varnex-gateway: %s\n", qPrintable(text));
    if (!sw.silent) {
        RecordingMessageBoxes recorded;
        recorded.echo = true;
        WidgetMessageBoxes widgets;
        MessageBoxes& boxes = unattended ? static_cast<MessageBoxes&>(recorded) : widgets;
        boxes.Show(TGatewayMainForm::kCaption, text, r.ok() ? MsgType::Information : MsgType::Error, mbOK);
    }
    return r.ok() ? 0 : 1;
}

// The daemon: no display, no tray, no dialogs; what the desktop would show goes to standard error.
int runDaemon(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GatewayApplication<QGuiApplication> app(argc, argv);
    TerminationSignals::installWithoutWatch(); // SIGTERM closes the program as "&Close" does
    InstanceLock instance(socketOf("varnex-gateway-service"));
    if (instance.claim(0) == InstanceLock::Claim::Running) {
        std::fputs("varnex-gateway: the Gateway service runs already\n", stderr);
        return 1;
    }
    GatewaySession session(true);
    GatewayDriver driver(session);
    app.exceptionHandler = [&session](const QString& text) { session.ExceptionMessage(text); };
    const StartupReport report = session.FormCreate();
    logTo(&session);
    if (!report.directories.usable)
        std::fprintf(stderr, "varnex-gateway: %s\n", qPrintable(report.directories.text));
    for (const QString& error : report.errors)
        std::fprintf(stderr, "varnex-gateway: %s\n", qPrintable(error));
    QObject::connect(&driver, &GatewayDriver::quitRequested, &app, &QCoreApplication::quit);
    auto notifier = TerminationSignals::notifier(&app, [&driver] {
        if (driver.FormCloseQuery())
            QCoreApplication::quit();
        else
            std::fputs("varnex-gateway: ending after the update in progress\n", stderr);
    });
    driver.startSchedule();
    std::fputs("varnex-gateway: service started\n", stderr);
    const int code = app.exec();
    session.FormDestroy();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    installMessageLog(QStringLiteral("varnex-gateway.log"));
    logTo(nullptr);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ServiceSwitch sw = parseServiceSwitch(arguments);
    if (sw.action != ServiceSwitch::None)
        return serviceControl(argc, argv, sw);
    if (arguments.contains(QLatin1String("--service")))
        return runDaemon(argc, argv);

    GatewayApplication<QApplication> app(argc, argv);
    TerminationSignals::installWithoutWatch();      // SIGTERM closes the program as "&Close" does
    QApplication::setQuitOnLastWindowClosed(false); // the program lives in the tray

    const bool unattended = qEnvironmentVariableIntValue("VARNEX_UNATTENDED") == 1;
    RecordingMessageBoxes recorded;
    recorded.echo = true;
    WidgetMessageBoxes widgets;
    MessageBoxes& boxes = unattended ? static_cast<MessageBoxes&>(recorded) : widgets;

    const QString socketPath = socketOf("varnex-gateway");
    if (!arguments.isEmpty() && arguments.first().toLower() == QLatin1String("-uninstall_gateway")) {
        if (!socketPath.isEmpty() && InstanceLock::instanceAnswers(socketPath)) {
            boxes.Show(TGatewayMainForm::kCaption,
                       QStringLiteral("Close the Varnex Gateway before running the uninstall."), MsgType::Information,
                       mbOK);
            return 1; // nothing was removed
        }
        // The removal asks before it trashes anything: an unattended start has nobody to ask.
        if (unattended) {
            std::fputs("varnex-gateway: the uninstall asks the user and does not run unattended\n", stderr);
            return 2;
        }
        TerminationSignals::restoreDefaults(); // nothing to save: a signal ends the uninstall window
        return RunGatewayUninstall(GatewayUninstallContext{}, &boxes);
    }
    InstanceLock instance(socketPath);
    if (instance.claim(250) == InstanceLock::Claim::Running)
        return 0; // the running Gateway lives in the tray: nothing to bring forward

    auto* splash = new TFormSplashscreen(TFormSplashscreen::Mode::Splash);
    splash->show();
    splash->activateWindow();
    QCoreApplication::processEvents();

    GatewayDialogs dialogs;
    TGatewayMainForm* shell = nullptr;
    dialogs.help = [&shell, &boxes] {
        if (shell)
            ShowGatewayHelp(GatewayHelpHostFor(shell->session(), &boxes));
    };
    dialogs.settings = [&shell, &boxes] {
        if (shell)
            OpenGatewaySettings(shell->session(), &shell->driver(), boxes);
    };
    TGatewayMainForm form(boxes, dialogs);
    shell = &form;
    logTo(&form.session());
    if (GatewayRunner* runner = form.session().runner())
        runner->run().engine().credentialsPrompt = GatewayProxyPrompt();
    form.setSplash(splash);
    app.exceptionHandler = [&form](const QString& text) { form.session().ExceptionMessage(text); };
    bool closedEarly = false;
    QObject::connect(&form, &TGatewayMainForm::closed, &form, [&closedEarly] { closedEarly = true; });
    auto notifier = TerminationSignals::notifier(&form, [&form] { form.mi_CloseClick(); });
    Delay(2000);
    form.closeSplash();
    int code = 0;
    // A close during the splash's wait came before the event loop could take its quit.
    if (!closedEarly)
        code = app.exec();
    form.FormDestroy();
    return code;
}
