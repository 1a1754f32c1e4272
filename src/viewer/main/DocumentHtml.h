#pragma once
// The rewrite of a document member before it reaches the document view, and the catalogue home
// page. Texts are Windows-1252 bytes, one byte per character, so positions and the 100-character
// windows count characters.
#include "platform/DateTime.h"
#include "viewer/pages/MarkupRewrite.h"

#include <QByteArray>
#include <QString>

namespace vx::viewer {

struct DocumentRewriteOptions {
    bool headerFooter = true; // insert the header and footer tags
    QString headerFooterDir;  // FHeaderFooterDir, with its trailing separator
    bool forceArial = false;  // "App Settings" / "Force Arial"
    bool largerFonts = false; // FLargerFonts (printing asks for normal sizes)
};

// Navigation blocks into sections, body colours, header and footer tags, fonts, widths.
QByteArray rewriteDocumentHtml(QByteArray text, const DocumentRewriteOptions& options);

struct HomePageOptions {
    QString productVersion;      // "7.40"
    QString fileVersion;         // "7.40.2.5"
    bool gatewayProblem = false; // IsGatewayConfigurationProblem
    TDateTime lastUpdate = 0;    // the selected source's Last_Modified
    QString sourceName;          // FSourceName
};
QByteArray rewriteHomePage(QByteArray text, const HomePageOptions& options);
// "Monday - January 2<sup>nd</sup >, 2012<br>at 3:07 pm"
QString homePageDate(TDateTime value);

// The gateway that supplies the data reports a configuration problem: never with updates from
// the Internet; else "Configuration Problem" of "Info.Tavro" in the alternate location.
bool IsGatewayConfigurationProblem(bool internetUpdate, const QString& alternateFileLocation);

} // namespace vx::viewer
