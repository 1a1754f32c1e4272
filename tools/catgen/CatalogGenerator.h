#pragma once
// The demo and test catalogue of an invented computer maker, written in the system's own formats:
// an update-server tree (what the catalogue server publishes below "products/tessels/tavro_catalogs/"
// and the release-candidate folder), or an installed data-sources folder (what a Viewer or a
// Gateway keeps). The same seed always gives the same bytes. A "bump" publishes new versions of
// some documents of an existing tree so that update runs have work.
#include "platform/DateTime.h"
#include "platform/Progress.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace vx::catgen {

// One data source of the maker's catalogue.
struct SourceInfo {
    const char* id; // Record_ID
    const char* caption;
    const char* groupId;
    const char* localFolder;  // below the data-sources folder, without the trailing "\"
    const char* serverFolder; // below the update location, as the client asks for it (lower case)
    const char* suffix;       // package name suffix: "div", "na", ... ("ds", "ph" for the others)
};
// The six sources in list order: 2, 3, 4, 5, 9, 7.
const SourceInfo* sources(int& count);
const SourceInfo* sourceById(const QString& id);

// Below the server root.
inline constexpr char kCatalogBase[] = "products/tessels/tavro_catalogs";
inline constexpr char kReleaseCandidateFolder[] = "quelt/release_candidate";

struct Options {
    int documents = 300; // catalogue items over all sources (home pages and folders not counted)
    int photos = -1;     // of those, photos; -1: about a sixth
    int textKb = 8;      // approximate HTML size of a product document
    quint64 seed = 1;
    QDate publishDate = QDate(2012, 6, 29); // the newest date in the catalogue
    QByteArray iniPassPhrase;               // of "Info.Tavro"; empty: the build setting
    QByteArray signingKey;                  // 32 raw bytes; empty: programs are written unsigned
    QString updaterVersion;                 // "Varnex" of "Info.Tavro"; empty: this build's file version
    QString releaseCandidateVersion;        // empty: as updaterVersion
    QString gatewayVersion;                 // empty: as updaterVersion
    QString helpVersion;                    // empty: this build's file version
    int priceListNumber = 500;
    bool gatewayFolder = false;       // data mode: add what a Gateway's data folder holds besides
    bool noPackages = false;          // data mode: only "Catalogs.dat" and each source's "Catalog.man"
    ProgressSink* progress = nullptr; // told each source as its packages are written
};

struct Summary {
    int documents = 0; // leaves written (without home pages)
    int packages = 0;  // package files written (home pages included)
    qint64 bytes = 0;  // all files written
    QStringList lines; // one line per source
};

// Writes the update-server tree below root (root is what the update server or nginx serves).
bool generateServerTree(const QString& root, const Options& options, Summary* summary, QString* error);
// Writes an installed data-sources folder: "Catalogs.dat" with every source subscribed, the
// information file, help, price list, dictionary, and one folder per source.
bool generateDataFolder(const QString& folder, const Options& options, Summary* summary, QString* error);

struct BumpOptions {
    int changed = 0;
    int added = 0;
    int removed = 0;
    quint64 seed = 1;
    QDate date; // invalid: a week after the newest date of the catalogue
};

struct BumpResult {
    QStringList changed; // "SOURCE/RECORD_ID" of each item whose version rose
    QStringList added;
    QStringList removed;
};

// Works on a tree written by either generator (found by its layout).
bool bumpCatalogue(const QString& root, const BumpOptions& options, BumpResult* result, QString* error);

// The archive comment of a package: "mmddyyyy.version".
QString packageComment(TDateTime lastModified, int version);

} // namespace vx::catgen
