#pragma once
// What a click on a document link does. The decision is made here, from the link text, the keys
// held and the main window's selection; the document window carries the action out. Links never
// run programs: local files of known document types open with the desktop's default application,
// and only http, https and mailto addresses go to the desktop's handler.
#include <QString>

#include <array>

namespace vx::viewer {

// What the link handler needs to know about the main window at the moment of the click.
struct LinkContext {
    QString link;                  // the link text as the view gives it
    bool ctrl = false;             // Ctrl held: open in a pop-out
    bool alt = false;              // Alt held: leave catalogue links to the browser
    QString sourceFolder;          // folder of the current data source (native); relative names stay inside it
    QString currentSourceId;       // Record_ID of the selected data source; empty: none selected
    bool documentSelected = false; // the selected catalogue node is a document (level > 0, no children)
    // Check marks of the data-source list's entries 1 to 4 (Worldwide, U.S., Canada, EMEA).
    std::array<bool, 4> sourceChecked{};
};

enum class LinkActionKind {
    None,        // nothing happens (refused quietly, or an empty link)
    OpenFile,    // a local document (".pdf", ".wav", ".mid", ".avi"): default application
    GoToItem,    // another catalogue item, in the document page
    OpenPopout,  // another catalogue item, in a pop-out window
    Anchor,      // scroll to a named place in the document
    EmbeddedPdf, // extract the package's own PDF and open it
    OpenWeb,     // http, https or mailto: the desktop's handler
    Refuse,      // refused with an information message
};

struct LinkAction {
    LinkActionKind kind = LinkActionKind::None;
    QString target;   // file path, anchor name (without "#") or web address
    QString sourceId; // GoToItem / OpenPopout
    QString itemId;   // GoToItem / OpenPopout
    QString message;  // Refuse: the information text; OpenFile / OpenWeb: the text of a failure
};

inline const QString kOnlyTesselsInPopout = QStringLiteral("Only Tessels can be viewed in a popout window.");
inline const QString kPdfOpenError = QStringLiteral("An error occurred when trying to open the link in Adobe Acrobat!");
inline const QString kBrowserOpenError =
    QStringLiteral("An error occurred when trying to open the link in your default browser!");
inline const QString kEmbeddedPdfError = QStringLiteral("An error occurred when trying to open the PDF file!");
inline const QString kProgramLinkRefused =
    QStringLiteral("This link would start a program. The Quelt Varnex does not run programs from documents.");

// The three steps of a link click: a local file, a link to another catalogue item, everything
// else (anchors, the embedded PDF, web addresses).
LinkAction ClassifyDocumentLink(const LinkContext& context);

// The item a catalogue link names: the data source ("2" to "5") and the item id, or nothing
// (empty source) when the link names none or its source is not checked.
struct CatalogueLink {
    QString sourceId;
    QString itemId;
};
CatalogueLink CatalogueLinkTarget(const QString& link, const std::array<bool, 4>& sourceChecked);

} // namespace vx::viewer
