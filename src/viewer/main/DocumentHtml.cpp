#include "DocumentHtml.h"

#include "common/KVIniFiles.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace vx::viewer {

namespace {

QByteArray lowered(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return out;
}

} // namespace

qsizetype indexOfNoCase(const QByteArray& text, const QByteArray& what, qsizetype from) {
    if (what.isEmpty())
        return -1;
    return lowered(text).indexOf(lowered(what), from);
}

QByteArray replaceAllNoCase(const QByteArray& text, const QByteArray& what, const QByteArray& with) {
    if (what.isEmpty())
        return text;
    const QByteArray low = lowered(text), needle = lowered(what);
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype at = low.indexOf(needle); at >= 0; at = low.indexOf(needle, from)) {
        out += text.mid(from, at - from);
        out += with;
        from = at + what.size();
    }
    if (from == 0)
        return text;
    out += text.mid(from);
    return out;
}

QByteArray replaceFirstNoCase(const QByteArray& text, const QByteArray& what, const QByteArray& with) {
    const qsizetype at = indexOfNoCase(text, what);
    if (at < 0)
        return text;
    QByteArray out = text;
    out.replace(at, what.size(), with);
    return out;
}

QByteArray removeFuturaFonts(QByteArray text) {
    text = replaceAllNoCase(text, "Futura Lt BT, Futura Lt, ", QByteArray());
    return replaceAllNoCase(text, "Futura Md BT, Futura Md, ", QByteArray());
}

namespace {

// One navigation block after another, always the first one left.
QByteArray replaceNavigationBlocks(QByteArray text) {
    bool first = true;
    for (;;) {
        const QByteArray low = lowered(text);
        const qsizetype open = low.indexOf("<tsnav");
        if (open < 0)
            break;
        const qsizetype close = low.indexOf("</tsnav", open);
        if (close < 0)
            break; // an opening tag without its end stays as it is
        const qsizetype end = std::min<qsizetype>(close + 8, text.size());
        const QByteArray block = text.mid(open, end - open);
        QByteArray heading;
        const qsizetype h = lowered(block).indexOf("heading");
        const QByteArray window = h >= 0 ? text.mid(open + h, 100) : QByteArray();
        const qsizetype quote = window.indexOf('"');
        if (quote >= 0) {
            const QByteArray after = text.mid(open + h + quote + 1, 100);
            const qsizetype q2 = after.indexOf('"');
            heading = q2 >= 0 ? after.left(q2) : after;
        }
        QByteArray replacement;
        if (!first)
            replacement += "<page>\r";
        replacement +=
            "<kvSection name=\"" + heading + "\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">" + heading + "</p>";
        text.replace(open, end - open, replacement);
        first = false;
    }
    return text;
}

} // namespace

QByteArray rewriteDocumentHtml(QByteArray text, const DocumentRewriteOptions& options) {
    if (indexOfNoCase(text, "<a href=\"(http:") >= 0) {
        text = replaceAllNoCase(text, "<a href=\"(http:", "(<a href=\"http:");
        text = replaceAllNoCase(text, ">(http:", ">http:");
    }
    if (indexOfNoCase(text, "<TSNav") < 0) {
        const qsizetype body = indexOfNoCase(text, "<body");
        const qsizetype close = body >= 0 ? text.indexOf('>', body) : -1;
        if (close >= 0 && indexOfNoCase(text.mid(body, close - body), "bgcolor") < 0)
            text.insert(close, " bgcolor=\"#FFFFFF\" text=\"#000000\"");
    } else {
        text = replaceNavigationBlocks(text);
    }
    if (options.headerFooter && indexOfNoCase(text, "kvheader") < 0) {
        const QByteArray dir = toCp1252(options.headerFooterDir);
        const QByteArray tags =
            "<kvheader src=\"" + dir + "Header.html\"/>\r<kvfooter src=\"" + dir + "Footer.html\"/>\r";
        const qsizetype body = indexOfNoCase(text, "<body");
        text.insert(body < 0 ? 0 : body, tags);
    }
    if (options.forceArial)
        text = removeFuturaFonts(text);
    if (options.largerFonts) {
        static const char* const sizes[][2] = {
            {"font-size: 13px;", "font-size: 16px;"}, {"font-size: 18px;", "font-size: 20px;"},
            {"font-size: 22px;", "font-size: 24px;"}, {"font-size: 12px;", "font-size: 14px;"},
            {"font-size: 36px;", "font-size: 38px;"}, {"font-size: 17px;", "font-size: 19px;"}};
        for (const auto& s : sizes)
            text = replaceAllNoCase(text, s[0], s[1]);
    }
    return replaceAllNoCase(text, "width=\"720\"", "width=\"100%\"");
}

QString homePageDate(TDateTime value) {
    const QTime time = toQDateTime(value).time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return EnglishDayName(true, value) + QStringLiteral(" - ") + EnglishMonthName(true, value) + QLatin1Char(' ') +
           FormatDateText(QStringLiteral("d"), true, value) + QStringLiteral("<sup>") +
           FormatDateText(QStringLiteral("^"), true, value) + QStringLiteral("</sup >, ") +
           FormatDateText(QStringLiteral("yyyy"), true, value) + QStringLiteral("<br>at ") + QString::number(hour) +
           QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) +
           (time.hour() < 12 ? QStringLiteral(" am") : QStringLiteral(" pm"));
}

QByteArray rewriteHomePage(QByteArray text, const HomePageOptions& options) {
    const QByteArray style3 =
        ".style3 {font-family: MS Sans Serif, Arial, Helvetica; font-weight: normal; font-size: 10px; color: "
        "#333333;}\r\n";
    if (const qsizetype at = text.indexOf("-->"); at >= 0)
        text.insert(at, style3);
    const QStringList parts = options.fileVersion.split(QLatin1Char('.'));
    const QString versionLine = QStringLiteral("Version ") + options.productVersion + QStringLiteral(" release ") +
                                parts.value(2) + QStringLiteral(" build ") + parts.value(3);
    text = replaceAllNoCase(text, "<BR><!KVCatalogName!>",
                            "<span class=\"style3\">" + toCp1252(versionLine) + "</span><BR><BR><!KVCatalogName!>");
    if (options.gatewayProblem) {
        text = replaceAllNoCase(text, "#333333", "#990000");
        // The old rule is renamed so that it no longer applies to class "style1".
        text = replaceFirstNoCase(text, ".style1",
                                  ".style0 {font-family: MS Sans Serif, Arial, Helvetica; font-weight: bold; "
                                  "font-size: 12px; color: #333333;}\r\n.styel1");
        text.replace("\r", "").replace("\n", "");
        text = replaceFirstNoCase(text, "CLASS=\"style1\"", "CLASS=\"style0\"");
        text = replaceFirstNoCase(text, "2\">Files were last updated on", "1\">Gateway Configuration Issue");
        text = replaceFirstNoCase(text, "1\"><!KVLastUpdate!>",
                                  "2\"><span class=\"style2\">Ask your Gateway administrator to update the Gateway "
                                  "configuration.</span>");
    } else {
        text = replaceFirstNoCase(text, "<!KVLastUpdate!>", toCp1252(homePageDate(options.lastUpdate)));
    }
    return replaceFirstNoCase(text, "<!KVCatalogName!>", toCp1252(options.sourceName));
}

bool IsGatewayConfigurationProblem(bool internetUpdate, const QString& alternateFileLocation) {
    if (internetUpdate)
        return false;
    const QString path = toNativePath(alternateFileLocation + QStringLiteral("Info.Tavro"));
    const QFileInfo info(path);
    const auto found =
        info.exists() ? std::optional<QString>(path) : findInFolder(info.absolutePath(), QStringLiteral("Info.Tavro"));
    if (!found || !QFileInfo(*found).isFile())
        return false;
    try {
        TKVIniFile ini(*found);
        return ini.ReadBool(QStringLiteral("Application 7.0"), QStringLiteral("Configuration Problem"), false);
    } catch (...) {
        return false;
    }
}

} // namespace vx::viewer
