#pragma once
// The finishing pass of the PDF writer stand-in: QPdfWriter draws the pages, then this pass (on
// libqpdf) adds what QPdfWriter cannot: the bookmark outline with its destinations, the document
// information, the page mode and layout, the coding of the page content (compressed, or plain for
// readers that look into it), and the link policy (URI actions only for absolute http, https, ftp
// and mailto targets; "#name" links become go-to actions when the name is known, and are removed
// otherwise).
#include <QString>

#include <map>
#include <vector>

namespace vx {

struct PdfDestination {
    int pageIndex = 0; // zero-based
    double top = 0;    // distance from the page's top edge, in points
};

struct PdfOutlineItem {
    QString title;
    PdfDestination destination;
    std::vector<PdfOutlineItem> children;
};

struct PdfDocumentInfo {
    QString title, subject, author, keywords, creator, producer;
};

struct PdfFinishOptions {
    PdfDocumentInfo info;
    std::vector<PdfOutlineItem> outline;
    std::map<QString, PdfDestination> anchors; // for "#name" links
    bool useOutlines = true;                   // /PageMode /UseOutlines
    bool singlePage = true;                    // /PageLayout /SinglePage
    // Page content deflated (the size users expect of a PDF); otherwise written plain, whatever
    // coding the drawing left it in.
    bool compressContent = false;
};

// Reads inPath, applies the options and writes outPath (atomically: written beside it and renamed).
// inPath and outPath may be the same file.
bool finishPdf(const QString& inPath, const QString& outPath, const PdfFinishOptions& options,
               QString* error = nullptr);

// True for the link targets that may become URI actions.
bool isAllowedPdfLinkTarget(const QString& url);

} // namespace vx
