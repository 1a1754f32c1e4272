#pragma once
// What the generator and the bump share: the maker's sources and product line, random numbers,
// page text, pictures and catalogue nodes. Internal to the catalogue generator.
#include "CatalogGenerator.h"

#include "catalog/QueltRecord.h"
#include "catalog/TreeStream.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace vx::catgen::detail {

// ------------------------------------------------------------------------------------------------
// The maker's data sources.
inline constexpr SourceInfo kSources[] = {
    {"2", "Worldwide", "1", "Worldwide Tessels", "worldwide_tessels", "div"},
    {"3", "U.S.", "1", "U.S. Tessels", "us_tessels", "na"},
    {"4", "Canada English", "1", "Canada English Tessels", "canada_english_tessels", "ca"},
    {"5", "Europe, Middle East and Africa", "1", "Europe, Middle East and Africa Tessels", "emea_tessels", "emea"},
    {"9", "Worldwide Product Data Sheets", "8", "Worldwide Product Data Sheets", "worldwide_product_data_sheets", "ds"},
    {"7", "Product Photos", "6", "Product Photos", "product_photos", "ph"},
};
inline constexpr int kSourceCount = int(sizeof(kSources) / sizeof(kSources[0]));

enum class Kind { Document, DataSheet, Photo };
inline Kind kindOf(const SourceInfo& s) {
    const QString id = QString::fromLatin1(s.id);
    return id == "9" ? Kind::DataSheet : id == "7" ? Kind::Photo : Kind::Document;
}

// Package names are lower case in the sources up to id 6 and upper case above, as a Gateway
// leaves them; the extension is always ".KV".
inline QString packageBase(const SourceInfo& s, const QString& stem) {
    return QString::fromLatin1(s.id).toInt() > 6 ? stem.toUpper() : stem.toLower();
}

// ------------------------------------------------------------------------------------------------
// Deterministic random numbers (splitmix64), the same on every platform.
class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 0x1234567ULL) {}
    quint64 next() {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N> const T& pick(const T (&a)[N]) { return a[below(int(N))]; }
    // Word lists are ASCII.
    template <size_t N> QString pick(const char* const (&a)[N]) { return QString::fromLatin1(a[below(int(N))]); }
    template <typename T> void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[size_t(below(int(i)))]);
    }

private:
    quint64 m_state;
};

// ------------------------------------------------------------------------------------------------
// The invented product line (ProductLine.cpp).
struct Family {
    const char* folder;    // folder caption
    const char* noun;      // product kind in names
    const char* series[2]; // series names (second may be empty)
    const char* codes[2];  // part-number prefixes
    int basePrice;
};
inline constexpr Family kFamilies[] = {
    {"Desktops", "Desktop", {"Vantor", "Orvel"}, {"VT", "OV"}, 640},
    {"Notebooks", "Notebook", {"Lumera", "Kestrin"}, {"LM", "KS"}, 980},
    {"Servers", "Server", {"Stratel", "Halvor"}, {"ST", "HV"}, 2400},
    {"Workstations", "Workstation", {"Pryvan", nullptr}, {"PY", nullptr}, 1850},
    {"Monitors", "Monitor", {"Veyra", nullptr}, {"VY", nullptr}, 230},
    {"Storage", "Storage Array", {"Quindar", nullptr}, {"QD", nullptr}, 3200},
    {"Networking", "Switch", {"Torvik", nullptr}, {"TK", nullptr}, 420},
    {"Accessories", "Docking Station", {"Nesso", nullptr}, {"NS", nullptr}, 95},
};
inline constexpr int kFamilyCount = int(sizeof(kFamilies) / sizeof(kFamilies[0]));

inline constexpr const char* kModelSuffixes[] = {"", "", "s", " Pro", " Plus", " G2", " G3", " SFF", " X"};
inline constexpr const char* kProcessors[] = {
    "Tessel Arcon Q2 2.4 GHz",   "Tessel Arcon Q4 2.8 GHz",   "Tessel Arcon Q6 3.1 GHz",   "Tessel Meridan X2 2.2 GHz",
    "Tessel Meridan X4 2.6 GHz", "Tessel Solvane E8 2.0 GHz", "Tessel Solvane E12 2.4 GHz"};
inline constexpr const char* kMemory[] = {"2 GB DDR2-800",      "4 GB DDR3-1066",      "4 GB DDR3-1333",
                                          "8 GB DDR3-1333",     "16 GB DDR3-1333 ECC", "32 GB DDR3-1333 ECC",
                                          "64 GB DDR3-1066 ECC"};
inline constexpr const char* kStorage[] = {"160 GB SATA 7200 rpm",   "250 GB SATA 7200 rpm", "320 GB SATA 5400 rpm",
                                           "500 GB SATA 7200 rpm",   "1 TB SATA 7200 rpm",   "2 x 146 GB SAS 15K rpm",
                                           "4 x 300 GB SAS 10K rpm", "128 GB solid state"};
inline constexpr const char* kGraphics[] = {"Integrated Tessel Lumen graphics", "Lumen GX 512 MB", "Lumen GX Pro 1 GB",
                                            "Lumen Studio 2 GB"};
inline constexpr const char* kDisplays[] = {
    "14.1-inch WXGA (1280 x 800)", "15.6-inch HD (1366 x 768)", "13.3-inch WXGA",       "17-inch WXGA+ (1440 x 900)",
    "19-inch (1440 x 900)",        "22-inch (1680 x 1050)",     "24-inch (1920 x 1200)"};
inline constexpr const char* kSystems[] = {"Tessel Workplace OS 5 Professional", "Tessel Workplace OS 5 Home",
                                           "Tessel Server OS 3 Standard", "Tessel Server OS 3 Enterprise",
                                           "FreeDOS (no OS)"};
inline constexpr const char* kColours[] = {"Graphite", "Silver", "Midnight Blue", "Pearl White"};
inline constexpr const char* kPhotoViews[] = {"Front", "Rear", "Left Side", "Open", "Detail"};

struct Product {
    int id = 0; // Record_ID in every source
    int family = 0;
    int series = 0;
    QString name;       // "Vantor 4410 Desktop"
    QString partNumber; // "VT4410-A2"
    int colour = 0;
    int version = 1;
    TDateTime lastModified = 0;
    bool retired = false;
    TDateTime retiredOn = 0;
    int price = 0;
    QStringList options; // option part numbers ("VT4410-A2#ABA")
    quint64 textSeed = 0;
};

TDateTime dayOf(const QDate& d);
// A product; forceFamily and forceSeries place it in a given folder (the bump's new products).
Product makeProduct(Rng& rng, int id, const QDate& publish, int forceFamily = -1, int forceSeries = -1);

// ------------------------------------------------------------------------------------------------
// Text (ProductText.cpp).
inline constexpr const char* kOpeners[] = {
    "Built for growing businesses, the %1 balances performance and value.",
    "The %1 gives your team dependable performance in a compact design.",
    "Designed for the demands of a busy office, the %1 is easy to deploy and manage.",
    "With the %1, IT departments get a platform that stays stable for years.",
    "The %1 delivers the reliability that Tessels customers expect, at a price that fits the budget.",
};
inline constexpr const char* kSentences[] = {
    "Tool-free access to drives and memory makes upgrades quick and keeps service calls short.",
    "Every configuration is tested in the Tessels validation lab before it ships.",
    "Remote management features let administrators update and monitor systems from one console.",
    "Energy-saving power supplies reduce running costs and meet current efficiency guidelines.",
    "A stable image program keeps the same components available for at least fifteen months.",
    "Security features include a trusted platform chip, chassis lock and boot passwords.",
    "Quiet fans and a refined cooling design keep noise low in open offices.",
    "The chassis accepts standard expansion cards, so existing investments stay useful.",
    "Customers can choose from several service levels, including next-business-day on-site repair.",
    "Pre-installed diagnostics help the help desk find faults before a technician is sent.",
    "Optional accessories extend the system for particular tasks without a change of platform.",
    "The design uses recyclable materials and avoids hazardous substances wherever possible.",
    "Drivers and firmware updates are published on the Tessels support site as they become available.",
    "Configuration options allow the system to be tailored to each department's needs.",
    "Shared components across the product line simplify spare-parts planning.",
    "Large deployments benefit from factory imaging and asset tagging services.",
};

const char kStyles[] =
    "<style type=\"text/css\">\r\n<!--\r\n"
    ".title {font-family: Futura Md BT, Futura Md, Arial, Helvetica, sans-serif; font-size: 22px; color: #003366;}\r\n"
    ".body {font-family: Futura Lt BT, Futura Lt, Arial, Helvetica, sans-serif; font-size: 13px; color: #000000;}\r\n"
    ".headlines {font-family: Futura Md BT, Futura Md, Arial, Helvetica, sans-serif; font-size: 18px; color: "
    "#003366;}\r\n"
    ".datatable {font-family: Arial, Helvetica, sans-serif; font-size: 12px;}\r\n"
    ".note {font-family: Arial, Helvetica, sans-serif; font-size: 12px; color: #666666;}\r\n"
    "-->\r\n</style>\r\n";

// Appends sentences until the text reaches about n bytes.
QString prose(Rng& rng, const QString& product, int bytes);
QString formatPrice(int dollars);
QString usDate(TDateTime d);

struct FeatureRow {
    QString name, value;
};

std::vector<FeatureRow> featureRows(const Product& p, Rng& rng);
// The HTML page of a product document (Windows-1252 text).
QString productPage(const Product& p, const SourceInfo& s, const QString& base, const QString& image, int textBytes,
                    const std::vector<const SourceInfo*>& otherSources);
QString changesPage(const Product& p);
// The search text of a data sheet: its words as plain, lower-case-insensitive text.
QString dataSheetText(const Product& p, const std::vector<FeatureRow>& rows);
QString dataSheetPage(const Product& p, const std::vector<FeatureRow>& rows, const QString& image);

// ------------------------------------------------------------------------------------------------
// Pictures: drawn once per family, colour and view, then shared by every package that shows them
// (ProductPictures.cpp).
class PictureCache {
public:
    const QByteArray& documentImage(int family, int colour);
    struct PhotoSet {
        QByteArray full, t266, t42;
    };
    const PhotoSet& photo(int family, int colour, int view);
    const QByteArray& banner();

private:
    std::map<std::tuple<int, int, int>, QByteArray> m_docs;
    std::map<std::tuple<int, int, int>, PhotoSet> m_photos;
    QByteArray m_banner;
};

// ------------------------------------------------------------------------------------------------
// Catalogue nodes as the tree file stores them (CatalogNodes.cpp).
struct Node {
    QString caption;
    QueltRecord record;
    int image = 0;
    bool checkBox = false;
    bool checked = false;
    bool bold = false;
    std::vector<Node> children;
};

TreeStreamNode toStreamNode(const Node& n);
bool writeTree(const QString& path, const std::vector<Node>& top, const QDateTime& when, qint64* bytes, QString* error);
bool ensureFolder(const QString& path, QString* error);
bool writeFile(const QString& path, const QByteArray& data, qint64* bytes, QString* error, bool executable = false);
QDateTime zipTime(TDateTime day);

// ------------------------------------------------------------------------------------------------
// The generator (CatalogGenerator.cpp); the bump (CatalogBump.cpp) writes its new packages with it.
struct Layout {
    bool server = false;
    bool gateway = false; // data: a Gateway's data folder, whose packages carry its index member
    QString root;         // server: the catalogue base; data: the data-sources folder
    QString folderOf(const SourceInfo& s) const {
        return root + "/" + (server ? QString::fromLatin1(s.serverFolder) : QString::fromLatin1(s.localFolder));
    }
    // The package file of a manifest's Filename; nothing for a name that is not a plain file name.
    std::optional<QString> packagePath(const SourceInfo& s, const QString& fileName) const {
        const QString folder = folderOf(s);
        if (server)
            return checkedJoin(folder, fileName.toLower());
        // An installed folder keeps the names as the manifest writes them, or in another case.
        if (auto found = entries(folder).find(fileName))
            return found;
        return checkedJoin(folder, fileName);
    }
    // A package file of the source that the run wrote or removed at path (one packagePath gave).
    void packageWritten(const SourceInfo& s, const QString& path) const { changed(s, path, true); }
    void packageRemoved(const SourceInfo& s, const QString& path) const { changed(s, path, false); }
    QString manifestPath(const SourceInfo& s) const { return folderOf(s) + (server ? "/catalog.man" : "/Catalog.man"); }
    QString listPath() const { return root + (server ? "/catalogs.dat" : "/Catalogs.dat"); }

private:
    // Each source folder is listed once: a lookup per new name would list it again each time.
    // Shared by the copies of a layout; the run's own writes and removals keep it current.
    std::shared_ptr<std::map<QString, FolderEntries>> m_entries = std::make_shared<std::map<QString, FolderEntries>>();
    FolderEntries& entries(const QString& folder) const {
        auto it = m_entries->find(folder);
        if (it == m_entries->end())
            it = m_entries->emplace(folder, FolderEntries(folder)).first;
        return it->second;
    }
    void changed(const SourceInfo& s, const QString& path, bool written) const {
        const auto it = m_entries->find(folderOf(s));
        if (server || it == m_entries->end())
            return;
        const QString name = QFileInfo(path).fileName();
        if (written)
            it->second.add(name);
        else
            it->second.remove(name);
    }
};

// A package as a Gateway run mirrors it: with the plain text of its HTML member as its ".idx"
// member, unless it has one (a package without HTML gets an empty one).
QList<ZipMember> withGatewayIndex(QList<ZipMember> members, const QString& packageName);

class Generator {
public:
    Generator(const Options& o, const Layout& layout) : m_options(o), m_layout(layout), m_rng(o.seed) {}

    bool run(Summary* summary, QString* error);

    // Writes one package and fills the leaf's Signature; used by the bump as well.
    bool writeDocumentPackage(const SourceInfo& s, const Product& p, Node& leaf, QString* error);
    bool writePhotoPackage(const SourceInfo& s, const Product& p, int view, Node& leaf, QString* error);
    Node documentLeaf(const SourceInfo& s, const Product& p);
    Node photoLeaf(const SourceInfo& s, const Product& p, int view, int id);

    qint64 bytes = 0;
    int packages = 0;

private:
    bool writePackage(const SourceInfo& s, const QString& fileName, const QList<ZipMember>& members,
                      const QString& comment, Node& leaf, QString* error);
    bool writeSource(const SourceInfo& s, const std::vector<int>& productIndexes, int photoCount, Summary* summary,
                     QString* error);
    Node homePage(const SourceInfo& s, QString* error, bool* ok);
    bool writeSourceList(QString* error);
    bool writeInfoFile(const QString& path, QString* error);
    bool writeHelp(const QString& path, QString* error);
    bool writePriceList(const QString& path, QString* error);
    bool writeDictionary(const QString& path, QString* error);
    bool writeProgram(const QString& path, const QString& name, QString* error);

    Options m_options;
    Layout m_layout;
    Rng m_rng;
    std::vector<Product> m_products;
    std::map<QString, std::set<int>> m_availability; // source id -> product indexes
    std::map<QString, qint64> m_sourceBytes;
    PictureCache m_pictures;
};

bool generate(const QString& root, bool server, const Options& options, Summary* summary, QString* error);

} // namespace vx::catgen::detail
