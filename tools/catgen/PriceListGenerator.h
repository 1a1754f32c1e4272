#pragma once
// Price-list fixtures: "IPL.KV" of catalogue-shaped parts and alternate comma-separated lists, with
// a share of known parts (some in other letter case), a chosen separator and quoting, and optional
// faults.
#include <QChar>
#include <QString>
#include <QStringList>

namespace vx::catgen {

struct PriceOptions {
    int parts = 1000;          // rows of "IPL.DAI"
    int lists = 2;             // alternate lists "alt1.csv" ...
    int rows = 100;            // rows per list
    int knownPercent = 50;     // of a list's rows, parts of "IPL.DAI"
    int otherCasePercent = 20; // of the known ones, written in lower case
    QChar separator = QLatin1Char(',');
    bool quoted = false;
    bool faults = false; // blank lines, an empty price in the last list, "Call" prices, comma decimals
    quint64 seed = 1;
};

// Writes DIR/IPL.KV and DIR/alt1.csv ... altK.csv; the lists' paths in order.
bool generatePriceLists(const QString& dir, const PriceOptions& options, QStringList* lists, QString* error);

} // namespace vx::catgen
