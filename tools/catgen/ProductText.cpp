// Page text: prose, prices, dates, feature tables, change pages and data sheets.
#include "GeneratorParts.h"

#include <QDate>

#include <algorithm>

namespace vx::catgen::detail {

namespace {

// One of these titles is drawn as the fifth heading of each product page, so the closing section's
// name varies with the page's seed.
const char* const kSectionTitles[] = {"Features and Benefits", "Manageability", "Security", "Environmental",
                                      "Service and Support"};

// Replaces the characters that are special in HTML with entities; it is applied to product names
// and feature values before they go into text or attributes.
QString htmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

// The web site's navigation block, which the Viewer turns into a section.
QString anchorName(const QString& heading) {
    // Drops spaces and lower-cases, so "Technical Data" becomes "technicaldata"; the same call
    // makes both the anchor name and each href, which keeps the links and the targets equal.
    return QString(heading).remove(' ').toLower();
}

// Writes a named anchor for this heading, then a TSNav element that carries the heading and holds
// one link per entry of all, this heading included, joined by " | ".
QString navBlock(const QString& heading, const QStringList& all) {
    QString s = "<a name=\"" + anchorName(heading) + "\"></a><TSNav class=\"tsnav\" navHeading=\"" + heading +
                "\"><table width=\"720\"><tr><td class=\"note\">";
    QStringList links;
    for (const QString& h : all)
        links << "<a href=\"#" + anchorName(h) + "\">" + h + "</a>";
    s += links.join(" | ") + "</td></tr></table></TSNav>\r\n";
    return s;
}

} // namespace

// Appends sentences until the text reaches about n bytes.
QString prose(Rng& rng, const QString& product, int bytes) {
    // The result starts with an opener filled with the product name and grows one sentence at a
    // time, so it ends at or past the target, overshooting by at most one sentence. The size
    // counts QString characters, not encoded bytes.
    QString out;
    out += rng.pick(kOpeners).arg(product);
    // The table size is worked out at compile time, so adding sentences to kSentences needs no
    // change here.
    constexpr int count = int(sizeof(kSentences) / sizeof(kSentences[0]));
    int last = -1;
    while (out.size() < bytes) {
        // The draw covers one index fewer than the table, and any draw at or above the previous
        // index moves up by one. With 5 sentences and last 2, draws 0..3 map to 0, 1, 3 and 4, so
        // 2 cannot follow itself.
        int next = rng.below(count - 1);
        // On the first pass last is -1, so the draw is used unshifted.
        if (next >= last && last >= 0)
            ++next; // never the same sentence twice in a row
        last = next;
        // The space goes before each sentence, so the text never ends in a space.
        out += ' ';
        out += QString::fromLatin1(kSentences[next]);
    }
    return out;
}

// Commas go in from the right every three digits. For 1234567, i starts at 4 giving "1234,567",
// then 1 giving "1,234,567". The loop stops at i == 0, so 123456 gives "123,456" with no leading
// comma. Cents are always ".00".
QString formatPrice(int dollars) {
    QString digits = QString::number(dollars);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, ',');
    return "$" + digits + ".00";
}

// DecodeDate splits the value into year, month and day; QDate then writes the full month name, the
// day without padding and a four-digit year.
QString usDate(TDateTime d) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    return QDate(y, m, day).toString("MMMM d, yyyy");
}

// The family's folder name picks the rows; any folder other than the four named here gets the
// computer rows, with a display row added for notebooks. Three common rows follow in every case.
// Each value comes from rng in order, and productPage shares that rng, so adding, removing or
// reordering a draw changes every later value on the page for the same seed.
std::vector<FeatureRow> featureRows(const Product& p, Rng& rng) {
    const Family& f = kFamilies[p.family];
    std::vector<FeatureRow> rows;
    const QString fam = QString::fromLatin1(f.folder);
    if (fam == "Monitors") {
        // Elements of a braced list are evaluated left to right, so the draws keep the order of
        // the rows.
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
    // The first arg call is finished before the second draw, so between runs first. A draw of 12
    // and then 4 gives "12.4 kg".
    rows.push_back({"Weight", QString("%1.%2 kg").arg(rng.between(1, 28)).arg(rng.below(10))});
    // 3 appears twice in the list, so with an even pick three years comes up half the time.
    rows.push_back({"Warranty", QString("%1 year parts and labour").arg(rng.pick({1, 3, 3, 5}))});
    return rows;
}

// The HTML page of a product document (Windows-1252 text).
QString productPage(const Product& p, const SourceInfo& s, const QString& base, const QString& image, int textBytes,
                    const std::vector<const SourceInfo*>& otherSources) {
    // The source id is read as a number and XORed into the product's seed, so each source gets its
    // own text for the same product. An id that is not a number reads as 0, which leaves the seed
    // as the product's.
    Rng rng(p.textSeed ^ QString::fromLatin1(s.id).toULongLong());
    // All five headings go to every navBlock, so each section links to the whole page.
    const QStringList headings = {"Overview", "Technical Data", "Options and Accessories", "Ordering Information",
                                  rng.pick(kSectionTitles)};
    QString h;
    h += "<html>\r\n<head>\r\n<title>" + htmlEscape(p.name) + "</title>\r\n" + kStyles + "</head>\r\n<body>\r\n";
    // Overview.
    h += navBlock(headings[0], headings);
    h += "<table width=\"720\" border=\"0\" cellpadding=\"4\" cellspacing=\"0\"><tr><td valign=\"top\">";
    h += "<p class=\"title\">Tessels " + htmlEscape(p.name) + "</p>\r\n";
    // The overview takes a quarter of the target size, but at least 200 characters. For textBytes
    // 8192 that is 2048; for 400 it is 200.
    h += "<p class=\"body\">" + prose(rng, p.name, std::max(200, textBytes / 4)) + "</p></td>\r\n";
    h += "<td valign=\"top\"><img src=\"" + image + "\" width=\"200\" height=\"150\" alt=\"" + htmlEscape(p.name) +
         "\"></td></tr></table>\r\n";
    if (p.retired)
        h += "<p class=\"note\">This product was retired on " + usDate(p.retiredOn) +
             ". The information below is kept for reference.</p>\r\n";
    // Technical data.
    h += navBlock(headings[1], headings);
    h += "<table width=\"720\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\" class=\"datatable\">\r\n";
    // These rows are drawn after the overview prose, so their values depend on how many draws that
    // prose used.
    for (const FeatureRow& r : featureRows(p, rng))
        h += "<tr><td width=\"200\" bgcolor=\"#E6ECF2\"><b>" + r.name + "</b></td><td>" + htmlEscape(r.value) +
             "</td></tr>\r\n";
    h += "</table>\r\n";
    // Options.
    h += navBlock(headings[2], headings);
    h += "<ul class=\"body\">\r\n";
    // Each option line pairs the option with one of six labels drawn at random.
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
    // Each other source's package base is built from the product id and that source's suffix. The
    // link climbs one folder and expects the package's HTML file inside a folder of the same name.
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
    // Whatever is still short of textBytes is filled with paragraphs of at most about 900
    // characters. Each paragraph counts its length plus 30 for its markup. If textBytes is 8192
    // and 7000 are already written, left is 1192: roughly a 900-character paragraph, then a short
    // one. If the page is already past the target, only the heading is written.
    int left = textBytes - int(h.size());
    while (left > 0) {
        const QString para = prose(rng, p.name, std::min(left, 900));
        h += "<p class=\"body\">" + para + "</p>\r\n";
        left -= int(para.size()) + 30;
    }
    // The footer names the package base, the product's version and its last change date.
    h += "<p class=\"note\">Document " + base + " - Version " + QString::number(p.version) + " - " +
         usDate(p.lastModified) + "</p>\r\n</body>\r\n</html>\r\n";
    return h;
}

// The seed depends only on the product, so every source gets the same change list.
QString changesPage(const Product& p) {
    QString h = "<html>\r\n<head>\r\n<title>" + htmlEscape(p.name) + " - Changes</title>\r\n" + kStyles +
                "</head>\r\n<body>\r\n<p class=\"headlines\">Changes in this document</p>\r\n"
                "<table width=\"720\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\" class=\"datatable\">\r\n"
                "<tr><td><b>Version</b></td><td><b>Change</b></td></tr>\r\n";
    Rng rng(p.textSeed + 7);
    static const char* const changes[] = {"Updated processor options",     "Corrected weight",
                                          "Added localisation kits",       "New warranty options",
                                          "Revised memory configurations", "Updated operating system choices"};
    // Versions run from the current one down to the floor, excluding the floor, so there are at
    // most four rows. Version 7 lists 7, 6, 5 and 4; version 3 lists 3 and 2 (the floor is 1);
    // version 1 lists nothing.
    for (int v = p.version; v > std::max(1, p.version - 4); --v)
        h += QString("<tr><td>%1</td><td>%2</td></tr>\r\n").arg(v).arg(rng.pick(changes));
    h += "</table>\r\n</body>\r\n</html>\r\n";
    return h;
}

// The search text of a data sheet: its words as plain, lower-case-insensitive text.
QString dataSheetText(const Product& p, const std::vector<FeatureRow>& rows) {
    // The title, the part number and one "name: value" line per row, with CRLF line ends and no
    // HTML escaping.
    QString t = "Tessels " + p.name + " (Data Sheet)\r\n" + p.partNumber + "\r\n";
    for (const FeatureRow& r : rows)
        t += r.name + ": " + r.value + "\r\n";
    return t;
}

// The rows come from the caller, so passing the same vector here and to dataSheetText keeps the
// page and its search text alike. The part number is added as the last row.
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

} // namespace vx::catgen::detail
