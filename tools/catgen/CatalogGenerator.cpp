// The generator: the update-server tree and the installed data-sources folder.
#include "GeneratorParts.h"

#include "platform/AtomicFile.h"

#include "BuildSettings.h"
#include "catalog/PackageComment.h"
#include "common/HtmlBytesToText.h"
#include "common/KVIniFiles.h"
#include "common/VersionInfo.h"
#include "platform/Cp1252.h"
#include "platform/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <memory>

#ifndef VARNEX_FILE_VERSION
// Used only when the build defines no file version; buildVersion turns it into the fallback for
// every version option left empty.
#define VARNEX_FILE_VERSION "7.0.0.0"
#endif

namespace vx::catgen::detail {

namespace {

// One group of the source list; writeSourceList puts each source under the group whose id string
// equals the source's groupId.
struct GroupInfo {
    const char* id;
    const char* caption;
};
// The order here is the order of the groups in the written list; a source whose groupId matches
// none of these ids is left out of the list.
const GroupInfo kGroups[] = {{"1", "Tessels"}, {"8", "Product Data Sheets"}, {"6", "Product Photo Library"}};

QString buildVersion() {
    return QString::fromLatin1(VARNEX_FILE_VERSION);
}

// A stand-in for an updater or installer: records how it was started, then ends.
QByteArray programScript(const QString& name) {
    // Each run appends one line: the name, then each argument in brackets. For example, started
    // with the arguments a and b, the line reads NAME [a] [b]. It then exits 0, so a caller always
    // sees success.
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

} // namespace

// Builds the manifest node of one product in a document or data-sheet source. The stem comes from
// packageBase with "ds_<id>" for data sheets and "<id>_<suffix>" otherwise; product 10007 in a
// source with suffix "na" gives the stem built from "10007_na". writeDocumentPackage reads
// Filename, Primary_Filename, Version and Last_Modified back from this node, so it must run first.
// Signature is filled in later by writePackage.
Node Generator::documentLeaf(const SourceInfo& s, const Product& p) {
    Node n;
    const QString stem =
        packageBase(s, kindOf(s) == Kind::DataSheet ? QString("ds_%1").arg(p.id)
                                                    : QString("%1_%2").arg(p.id).arg(QString::fromLatin1(s.suffix)));
    n.caption = kindOf(s) == Kind::DataSheet ? p.name + " (Data Sheet)" : p.name;
    // Image 2 marks retired products and 1 active ones; photoLeaf keeps the same rule.
    n.image = p.retired ? 2 : 1;
    n.record.Record_ID = QString::number(p.id);
    n.record.Version = p.version;
    n.record.Last_Modified = p.lastModified;
    n.record.Filename = stem + ".KV";
    n.record.Primary_Filename = stem + ".html";
    n.record.Discontinued = p.retired;
    // The discontinued date is kept only for retired products; active ones carry 0.
    n.record.Discontinued_Date = p.retired ? p.retiredOn : 0;
    n.record.Subscribe_To = true;
    return n;
}

// view counts from 0 without limit: view % 5 picks the view name and, from view 5 on, a number
// follows it. View 7 gives kPhotoViews[2] plus " 2" and the stem "ph_<id>_8". id becomes the
// Record_ID, which writeSource passes as 500000 + k.
Node Generator::photoLeaf(const SourceInfo& s, const Product& p, int view, int id) {
    Node n;
    const QString stem = packageBase(s, QString("ph_%1_%2").arg(p.id).arg(view + 1));
    n.caption = p.name + " - " + QString::fromLatin1(kPhotoViews[view % 5]) +
                (view >= 5 ? QString(" %1").arg(view / 5 + 1) : QString());
    n.image = p.retired ? 2 : 1;
    n.record.Record_ID = QString::number(id);
    // The version cycles through 1 to 3: product version 4 and view 1 give 1 + 5 % 3 = 3.
    n.record.Version = 1 + (p.version + view) % 3;
    n.record.Last_Modified = p.lastModified;
    n.record.Filename = stem + ".KV";
    n.record.Primary_Filename = stem + ".jpg";
    n.record.Discontinued = p.retired;
    n.record.Discontinued_Date = p.retired ? p.retiredOn : 0;
    n.record.Subscribe_To = true;
    return n;
}

// Resolves the path through the layout, zips the members, writes the file, then stores the served
// size in the leaf and adds to the counters. On any failure it returns false before the leaf or
// the counters change.
bool Generator::writePackage(const SourceInfo& s, const QString& fileName, const QList<ZipMember>& members,
                             const QString& comment, Node& leaf, QString* error) {
    // A fresh tree needs no atomic replacement (which syncs every file): plain writes keep the
    // large benchmark catalogue quick.
    const auto target = m_layout.packagePath(s, fileName);
    // packagePath gives no value when the layout does not accept fileName as a package name.
    if (!target) {
        if (error)
            *error = "not a package name: " + fileName;
        return false;
    }
    const QString path = *target;
    // An empty result means writeZipData failed and has filled error.
    const QByteArray served = writeZipData(members, comment, error);
    // The manifest names the size the server sends; a Gateway's copy is larger by its index.
    const QByteArray zip = m_layout.gateway && !served.isEmpty()
                               ? writeZipData(withGatewayIndex(members, fileName), comment, error)
                               : served;
    // The byte counter pointer is null here because the on-disk size is added below from
    // zip.size().
    if (zip.isEmpty() || !writeFile(path, zip, nullptr, error))
        return false;
    m_layout.packageWritten(s, path);
    const qint64 size = served.size();
    // Signature carries the byte count of the served archive, even when the file on disk is the
    // larger Gateway copy.
    leaf.record.Signature = QString::number(size);
    // bytes counts what lands on disk; m_sourceBytes counts served sizes per source, which feed
    // the summary line and the source list's Signature.
    bytes += zip.size();
    m_sourceBytes[QString::fromLatin1(s.id)] += size;
    ++packages;
    return true;
}

// Takes the stem from the leaf's Filename, so "X.KV" gives "X" and every member name matches the
// leaf. Data sheets get a page and a lower-case ".idx" text built from the same feature rows.
// Other documents get a product page linking to the other document sources that carry the product,
// plus sometimes a changes page. Every package ends with its main image.
bool Generator::writeDocumentPackage(const SourceInfo& s, const Product& p, Node& leaf, QString* error) {
    const QString stem = QFileInfo(leaf.record.Filename).completeBaseName();
    const QDateTime when = zipTime(leaf.record.Last_Modified);
    QList<ZipMember> members;
    const QString image = stem.toLower() + "_main.jpg";
    if (kindOf(s) == Kind::DataSheet) {
        // Seeding from the product's textSeed makes the same product give the same feature rows on
        // every run.
        Rng rng(p.textSeed + 99);
        const auto rows = featureRows(p, rng);
        members << ZipMember{leaf.record.Primary_Filename, toCp1252(dataSheetPage(p, rows, image)), false, when};
        members << ZipMember{stem + ".idx", toCp1252(dataSheetText(p, rows).toLower()), false, when};
    } else {
        std::vector<const SourceInfo*> others;
        for (const SourceInfo& o : kSources) {
            // Availability sets hold product indexes from 0 while product ids start at 10000,
            // hence the subtraction; operator[] inserts an empty set for a source id not yet seen.
            if (&o != &s && kindOf(o) == Kind::Document &&
                m_availability[QString::fromLatin1(o.id)].count(p.id - 10000))
                others.push_back(&o);
        }
        // The copy takes the leaf's version and date so the page agrees with the manifest entry.
        Product q = p;
        q.version = leaf.record.Version;
        q.lastModified = leaf.record.Last_Modified;
        members << ZipMember{leaf.record.Primary_Filename,
                             toCp1252(productPage(q, s, stem, image, m_options.textKb * 1024, others)), false, when};
        // A changes page is added only for products past version 1 whose textSeed is a multiple of
        // 3.
        if (q.version > 1 && (q.textSeed % 3) == 0)
            members << ZipMember{stem + "_changes.HTML", toCp1252(changesPage(q)), false, when};
    }
    members << ZipMember{image, m_pictures.documentImage(p.family, p.colour), true, when};
    return writePackage(s, leaf.record.Filename, members,
                        packageComment(leaf.record.Last_Modified, leaf.record.Version), leaf, error);
}

// The full picture goes under the primary name with two smaller pictures beside it. Pictures are
// chosen by family, colour and view % 5, so views 0 and 5 of a product reuse the same three
// pictures.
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

// Every source's home page has Record_ID "100", a version from 1 to 5 taken from the seed (seed 7
// gives 3) and the publish date. The node is returned even when writing fails; *ok carries the
// result, and writeSource checks it before going on.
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
    // The page uses CRLF line ends and is converted to Cp1252 below like every generated page.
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

// Works in a fixed order: the source folder, the home page, every leaf package, the folder nodes,
// and last the manifest, so the manifest lists only packages already written. It returns false at
// the first failure, leaving files already written in place.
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
        // Retired leaves raise this date as well, so a series folder can take its date from a
        // retired product.
        newest[{p.family, p.series}] = std::max(newest[{p.family, p.series}], leaf.record.Last_Modified);
        // Photos of retired products stay in their series folders; only documents move under
        // Retired Products.
        if (p.retired && kind != Kind::Photo)
            retired[p.family].push_back(std::move(leaf));
        else
            active[{p.family, p.series}].push_back(std::move(leaf));
        ++leaves;
    };
    if (kind == Kind::Photo) {
        const int n = int(productIndexes.size());
        // k % n picks the product and k / n the view. With 40 products and 50 photos, k = 45 gives
        // the sixth listed product in view 1. An empty list writes no photos.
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
    // Folder nodes have no Filename; family folders start at date 0 and are raised to their newest
    // series.
    auto folder = [&](const QString& caption, const QString& id, TDateTime date) {
        Node f;
        f.caption = caption;
        f.record.Record_ID = id;
        f.record.Version = 1;
        f.record.Last_Modified = date;
        f.record.Subscribe_To = true;
        return f;
    };
    // Family folders get id 1000 + fam * 100 and series folders that plus series + 1, so family 2,
    // series 1 gives 1201. Only series 0 and 1 are looked up here.
    for (int fam = 0; fam < kFamilyCount; ++fam) {
        const Family& f = kFamilies[fam];
        Node famNode = folder(QString::fromLatin1(f.folder), QString::number(1000 + fam * 100), 0);
        for (int series = 0; series < 2; ++series) {
            auto it = active.find({fam, series});
            // A series with no leaves gets no folder, and a family with no series folders is left
            // out below.
            if (it == active.end() || it->second.empty())
                continue;
            // A stable sort keeps write order among leaves with equal captions.
            std::stable_sort(it->second.begin(), it->second.end(),
                             [](const Node& a, const Node& b) { return a.caption < b.caption; });
            const TDateTime date = newest[{fam, series}];
            Node seriesNode =
                folder(QString("%1 %2s").arg(QString::fromLatin1(f.series[series]), QString::fromLatin1(f.noun)),
                       QString::number(1000 + fam * 100 + series + 1), date);
            seriesNode.children = std::move(it->second);
            famNode.record.Last_Modified = std::max(famNode.record.Last_Modified, date);
            famNode.children.push_back(std::move(seriesNode));
        }
        if (!famNode.children.empty())
            top.push_back(std::move(famNode));
    }
    if (!retired.empty()) {
        // The id the subscription dialogs know the retired products by.
        Node ret =
            folder("Retired Products", kind == Kind::Photo ? QStringLiteral("PH_00138") : QStringLiteral("90000"), 0);
        for (auto& [fam, nodes] : retired) {
            std::stable_sort(nodes.begin(), nodes.end(),
                             [](const Node& a, const Node& b) { return a.caption < b.caption; });
            // Retired family folders get id 9000 + fam + 1, so family 0 gives 9001. The map walks
            // families in index order.
            Node famNode = folder(QString("Retired %1").arg(QString::fromLatin1(kFamilies[fam].folder)),
                                  QString::number(9000 + fam + 1), 0);
            // Each retired family folder takes the newest date of its leaves, and the outer folder
            // the newest of those.
            for (const Node& n : nodes)
                famNode.record.Last_Modified = std::max(famNode.record.Last_Modified, n.record.Last_Modified);
            ret.record.Last_Modified = std::max(ret.record.Last_Modified, famNode.record.Last_Modified);
            famNode.children = std::move(nodes);
            ret.children.push_back(std::move(famNode));
        }
        top.push_back(std::move(ret));
    }
    // The manifest is written after every package; its size is added to bytes through the pointer.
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

// Builds one bold group node per kGroups entry, with a check-box node per source. Sources are
// checked only in data mode, so an installed folder is subscribed to every source while the server
// list is not. Signature reads m_sourceBytes, so this must run after every writeSource. A group
// with no sources is still written, empty.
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
            // The folder name gets a trailing backslash, the form the header gives for
            // localFolder.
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

// Deletes any earlier file so the ini starts empty. The updater version falls back to this build's
// version. The release-candidate and Gateway versions fall back to the updater version, and the
// help version to this build's. The pass phrase falls back to IniPassPhrase.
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
    // Encryption is switched on before UpdateFile, which throws EIniFileError on failure; the
    // message becomes the error.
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

// Sections beginning with the dash are subsections. Only the other sections get a picture, cycling
// help_1 to help_3. Seeding from seed + 17 gives the same prose for the same seed. The help
// version becomes the archive comment.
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
        // For example: Introduction gets help_1, Getting Started help_2, Installing none, The
        // Catalogue Tree help_3, Folders none, and Search - Text help_1 again.
        if (!title.startsWith(dash))
            h += QString("<p><img src=\"help_%1.jpg\" width=\"200\" height=\"150\"></p>\r\n").arg(shot++ % 3 + 1);
    }
    h += "</body>\r\n</html>\r\n";
    const QDateTime when = zipTime(dayOf(m_options.publishDate));
    QList<ZipMember> members{{"Help.HTML", toCp1252(h), false, when}};
    // The three pictures come from documentImage(0,0), (1,1) and (2,2).
    for (int i = 0; i < 3; ++i)
        members << ZipMember{QString("help_%1.jpg").arg(i + 1), m_pictures.documentImage(i, i), false, when};
    if (!writeZipFile(path, members, version, error))
        return false;
    bytes += QFileInfo(path).size();
    return true;
}

// A tab-separated list with a header line. Each product gets a base row, then one row per option
// priced at price + 35 * i; option 2 of a product at 1000 lists at 1070. The archive has no
// comment.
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
    // Splits on every run of non-letters and keeps words longer than two letters, lower-cased.
    auto addWords = [&](const QString& text) {
        for (const QString& w : text.split(QRegularExpression("[^A-Za-z]+"), Qt::SkipEmptyParts))
            if (w.size() > 2)
                words.insert(w.toLower());
    };
    // The set sorts the words and removes duplicates; each is written on its own CRLF line.
    for (const char* s : kSentences)
        addWords(QString::fromLatin1(s));
    for (const char* s : kOpeners)
        addWords(QString::fromLatin1(s));
    for (const Family& f : kFamilies) {
        addWords(QString::fromLatin1(f.folder));
        addWords(QString::fromLatin1(f.noun));
        // Series entries may be null and are skipped.
        for (const char* series : f.series)
            if (series)
                addWords(QString::fromLatin1(series));
    }
    QByteArray out;
    for (const QString& w : words)
        out += w.toLatin1() + "\r\n";
    return writeFile(path, out, &bytes, error);
}

// Names beginning "RC" take the release-candidate version and names containing "Gateway" the
// Gateway version, each only when set. Otherwise the updater version is used, and this build's
// version when that is empty too. "RCTavroUpdater.exe" with no release-candidate version and
// updater version "7.1" gets "7.1". A signature file is written and counted only when a signing
// key is given.
bool Generator::writeProgram(const QString& path, const QString& name, QString* error) {
    // The version block after the script's end, where the shell never reads, for the version checks.
    const QString& wanted = name.startsWith(QLatin1String("RC")) && !m_options.releaseCandidateVersion.isEmpty()
                                ? m_options.releaseCandidateVersion
                            : name.contains(QLatin1String("Gateway")) && !m_options.gatewayVersion.isEmpty()
                                ? m_options.gatewayVersion
                                : m_options.updaterVersion;
    const QByteArray block = EncodeVersionBlock({{"Translation", "040904E4"},
                                                 {"FileVersion", wanted.isEmpty() ? buildVersion() : wanted},
                                                 {"OriginalFilename", name}});
    if (!writeFile(path, programScript(name) + block, &bytes, error, true))
        return false;
    if (m_options.signingKey.isEmpty())
        return true;
    if (!signFile(path, m_options.signingKey, error))
        return false;
    bytes += QFileInfo(signatureFileName(path)).size();
    return true;
}

// Checks the counts, splits the items over the sources, makes the products, and chooses each
// source's products. It then writes every source, the source list, and the extra files for the
// mode. All choices draw from m_rng in this order, so the same seed gives the same catalogue.
bool Generator::run(Summary* summary, QString* error) {
    if (m_options.documents < 0 || m_options.textKb < 0) {
        if (error)
            *error = "counts must not be negative";
        return false;
    }
    // How many items each source gets.
    const int total = m_options.documents;
    // Any negative photo count means total / 6. With 300 items: 50 photos and rest = 250.
    const int photos = m_options.photos >= 0 ? std::min(m_options.photos, total) : total / 6;
    const int rest = total - photos;
    const double weights[] = {0.30, 0.25, 0.17, 0.13, 0.15};
    int counts[5];
    int assigned = 0;
    // Continuing the example, sources 1 to 4 get int(62.5) = 62, 42, 32 and 37, which total 173.
    // Source 0 takes the remaining 77, so the counts always add up to rest.
    for (int i = 1; i < 5; ++i)
        assigned += counts[i] = int(rest * weights[i]);
    counts[0] = rest - assigned;
    // There are as many products as the largest count, and at least one when there are photos; 77
    // in the example.
    const int productCount = std::max({counts[0], counts[1], counts[2], counts[3], counts[4], photos > 0 ? 1 : 0});

    for (int i = 0; i < productCount; ++i)
        m_products.push_back(makeProduct(m_rng, 10000 + i, m_options.publishDate));
    // Worldwide carries every product; the regions and the data sheets a seeded choice of them.
    std::vector<std::vector<int>> chosen(5);
    // Source 0 keeps the unshuffled order and so takes the first counts[0] products. The others
    // take a shuffled choice, sorted back so packages are written in index order.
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
    // All products shuffled once; writeSource cycles through them for the photos.
    std::vector<int> photoProducts(static_cast<size_t>(productCount));
    for (int i = 0; i < productCount; ++i)
        photoProducts[size_t(i)] = i;
    m_rng.shuffle(photoProducts);

    if (m_options.progress)
        m_options.progress->setTotal(kSourceCount);
    for (int src = 0; src < kSourceCount; ++src) {
        const SourceInfo& s = kSources[src];
        if (m_options.progress) {
            m_options.progress->setText(QString::fromLatin1(s.localFolder));
            m_options.progress->setPosition(src);
        }
        const bool isPhoto = kindOf(s) == Kind::Photo;
        // The photo source gets the shuffled full list and the photo count; each other source gets
        // its chosen subset.
        if (!writeSource(s, isPhoto ? photoProducts : chosen[size_t(src)], photos, summary, error))
            return false;
    }
    if (m_options.progress)
        m_options.progress->setPosition(kSourceCount);
    // The source list comes after the sources because it reads their served sizes.
    if (!writeSourceList(error))
        return false;

    const QString base = m_layout.root;
    if (m_layout.server) {
        // The root ends in kCatalogBase, three folders deep, so "../../.." is the served root and
        // the release-candidate folder lands beside the catalogue base.
        const QString rc = QFileInfo(base + "/../../../" + kReleaseCandidateFolder).absoluteFilePath();
        if (!ensureFolder(rc, error))
            return false;
        // The client lower-cases what it fetches through the update transport; the updater window
        // and the release-candidate folder are asked for by their written names.
        for (const QString& folder : {base, rc}) {
            // The information file is written once under its written name, then copied to the
            // lower-case name.
            if (!writeInfoFile(folder + "/Info.Tavro", error) ||
                !atomicCopyFile(folder + "/Info.Tavro", folder + "/info.tavro", error))
                return false;
            // Each updater is written under its written name and its lower-case name; both copies
            // carry the written name in their version blocks.
            for (const QString& name : {QString("TavroUpdater.exe"), QString("RCTavroUpdater.exe")}) {
                if (!writeProgram(folder + "/" + name, name, error) ||
                    !writeProgram(folder + "/" + name.toLower(), name, error))
                    return false;
            }
        }
        // The Gateway updater and the installer are written only under lower-case names, and only
        // in the catalogue base.
        for (const QString& name : {QString("TavroGatewayUpdater.exe"), QString("tavro_installer.exe")})
            if (!writeProgram(base + "/" + name.toLower(), name, error))
                return false;
        if (!writeHelp(base + "/tavro_help.kv", error) || !writePriceList(base + "/ipl.kv", error) ||
            !writeDictionary(base + "/american.adm", error))
            return false;
    } else {
        // Data mode uses the mixed-case names and writes no programs unless it is a Gateway
        // folder.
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

// Returns the list unchanged when any member name contains ".idx", ignoring case, as data sheets
// do. Otherwise the index text comes from the member named after the package, with ".html" for the
// extension: "10007_NA.KV" gives base "10007_na", which also matches "10007_NA.html". When no
// member matches, the index is empty. The date is the first member's, and a null date for an empty
// list.
QList<ZipMember> withGatewayIndex(QList<ZipMember> members, const QString& packageName) {
    for (const ZipMember& m : members)
        if (m.name.contains(QStringLiteral(".idx"), Qt::CaseInsensitive))
            return members;
    const qsizetype dot = packageName.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? packageName : packageName.left(dot)).toLower();
    QString text;
    for (const ZipMember& m : members)
        if (m.name.compare(base + QStringLiteral(".html"), Qt::CaseInsensitive) == 0)
            text = HtmlBytesToText(m.data);
    const QDateTime when = members.isEmpty() ? QDateTime() : members.first().modified;
    members << ZipMember{base + QStringLiteral(".idx"), toCp1252(text), false, when};
    return members;
}

// Server mode writes below root/kCatalogBase; the Gateway layout applies only in data mode. A
// folder already holding a source list is refused, so a second run never mixes two catalogues.
bool generate(const QString& root, bool server, const Options& options, Summary* summary, QString* error) {
    Layout layout;
    layout.server = server;
    layout.gateway = !server && options.gatewayFolder;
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

} // namespace vx::catgen::detail

namespace vx::catgen {

using namespace detail;

// Returns the fixed source table and sets count to its length.
const SourceInfo* sources(int& count) {
    count = kSourceCount;
    return kSources;
}

// Linear search by id; null when no source matches.
const SourceInfo* sourceById(const QString& id) {
    for (const SourceInfo& s : kSources)
        if (id == QLatin1String(s.id))
            return &s;
    return nullptr;
}

QString packageComment(TDateTime lastModified, int version) {
    return packageCommentText(lastModified, version);
}

bool generateServerTree(const QString& root, const Options& options, Summary* summary, QString* error) {
    return generate(root, true, options, summary, error);
}

// Without noPackages, this is the plain data-folder generation. With it, the full folder is
// written first and then pruned. At the top only "Catalogs.dat" and the source folders stay, and
// inside each folder only "Catalog.man". The first failed removal returns false with the folder
// partly pruned. The summary's package count becomes 0, while its byte count still includes the
// removed files.
bool generateDataFolder(const QString& folder, const Options& options, Summary* summary, QString* error) {
    if (!generate(folder, false, options, summary, error))
        return false;
    if (!options.noPackages)
        return true;
    // What an installation leaves: the list and one manifest per source, the packages come with
    // the first update run.
    const QDir root(folder);
    for (const QFileInfo& top : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (top.isDir()) {
            for (const QFileInfo& f :
                 QDir(top.filePath()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
                if (f.fileName() != QLatin1String("Catalog.man") &&
                    !(f.isDir() ? QDir(f.filePath()).removeRecursively() : QFile::remove(f.filePath())))
                    return false;
        } else if (top.fileName() != QLatin1String("Catalogs.dat") && !QFile::remove(top.filePath())) {
            return false;
        }
    }
    if (summary)
        summary->packages = 0;
    return true;
}
} // namespace vx::catgen
