// varnex: the Viewer. Decides whether this start is an uninstall, a second instance that hands its
// request to the running one, or the real start, and runs the main window.
//
// VARNEX_UNATTENDED=1 answers every message box with its default button and writes it to standard
// error (runs without a user: the demo's screenshot, tests).
#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "platform/DateTime.h"
#include "platform/MessageLog.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/SpecialFolders.h"
#include "platform/TerminationSignals.h"
#include "platform/WorkFolders.h"
#include "viewer/main/CrashReport.h"
#include "viewer/main/InstanceChannel.h"
#include "viewer/main/StartupRequest.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainUpdate.h"
#include "viewer/main/ui/TAboutForm.h"
#include "viewer/pages/ui/TFM_Navigation.h"
#include "viewer/pages/ui/TImageForm.h"
#include "viewer/pages/ui/ViewerForm.h"
#include "viewer/update/ui/Uninstall.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>

#include <QFile>
#include <QPointer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unistd.h>

using namespace vx;
using namespace vx::viewer;

namespace {

Q_LOGGING_CATEGORY(lcViewerApp, "vx.viewer")

// The report a fatal signal writes, prepared beforehand: the handler may only write bytes.
char g_pendingPath[4096];
char g_pendingText[4096];
size_t g_pendingLength = 0;

void onFatalSignal(int signal) {
    const int fd = ::open(g_pendingPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, g_pendingText, g_pendingLength);
        char digits[4] = {char('0' + signal / 10 % 10), char('0' + signal % 10), '\n', 0};
        n = ::write(fd, digits, 3);
        ::close(fd);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void prepareFatalReport(const ViewerSession& session) {
    if (!session.crashReports().logErrors)
        return;
    const QByteArray path = QFile::encodeName(pendingCrashReportPath(session.folders().FAppDataDir));
    const QByteArray text =
        crashReportBody(session.crashReports(), QStringLiteral("Fatal signal"), QStringLiteral("signal number:"), Now())
            .toUtf8();
    if (path.isEmpty() || path.size() >= qsizetype(sizeof g_pendingPath) ||
        text.size() >= qsizetype(sizeof g_pendingText))
        return;
    std::memcpy(g_pendingPath, path.constData(), size_t(path.size()) + 1);
    std::memcpy(g_pendingText, text.constData(), size_t(text.size()));
    g_pendingLength = size_t(text.size());
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onFatalSignal);
}

QString className(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString text = QString::fromLatin1(status == 0 && name ? name.get() : type.name());
    return text.mid(text.lastIndexOf(QLatin1Char(':')) + 1);
}

// Hands exceptions that leave an event handler to the main window instead of ending the program.
class ViewerApplication : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void(const QString&, const QString&)> exceptionHandler;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (exceptionHandler)
                exceptionHandler(className(typeid(e)), QString::fromLocal8Bit(e.what()));
        } catch (...) {
            logThrown(lcViewerApp(), "an event handler", QStringLiteral("unknown error"));
        }
        return false;
    }
};

bool splashSetting() {
    bool shown = true;
    bestEffort(lcViewerApp(), "reading the splash setting", [&] {
        shown = ReadRegBool(vx::viewersettings::kAppSection, vx::viewersettings::kDisplaySplashScreen.name,
                            vx::viewersettings::kDisplaySplashScreen.fallback);
    });
    return shown;
}

// The program's log lives in the application data folder the settings name (the installation's
// default before any is written).
MessageLogFolder logFolder() {
    MessageLogFolder log;
    log.folder = toNativeFolder(specialFolderPath(SpecialFolder::CommonAppData)) + QStringLiteral("Quelt Varnex/");
    bestEffort(lcViewerApp(), "reading the log settings", [&] {
        const QString named = ReadRegString(QString(), vx::viewersettings::kApplicationDataDirectory.name, QString());
        if (!named.isEmpty())
            log.folder = toNativeFolder(named);
        log.debug = ReadRegBool(vx::viewersettings::kErrorLogSection, vx::viewersettings::kLogDebugMessages.name,
                                vx::viewersettings::kLogDebugMessages.fallback);
    });
    return log;
}

// Unattended runs (the demo's screenshot, tests) learn on standard error when a catalogue page
// (document, folder or photo page) shows, not a blank or loading page.
void reportShownPages(TMainForm& form) {
    // The index also changes when a page before the shown one goes: one line per page shown.
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(form.widgets().DocumentPanel, &QStackedWidget::currentChanged, &form, [&form, last](int index) {
        QWidget* page = form.widgets().DocumentPanel->widget(index);
        if (!page || form.closedForGood() || *last == page)
            return;
        *last = page;
        const char* kind = qobject_cast<const TViewerForm*>(page)      ? "document"
                           : qobject_cast<const TFM_Navigation*>(page) ? "folder"
                           : qobject_cast<const TImageForm*>(page)     ? "photo"
                                                                       : nullptr;
        if (kind)
            std::fprintf(stderr, "varnex: %s page shown\n", kind);
    });
}

// The time a signalled Viewer has to close as "E&xit" does before it is ended.
constexpr std::chrono::milliseconds kSignalGrace{3500};

// Keeps the window's place as the close would save it, so that a Viewer ended on a signal while its
// main thread is busy still saves it (from the watch's thread: the settings store takes its own
// lock), and removes its work folders.
class ForcedEndSave : public QObject {
public:
    explicit ForcedEndSave(TMainForm& form) : m_form(form), m_kept(std::make_shared<Kept>()) {
        m_kept->session = &form.session();
        m_kept->workFolders = {form.session().folders().FTempDir, form.session().folders().FHeaderFooterDir};
        form.installEventFilter(this);
        QObject::connect(form.widgets().Splitter, &QSplitter::splitterMoved, this, [this] { note(); });
        note();
        TerminationSignals::setLastWords([kept = m_kept](int) { kept->save(); });
    }
    ~ForcedEndSave() override {
        TerminationSignals::setLastWords({});
        std::lock_guard lock(m_kept->mutex);
        m_kept->session = nullptr; // the window goes next: a late save has nothing left to save
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
            event->type() == QEvent::WindowStateChange)
            note();
        return QObject::eventFilter(watched, event);
    }

private:
    struct Kept {
        std::mutex mutex;
        ViewerSession* session = nullptr;
        WindowStateKind state = WindowStateKind::Normal;
        QRect frame;
        int panel = 0;
        QStringList workFolders;

        void save() {
            std::lock_guard lock(mutex);
            if (!session)
                return;
            session->saveWindowLayout(state, frame, panel);
            for (const QString& folder : workFolders)
                if (!folder.isEmpty() && emptyFolderNoFollow(folder))
                    QDir().rmdir(folder);
        }
    };

    void note() {
        std::lock_guard lock(m_kept->mutex);
        m_kept->state = m_form.isMinimized()   ? WindowStateKind::Minimized
                        : m_form.isMaximized() ? WindowStateKind::Maximized
                                               : WindowStateKind::Normal;
        if (m_kept->state == WindowStateKind::Normal)
            m_kept->frame = QRect(m_form.pos(), m_form.size());
        m_kept->panel = m_form.widgets().Splitter->sizes().value(0, m_form.widgets().TreePanel->width());
    }

    TMainForm& m_form;
    std::shared_ptr<Kept> m_kept;
};

} // namespace

int main(int argc, char** argv) {
    installMessageLog(QStringLiteral("varnex.log"));
    ViewerApplication app(argc, argv);
    setMessageLogFolder(logFolder());
    // SIGTERM and SIGINT close the window as "E&xit" does (from the start on, so that an early one
    // still closes the window properly); a Viewer that has not ended a few seconds later (a page
    // being laid out, a close waiting on something) is ended all the same: a logout or a service
    // manager must be able to stop it.
    TerminationSignals::install(kSignalGrace);
    const QStringList arguments = app.arguments().mid(1);
    const StartupCommand command = StartupCommand::parse(arguments);

    const bool unattended = qEnvironmentVariableIntValue("VARNEX_UNATTENDED") == 1;
    RecordingMessageBoxes recorded;
    recorded.echo = true;
    WidgetMessageBoxes widgets;
    MessageBoxes* boxes = unattended ? static_cast<MessageBoxes*>(&recorded) : &widgets;

    QString channelError;
    const QString socketPath = instanceSocketPath(&channelError);

    if (command.uninstall) {
        bool running = !socketPath.isEmpty() && InstanceChannel::instanceAnswers(socketPath);
        if (!running && !socketPath.isEmpty()) {
            Delay(250);
            running = InstanceChannel::instanceAnswers(socketPath);
        }
        if (running) {
            boxes->Show(TMainForm::kCaption, QStringLiteral("Close the Varnex before running the uninstall."),
                        MsgType::Information, mbOK);
            return 1; // nothing was removed
        }
        // The removal asks before it trashes anything: an unattended start has nobody to ask.
        if (unattended) {
            std::fputs("varnex: the uninstall asks the user and does not run unattended\n", stderr);
            return 2;
        }
        TerminationSignals::restoreDefaults(); // nothing to save: a signal ends the uninstall window
        return RunViewerUninstall(ViewerUninstallContext{}, boxes);
    }

    InstanceChannel channel(socketPath);
    const InstanceChannel::Claim claim = channel.claim(250);
    if (claim == InstanceChannel::Claim::Running) {
        TerminationSignals::restoreDefaults(); // no window to close: a signal ends the hand-over
        if (!command.sends)
            return 0;
        const SendResult sent = sendStartupRequest(socketPath, command.kind, command.request, 10000);
        if (sent == SendResult::NoAnswer) {
            std::fputs("varnex: the running Viewer did not answer within 10 seconds\n", stderr);
            return 1;
        }
        return 0;
    }
    if (claim == InstanceChannel::Claim::Failed)
        std::fprintf(stderr, "varnex: no single-instance channel (%s); starting anyway\n",
                     qPrintable(channelError.isEmpty() ? QStringLiteral("the socket cannot be made") : channelError));

    std::unique_ptr<QWidget> splash;
    if (command.splashPath && splashSetting()) {
        splash = std::make_unique<TSplashScreenForm>();
        splash->show();
        QCoreApplication::processEvents();
        Delay(600);
    }

    ViewerEnvironment environment;
    environment.messages = boxes;
    environment.openMailClient = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    TMainForm form(environment);
    widgets.owner = &form;
    app.exceptionHandler = [&form](const QString& name, const QString& text) { form.HandleException(name, text); };

    // A signal that came before the window existed waits in the pipe and closes it now.
    const auto signalNotifier = TerminationSignals::notifier(&form, [&form] { form.Exit1Click(); });
    // What the close saves, as far as it can be saved beside a main thread that does not answer.
    ForcedEndSave forcedEnd(form);

    // The waits below keep events running, so the window may close in any of them (a signal, the
    // window manager). The quit of a closed window only works in a running loop: a close that came
    // before it is remembered here and ends the start-up. A closed window answers no later start.
    QObject::connect(&form, &TMainForm::closed, &channel, [&channel] { channel.release(); });
    // The toolkit's own quit on the last window closed can be lost too (a close in a nested wait):
    // the loop ends once it runs.
    QObject::connect(
        &form, &TMainForm::closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    const auto closed = [&form] { return form.closedForGood() || form.parts().updateRun->updaterStarted(); };

    prepareFatalReport(form.session());
    if (unattended)
        reportShownPages(form);
    if (!closed()) {
        form.show();
        channel.setHandler([&form](quint32 kind, const TStartupRequest& request) { form.WMCopyData(kind, request); });
    }

    if (splash && splashSetting()) {
        splash.reset();
        if (!closed())
            Delay(250);
        if (!closed())
            form.parts().quotes->LoadPriceLists();
    }
    if (!command.startupSourceId.isEmpty()) {
        form.session().requestStartItem(command.startupSourceId, command.startupItemId);
    }
    if (closed())
        return 0;
    const int status = app.exec();
    TerminationSignals::setLastWords({}); // the close has saved what it saves
    return status;
}
