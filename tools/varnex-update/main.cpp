// varnex-update: one update run of the Viewer, with its install step, without a window.
//   varnex-update PROFILE (--base URL | --share DIR) [--stats URL] [--location TEXT] [--own-version V]
//                 [--cancel-after N] [--die-at POINT[:N]] [--updater-key FILE] [--timeout MS] [--quick]
// PROFILE holds the settings, the application data, the data sources and the temporary folder
// (created when missing). Prints the run's log as text and a summary; exit 0 when the run ended
// normally (also cancelled), 1 when it failed or any of its items failed, 2 on bad use.
#include "RunToolOptions.h"

#include "platform/Paths.h"
#include "platform/Progress.h"
#include "update/UpdateLogText.h"
#include "update/UpdateSettings.h"
#include "viewer/update/UpdateDriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "varnex-update: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("varnex-update");

    QCommandLineParser parser;
    parser.setApplicationDescription("One update run of the Viewer with its install step, without a window.");
    parser.addHelpOption();
    parser.addPositionalArgument("PROFILE", "Folder of settings, application data, data sources and temporary files.");
    QCommandLineOption base("base", "Internet mode: the catalogue base URL (\".../products/tessels/tavro_catalogs/\").",
                            "URL");
    QCommandLineOption share("share", "Alternate-location mode: the gateway's data folder.", "DIR");
    QCommandLineOption location("location", "The user's location (\"App Settings\" \"Location\").", "TEXT");
    QCommandLineOption ownVersion("own-version", "The program version the run compares with.", "V");
    const vx::tools::CommonRunOptions common;
    parser.addOptions(QList<QCommandLineOption>{base, share, location, ownVersion} + common.all());
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return fail("give one PROFILE folder (see --help)");
    if (parser.isSet(base) == parser.isSet(share))
        return fail("give either --base URL or --share DIR");
    const QString profile = vx::tools::withSlash(QDir(args[0]).absolutePath());
    QString problem;
    if (!vx::tools::prepareProfile(profile, &problem))
        return fail(problem);

    vx::ViewerRegistrySettings settings;
    vx::viewer::ViewerUpdateContext context;
    context.engine.dataSourcesDir = profile + "data/";
    context.engine.appDataDir = profile + "appdata/";
    context.engine.tempDir = profile + "temp/";
    context.engine.settings = &settings;
    context.engine.ownVersion = parser.value(ownVersion);
    if (parser.isSet(base)) {
        const QUrl url(parser.value(base));
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https"))
            return fail("--base needs an http or https URL");
        context.engine.updateBaseUrl = vx::tools::withSlash(parser.value(base));
        settings.writeBool("Update", "Internet Update", true);
        QUrl statsUrl = url;
        statsUrl.setPath("/tavro/tavrou.dll");
        context.statsUrl = parser.isSet(common.stats) ? parser.value(common.stats) : statsUrl.toString();
    } else {
        const QString folder = QDir(parser.value(share)).absolutePath();
        settings.writeBool("Update", "Internet Update", false);
        settings.writeString("Update", "Alternate File Location",
                             parser.value(share).isEmpty() ? "" : vx::tools::withSlash(folder));
    }
    if (parser.isSet(location))
        settings.writeString("App Settings", "Location", parser.value(location));
    vx::tools::CommonRunValues values;
    if (!vx::tools::readCommonRunOptions(parser, common, values, &problem))
        return fail(problem);
    if (values.updaterKeyHex)
        context.updaterPublicKeyHex = *values.updaterKeyHex;

    // Stands in for the preferences the main window would open for a missing location.
    vx::viewer::DriverQuestions questions;
    questions.askForLocation = [&settings] {
        settings.writeString("App Settings", "Location", "varnex-update");
        return true;
    };
    // The run's progress as lines on the error stream; the log stays the output.
    class RunHost : public vx::viewer::UpdateRunHost {
    public:
        vx::ProgressSink* mainProgress() override { return &m_progress; }

    private:
        vx::LogProgressSink m_progress{
            [](const QString& line) { std::fprintf(stderr, "varnex-update: %s\n", qPrintable(line)); }};
    } runHost;
    vx::viewer::UpdateDriver driver(context, questions, &runHost);
    vx::viewer::ViewerUpdateRun& run = driver.run();
    vx::tools::applyCommonRunValues(values, run.engine());
    run.setCheckpointObserver(
        vx::tools::runHookObserver(values.hooks, vx::viewer::kCheckpointStaged, [&run] { run.Cancel(); }));

    if (!QFile::exists(profile + "data/Catalogs.dat"))
        std::fprintf(stderr,
                     "varnex-update: no data-source list in %sdata (\"catgen data\" writes one); the run "
                     "updates no data source\n",
                     qPrintable(profile));
    const auto outcome = driver.btnUpdateClick(true);
    if (outcome != vx::viewer::UpdateDriver::Outcome::Ran) {
        std::fprintf(stderr, "varnex-update: the run did not start\n");
        return 1;
    }
    std::printf("%s", qPrintable(vx::UpdateLogText(run.log())));
    // A run whose items failed did not do its work, whatever else went well.
    const bool itemsFailed = run.anyFailureMark();
    const char* result = !driver.lastResult() ? "failed"
                         : run.cancelled()    ? "cancelled"
                         : itemsFailed        ? "failed"
                                              : "ok";
    std::printf("result: %s\nitems failed: %d\npackages requested: %d\npackages staged: %d\nbytes transferred: "
                "%lld\nlog: %s\n",
                result, run.failedItems(), run.packagesRequested(), run.packagesStaged(),
                qlonglong(run.engine().bytesTransferred()), qPrintable(driver.lastLogPath()));
    return driver.lastResult() && (run.cancelled() || !itemsFailed) ? 0 : 1;
}
