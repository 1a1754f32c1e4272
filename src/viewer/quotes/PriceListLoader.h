#pragma once
// Fills the merged price table: from the cache "IPL.PLF" when it is there and sound, else from the
// Internet price list "IPL.KV" (a zip holding the tab-separated "IPL.DAI") and up to ten alternate
// comma-separated lists, then saves the cache. Runs on a snapshot of its inputs, off the GUI
// thread; the caller shows the messages and sets the price button on the main thread.
#include "platform/LocaleSource.h"
#include "viewer/quotes/PriceTable.h"

#include <QStringList>

namespace vx {
class ProgressSink;
}

namespace vx::viewer::quotes {

struct PriceLoadInputs {
    QString appDataDir;     // where "IPL.PLF" lives
    QString dataSourcesDir; // where "IPL.KV" lives
    bool networkData = false;
    QStringList slotPaths; // "Alternate Pricing File 1" to "10" as stored; empty: free slot
    PriceTablePtr current; // the table in use, kept when nothing new is built
    LocaleValues locale = LocaleValues::english();

    // The snapshot from the settings store (slot paths) and the current locale.
    static PriceLoadInputs fromSettings(const QString& appDataDir, const QString& dataSourcesDir, bool networkData,
                                        PriceTablePtr current);
};

struct PriceLoadResult {
    PriceTablePtr table;     // never null
    bool fromCache = false;  // the table came from "IPL.PLF"
    bool rebuilt = false;    // the table was built from the sources
    bool cacheSaved = false; // a new "IPL.PLF" was written
    bool archiveDeleted = false;
    QStringList failedFiles; // alternate lists that did not load, as stored in the slots
    // Alternate lists not loaded because more than one separator reads them as prices.
    QStringList ambiguousFiles;
    bool currencyError = false;

    bool hasPrices() const { return table && table->hasPrices(); }
    // The error boxes to show, in order (none, one or two).
    QStringList messages() const;
};

class PriceListLoader {
public:
    // Largest "IPL.DAI" read into memory and largest alternate list.
    static constexpr qint64 kMaxListSize = 512LL * 1024 * 1024;

    // "Loading Alternate Price List..." and the other progress texts go to progress (may be null).
    static PriceLoadResult load(const PriceLoadInputs& inputs, ProgressSink* progress = nullptr);

    // Rows of an "IPL.DAI" (Windows-1252 bytes; header line dropped, blank lines skipped),
    // appended to table.
    static void parseInternetList(const QByteArray& bytes, PriceTable& table);
    // Why an alternate list's bytes do not load (not text, no lines, a line without three fields or
    // without a price), or empty when they load.
    static QString alternateListProblem(const QByteArray& bytes);
    // Merges one alternate list's bytes as list number source; false (with nothing merged) when
    // alternateListProblem names a problem, ambiguous (when given) telling whether the problem is
    // a separator that cannot be told. currencyError is set for prices that do not convert. In a
    // list that a comma does not separate, a price with a decimal comma ("0,12") reads as one.
    static bool mergeAlternateList(const QByteArray& bytes, int source, const LocaleValues& locale, PriceTable& table,
                                   bool& currencyError, ProgressSink* progress = nullptr,
                                   const QString& displayName = QString(), bool* ambiguous = nullptr);
};

} // namespace vx::viewer::quotes
