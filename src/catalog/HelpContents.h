#pragma once
// What the help windows of the Viewer and the Gateway share without their widgets: the table of
// contents from a loaded document's sections, the jump to a section, and the header and footer
// files extracted once into the help folder.
#include <QByteArray>
#include <QString>

#include <vector>

namespace vx {

class TKVInfo;

inline const QString kHelpHeaderName = QStringLiteral("Help Header.html");
inline const QString kHelpFooterName = QStringLiteral("Help Footer.html");
inline const QString kHelpLogoName = QStringLiteral("QueltLogo.gif");

// The number of a section's anchor after "KVBookmark_"; 1000000 when it does not read.
int SectionAnchorNumber(const QString& anchor);
// The anchor a section jump scrolls to; empty when the number is not above 0.
QString SectionJumpAnchor(int anchorNumber);
// Delay of a jump: a mouse pick after 50 ms, keyboard moves after 500 ms.
inline int SectionJumpDelay(bool slow) {
    return slow ? 500 : 50;
}

// One line of the table of contents.
struct HelpContentsNode {
    QString caption;
    int bookmark = 0; // after "KVBookmark_"; 1000000 when that is no number
    std::vector<HelpContentsNode> children;
};
// Top-level sections as nodes; a title that begins with the em dash becomes, without it, a child
// of the last top-level node.
std::vector<HelpContentsNode> BuildHelpContents(const TKVInfo& info);
// The first node (in order, children after their parent) whose caption equals topic, letter case
// ignored: its index in that order, or -1.
int FindHelpTopic(const std::vector<HelpContentsNode>& contents, const QString& topic);

// What a click on a link does. Nothing runs: files of known document types and http, https and
// mailto addresses open with the desktop's default application.
struct HelpLinkAction {
    enum Kind { Nothing, ScrollToAnchor, OpenFile, OpenUrl };
    Kind kind = Nothing;
    QString target; // anchor name (without "#"), native file path or address
};
// baseFolder: where relative file links point (native, trailing "/").
HelpLinkAction ClassifyHelpLink(const QString& link, const QString& baseFolder);

// The header and footer tags of the help folder's "Help Header.html" and "Help Footer.html" put just
// before "<body" (at the start when there is none), unless the text has a "kvheader" already.
QByteArray AddHelpHeaderFooterTags(QByteArray text, const QString& headerFooterDir);
// Every ">" followed by the em dash (0x97 in Windows-1252) loses the dash.
QByteArray DropDashAfterTags(QByteArray text);

// Unless "Help Header.html", "Help Footer.html" and "QueltLogo.gif" are all in dir (native, trailing
// "/"): creates dir and extracts every member of the stored header archive into it (names checked).
// True when it extracted.
bool ExtractHelpHeaderFooter(const QString& dir, const QByteArray& headerFooterZip);

} // namespace vx
