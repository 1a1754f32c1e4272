#include "CatalogGenerator.h"

#include "platform/AtomicFile.h"

#include "BuildSettings.h"
#include "catalog/QueltRecord.h"
#include "catalog/TreeStream.h"
#include "common/KVIniFiles.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#ifndef VARNEX_FILE_VERSION
#define VARNEX_FILE_VERSION "7.0.0.0"
#endif

namespace vx::catgen {

namespace {

const SourceInfo kSources[] = {
    {"2", "Worldwide", "1", "Worldwide Tessels", "worldwide_tessels", "div"},
    {"3", "U.S.", "1", "U.S. Tessels", "us_tessels", "na"},
    {"4", "Canada English", "1", "Canada English Tessels", "canada_english_tessels", "ca"},
    {"5", "Europe, Middle East and Africa", "1", "Europe, Middle East and Africa Tessels", "emea_tessels", "emea"},
    {"9", "Worldwide Product Data Sheets", "8", "Worldwide Product Data Sheets", "worldwide_product_data_sheets", "ds"},
    {"7", "Product Photos", "6", "Product Photos", "product_photos", "ph"},
};
constexpr int kSourceCount = int(sizeof(kSources) / sizeof(kSources[0]));

struct GroupInfo {
    const char* id;
    const char* caption;
};
const GroupInfo kGroups[] = {{"1", "Tessels"}, {"8", "Product Data Sheets"}, {"6", "Product Photo Library"}};

enum class Kind { Document, DataSheet, Photo };
Kind kindOf(const SourceInfo& s) {
    const QString id = QString::fromLatin1(s.id);
    return id == "9" ? Kind::DataSheet : id == "7" ? Kind::Photo : Kind::Document;
}

// Package names are lower case in the sources up to id 6 and upper case above, as a Gateway
// leaves them; the extension is always ".KV".
QString packageBase(const SourceInfo& s, const QString& stem) {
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
// The invented product line.
struct Family {
    const char* folder;    // folder caption
    const char* noun;      // product kind in names
    const char* series[2]; // series names (second may be empty)
    const char* codes[2];  // part-number prefixes
    int basePrice;
};
const Family kFamilies[] = {
    {"Desktops", "Desktop", {"Vantor", "Orvel"}, {"VT", "OV"}, 640},
    {"Notebooks", "Notebook", {"Lumera", "Kestrin"}, {"LM", "KS"}, 980},
    {"Servers", "Server", {"Stratel", "Halvor"}, {"ST", "HV"}, 2400},
    {"Workstations", "Workstation", {"Pryvan", nullptr}, {"PY", nullptr}, 1850},
    {"Monitors", "Monitor", {"Veyra", nullptr}, {"VY", nullptr}, 230},
    {"Storage", "Storage Array", {"Quindar", nullptr}, {"QD", nullptr}, 3200},
    {"Networking", "Switch", {"Torvik", nullptr}, {"TK", nullptr}, 420},
    {"Accessories", "Docking Station", {"Nesso", nullptr}, {"NS", nullptr}, 95},
};
constexpr int kFamilyCount = int(sizeof(kFamilies) / sizeof(kFamilies[0]));

const char* const kModelSuffixes[] = {"", "", "s", " Pro", " Plus", " G2", " G3", " SFF", " X"};
const char* const kProcessors[] = {
    "Tessel Arcon Q2 2.4 GHz",   "Tessel Arcon Q4 2.8 GHz",   "Tessel Arcon Q6 3.1 GHz",   "Tessel Meridan X2 2.2 GHz",
    "Tessel Meridan X4 2.6 GHz", "Tessel Solvane E8 2.0 GHz", "Tessel Solvane E12 2.4 GHz"};
const char* const kMemory[] = {"2 GB DDR2-800",       "4 GB DDR3-1066",      "4 GB DDR3-1333",     "8 GB DDR3-1333",
                               "16 GB DDR3-1333 ECC", "32 GB DDR3-1333 ECC", "64 GB DDR3-1066 ECC"};
const char* const kStorage[] = {"160 GB SATA 7200 rpm",   "250 GB SATA 7200 rpm", "320 GB SATA 5400 rpm",
                                "500 GB SATA 7200 rpm",   "1 TB SATA 7200 rpm",   "2 x 146 GB SAS 15K rpm",
                                "4 x 300 GB SAS 10K rpm", "128 GB solid state"};
const char* const kGraphics[] = {"Integrated Tessel Lumen graphics", "Lumen GX 512 MB", "Lumen GX Pro 1 GB",
                                 "Lumen Studio 2 GB"};
const char* const kDisplays[] = {"14.1-inch WXGA (1280 x 800)", "15.6-inch HD (1366 x 768)", "13.3-inch WXGA",
                                 "17-inch WXGA+ (1440 x 900)",  "19-inch (1440 x 900)",      "22-inch (1680 x 1050)",
                                 "24-inch (1920 x 1200)"};
const char* const kSystems[] = {"Tessel Workplace OS 5 Professional", "Tessel Workplace OS 5 Home",
                                "Tessel Server OS 3 Standard", "Tessel Server OS 3 Enterprise", "FreeDOS (no OS)"};
const char* const kColours[] = {"Graphite", "Silver", "Midnight Blue", "Pearl White"};
const char* const kPhotoViews[] = {"Front", "Rear", "Left Side", "Open", "Detail"};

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

TDateTime dayOf(const QDate& d) {
    return EncodeDate(d.year(), d.month(), d.day());
}

// A product; forceFamily and forceSeries place it in a given folder (the bump's new products).
Product makeProduct(Rng& rng, int id, const QDate& publish, int forceFamily = -1, int forceSeries = -1) {
    Product p;
    p.id = id;
    p.family = rng.below(kFamilyCount);
    if (forceFamily >= 0 && forceFamily < kFamilyCount)
        p.family = forceFamily;
    const Family& f = kFamilies[p.family];
    p.series = f.series[1] && rng.chance(50) ? 1 : 0;
    if (forceSeries >= 0)
        p.series = forceSeries == 1 && f.series[1] ? 1 : 0;
    const int number = rng.between(1, 98) * 100 + rng.pick({10, 20, 30, 40, 50, 60});
    p.name = QString("%1 %2%3 %4")
                 .arg(QString::fromLatin1(f.series[p.series]))
                 .arg(number)
                 .arg(rng.pick(kModelSuffixes))
                 .arg(QString::fromLatin1(f.noun));
    p.partNumber = QString("%1%2-%3%4")
                       .arg(QString::fromLatin1(f.codes[p.series]))
                       .arg(number)
                       .arg(QChar('A' + rng.below(6)))
                       .arg(rng.between(1, 9));
    p.colour = rng.below(4);
    p.version = 1 + rng.below(4) + (rng.chance(30) ? rng.below(8) : 0);
    const TDateTime newest = dayOf(publish);
    p.retired = rng.chance(12);
    if (p.retired) {
        p.lastModified = newest - rng.between(400, 2600);
        p.retiredOn = p.lastModified + rng.between(30, 380);
        p.retiredOn = std::min(p.retiredOn, newest);
    } else {
        p.lastModified = newest - rng.between(0, 1900);
    }
    p.price = f.basePrice + rng.below(f.basePrice) + rng.below(100) * 10;
    const int options = rng.between(2, 5);
    static const char* const optionCodes[] = {"ABA", "ABU", "ABG", "B19", "C01", "W3Y", "KB1", "UUZ", "M08", "R2X"};
    std::set<QString> seen;
    for (int i = 0; i < options; ++i) {
        const QString o = p.partNumber + "#" + rng.pick(optionCodes);
        if (seen.insert(o).second)
            p.options << o;
    }
    p.textSeed = rng.next();
    return p;
}

// ------------------------------------------------------------------------------------------------
// Text.
const char* const kOpeners[] = {
    "Built for growing businesses, the %1 balances performance and value.",
    "The %1 gives your team dependable performance in a compact design.",
    "Designed for the demands of a busy office, the %1 is easy to deploy and manage.",
    "With the %1, IT departments get a platform that stays stable for years.",
    "The %1 delivers the reliability that Tessels customers expect, at a price that fits the budget.",
};
const char* const kSentences[] = {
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
const char* const kSectionTitles[] = {"Features and Benefits", "Manageability", "Security", "Environmental",
                                      "Service and Support"};

// Appends sentences until the text reaches about n bytes.
QString prose(Rng& rng, const QString& product, int bytes) {
    QString out;
    out += rng.pick(kOpeners).arg(product);
    constexpr int count = int(sizeof(kSentences) / sizeof(kSentences[0]));
    int last = -1;
    while (out.size() < bytes) {
        int next = rng.below(count - 1);
        if (next >= last && last >= 0)
            ++next; // never the same sentence twice in a row
        last = next;
        out += ' ';
        out += QString::fromLatin1(kSentences[next]);
    }
    return out;
}

QString htmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

QString formatPrice(int dollars) {
    QString digits = QString::number(dollars);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, ',');
    return "$" + digits + ".00";
}

QString usDate(TDateTime d) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    return QDate(y, m, day).toString("MMMM d, yyyy");
}

const char kStyles[] =
    "<style type=\"text/css\">\r\n<!--\r\n"
    ".title {font-family: Futura Md BT, Futura Md, Arial, Helvetica, sans-serif; font-size: 22px; color: #003366;}\r\n"
    ".body {font-family: Futura Lt BT, Futura Lt, Arial, Helvetica, sans-serif; font-size: 13px; color: #000000;}\r\n"
    ".headlines {font-family: Futura Md BT, Futura Md, Arial, Helvetica, sans-serif; font-size: 18px; color: "
    "#003366;}\r\n"
    ".datatable {font-family: Arial, Helvetica, sans-serif; font-size: 12px;}\r\n"
    ".note {font-family: Arial, Helvetica, sans-serif; font-size: 12px; color: #666666;}\r\n"
    "-->\r\n</style>\r\n";

// The web site's navigation block, which the Viewer turns into a section.
QString anchorName(const QString& heading) {
    return QString(heading).remove(' ').toLower();
}

QString navBlock(const QString& heading, const QStringList& all) {
    QString s = "<a name=\"" + anchorName(heading) + "\"></a><TSNav class=\"tsnav\" navHeading=\"" + heading +
                "\"><table width=\"720\"><tr><td class=\"note\">";
    QStringList links;
    for (const QString& h : all)
        links << "<a href=\"#" + anchorName(h) + "\">" + h + "</a>";
    s += links.join(" | ") + "</td></tr></table></TSNav>\r\n";
    return s;
}

struct FeatureRow {
    QString name, value;
};

std::vector<FeatureRow> featureRows(const Product& p, Rng& rng) {
    const Family& f = kFamilies[p.family];
    std::vector<FeatureRow> rows;
    const QString fam = QString::fromLatin1(f.folder);
    if (fam == "Monitors") {
        rows = {{"Viewable image", rng.pick(kDisplays)},
                {"Contrast ratio", QString("%1:1").arg(rng.pick({800, 1000, 3000}))},
                {"Response time", QString("%1 ms").arg(rng.pick({2, 5, 8}))},
                {"Inputs", "VGA, DVI-D with HDCP"},
                {"Stand", "Tilt, swivel and height adjustment"}};
    } else if (fam == "Networking") {
        rows = {{"Ports", QString("%1 x 10/100/1000 plus 4 SFP").arg(rng.pick({24, 48}))},
                {"Switching capacity", QString("%1 Gbps").arg(rng.pick({48, 96, 176}))},
                {"Management", "Web, command line and SNMP"},
                {"Mounting", "19-inch rack, 1U"}};
    } else if (fam == "Storage") {
        rows = {{"Drive bays", QString("%1 x 3.5-inch hot-plug").arg(rng.pick({12, 16, 24}))},
                {"Host interfaces", "4 x 4 Gb Fibre Channel, 2 x iSCSI"},
                {"Drives", rng.pick(kStorage)},
                {"Controllers", "Dual active-active with mirrored cache"}};
    } else if (fam == "Accessories") {
        rows = {{"Connection", "Docking connector and USB 2.0"},
                {"Ports", "4 x USB, DVI, network, audio"},
                {"Compatibility", "Lumera and Kestrin notebooks"}};
    } else {
        rows = {{"Processor", rng.pick(kProcessors)},     {"Memory", rng.pick(kMemory)},
                {"Storage", rng.pick(kStorage)},          {"Graphics", rng.pick(kGraphics)},
                {"Operating system", rng.pick(kSystems)}, {"Networking", "Integrated Gigabit Ethernet"}};
        if (fam == "Notebooks")
            rows.push_back({"Display", rng.pick(kDisplays)});
        rows.push_back({"Expansion", QString("%1 PCI Express slots").arg(rng.between(1, 6))});
    }
    rows.push_back({"Colour", QString::fromLatin1(kColours[p.colour])});
    rows.push_back({"Weight", QString("%1.%2 kg").arg(rng.between(1, 28)).arg(rng.below(10))});
    rows.push_back({"Warranty", QString("%1 year parts and labour").arg(rng.pick({1, 3, 3, 5}))});
    return rows;
}

// The HTML page of a product document (Windows-1252 text).
QString productPage(const Product& p, const SourceInfo& s, const QString& base, const QString& image, int textBytes,
                    const std::vector<const SourceInfo*>& otherSources) {
    Rng rng(p.textSeed ^ QString::fromLatin1(s.id).toULongLong());
    const QStringList headings = {"Overview", "Technical Data", "Options and Accessories", "Ordering Information",
                                  rng.pick(kSectionTitles)};
    QString h;
    h += "<html>\r\n<head>\r\n<title>" + htmlEscape(p.name) + "</title>\r\n" + kStyles + "</head>\r\n<body>\r\n";
    // Overview.
    h += navBlock(headings[0], headings);
    h += "<table width=\"720\" border=\"0\" cellpadding=\"4\" cellspacing=\"0\"><tr><td valign=\"top\">";
    h += "<p class=\"title\">Tessels " + htmlEscape(p.name) + "</p>\r\n";
    h += "<p class=\"body\">" + prose(rng, p.name, std::max(200, textBytes / 4)) + "</p></td>\r\n";
    h += "<td valign=\"top\"><img src=\"" + image + "\" width=\"200\" height=\"150\" alt=\"" + htmlEscape(p.name) +
         "\"></td></tr></table>\r\n";
    if (p.retired)
        h += "<p class=\"note\">This product was retired on " + usDate(p.retiredOn) +
             ". The information below is kept for reference.</p>\r\n";
    // Technical data.
    h += navBlock(headings[1], headings);
    h += "<table width=\"720\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\" class=\"datatable\">\r\n";
    for (const FeatureRow& r : featureRows(p, rng))
        h += "<tr><td width=\"200\" bgcolor=\"#E6ECF2\"><b>" + r.name + "</b></td><td>" + htmlEscape(r.value) +
             "</td></tr>\r\n";
    h += "</table>\r\n";
    // Options.
    h += navBlock(headings[2], headings);
    h += "<ul class=\"body\">\r\n";
    for (const QString& o : p.options)
        h += "<li>" + o + " - " +
             rng.pick({"Localisation kit", "Extended warranty", "Memory upgrade", "Security lock", "Carrying case",
                       "Rail kit"}) +
             "</li>\r\n";
    h += "</ul>\r\n";
    // Ordering.
    h += navBlock(headings[3], headings);
    h += "<table width=\"720\" class=\"datatable\"><tr><td><b>Part number</b></td><td><b>Description</b></td></tr>\r\n";
    h += "<tr><td>" + p.partNumber + "</td><td>" + htmlEscape(p.name) + ", base configuration</td></tr>\r\n";
    for (const QString& o : p.options)
        h += "<tr><td>" + o + "</td><td>" + htmlEscape(p.name) + " option</td></tr>\r\n";
    h += "</table>\r\n";
    if (!otherSources.empty()) {
        QStringList links;
        for (const SourceInfo* o : otherSources) {
            const QString other = packageBase(*o, QString("%1_%2").arg(p.id).arg(QString::fromLatin1(o->suffix)));
            links << "<a href=\"../" + other + "/" + other + ".html\">" + QString::fromLatin1(o->caption) + "</a>";
        }
        h += "<p class=\"note\">This product in other regions: " + links.join(", ") + "</p>\r\n";
    }
    // Closing section with the bulk of the text.
    h += navBlock(headings[4], headings);
    int left = textBytes - int(h.size());
    while (left > 0) {
        const QString para = prose(rng, p.name, std::min(left, 900));
        h += "<p class=\"body\">" + para + "</p>\r\n";
        left -= int(para.size()) + 30;
    }
    h += "<p class=\"note\">Document " + base + " - Version " + QString::number(p.version) + " - " +
         usDate(p.lastModified) + "</p>\r\n</body>\r\n</html>\r\n";
    return h;
}

QString changesPage(const Product& p) {
    QString h = "<html>\r\n<head>\r\n<title>" + htmlEscape(p.name) + " - Changes</title>\r\n" + kStyles +
                "</head>\r\n<body>\r\n<p class=\"headlines\">Changes in this document</p>\r\n"
                "<table width=\"720\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\" class=\"datatable\">\r\n"
                "<tr><td><b>Version</b></td><td><b>Change</b></td></tr>\r\n";
    Rng rng(p.textSeed + 7);
    static const char* const changes[] = {"Updated processor options",     "Corrected weight",
                                          "Added localisation kits",       "New warranty options",
                                          "Revised memory configurations", "Updated operating system choices"};
    for (int v = p.version; v > std::max(1, p.version - 4); --v)
        h += QString("<tr><td>%1</td><td>%2</td></tr>\r\n").arg(v).arg(rng.pick(changes));
    h += "</table>\r\n</body>\r\n</html>\r\n";
    return h;
}

// The search text of a data sheet: its words as plain, lower-case-insensitive text.
QString dataSheetText(const Product& p, const std::vector<FeatureRow>& rows) {
    QString t = "Tessels " + p.name + " (Data Sheet)\r\n" + p.partNumber + "\r\n";
    for (const FeatureRow& r : rows)
        t += r.name + ": " + r.value + "\r\n";
    return t;
}

QString dataSheetPage(const Product& p, const std::vector<FeatureRow>& rows, const QString& image) {
    QString h = "<html>\r\n<head>\r\n<title>" + htmlEscape(p.name) + " (Data Sheet)</title>\r\n" + kStyles +
                "</head>\r\n<body>\r\n<table width=\"720\"><tr><td>";
    h += "<p class=\"title\">" + htmlEscape(p.name) + "</p><p class=\"note\">Product data sheet</p></td>";
    h += "<td align=\"right\"><img src=\"" + image + "\" width=\"200\" height=\"150\"></td></tr></table>\r\n";
    h += "<table width=\"720\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\" class=\"datatable\">\r\n";
    for (const FeatureRow& r : rows)
        h += "<tr><td width=\"200\"><b>" + r.name + "</b></td><td>" + htmlEscape(r.value) + "</td></tr>\r\n";
    h += "<tr><td><b>Part number</b></td><td>" + p.partNumber + "</td></tr>\r\n</table>\r\n</body>\r\n</html>\r\n";
    return h;
}

// ------------------------------------------------------------------------------------------------
// Pictures: drawn once per family, colour and view, then shared by every package that shows them.
const QColor kBodyColours[] = {QColor(0x3A, 0x3D, 0x42), QColor(0xB8, 0xBC, 0xC2), QColor(0x1F, 0x2E, 0x55),
                               QColor(0xEE, 0xEC, 0xE6)};

void drawProduct(QPainter& g, const QRectF& area, int family, int colour, int view) {
    const QColor body = kBodyColours[colour % 4];
    const QColor edge = body.darker(160);
    const QColor accent(0x2E, 0x8B, 0xC9);
    g.save();
    g.translate(area.center());
    const qreal s = std::min(area.width(), area.height()) / 100.0;
    g.scale(s, s);
    if (view == 2)
        g.shear(0.0, 0.12);
    if (view == 1)
        g.scale(-1, 1);
    g.setPen(QPen(edge, 0.8));
    QLinearGradient shade(-40, -40, 40, 40);
    shade.setColorAt(0, body.lighter(130));
    shade.setColorAt(1, body.darker(120));
    g.setBrush(shade);
    const QString fam = QString::fromLatin1(kFamilies[family].folder);
    if (fam == "Desktops" || fam == "Workstations") {
        g.drawRoundedRect(QRectF(-18, -38, 36, 76), 3, 3);
        g.setBrush(edge);
        for (int i = 0; i < 3; ++i)
            g.drawRect(QRectF(-12, -30 + i * 8, 24, 4));
        g.setBrush(accent);
        g.drawEllipse(QPointF(0, 26), 3, 3);
    } else if (fam == "Notebooks") {
        QPainterPath base;
        base.moveTo(-42, 22);
        base.lineTo(42, 22);
        base.lineTo(34, 8);
        base.lineTo(-34, 8);
        base.closeSubpath();
        g.drawPath(base);
        g.drawRect(QRectF(-34, -34, 68, 42));
        g.setBrush(view == 3 ? QColor(0x8F, 0xC3, 0xE8) : QColor(0x10, 0x18, 0x28));
        g.drawRect(QRectF(-30, -30, 60, 34));
    } else if (fam == "Servers" || fam == "Storage" || fam == "Networking") {
        const int units = fam == "Networking" ? 1 : fam == "Servers" ? 2 : 4;
        for (int u = 0; u < units; ++u) {
            const qreal top = -units * 8 + u * 16;
            g.setBrush(shade);
            g.drawRect(QRectF(-45, top, 90, 14));
            g.setBrush(fam == "Networking" ? QColor(0x20, 0x20, 0x20) : edge);
            for (int i = 0; i < 8; ++i)
                g.drawRect(QRectF(-40 + i * 10, top + 3, 8, 8));
            g.setBrush(QColor(0x3C, 0xD0, 0x5A));
            g.drawEllipse(QPointF(40, top + 7), 1.5, 1.5);
        }
    } else if (fam == "Monitors") {
        g.drawRect(QRectF(-44, -34, 88, 54));
        g.setBrush(QColor(0x16, 0x22, 0x38));
        g.drawRect(QRectF(-40, -30, 80, 46));
        g.setBrush(shade);
        g.drawRect(QRectF(-5, 20, 10, 12));
        g.drawRoundedRect(QRectF(-22, 32, 44, 5), 2, 2);
    } else {
        g.drawRoundedRect(QRectF(-40, -12, 80, 24), 4, 4);
        g.setBrush(edge);
        for (int i = 0; i < 5; ++i)
            g.drawRect(QRectF(-34 + i * 14, -4, 10, 8));
    }
    if (view == 4) {
        g.setPen(QPen(accent, 1.5));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QPointF(10, 0), 18, 18);
    }
    g.restore();
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

QImage picture(int width, int height, int family, int colour, int view) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, QColor(0xFA, 0xFA, 0xFA));
    bg.setColorAt(1, QColor(0xDC, 0xE0, 0xE6));
    g.fillRect(image.rect(), bg);
    drawProduct(g, QRectF(width * 0.1, height * 0.1, width * 0.8, height * 0.8), family, colour, view);
    g.end();
    return image;
}

class PictureCache {
public:
    const QByteArray& documentImage(int family, int colour) {
        auto& slot = m_docs[{family, colour, 0}];
        if (slot.isEmpty())
            slot = encodeJpeg(picture(200, 150, family, colour, 0), 80);
        return slot;
    }
    struct PhotoSet {
        QByteArray full, t266, t42;
    };
    const PhotoSet& photo(int family, int colour, int view) {
        PhotoSet& set = m_photos[{family, colour, view}];
        if (set.full.isEmpty()) {
            const QImage full = picture(480, 360, family, colour, view);
            set.full = encodeJpeg(full, 82);
            QImage square(266, 266, QImage::Format_RGB32);
            square.fill(Qt::white);
            QPainter g(&square);
            const QImage scaled = full.scaledToWidth(266, Qt::SmoothTransformation);
            g.drawImage((266 - scaled.width()) / 2, (266 - scaled.height()) / 2, scaled);
            g.end();
            set.t266 = encodeJpeg(square, 80);
            set.t42 = encodeJpeg(square.scaledToWidth(42, Qt::SmoothTransformation), 80);
        }
        return set;
    }
    const QByteArray& banner() {
        if (m_banner.isEmpty()) {
            QImage image(720, 160, QImage::Format_RGB32);
            QPainter g(&image);
            g.setRenderHint(QPainter::Antialiasing);
            QLinearGradient bg(0, 0, 720, 0);
            bg.setColorAt(0, QColor(0x0B, 0x2A, 0x4A));
            bg.setColorAt(1, QColor(0x2E, 0x8B, 0xC9));
            g.fillRect(image.rect(), bg);
            for (int f = 0; f < 5; ++f)
                drawProduct(g, QRectF(150 + f * 110, 20, 110, 120), f, 1, 0);
            g.end();
            m_banner = encodeJpeg(image, 80);
        }
        return m_banner;
    }

private:
    std::map<std::tuple<int, int, int>, QByteArray> m_docs;
    std::map<std::tuple<int, int, int>, PhotoSet> m_photos;
    QByteArray m_banner;
};

// ------------------------------------------------------------------------------------------------
// Catalogue nodes as the tree file stores them.
struct Node {
    QString caption;
    QueltRecord record;
    int image = 0;
    bool checkBox = false;
    bool checked = false;
    bool bold = false;
    std::vector<Node> children;
};

TreeValue boldFont() {
    TreeValue font;
    font.type = tvObject;
    font.members.emplace_back("Charset", TreeValue::ofInt(1));
    font.members.emplace_back("Color", TreeValue::ofInt(-16777208));
    font.members.emplace_back("Height", TreeValue::ofInt(-11));
    font.members.emplace_back("Name", TreeValue::ofString("MS Sans Serif"));
    font.members.emplace_back("Pitch", TreeValue::ofEnum("fpVariable"));
    font.members.emplace_back("Style", TreeValue::ofSet({"fsBold"}));
    return font;
}

TreeStreamNode toStreamNode(const Node& n) {
    TreeStreamNode s;
    s.className = "TQueltTreeNode";
    for (const Node& c : n.children)
        s.children.push_back(toStreamNode(c));
    auto add = [&](int index, TreeValue v) { s.properties.push_back({quint8(index), std::move(v)}); };
    if (n.bold)
        add(tpFont, boldFont());
    if (n.image)
        add(tpImageIndex, TreeValue::ofInt(n.image));
    if (n.checkBox)
        add(tpNodeType, TreeValue::ofEnum("ntCheckBox"));
    if (n.bold)
        add(tpParentFont, TreeValue::ofBool(false));
    if (n.image)
        add(tpSelectedIndex, TreeValue::ofInt(n.image));
    if (n.checked)
        add(tpState, TreeValue::ofEnum("cbChecked"));
    add(tpText, TreeValue::ofString(n.caption));
    s.record = n.record.toTexts();
    return s;
}

bool writeTree(const QString& path, const std::vector<Node>& top, const QDateTime& when, qint64* bytes,
               QString* error) {
    TreeStream stream;
    for (const Node& n : top)
        stream.nodes.push_back(toStreamNode(n));
    if (!writeTreeFileBytes(path, writeTreeStream(stream), "1.0", error, when))
        return false;
    if (bytes)
        *bytes += QFileInfo(path).size();
    return true;
}

bool ensureFolder(const QString& path, QString* error) {
    if (QDir().mkpath(path))
        return true;
    if (error)
        *error = "cannot create " + path;
    return false;
}

bool writeFile(const QString& path, const QByteArray& data, qint64* bytes, QString* error, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    if (bytes)
        *bytes += data.size();
    return true;
}

QDateTime zipTime(TDateTime day) {
    return toQDateTime(day + 10.0 / 24.0);
}

// ------------------------------------------------------------------------------------------------
// The generator.
struct Layout {
    bool server = false;
    QString root; // server: the catalogue base; data: the data-sources folder
    QString folderOf(const SourceInfo& s) const {
        return root + "/" + (server ? QString::fromLatin1(s.serverFolder) : QString::fromLatin1(s.localFolder));
    }
    // The package file of a manifest's Filename; nothing for a name that is not a plain file name.
    std::optional<QString> packagePath(const SourceInfo& s, const QString& fileName) const {
        const QString folder = folderOf(s);
        if (server)
            return checkedJoin(folder, fileName.toLower());
        // An installed folder keeps the names as the manifest writes them, or in another case.
        if (auto found = findInFolder(folder, fileName))
            return found;
        return checkedJoin(folder, fileName);
    }
    QString manifestPath(const SourceInfo& s) const { return folderOf(s) + (server ? "/catalog.man" : "/Catalog.man"); }
    QString listPath() const { return root + (server ? "/catalogs.dat" : "/Catalogs.dat"); }
};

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

Node Generator::documentLeaf(const SourceInfo& s, const Product& p) {
    Node n;
    const QString stem =
        packageBase(s, kindOf(s) == Kind::DataSheet ? QString("ds_%1").arg(p.id)
                                                    : QString("%1_%2").arg(p.id).arg(QString::fromLatin1(s.suffix)));
    n.caption = kindOf(s) == Kind::DataSheet ? p.name + " (Data Sheet)" : p.name;
    n.image = p.retired ? 2 : 1;
    n.record.Record_ID = QString::number(p.id);
    n.record.Version = p.version;
    n.record.Last_Modified = p.lastModified;
    n.record.Filename = stem + ".KV";
    n.record.Primary_Filename = stem + ".html";
    n.record.Discontinued = p.retired;
    n.record.Discontinued_Date = p.retired ? p.retiredOn : 0;
    n.record.Subscribe_To = true;
    return n;
}

Node Generator::photoLeaf(const SourceInfo& s, const Product& p, int view, int id) {
    Node n;
    const QString stem = packageBase(s, QString("ph_%1_%2").arg(p.id).arg(view + 1));
    n.caption = p.name + " - " + QString::fromLatin1(kPhotoViews[view % 5]) +
                (view >= 5 ? QString(" %1").arg(view / 5 + 1) : QString());
    n.image = p.retired ? 2 : 1;
    n.record.Record_ID = QString::number(id);
    n.record.Version = 1 + (p.version + view) % 3;
    n.record.Last_Modified = p.lastModified;
    n.record.Filename = stem + ".KV";
    n.record.Primary_Filename = stem + ".jpg";
    n.record.Discontinued = p.retired;
    n.record.Discontinued_Date = p.retired ? p.retiredOn : 0;
    n.record.Subscribe_To = true;
    return n;
}

bool Generator::writePackage(const SourceInfo& s, const QString& fileName, const QList<ZipMember>& members,
                             const QString& comment, Node& leaf, QString* error) {
    // A fresh tree needs no atomic replacement (which syncs every file): plain writes keep the
    // large benchmark catalogue quick.
    const auto target = m_layout.packagePath(s, fileName);
    if (!target) {
        if (error)
            *error = "not a package name: " + fileName;
        return false;
    }
    const QString path = *target;
    const QByteArray zip = writeZipData(members, comment, error);
    if (zip.isEmpty() || !writeFile(path, zip, nullptr, error))
        return false;
    const qint64 size = zip.size();
    leaf.record.Signature = QString::number(size);
    bytes += size;
    m_sourceBytes[QString::fromLatin1(s.id)] += size;
    ++packages;
    return true;
}

bool Generator::writeDocumentPackage(const SourceInfo& s, const Product& p, Node& leaf, QString* error) {
    const QString stem = QFileInfo(leaf.record.Filename).completeBaseName();
    const QDateTime when = zipTime(leaf.record.Last_Modified);
    QList<ZipMember> members;
    const QString image = stem.toLower() + "_main.jpg";
    if (kindOf(s) == Kind::DataSheet) {
        Rng rng(p.textSeed + 99);
        const auto rows = featureRows(p, rng);
        members << ZipMember{leaf.record.Primary_Filename, toCp1252(dataSheetPage(p, rows, image)), false, when};
        members << ZipMember{stem + ".idx", toCp1252(dataSheetText(p, rows).toLower()), false, when};
    } else {
        std::vector<const SourceInfo*> others;
        for (const SourceInfo& o : kSources) {
            if (&o != &s && kindOf(o) == Kind::Document &&
                m_availability[QString::fromLatin1(o.id)].count(p.id - 10000))
                others.push_back(&o);
        }
        Product q = p;
        q.version = leaf.record.Version;
        q.lastModified = leaf.record.Last_Modified;
        members << ZipMember{leaf.record.Primary_Filename,
                             toCp1252(productPage(q, s, stem, image, m_options.textKb * 1024, others)), false, when};
        if (q.version > 1 && (q.textSeed % 3) == 0)
            members << ZipMember{stem + "_changes.HTML", toCp1252(changesPage(q)), false, when};
    }
    members << ZipMember{image, m_pictures.documentImage(p.family, p.colour), true, when};
    return writePackage(s, leaf.record.Filename, members,
                        packageComment(leaf.record.Last_Modified, leaf.record.Version), leaf, error);
}

bool Generator::writePhotoPackage(const SourceInfo& s, const Product& p, int view, Node& leaf, QString* error) {
    const QString stem = QFileInfo(leaf.record.Filename).completeBaseName();
    const QDateTime when = zipTime(leaf.record.Last_Modified);
    const auto& set = m_pictures.photo(p.family, p.colour, view % 5);
    QList<ZipMember> members;
    members << ZipMember{leaf.record.Primary_Filename, set.full, true, when};
    members << ZipMember{stem + "_42.jpg", set.t42, true, when};
    members << ZipMember{stem + "_266.jpg", set.t266, true, when};
    return writePackage(s, leaf.record.Filename, members,
                        packageComment(leaf.record.Last_Modified, leaf.record.Version), leaf, error);
}

Node Generator::homePage(const SourceInfo& s, QString* error, bool* ok) {
    Node n;
    const QString stem = packageBase(s, QString("home_%1").arg(QString::fromLatin1(s.suffix)));
    n.caption = QString::fromLatin1(s.caption) + " Home";
    n.image = 1;
    n.record.Record_ID = "100";
    n.record.Version = 1 + int(m_options.seed % 5);
    n.record.Last_Modified = dayOf(m_options.publishDate);
    n.record.Filename = stem + ".KV";
    n.record.Primary_Filename = stem + ".html";
    n.record.Subscribe_To = true;
    QStringList families;
    for (const Family& f : kFamilies)
        families << QString::fromLatin1(f.folder);
    const QString banner = stem.toLower() + "_banner.jpg";
    QString h = "<html>\r\n<head>\r\n<title>Tessels Product Catalog</title>\r\n<style type=\"text/css\">\r\n<!--\r\n"
                ".style1 {font-family: Futura Md BT, Futura Md, Arial, Helvetica; font-weight: bold; font-size: 12px; "
                "color: #333333;}\r\n"
                ".style2 {font-family: Futura Lt BT, Futura Lt, Arial, Helvetica; font-weight: normal; font-size: "
                "11px; color: #333333;}\r\n"
                ".Large {font-family: Futura Md BT, Futura Md, Arial, Helvetica; font-size: 36px; color: #0B2A4A;}\r\n"
                "-->\r\n</style>\r\n</head>\r\n<body bgcolor=\"#FFFFFF\" text=\"#000000\">\r\n"
                "<table width=\"720\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\">\r\n"
                "<tr><td><img src=\"" +
                banner +
                "\" width=\"720\" height=\"160\" alt=\"Tessels\"></td></tr>\r\n"
                "<tr><td align=\"center\"><p class=\"Large\">Tessels Product Catalog</p>\r\n"
                "<p CLASS=\"style1\">Quelt Varnex<BR><!KVCatalogName!></p>\r\n"
                "<table border=\"0\" cellpadding=\"2\"><tr><td align=\"center\"><font face=\"Arial\" size=\"2\">Files "
                "were last updated on</font></td></tr>\r\n"
                "<tr><td align=\"center\"><font face=\"Arial\" size=\"1\"><!KVLastUpdate!></font></td></tr></table>\r\n"
                "<p class=\"style2\">Browse the catalogue by product family: " +
                families.join(", ") +
                ".</p>\r\n"
                "<p class=\"style2\">Retired products are kept under Retired Products for reference.</p>\r\n"
                "</td></tr></table>\r\n</body>\r\n</html>\r\n";
    const QDateTime when = zipTime(n.record.Last_Modified);
    QList<ZipMember> members{{n.record.Primary_Filename, toCp1252(h), false, when},
                             {banner, m_pictures.banner(), true, when}};
    *ok =
        writePackage(s, n.record.Filename, members, packageComment(n.record.Last_Modified, n.record.Version), n, error);
    return n;
}

bool Generator::writeSource(const SourceInfo& s, const std::vector<int>& productIndexes, int photoCount,
                            Summary* summary, QString* error) {
    if (!ensureFolder(m_layout.folderOf(s), error))
        return false;
    std::vector<Node> top;
    bool ok = true;
    top.push_back(homePage(s, error, &ok));
    if (!ok)
        return false;
    const Kind kind = kindOf(s);
    // Folders: family, then series; retired products under "Retired Products", by family.
    std::map<std::pair<int, int>, std::vector<Node>> active;
    std::map<int, std::vector<Node>> retired;
    std::map<std::pair<int, int>, TDateTime> newest;
    int leaves = 0;
    auto place = [&](const Product& p, Node leaf) {
        newest[{p.family, p.series}] = std::max(newest[{p.family, p.series}], leaf.record.Last_Modified);
        if (p.retired && kind != Kind::Photo)
            retired[p.family].push_back(std::move(leaf));
        else
            active[{p.family, p.series}].push_back(std::move(leaf));
        ++leaves;
    };
    if (kind == Kind::Photo) {
        const int n = int(productIndexes.size());
        for (int k = 0; k < photoCount && n > 0; ++k) {
            const Product& p = m_products[size_t(productIndexes[size_t(k % n)])];
            const int view = k / n;
            Node leaf = photoLeaf(s, p, view, 500000 + k);
            if (!writePhotoPackage(s, p, view, leaf, error))
                return false;
            place(p, std::move(leaf));
        }
    } else {
        for (int index : productIndexes) {
            const Product& p = m_products[size_t(index)];
            Node leaf = documentLeaf(s, p);
            if (!writeDocumentPackage(s, p, leaf, error))
                return false;
            place(p, std::move(leaf));
        }
    }
    auto folder = [&](const QString& caption, int id, TDateTime date) {
        Node f;
        f.caption = caption;
        f.record.Record_ID = QString::number(id);
        f.record.Version = 1;
        f.record.Last_Modified = date;
        f.record.Subscribe_To = true;
        return f;
    };
    for (int fam = 0; fam < kFamilyCount; ++fam) {
        const Family& f = kFamilies[fam];
        Node famNode = folder(QString::fromLatin1(f.folder), 1000 + fam * 100, 0);
        for (int series = 0; series < 2; ++series) {
            auto it = active.find({fam, series});
            if (it == active.end() || it->second.empty())
                continue;
            std::stable_sort(it->second.begin(), it->second.end(),
                             [](const Node& a, const Node& b) { return a.caption < b.caption; });
            const TDateTime date = newest[{fam, series}];
            Node seriesNode =
                folder(QString("%1 %2s").arg(QString::fromLatin1(f.series[series]), QString::fromLatin1(f.noun)),
                       1000 + fam * 100 + series + 1, date);
            seriesNode.children = std::move(it->second);
            famNode.record.Last_Modified = std::max(famNode.record.Last_Modified, date);
            famNode.children.push_back(std::move(seriesNode));
        }
        if (!famNode.children.empty())
            top.push_back(std::move(famNode));
    }
    if (!retired.empty()) {
        Node ret = folder("Retired Products", 9000, 0);
        for (auto& [fam, nodes] : retired) {
            std::stable_sort(nodes.begin(), nodes.end(),
                             [](const Node& a, const Node& b) { return a.caption < b.caption; });
            Node famNode =
                folder(QString("Retired %1").arg(QString::fromLatin1(kFamilies[fam].folder)), 9000 + fam + 1, 0);
            for (const Node& n : nodes)
                famNode.record.Last_Modified = std::max(famNode.record.Last_Modified, n.record.Last_Modified);
            ret.record.Last_Modified = std::max(ret.record.Last_Modified, famNode.record.Last_Modified);
            famNode.children = std::move(nodes);
            ret.children.push_back(std::move(famNode));
        }
        top.push_back(std::move(ret));
    }
    if (!writeTree(m_layout.manifestPath(s), top, zipTime(dayOf(m_options.publishDate)), &bytes, error))
        return false;
    if (summary) {
        summary->documents += leaves;
        summary->lines << QString("%1 (%2): %3 items, %4 bytes of packages")
                              .arg(QString::fromLatin1(s.localFolder), QString::fromLatin1(s.id))
                              .arg(leaves)
                              .arg(m_sourceBytes[QString::fromLatin1(s.id)]);
    }
    return true;
}

bool Generator::writeSourceList(QString* error) {
    std::vector<Node> top;
    for (const GroupInfo& g : kGroups) {
        Node group;
        group.caption = QString::fromLatin1(g.caption);
        group.bold = true;
        group.record.Record_ID = QString::fromLatin1(g.id);
        for (const SourceInfo& s : kSources) {
            if (QString::fromLatin1(s.groupId) != QString::fromLatin1(g.id))
                continue;
            Node n;
            n.caption = QString::fromLatin1(s.caption);
            n.checkBox = true;
            n.checked = !m_layout.server;
            n.record.Record_ID = QString::fromLatin1(s.id);
            n.record.Version = 1;
            n.record.Last_Modified = dayOf(m_options.publishDate);
            n.record.Filename = QString::fromLatin1(s.localFolder) + "\\";
            n.record.Discontinued = true;
            n.record.Discontinued_Date = 36161;
            n.record.Signature = QString::number(m_sourceBytes[QString::fromLatin1(s.id)]);
            group.children.push_back(std::move(n));
        }
        top.push_back(std::move(group));
    }
    return writeTree(m_layout.listPath(), top, zipTime(dayOf(m_options.publishDate)), &bytes, error);
}

QString buildVersion() {
    return QString::fromLatin1(VARNEX_FILE_VERSION);
}

bool Generator::writeInfoFile(const QString& path, QString* error) {
    const QString updater = m_options.updaterVersion.isEmpty() ? buildVersion() : m_options.updaterVersion;
    const QByteArray phrase = m_options.iniPassPhrase.isEmpty() ? QByteArray(IniPassPhrase) : m_options.iniPassPhrase;
    QFile::remove(path);
    TKVIniFile ini(path, phrase);
    ini.WriteString("Application", "Varnex", "7.0");
    const QString sec = "Application 7.0";
    ini.WriteString(sec, "Varnex", updater);
    ini.WriteString(sec, "Varnex Release Candidate",
                    m_options.releaseCandidateVersion.isEmpty() ? updater : m_options.releaseCandidateVersion);
    ini.WriteString(sec, "Varnex Gateway", m_options.gatewayVersion.isEmpty() ? updater : m_options.gatewayVersion);
    ini.WriteString(sec, "Varnex Help", m_options.helpVersion.isEmpty() ? buildVersion() : m_options.helpVersion);
    ini.WriteInteger(sec, "Internet Price List", m_options.priceListNumber);
    ini.WriteString(sec, "Status", "Active");
    ini.WriteString(sec, "Heading", "Tessels Catalog Update Service");
    ini.WriteString(sec, "Message",
                    "The new Vantor and Lumera models are now in the catalogue.#13#10"
                    "Run an update to see them.");
    ini.WriteString(sec, "Link", "http://127.0.0.1/products/tessels/whatsnew.html");
    ini.WriteInteger(sec, "Message Number", 1);
    ini.WriteString(sec, "Button Caption", "More Information");
    ini.WriteString(sec, "Product Version", updater);
    ini.SetEncrypted(true);
    try {
        ini.UpdateFile();
    } catch (const EIniFileError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    bytes += QFileInfo(path).size();
    return true;
}

bool Generator::writeHelp(const QString& path, QString* error) {
    const QString version = m_options.helpVersion.isEmpty() ? buildVersion() : m_options.helpVersion;
    const QString dash = QString(QChar(0x2014));
    const QStringList sections = {"Introduction",
                                  "Getting Started",
                                  dash + "Installing",
                                  "The Catalogue Tree",
                                  dash + "Folders",
                                  "Search - Text",
                                  "Search - Date",
                                  "Photos",
                                  "Printing and PDF",
                                  "Price Lists and Quotes",
                                  dash + "Quote Templates",
                                  "Update Service",
                                  dash + "Update Settings",
                                  dash + "File Subscriptions",
                                  "Gateway"};
    Rng rng(m_options.seed + 17);
    QString h = "<html>\r\n<head>\r\n<title>Quelt Varnex Help</title>\r\n" + QString::fromLatin1(kStyles) +
                "</head>\r\n<body>\r\n<p class=\"title\">Quelt Varnex Help</p>\r\n"
                "<p class=\"note\">Version [version] - [date]</p>\r\n";
    int shot = 0;
    for (const QString& title : sections) {
        h += "<kvSection name=\"" + title + "\"></kvSection>\r\n<p class=\"headlines\">" + title + "</p>\r\n";
        h += "<p class=\"body\">" + prose(rng, "Quelt Varnex", 500) + "</p>\r\n";
        if (!title.startsWith(dash))
            h += QString("<p><img src=\"help_%1.jpg\" width=\"200\" height=\"150\"></p>\r\n").arg(shot++ % 3 + 1);
    }
    h += "</body>\r\n</html>\r\n";
    const QDateTime when = zipTime(dayOf(m_options.publishDate));
    QList<ZipMember> members{{"Help.HTML", toCp1252(h), false, when}};
    for (int i = 0; i < 3; ++i)
        members << ZipMember{QString("help_%1.jpg").arg(i + 1), m_pictures.documentImage(i, i), false, when};
    if (!writeZipFile(path, members, version, error))
        return false;
    bytes += QFileInfo(path).size();
    return true;
}

bool Generator::writePriceList(const QString& path, QString* error) {
    QString text = "PartNumber\tDescription\tListPrice\r\n";
    for (const Product& p : m_products) {
        text += p.partNumber + "\t" + p.name + ", base configuration\t" + formatPrice(p.price) + "\r\n";
        int i = 0;
        for (const QString& o : p.options) {
            ++i;
            text += o + "\t" + p.name + " option " + QString::number(i) + "\t" + formatPrice(p.price + i * 35) + "\r\n";
        }
    }
    const QDateTime when = zipTime(dayOf(m_options.publishDate));
    if (!writeZipFile(path, {ZipMember{"IPL.DAI", toCp1252(text), false, when}}, QString(), error))
        return false;
    bytes += QFileInfo(path).size();
    return true;
}

bool Generator::writeDictionary(const QString& path, QString* error) {
    std::set<QString> words;
    auto addWords = [&](const QString& text) {
        for (const QString& w : text.split(QRegularExpression("[^A-Za-z]+"), Qt::SkipEmptyParts))
            if (w.size() > 2)
                words.insert(w.toLower());
    };
    for (const char* s : kSentences)
        addWords(QString::fromLatin1(s));
    for (const char* s : kOpeners)
        addWords(QString::fromLatin1(s));
    for (const Family& f : kFamilies) {
        addWords(QString::fromLatin1(f.folder));
        addWords(QString::fromLatin1(f.noun));
        for (const char* series : f.series)
            if (series)
                addWords(QString::fromLatin1(series));
    }
    QByteArray out;
    for (const QString& w : words)
        out += w.toLatin1() + "\r\n";
    return writeFile(path, out, &bytes, error);
}

// A stand-in for an updater or installer: records how it was started, then ends.
QByteArray programScript(const QString& name) {
    return "#!/bin/sh\n"
           "# Test stand-in for " +
           name.toLatin1() +
           ": appends one line with its name and arguments to\n"
           "# $VARNEX_UPDATER_LOG (default: varnex-updater.log in the temporary folder), then ends.\n"
           "log=\"${VARNEX_UPDATER_LOG:-${TMPDIR:-/tmp}/varnex-updater.log}\"\n"
           "{\n"
           "    printf '%s' '" +
           name.toLatin1() +
           "'\n"
           "    for arg in \"$@\"; do printf ' [%s]' \"$arg\"; done\n"
           "    printf '\\n'\n"
           "} >> \"$log\"\n"
           "exit 0\n";
}

bool Generator::writeProgram(const QString& path, const QString& name, QString* error) {
    if (!writeFile(path, programScript(name), &bytes, error, true))
        return false;
    if (m_options.signingKey.isEmpty())
        return true;
    if (!signFile(path, m_options.signingKey, error))
        return false;
    bytes += QFileInfo(signatureFileName(path)).size();
    return true;
}

bool Generator::run(Summary* summary, QString* error) {
    if (m_options.documents < 0 || m_options.textKb < 0) {
        if (error)
            *error = "counts must not be negative";
        return false;
    }
    // How many items each source gets.
    const int total = m_options.documents;
    const int photos = m_options.photos >= 0 ? std::min(m_options.photos, total) : total / 6;
    const int rest = total - photos;
    const double weights[] = {0.30, 0.25, 0.17, 0.13, 0.15};
    int counts[5];
    int assigned = 0;
    for (int i = 1; i < 5; ++i)
        assigned += counts[i] = int(rest * weights[i]);
    counts[0] = rest - assigned;
    const int productCount = std::max({counts[0], counts[1], counts[2], counts[3], counts[4], photos > 0 ? 1 : 0});

    for (int i = 0; i < productCount; ++i)
        m_products.push_back(makeProduct(m_rng, 10000 + i, m_options.publishDate));
    // Worldwide carries every product; the regions and the data sheets a seeded choice of them.
    std::vector<std::vector<int>> chosen(5);
    for (int src = 0; src < 5; ++src) {
        std::vector<int> order(static_cast<size_t>(productCount));
        for (int i = 0; i < productCount; ++i)
            order[size_t(i)] = i;
        if (src > 0)
            m_rng.shuffle(order);
        order.resize(size_t(std::min(counts[src], productCount)));
        std::sort(order.begin(), order.end());
        chosen[size_t(src)] = order;
        for (int i : order)
            m_availability[QString::fromLatin1(kSources[src].id)].insert(i);
    }
    std::vector<int> photoProducts(static_cast<size_t>(productCount));
    for (int i = 0; i < productCount; ++i)
        photoProducts[size_t(i)] = i;
    m_rng.shuffle(photoProducts);

    for (int src = 0; src < kSourceCount; ++src) {
        const SourceInfo& s = kSources[src];
        const bool isPhoto = kindOf(s) == Kind::Photo;
        if (!writeSource(s, isPhoto ? photoProducts : chosen[size_t(src)], photos, summary, error))
            return false;
    }
    if (!writeSourceList(error))
        return false;

    const QString base = m_layout.root;
    if (m_layout.server) {
        const QString rc = QFileInfo(base + "/../../../" + kReleaseCandidateFolder).absoluteFilePath();
        if (!ensureFolder(rc, error))
            return false;
        // The client lower-cases what it fetches through the update transport; the updater window
        // and the release-candidate folder are asked for by their written names.
        for (const QString& folder : {base, rc}) {
            if (!writeInfoFile(folder + "/Info.Tavro", error) ||
                !atomicCopyFile(folder + "/Info.Tavro", folder + "/info.tavro", error))
                return false;
            for (const QString& name : {QString("TavroUpdater.exe"), QString("RCTavroUpdater.exe")}) {
                if (!writeProgram(folder + "/" + name, name, error) ||
                    !writeProgram(folder + "/" + name.toLower(), name, error))
                    return false;
            }
        }
        for (const QString& name : {QString("TavroGatewayUpdater.exe"), QString("tavro_installer.exe")})
            if (!writeProgram(base + "/" + name.toLower(), name, error))
                return false;
        if (!writeHelp(base + "/tavro_help.kv", error) || !writePriceList(base + "/ipl.kv", error) ||
            !writeDictionary(base + "/american.adm", error))
            return false;
    } else {
        if (!writeInfoFile(base + "/Info.Tavro", error) || !writeHelp(base + "/Tavro_Help.KV", error) ||
            !writePriceList(base + "/IPL.KV", error) || !writeDictionary(base + "/american.adm", error))
            return false;
        if (m_options.gatewayFolder) {
            if (!ensureFolder(base + "/Clients", error) ||
                !writeProgram(base + "/TavroUpdater.exe", "TavroUpdater.exe", error))
                return false;
        }
    }
    if (summary) {
        summary->packages = packages;
        summary->bytes = bytes;
    }
    return true;
}

bool generate(const QString& root, bool server, const Options& options, Summary* summary, QString* error) {
    Layout layout;
    layout.server = server;
    layout.root = server ? QDir(root).absoluteFilePath(kCatalogBase) : QDir(root).absolutePath();
    // Writing over an earlier catalogue would leave its packages beside the new ones.
    if (QFileInfo::exists(layout.listPath())) {
        if (error)
            *error = root + " already holds a catalogue; remove it first, or publish changes with bump";
        return false;
    }
    if (!ensureFolder(layout.root, error))
        return false;
    Generator g(options, layout);
    return g.run(summary, error);
}

// ------------------------------------------------------------------------------------------------
// The bump: new versions, new items and removed items in an existing tree.
struct LoadedSource {
    const SourceInfo* info = nullptr;
    QString manifestPath;
    TreeStream tree;
    bool dirty = false;
};

bool loadTree(const QString& path, TreeStream& out, QString* error) {
    QByteArray bytes;
    const TreeFileResult r = readTreeFileBytes(path, bytes);
    if (!r.ok() || !readTreeStream(bytes, out).ok) {
        if (error)
            *error = "cannot read the tree file " + path;
        return false;
    }
    return true;
}

bool saveTree(const QString& path, const TreeStream& tree, const QDateTime& when, QString* error) {
    return writeTreeFileBytes(path, writeTreeStream(tree), "1.0", error, when);
}

void collectLeaves(std::vector<TreeStreamNode>& nodes, std::vector<TreeStreamNode*>& out, bool skipFirst) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (skipFirst && i == 0)
            continue; // the catalogue home page
        if (nodes[i].children.empty()) {
            if (nodes[i].record)
                out.push_back(&nodes[i]);
        } else {
            collectLeaves(nodes[i].children, out, false);
        }
    }
}

// Folders whose children are all leaves, outside the retired products.
void collectSeriesFolders(std::vector<TreeStreamNode>& nodes, std::vector<TreeStreamNode*>& out) {
    for (TreeStreamNode& n : nodes) {
        if (n.children.empty() || !n.record)
            continue;
        const int id = n.record->value(0).toInt();
        if (id >= 9000 && id < 10000)
            continue;
        const bool allLeaves = std::all_of(n.children.begin(), n.children.end(),
                                           [](const TreeStreamNode& c) { return c.children.empty(); });
        if (allLeaves)
            out.push_back(&n);
        else
            collectSeriesFolders(n.children, out);
    }
}

// Removes the leaves marked for removal and the folders they leave empty.
void pruneRemoved(std::vector<TreeStreamNode>& nodes, const std::set<const TreeStreamNode*>& removed) {
    for (size_t i = nodes.size(); i-- > 0;) {
        TreeStreamNode& n = nodes[i];
        if (!n.children.empty()) {
            pruneRemoved(n.children, removed);
            if (n.children.empty())
                nodes.erase(nodes.begin() + qsizetype(i));
        } else if (removed.count(&n)) {
            nodes.erase(nodes.begin() + qsizetype(i));
        }
    }
}

qint64 packageBytes(std::vector<TreeStreamNode>& nodes) {
    std::vector<TreeStreamNode*> leaves;
    collectLeaves(nodes, leaves, false);
    qint64 total = 0;
    for (const TreeStreamNode* n : leaves)
        total += n->record->value(13).toLongLong();
    return total;
}

// A new version of a package: the same members with a revision note, a new date and comment.
bool republish(const QString& path, const QueltRecord& record, QString* error) {
    ZipReader reader;
    if (!reader.open(path)) {
        if (error)
            *error = "cannot open the package " + path;
        return false;
    }
    const QDateTime when = zipTime(record.Last_Modified);
    QList<ZipMember> members;
    const QList<ZipEntryInfo> entries = reader.entries();
    for (int i = 0; i < entries.size(); ++i) {
        auto data = reader.readAt(i);
        if (!data) {
            if (error)
                *error = "cannot read " + entries[i].name + " in " + path;
            return false;
        }
        QByteArray bytes = *data;
        if (entries[i].name.compare(record.Primary_Filename, Qt::CaseInsensitive) == 0 &&
            record.Primary_Filename.endsWith(".html", Qt::CaseInsensitive)) {
            const QByteArray note = "<p class=\"note\">Revised: version " + QByteArray::number(record.Version) + ", " +
                                    usDate(record.Last_Modified).toLatin1() + ".</p>\r\n";
            const qsizetype at = bytes.lastIndexOf("</body>");
            bytes.insert(at >= 0 ? at : bytes.size(), note);
        }
        members << ZipMember{entries[i].name, bytes, entries[i].stored, when};
    }
    reader.close();
    return writeZipFile(path, members, packageComment(record.Last_Modified, record.Version), error);
}

} // namespace

bool bumpCatalogue(const QString& rootFolder, const BumpOptions& options, BumpResult* result, QString* error) {
    Layout layout;
    const QString serverBase = QDir(rootFolder).absoluteFilePath(kCatalogBase);
    if (QFileInfo::exists(serverBase + "/catalogs.dat")) {
        layout.server = true;
        layout.root = serverBase;
    } else if (QFileInfo::exists(QDir(rootFolder).absoluteFilePath("Catalogs.dat"))) {
        layout.root = QDir(rootFolder).absolutePath();
    } else {
        if (error)
            *error = "no generated catalogue in " + rootFolder;
        return false;
    }
    if (options.changed < 0 || options.added < 0 || options.removed < 0) {
        if (error)
            *error = "counts must not be negative";
        return false;
    }
    std::vector<LoadedSource> loaded;
    for (const SourceInfo& s : kSources) {
        LoadedSource l;
        l.info = &s;
        l.manifestPath = layout.manifestPath(s);
        if (!QFileInfo::exists(l.manifestPath))
            continue;
        if (!loadTree(l.manifestPath, l.tree, error))
            return false;
        loaded.push_back(std::move(l));
    }
    // Every item but the home pages, in a seeded order; changed ones first, then removed ones.
    struct Ref {
        size_t source;
        TreeStreamNode* node;
    };
    std::vector<Ref> items;
    TDateTime newest = 0;
    int maxProduct = 10000, maxPhoto = 500000;
    for (size_t i = 0; i < loaded.size(); ++i) {
        std::vector<TreeStreamNode*> leaves;
        collectLeaves(loaded[i].tree.nodes, leaves, true);
        for (TreeStreamNode* n : leaves) {
            items.push_back({i, n});
            const QueltRecord r = QueltRecord::fromTexts(*n->record);
            newest = std::max(newest, r.Last_Modified);
            const int id = r.Record_ID.toInt();
            if (id >= 500000)
                maxPhoto = std::max(maxPhoto, id);
            else
                maxProduct = std::max(maxProduct, id);
        }
    }
    if (options.changed + options.removed > int(items.size())) {
        if (error)
            *error = QString("the catalogue holds only %1 items").arg(items.size());
        return false;
    }
    Rng rng(options.seed ^ 0xB0B0);
    rng.shuffle(items);
    const TDateTime date = options.date.isValid() ? dayOf(options.date) : newest + 7;
    const QDate publish = toQDate(date);

    // New items go into existing product folders: some folder must keep an item after the
    // removals, or the additions below would never find a place. Checked before anything is written.
    if (options.added > 0) {
        std::set<const TreeStreamNode*> leaving;
        for (int k = options.changed; k < options.changed + options.removed; ++k)
            leaving.insert(items[size_t(k)].node);
        bool room = false;
        for (LoadedSource& l : loaded) {
            std::vector<TreeStreamNode*> folders;
            collectSeriesFolders(l.tree.nodes, folders);
            for (const TreeStreamNode* f : folders)
                for (const TreeStreamNode& c : f->children)
                    room = room || !leaving.count(&c);
        }
        if (!room) {
            if (error)
                *error = "no product folder left to take new items";
            return false;
        }
    }

    // Names come from the manifests: check every chosen one before anything is written.
    for (int k = 0; k < options.changed + options.removed; ++k) {
        const LoadedSource& l = loaded[items[size_t(k)].source];
        const QString name = QueltRecord::fromTexts(*items[size_t(k)].node->record).Filename;
        const auto path = layout.packagePath(*l.info, name);
        if (!path || (k < options.changed && !QFileInfo(*path).isFile())) {
            if (error)
                *error = QString("%1: no package file for \"%2\"").arg(QString::fromLatin1(l.info->localFolder), name);
            return false;
        }
    }

    BumpResult local;
    BumpResult& out = result ? *result : local;
    for (int k = 0; k < options.changed; ++k) {
        LoadedSource& l = loaded[items[size_t(k)].source];
        TreeStreamNode* n = items[size_t(k)].node;
        QueltRecord r = QueltRecord::fromTexts(*n->record);
        r.Version += 1;
        r.Last_Modified = date;
        const auto target = layout.packagePath(*l.info, r.Filename);
        if (!target) {
            if (error)
                *error = "not a package name: " + r.Filename;
            return false;
        }
        const QString path = *target;
        if (!republish(path, r, error))
            return false;
        r.Signature = QString::number(QFileInfo(path).size());
        *n->record = r.toTexts();
        l.dirty = true;
        out.changed << QString::fromLatin1(l.info->id) + "/" + r.Record_ID;
    }
    std::map<size_t, std::set<const TreeStreamNode*>> removed;
    for (int k = options.changed; k < options.changed + options.removed; ++k) {
        LoadedSource& l = loaded[items[size_t(k)].source];
        const QueltRecord r = QueltRecord::fromTexts(*items[size_t(k)].node->record);
        if (const auto path = layout.packagePath(*l.info, r.Filename))
            QFile::remove(*path);
        removed[items[size_t(k)].source].insert(items[size_t(k)].node);
        l.dirty = true;
        out.removed << QString::fromLatin1(l.info->id) + "/" + r.Record_ID;
    }
    for (auto& [source, nodes] : removed)
        pruneRemoved(loaded[source].tree.nodes, nodes);

    Options genOptions;
    genOptions.seed = options.seed;
    Generator generator(genOptions, layout);
    for (int k = 0; k < options.added && !loaded.empty(); ++k) {
        LoadedSource& l = loaded[size_t(rng.below(int(loaded.size())))];
        std::vector<TreeStreamNode*> folders;
        collectSeriesFolders(l.tree.nodes, folders);
        if (folders.empty()) {
            --k;
            continue; // a source without folders takes no new items; others will
        }
        TreeStreamNode* folder = folders[size_t(rng.below(int(folders.size())))];
        const int folderId = folder->record->value(0).toInt();
        const int family = (folderId - 1000) / 100;
        const int series = (folderId - 1000) % 100 - 1;
        Product p = makeProduct(rng, ++maxProduct, publish, family, series);
        p.retired = false;
        p.retiredOn = 0;
        p.lastModified = date;
        p.version = 1;
        Node leaf;
        if (kindOf(*l.info) == Kind::Photo) {
            leaf = generator.photoLeaf(*l.info, p, 0, ++maxPhoto);
            if (!generator.writePhotoPackage(*l.info, p, 0, leaf, error))
                return false;
        } else {
            leaf = generator.documentLeaf(*l.info, p);
            if (!generator.writeDocumentPackage(*l.info, p, leaf, error))
                return false;
        }
        folder->children.push_back(toStreamNode(leaf));
        QueltRecord fr = QueltRecord::fromTexts(*folder->record);
        fr.Last_Modified = date;
        *folder->record = fr.toTexts();
        l.dirty = true;
        out.added << QString::fromLatin1(l.info->id) + "/" + leaf.record.Record_ID;
    }

    // Manifests, then the list with the new sizes and dates.
    TreeStream list;
    if (!loadTree(layout.listPath(), list, error))
        return false;
    for (LoadedSource& l : loaded) {
        if (!l.dirty)
            continue;
        if (!saveTree(l.manifestPath, l.tree, zipTime(date), error))
            return false;
        const qint64 total = packageBytes(l.tree.nodes);
        for (TreeStreamNode& group : list.nodes) {
            for (TreeStreamNode& s : group.children) {
                if (!s.record || s.record->value(0) != QLatin1String(l.info->id))
                    continue;
                QueltRecord r = QueltRecord::fromTexts(*s.record);
                r.Signature = QString::number(total);
                r.Last_Modified = date;
                *s.record = r.toTexts();
            }
        }
    }
    return saveTree(layout.listPath(), list, zipTime(date), error);
}

const SourceInfo* sources(int& count) {
    count = kSourceCount;
    return kSources;
}

const SourceInfo* sourceById(const QString& id) {
    for (const SourceInfo& s : kSources)
        if (id == QLatin1String(s.id))
            return &s;
    return nullptr;
}

QString packageComment(TDateTime lastModified, int version) {
    int y, m, d;
    DecodeDate(lastModified, y, m, d);
    return QString("%1%2%3.%4")
        .arg(m, 2, 10, QChar('0'))
        .arg(d, 2, 10, QChar('0'))
        .arg(y, 4, 10, QChar('0'))
        .arg(version);
}

bool generateServerTree(const QString& root, const Options& options, Summary* summary, QString* error) {
    return generate(root, true, options, summary, error);
}

bool generateDataFolder(const QString& folder, const Options& options, Summary* summary, QString* error) {
    return generate(folder, false, options, summary, error);
}

} // namespace vx::catgen
