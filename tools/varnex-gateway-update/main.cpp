// varnex-gateway-update: one update run of the Gateway, with its install step, without a window.
//   varnex-gateway-update PROFILE --base URL [--stats URL] [--location TEXT] [--subscribe all|IDS]
//                         [--cancel-after N] [--die-at POINT[:N]] [--updater-key FILE] [--timeout MS]
//                         [--quick]
// PROFILE holds the machine folder (the Gateway's settings), the application data, the data folder
// and the staging folder (created when missing). Prints the log as text and a summary; exit 0 when
// the run succeeded (also cancelled), 1 when it failed, 2 on bad use.
#include "RunToolOptions.h"

#include "gateway/GatewayRunner.h"
#include "gateway/GatewaySettings.h"
#include "update/UpdateLogText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace {

// Exit code 2 marks bad use. Run failures and settings write errors return 1 directly.
int fail(const QString& text) {
    std::fprintf(stderr, "varnex-gateway-update: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("varnex-gateway-update");

    QCommandLineParser parser;
    parser.setApplicationDescription("One update run of the Gateway with its install step, without a window.");
    parser.addHelpOption();
    parser.addPositionalArgument("PROFILE", "Folder of machine settings, application data, data and staging files.");
    QCommandLineOption base("base", "The catalogue base URL (\"Update\" \"Internet Path\").", "URL");
    QCommandLineOption location("location", "The gateway's location (\"Application\" \"Location\").", "TEXT");
    QCommandLineOption subscribe("subscribe",
                                 "Tick these data sources in the data folder's list: all, or ids "
                                 "separated by commas.",
                                 "all|IDS");
    const vx::tools::CommonRunOptions common;
    parser.addOptions(QList<QCommandLineOption>{base, location, subscribe} + common.all());
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return fail("give one PROFILE folder (see --help)");
    // The Gateway has no share mode, so --base is always required.
    if (!parser.isSet(base))
        return fail("give --base URL");
    const QUrl baseUrl(parser.value(base));
    if (!baseUrl.isValid() || (baseUrl.scheme() != "http" && baseUrl.scheme() != "https"))
        return fail("--base needs an http or https URL");
    const QString profile = vx::tools::withSlash(QDir(args[0]).absolutePath());
    QString problem;
    if (!vx::tools::prepareProfile(profile, &problem))
        return fail(problem);

    vx::gateway::GatewaySettings settings;
    // A settings file that cannot be written ends this run with its reason, as the daemon logs it.
    try {
        // The URL's validity was checked above, and it is stored with a trailing slash. These
        // writes may throw, which is why they sit inside the try.
        settings.writeString("Update", "Internet Path", vx::tools::withSlash(parser.value(base)));
        if (parser.isSet(location))
            settings.writeString("Application", "Location", parser.value(location));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnex-gateway-update: cannot write the Gateway's settings: %s\n", e.what());
        // Returns 1 like a failed run, not 2, because the command line itself was valid.
        return 1;
    }
    vx::gateway::GatewayContext context;
    context.engine.dataSourcesDir = profile + "data/";
    context.engine.appDataDir = profile + "appdata/";
    context.engine.tempDir = profile + "temp/";
    context.engine.updateBaseUrl = vx::tools::withSlash(parser.value(base));
    context.engine.settings = &settings;
    QUrl statsUrl = baseUrl;
    statsUrl.setPath("/tavro/tavrou.dll");
    context.statsUrl = parser.isSet(common.stats) ? parser.value(common.stats) : statsUrl.toString();
    context.service = true;
    vx::tools::CommonRunValues values;
    // Common options are read after the settings are written. A bad value still exits with 2.
    if (!vx::tools::readCommonRunOptions(parser, common, values, &problem))
        return fail(problem);
    if (values.updaterKeyHex)
        context.updaterPublicKeyHex = *values.updaterKeyHex;

    vx::gateway::GatewayRunner runner(context);
    vx::gateway::GatewayUpdateRun& run = runner.run();
    // An empty list only produces a warning, and the run goes on.
    if (run.catalogs().GetCount() == 0)
        std::fprintf(stderr,
                     "varnex-gateway-update: no data-source list in %sdata (\"catgen data --gateway\" prepares a "
                     "mirror); the run mirrors no data source\n",
                     qPrintable(profile));
    if (parser.isSet(subscribe)) {
        const QString value = parser.value(subscribe);
        const QStringList ids = value.split(',', Qt::SkipEmptyParts);
        // Only leaf nodes that AsQuelt accepts are touched. Each becomes a checkbox, ticked for
        // "all" or when its Record_ID equals one of the IDs exactly; every other such node is
        // unticked. IDs are not trimmed, and unknown IDs are ignored.
        for (vx::TDCTreeNode* n = run.catalogs().Items().GetFirstNode(); n; n = n->GetNext()) {
            const vx::TQueltTreeNode* q = vx::AsQuelt(n);
            if (!q || n->GetFirstChild())
                continue;
            n->SetNodeType(vx::ntCheckBox);
            n->SetState(value == "all" || ids.contains(q->Record_ID) ? vx::cbChecked : vx::cbUnchecked);
        }
    }
    // Common values are applied to the engine before the observer is set. The cancel callback is
    // handed to runHookObserver together with kGatewayStaged.
    vx::tools::applyCommonRunValues(values, run.engine());
    run.setCheckpointObserver(
        vx::tools::runHookObserver(values.hooks, vx::gateway::kGatewayStaged, [&run] { run.Cancel(); }));

    // Any outcome other than Ran exits 1 without printing a log or summary.
    if (runner.runOnce() != vx::gateway::GatewayRunner::Outcome::Ran) {
        std::fprintf(stderr, "varnex-gateway-update: the run did not start\n");
        return 1;
    }
    std::printf("%s", qPrintable(vx::UpdateLogText(run.log())));
    // "failed" takes precedence over "cancelled". A cancelled run still exits 0.
    const char* result = runner.lastFailed() ? "failed" : run.cancelled() ? "cancelled" : "ok";
    std::printf("result: %s\npackages requested: %d\npackages staged: %d\nbytes transferred: %lld\nlog: %s\n", result,
                run.packagesRequested(), run.packagesStaged(), qlonglong(run.engine().bytesTransferred()),
                qPrintable(runner.lastLogPath()));
    return runner.lastFailed() ? 1 : 0;
}
