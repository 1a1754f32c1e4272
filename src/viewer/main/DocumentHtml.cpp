/*
 * Rewrites the HTML of catalogue documents and of a source's home page before display. The
 * rewrites are case-insensitive replacements on the file's own bytes. Text that goes in, such as
 * folders, dates and names, is converted to Windows-1252 first. IsGatewayConfigurationProblem
 * reads the flag that makes rewriteHomePage show the gateway notice instead of the last update
 * date.
 */
#include "DocumentHtml.h"

#include "common/KVIniFiles.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "viewer/main/Log.h"

#include <QFileInfo>

namespace vx::viewer {

QByteArray rewriteDocumentHtml(QByteArray text, const DocumentRewriteOptions& options) {
    // In links written as href="(http:...", the parenthesis moves in front of the tag, and a
    // visible "(http:" loses its parenthesis.
    if (indexOfNoCase(text, "<a href=\"(http:") >= 0) {
        text = replaceAllNoCase(text, "<a href=\"(http:", "(<a href=\"http:");
        text = replaceAllNoCase(text, ">(http:", ">http:");
    }
    // Documents without navigation blocks get a white background and black text on their body tag,
    // unless that tag already names a bgcolor; documents with them have those blocks replaced
    // instead.
    if (indexOfNoCase(text, "<TSNav") < 0) {
        const qsizetype body = indexOfNoCase(text, "<body");
        const qsizetype close = body >= 0 ? text.indexOf('>', body) : -1;
        if (close >= 0 && indexOfNoCase(text.mid(body, close - body), "bgcolor") < 0)
            text.insert(close, " bgcolor=\"#FFFFFF\" text=\"#000000\"");
    } else {
        text = replaceNavigationBlocks(text);
    }
    // Skipped when the document already has a header tag, so rewriting it again adds none. The
    // folder is joined to the file names as it stands, so it must carry its own trailing
    // separator.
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
        // No replacement yields a size that a later pair changes, so each size grows only once.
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
    // 12-hour clock: hour 0 reads 12 am, 12 reads 12 pm, and 13 reads 1 pm.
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
    // Parts 3 and 4 of a dotted four-part file version become release and build; a shorter version
    // leaves them empty.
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
        // Line breaks are removed before the single replacements below, so their patterns can
        // match text that spanned lines.
        text.replace("\r", "").replace("\n", "");
        text = replaceFirstNoCase(text, "CLASS=\"style1\"", "CLASS=\"style0\"");
        text = replaceFirstNoCase(text, "2\">Files were last updated on", "1\">Gateway Configuration Issue");
        text = replaceFirstNoCase(text, "1\"><!KVLastUpdate!>",
                                  "2\"><span class=\"style2\">Ask your Gateway administrator to update the Gateway "
                                  "configuration.</span>");
    } else {
        text = replaceFirstNoCase(text, "<!KVLastUpdate!>", toCp1252(homePageDate(options.lastUpdate)));
    }
    // The marker kept by the version line above is filled last.
    return replaceFirstNoCase(text, "<!KVCatalogName!>", toCp1252(options.sourceName));
}

bool IsGatewayConfigurationProblem(bool internetUpdate, const QString& alternateFileLocation) {
    if (internetUpdate)
        return false;
    const QString path = toNativePath(alternateFileLocation + QStringLiteral("Info.Tavro"));
    const QFileInfo info(path);
    // The exact path is tried first, else a lookup of the name in its folder; a folder rather than
    // a file counts as no problem.
    const auto found =
        info.exists() ? std::optional<QString>(path) : findInFolder(info.absolutePath(), QStringLiteral("Info.Tavro"));
    if (!found || !QFileInfo(*found).isFile())
        return false;
    try {
        TKVIniFile ini(*found);
        return ini.ReadBool(QStringLiteral("Application 7.0"), QStringLiteral("Configuration Problem"), false);
    } catch (...) {
        logCaught("reading the gateway's information file");
        return false;
    }
}

} // namespace vx::viewer
