#pragma once
// The Viewer's usage statistics: the counter keys in its registry, the monthly purge, the
// statistics file "Varnex.dat", its zip, the upload body and the copy to the gateway share.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

class THttpClient;
struct HttpResult;

// The counter keys, in file order; the last one is never purged.
extern const QStringList kStatsCounterKeys;

// One value in "Stats\Views-Prints-Exports": kind 0 view, 1 print, 2 export; others write nothing.
// Under a running application the value is written about 1.5 s later, with any others logged
// meanwhile, in their order (a page opening does not wait for the settings file); the readers
// below, FlushUsageLog and the application's end write what is pending.
void LogUsage(const QString& documentName, int kind);
// Writes the values LogUsage still holds.
void FlushUsageLog();
// Deletes the key's values dated before the first day of the current month.
void PurgeOldStatsEntries(const QString& key);
void PurgeStatsCounters();

// The text of "Varnex.dat" (Windows-1252, CR LF lines).
QByteArray StatsFileText();
// Writes tempDir + "Varnex.dat"; its path, empty on failure.
QString BuildStatsFile(const QString& tempDir);
// The statistics zip name: the installation's ID + ".zip".
QString StatsZipName();
// Builds the file and zips it into tempDir + ID + ".zip"; the zip's path, empty on failure.
// "Varnex.dat" stays in tempDir for the caller to delete.
QString BuildStatsZip(const QString& tempDir);
// The content of the upload's one file field: the zip's name, then the zip as upper-case hex.
QByteArray StatsUploadContent(const QString& zipName, const QByteArray& zipBytes);

// The answer of a statistics POST as it is kept: "Timeout", "Error: " + status, "Error: Host
// Unavailable" or "Error: Connection Lost" when no whole answer came, or the server's text.
QString StatsResponseText(const HttpResult& result);

// Internet mode: purges, builds and POSTs the statistics to statsUrl; the answer ("Timeout",
// "Error: " + status, or the server's text) lands in "Update" "Send Stats Response".
// True when the answer begins with "Success".
bool SendStatsToServer(THttpClient& http, const QString& statsUrl, const QString& tempDir);

// The share copy. networkData: the data-sources folder lies on the network (the target is the
// root value "Data Sources Directory"); else "Update" "Alternate File Location". askIgnore shows
// the warning and returns true for "Ignore"; it is not called for the diagnostics.
bool UploadStatsToGateway(const QString& tempDir, bool networkData, bool fromDiagnostics,
                          const std::function<bool()>& askIgnore);

// The warning of a failed share copy.
extern const QString kStatsShareWarning;

} // namespace vx
