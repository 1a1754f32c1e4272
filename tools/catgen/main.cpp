// catgen: writes the demo and test catalogue of an invented computer maker.
//   catgen server DIR [--documents N] [--photos N] [--text-kb K] [--seed S] ...   an update-server tree
//   catgen data DIR [--no-packages] ...                                          an installed data-sources folder
//   catgen bump DIR --changed N [--added N] [--removed N] [--seed S] [--date D]   new versions of some items
//   catgen prices DIR [--parts N] [--lists K] [--rows M] [--known P] [--separator C] [--quoted] [--faults]
//                                                                                "IPL.KV" and alternate lists
#include "CatalogGenerator.h"
#include "PriceListGenerator.h"

#include "platform/Signature.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Writes the message with the tool's prefix to the error stream and returns 2, which main passes
// back as the exit status for every argument or generator error.
int fail(const QString& text) {
    std::fprintf(stderr, "catgen: %s\n", qPrintable(text));
    return 2;
}

// An absent option leaves out as it was, so the options struct keeps its default. Non-numbers and
// negative values give false. out is written before the check, but every caller stops when this
// returns false.
bool readCount(const QCommandLineParser& parser, const QCommandLineOption& option, int& out) {
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    out = parser.value(option).toInt(&ok);
    return ok && out >= 0;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures are shapes drawn into images (no text), which needs no display connection.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("catgen");

    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the demo and test catalogue: an update-server tree (server), an installed "
                                     "data-sources folder (data), or new versions of some items (bump).");
    parser.addHelpOption();
    parser.addPositionalArgument("MODE", "server, data or bump");
    parser.addPositionalArgument("DIR", "The folder to write (server: the folder the update server serves).");
    QCommandLineOption documents("documents", "Catalogue items over all sources (default 300).", "N");
    QCommandLineOption photos("photos", "Of those, photos (default a sixth).", "N");
    QCommandLineOption textKb("text-kb", "Approximate HTML size of a product document in KB (default 8).", "K");
    QCommandLineOption seed("seed", "Seed; the same seed gives the same files (default 1).", "S");
    QCommandLineOption date("date", "Newest date in the catalogue, or the bump's date (YYYY-MM-DD).", "D");
    QCommandLineOption phrase("ini-phrase", "Pass phrase of \"Info.Tavro\" (default: the build setting).", "TEXT");
    QCommandLineOption key("key",
                           "Signing key for the programs (hex file). Default: the repository's test key, which the "
                           "tests trust but built programs do not; for a built Viewer or Gateway give the build's "
                           "key, build/installer/dev-sign.key unless the build names its own.",
                           "FILE");
    QCommandLineOption unsigned_("unsigned", "Write the programs without signatures.");
    QCommandLineOption updater("updater-version", "\"Varnex\" of \"Info.Tavro\" (default: this build's version).", "V");
    QCommandLineOption rc("rc-version", "\"Varnex Release Candidate\" (default: as --updater-version).", "V");
    QCommandLineOption gateway("gateway-version", "\"Varnex Gateway\" (default: as --updater-version).", "V");
    QCommandLineOption help("help-version", "Help archive version (default: this build's version).", "V");
    QCommandLineOption priceList("price-list", "\"Internet Price List\" number (default 500).", "N");
    QCommandLineOption gatewayFolder("gateway", "data: also what a Gateway's data folder holds (Clients, updater).");
    QCommandLineOption noPackages("no-packages", "data: only the list and each source's \"Catalog.man\", as an "
                                                 "installation leaves them (packages come with the first update).");
    QCommandLineOption changed("changed", "bump: items that get a new version.", "N");
    QCommandLineOption added("added", "bump: new items.", "N");
    QCommandLineOption removed("removed", "bump: items taken out.", "N");
    QCommandLineOption parts("parts", "prices: parts of \"IPL.DAI\" (default 1000).", "N");
    QCommandLineOption lists("lists", "prices: alternate lists (default 2).", "K");
    QCommandLineOption rows("rows", "prices: rows per alternate list (default 100).", "M");
    QCommandLineOption known("known", "prices: percent of list rows that are known parts (default 50).", "P");
    QCommandLineOption separator("separator", "prices: separator of the lists (default \",\"; \"tab\" for TAB).", "C");
    QCommandLineOption quoted("quoted", "prices: fields in double quotes.");
    QCommandLineOption faults("faults", "prices: blank lines, \"Call\" prices, comma decimals, an empty price.");
    // The parser's help lists options in the order they are added, so the price options come
    // first.
    parser.addOptions({parts, lists, rows, known, separator, quoted, faults});
    parser.addOptions({documents, photos, textKb, seed, date, phrase, key, unsigned_, updater, rc, gateway, help,
                       priceList, gatewayFolder, noPackages, changed, added, removed});
    // Handles --help itself, and exits with a message on an unknown option, before any mode is
    // looked at.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // Exactly MODE and DIR are required; options may sit anywhere among them.
    if (args.size() != 2)
        return fail("give a MODE and a DIR (see --help)");
    const QString mode = args[0];
    const QString dir = args[1];

    // Without --seed every run uses 1, so repeated runs write the same files.
    quint64 seedValue = 1;
    if (parser.isSet(seed)) {
        bool ok = false;
        seedValue = parser.value(seed).toULongLong(&ok);
        if (!ok)
            return fail("bad --seed");
    }
    // Left as an invalid QDate when not given. bump receives it either way; server and data copy
    // it only when it is valid.
    QDate dateValue;
    if (parser.isSet(date)) {
        dateValue = QDate::fromString(parser.value(date), Qt::ISODate);
        if (!dateValue.isValid())
            return fail("bad --date, use YYYY-MM-DD");
    }

    // The timer covers the whole generation, and its seconds go on each mode's summary line.
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (mode == "bump") {
        // Counts that are not given keep BumpOptions' defaults.
        vx::catgen::BumpOptions o;
        o.seed = seedValue;
        o.date = dateValue;
        if (!readCount(parser, changed, o.changed) || !readCount(parser, added, o.added) ||
            !readCount(parser, removed, o.removed))
            return fail("bad count");
        vx::catgen::BumpResult result;
        if (!vx::catgen::bumpCatalogue(dir, o, &result, &error))
            return fail(error);
        // First a total line, then one line per item id, grouped by kind.
        std::printf("changed %lld, added %lld, removed %lld in %.2f s\n", qlonglong(result.changed.size()),
                    qlonglong(result.added.size()), qlonglong(result.removed.size()), clock.elapsed() / 1000.0);
        for (const QString& id : result.changed)
            std::printf("  changed %s\n", qPrintable(id));
        for (const QString& id : result.added)
            std::printf("  added %s\n", qPrintable(id));
        for (const QString& id : result.removed)
            std::printf("  removed %s\n", qPrintable(id));
        return 0;
    }
    if (mode == "prices") {
        vx::catgen::PriceOptions p;
        p.seed = seedValue;
        if (!readCount(parser, parts, p.parts) || !readCount(parser, lists, p.lists) ||
            !readCount(parser, rows, p.rows) || !readCount(parser, known, p.knownPercent))
            return fail("bad count");
        // The word "tab" stands for a TAB, which is awkward to pass on a command line. Any other
        // single character is used as it is, and anything longer is rejected.
        if (parser.isSet(separator)) {
            const QString s = parser.value(separator);
            if (s == "tab")
                p.separator = QLatin1Char('\t');
            else if (s.size() == 1)
                p.separator = s[0];
            else
                return fail("bad --separator");
        }
        p.quoted = parser.isSet(quoted);
        p.faults = parser.isSet(faults);
        QStringList written;
        if (!vx::catgen::generatePriceLists(dir, p, &written, &error))
            return fail(error);
        // The number of lists is the count of files the generator reports as written.
        std::printf("IPL.KV with %d parts and %lld lists in %.2f s\n", p.parts, qlonglong(written.size()),
                    clock.elapsed() / 1000.0);
        return 0;
    }
    // Only server and data are left after the bump and prices branches return.
    if (mode != "server" && mode != "data")
        return fail("unknown mode " + mode + " (server, data or bump)");

    vx::catgen::Options o;
    o.seed = seedValue;
    // Without --date, Options keeps its own publish date.
    if (dateValue.isValid())
        o.publishDate = dateValue;
    if (!readCount(parser, documents, o.documents) || !readCount(parser, textKb, o.textKb) ||
        !readCount(parser, priceList, o.priceListNumber))
        return fail("bad count");
    // The default is a sixth of the documents, so o.photos is touched only when the option is
    // given, with its own message on failure.
    if (parser.isSet(photos) && !readCount(parser, photos, o.photos))
        return fail("bad --photos");
    // value() gives an empty string for an option that is not set, so these fields are empty
    // unless given.
    o.iniPassPhrase = parser.value(phrase).toUtf8();
    o.updaterVersion = parser.value(updater);
    o.releaseCandidateVersion = parser.value(rc);
    o.gatewayVersion = parser.value(gateway);
    o.helpVersion = parser.value(help);
    o.gatewayFolder = parser.isSet(gatewayFolder);
    o.noPackages = parser.isSet(noPackages);
    // Unless --unsigned is given, the key file is read as hex bytes of the Ed25519 key size. A
    // missing file and a malformed key each stop the run with their own message.
    if (!parser.isSet(unsigned_)) {
        const QString keyFile = parser.isSet(key) ? parser.value(key) : QString::fromUtf8(VARNEX_TEST_SIGNING_KEY);
        QFile f(keyFile);
        if (!f.open(QIODevice::ReadOnly))
            return fail("cannot read the signing key " + keyFile + " (or give --unsigned)");
        const auto raw = vx::parseHexBytes(f.readAll(), vx::kEd25519KeySize);
        if (!raw)
            return fail("not a signing key: " + keyFile);
        o.signingKey = *raw;
        // The warning goes to the error stream only when the compiled-in test key was used.
        if (!parser.isSet(key))
            std::fprintf(stderr, "catgen: the programs are signed with the test key; built programs trust only the "
                                 "build's key (give --key build/installer/dev-sign.key)\n");
    }

    // Each source as it is written, on the error stream; the summary stays the output.
    vx::LogProgressSink progress([](const QString& line) { std::fprintf(stderr, "catgen: %s\n", qPrintable(line)); });
    // The sink lives in main, so the pointer stays valid through the generator call below.
    o.progress = &progress;
    vx::catgen::Summary summary;
    // Both generators take the same options and summary; only the tree they write differs.
    const bool ok = mode == "server" ? vx::catgen::generateServerTree(dir, o, &summary, &error)
                                     : vx::catgen::generateDataFolder(dir, o, &summary, &error);
    if (!ok)
        return fail(error);
    // Summary lines go to standard output, apart from the progress lines on the error stream.
    for (const QString& line : summary.lines)
        std::printf("%s\n", qPrintable(line));
    std::printf("%d items, %d packages, %lld bytes in %.2f s\n", summary.documents, summary.packages,
                qlonglong(summary.bytes), clock.elapsed() / 1000.0);
    return 0;
}
