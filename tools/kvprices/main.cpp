// kvprices: runs the price-list load as the Viewer does and prints the merged table.
//   kvprices --app-data DIR --data DIR [--network] [--locale english|german|japanese] [LIST...]
// LISTs fill the alternate slots 1 to 10 in order (an empty argument leaves a slot free). Prints one
// line per row: part, description, price and source separated by TABs; then "# failed<TAB>path"
// per list that did not load, "# ambiguous<TAB>path" per list whose separator cannot be told,
// "# currency errors<TAB>yes|no" and "# table<TAB>cache|rebuilt|unchanged".
// Exit 0; 1 the load failed (no prices, or a list did not load); 2 bad use.
#include "viewer/quotes/PriceListLoader.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace vx::viewer::quotes;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Loads the price lists as the Viewer does and prints the merged table.");
    parser.addHelpOption();
    QCommandLineOption appData("app-data", "Folder of the cache \"IPL.PLF\".", "DIR");
    QCommandLineOption data("data", "Data-sources folder holding \"IPL.KV\".", "DIR");
    QCommandLineOption network("network", "The data-sources folder is on the network (a damaged archive stays).");
    QCommandLineOption locale("locale", "Number rules: english (default), german or japanese.", "NAME");
    parser.addOptions({appData, data, network, locale});
    parser.addPositionalArgument("LIST", "Alternate price lists for slots 1 to 10.");
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "kvprices: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    const QStringList lists = parser.positionalArguments();
    if (!parser.isSet(appData) || !parser.isSet(data) || lists.size() > kAlternateSlots) {
        std::fprintf(stderr, "kvprices: give --app-data and --data, and at most ten lists (see --help)\n");
        return 2;
    }
    PriceLoadInputs in;
    in.appDataDir = parser.value(appData);
    in.dataSourcesDir = parser.value(data);
    in.networkData = parser.isSet(network);
    const QString name = parser.value(locale);
    if (name.isEmpty() || name == "english")
        in.locale = vx::LocaleValues::english();
    else if (name == "german")
        in.locale = vx::LocaleValues::german();
    else if (name == "japanese")
        in.locale = vx::LocaleValues::japanese();
    else {
        std::fprintf(stderr, "kvprices: unknown locale %s\n", qPrintable(name));
        return 2;
    }
    in.slotPaths = lists;
    while (in.slotPaths.size() < kAlternateSlots)
        in.slotPaths << QString();

    const PriceLoadResult r = PriceListLoader::load(in);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const PriceRow& row : r.table->rows())
        out << row.part << '\t' << row.description << '\t' << row.price << '\t' << row.source << '\n';
    for (const QString& f : r.failedFiles)
        out << "# failed\t" << f << '\n';
    for (const QString& f : r.ambiguousFiles)
        out << "# ambiguous\t" << f << '\n';
    out << "# currency errors\t" << (r.currencyError ? "yes" : "no") << '\n';
    out << "# table\t" << (r.fromCache ? "cache" : r.rebuilt ? "rebuilt" : "unchanged") << '\n';
    out.flush();
    return r.hasPrices() && r.failedFiles.isEmpty() && r.ambiguousFiles.isEmpty() ? 0 : 1;
}
