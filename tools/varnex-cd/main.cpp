// varnex-cd: fills an installation-CD folder as the Viewer's "Create an Installation CD..." does.
//   varnex-cd PROFILE OUT (--base URL | --share DIR) [--sources LIST] [--no-image] [--key FILE]
//             [--product-version V] [--force]
// PROFILE holds the settings and the data sources ("data/", as catgen writes them); OUT is the CD
// folder (created when missing; one that is not empty needs --force). LIST: record IDs or data
// folder names, comma-separated (default: every source installed in PROFILE). Prints the files
// written; exit 0 when at least one program was fetched, 1 when both failed, 2 on bad use.
#include "RunToolOptions.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "platform/Progress.h"
#include "update/UpdateSettings.h"
#include "viewer/update/CdPackager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QUrl>

#include <cstdio>

namespace {

// Exit code 2 marks bad use. It stays apart from 1, which main returns when neither program was
// fetched.
int fail(const QString& text) {
    std::fprintf(stderr, "varnex-cd: %s\n", qPrintable(text));
    return 2;
}

// Progress lines on the error stream.
class ToolHost : public vx::viewer::CdPackagerHost {
public:
    // Status and name lines both go to the error stream, so stdout holds only the list of written
    // files. Name lines are indented two extra spaces beneath the status lines.
    void setStatusLine(const QString& text) override { std::fprintf(stderr, "varnex-cd: %s\n", qPrintable(text)); }
    void setNameLine(const QString& text) override { std::fprintf(stderr, "varnex-cd:   %s\n", qPrintable(text)); }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("varnex-cd");

    QCommandLineParser parser;
    parser.setApplicationDescription("Fills an installation-CD folder and writes its image beside it.");
    parser.addHelpOption();
    parser.addPositionalArgument("PROFILE", "Folder of settings, data sources (data/) and temporary files.");
    parser.addPositionalArgument("OUT", "The CD folder; the image is written as OUT.iso.");
    QCommandLineOption base("base", "Internet mode: the catalogue base URL.", "URL");
    QCommandLineOption share("share", "Alternate-location mode: the gateway's data folder.", "DIR");
    QCommandLineOption sources("sources", "Record IDs or data folder names, comma-separated.", "LIST");
    QCommandLineOption noImage("no-image", "Write no CD image.");
    QCommandLineOption key("key", "Public key (hex file) the programs must be signed with.", "FILE");
    QCommandLineOption productVersion("product-version", "The version on the label and the volume id.", "V");
    QCommandLineOption force("force", "Package into a folder that is not empty.");
    parser.addOptions({base, share, sources, noImage, key, productVersion, force});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return fail("give PROFILE and OUT (see --help)");
    // The equality test rejects giving both --base and --share as well as giving neither.
    if (parser.isSet(base) == parser.isSet(share))
        return fail("give either --base URL or --share DIR");
    // The profile gets a trailing slash so that "data/", "appdata/" and "temp/" can be appended
    // directly below.
    const QString profile = vx::tools::withSlash(QDir(args[0]).absolutePath());
    const QString out = QDir(args[1]).absolutePath();
    QString problem;
    if (!vx::tools::prepareProfile(profile, &problem))
        return fail(problem);
    // An existing non-empty OUT is refused unless --force is given. A missing or empty OUT passes
    // and is handed to the packager as it is.
    if (QFileInfo(out).isDir() && !vx::IsFolderEmpty(out) && !parser.isSet(force))
        return fail(out + " is not empty (--force packages into it all the same)");

    vx::ViewerRegistrySettings settings;
    vx::viewer::CdPackagerContext context;
    context.engine.dataSourcesDir = profile + "data/";
    context.engine.appDataDir = profile + "appdata/";
    context.engine.tempDir = profile + "temp/";
    context.engine.settings = &settings;
    context.productVersion = parser.value(productVersion);
    // Only http and https base URLs pass. The mode is written to the settings in both branches,
    // true here and false with the share folder in the else branch.
    if (parser.isSet(base)) {
        const QUrl url(parser.value(base));
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https"))
            return fail("--base needs an http or https URL");
        context.engine.updateBaseUrl = vx::tools::withSlash(parser.value(base));
        settings.writeBool("Update", "Internet Update", true);
    } else {
        settings.writeBool("Update", "Internet Update", false);
        settings.writeString("Update", "Alternate File Location",
                             vx::tools::withSlash(QDir(parser.value(share)).absolutePath()));
    }
    if (parser.isSet(key)) {
        const std::optional<QString> hex = vx::tools::readPublicKeyHex(parser.value(key));
        if (!hex)
            return fail("not a public key: " + parser.value(key));
        context.publicKeyHex = *hex;
    }

    vx::RecordingMessageBoxes boxes;
    boxes.echo = true;
    boxes.answers = {vx::mbYes, vx::mbYes}; // create the folder; package into it
    ToolHost host;
    vx::viewer::CdPackager packager(context, &boxes, &host);
    // The waiter is replaced by one that returns at once without calling the condition it
    // receives.
    packager.engine().setWaiter([](int, const std::function<bool()>&) {});
    packager.writeImage = !parser.isSet(noImage);
    // The list is checked in two passes. First, each entry (trimmed) must name a non-group source,
    // by exact record ID or by data folder ignoring case; one unknown entry ends the run with code
    // 2. Second, every non-group source is ticked or unticked, so anything not listed is left out.
    // For example, "A1, maps" ticks record A1 and the folder "Maps".
    if (parser.isSet(sources)) {
        const QStringList wanted = parser.value(sources).split(',', Qt::SkipEmptyParts);
        for (const QString& w : wanted) {
            bool known = false;
            for (const auto& c : packager.sources())
                known = known || (!c.node.group && (c.node.recordId == w.trimmed() ||
                                                    c.node.dataFolder.compare(w.trimmed(), Qt::CaseInsensitive) == 0));
            if (!known)
                return fail("no such data source: " + w);
        }
        for (const auto& c : packager.sources()) {
            if (c.node.group)
                continue;
            bool on = false;
            for (const QString& w : wanted)
                on = on || c.node.recordId == w.trimmed() ||
                     c.node.dataFolder.compare(w.trimmed(), Qt::CaseInsensitive) == 0;
            packager.setTicked(c.node.recordId, on);
        }
    }
    // After packaging, every file under OUT is listed relative to OUT and sorted. With --force
    // this also lists files that were there before.
    packager.btnOKClick(out);
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    QStringList written;
    while (it.hasNext())
        written << QDir(out).relativeFilePath(it.next());
    written.sort();
    for (const QString& f : written)
        std::printf("%s\n", qPrintable(f));
    if (!packager.imagePath().isEmpty())
        std::printf("image %s\n", qPrintable(packager.imagePath()));
    // Exit 0 when either the setup or the updater program was fetched, and 1 only when both
    // failed.
    return packager.setupFetched() || packager.updaterFetched() ? 0 : 1;
}
