#pragma once
// The load of a catalogue node's document for a document page (the main window's or a pop-out's),
// without a window: the package's status, a damaged local package deleted, the catalogue corrected
// from the package's comment, the header and footer templates written out, the rewritten HTML,
// the print text, the changes page, the placeholders and the retired text. The window hands the
// result, with the open package, to its page.
#include "viewer/main/PageRoad.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vx::viewer {

class ViewerSession;

// One placeholder of the document view: every occurrence of name (any case) becomes value.
struct Placeholder {
    QString name, value;
};

struct DocumentLoadOptions {
    bool homePage = false;    // the catalogue's first node: the home-page rewrite
    bool correctStamp = true; // a package comment that differs corrects the node and the manifest
};

// What a document page shows of one node.
struct DocumentContent {
    DocumentPackage::Status status = DocumentPackage::Status::Missing;
    // A damaged package of local data was deleted: the node opens again (and then shows the
    // missing-file page).
    bool reopen = false;
    bool stampCorrected = false;              // the node took date and version from the package
    QByteArray html;                          // the document (Missing: the missing-file page)
    QByteArray printText;                     // without the larger fonts; empty: print what shows
    QByteArray changes;                       // the changes page; empty: none
    QString packagePath;                      // native
    std::shared_ptr<const ZipReader> package; // the open package the page reads its pictures from
    QString baseFolder;                       // relative names of the document resolve here
    QString retired;                          // "Retired on ..."; empty: not retired
    QList<Placeholder> placeholders;
    QStringList messages; // to show, in order
};

class DocumentLoad {
public:
    // headerFooterZip gives the stored "HeaderFooter.zip" when the templates must be written out.
    DocumentLoad(ViewerSession& session, DocumentPackage& package, std::function<QByteArray()> headerFooterZip);

    // Opens the node's package.
    DocumentPackage::Status open(const TQueltTreeNode& node);
    // Writes the header and footer templates out when one is missing ("Force Arial" applied).
    void prepareHeaderFooter();
    // Reads the package open() opened for the node's page.
    DocumentContent read(TQueltTreeNode& node, const DocumentLoadOptions& options);
    // The picture of a photo node; empty when its package does not open.
    QByteArray photo(const TQueltTreeNode& node);

    // A member of an open package, rewritten; empty when missing or failed (error set when it
    // failed). forPrint: without the larger fonts.
    static QByteArray html(const ViewerSession& session, const DocumentPackage& package, const QString& member,
                           bool withHeaderFooter, bool forPrint = false, bool* error = nullptr);
    static QList<Placeholder> placeholders(const TQueltTreeNode& node, const QString& sourceName);
    static QString retiredText(const TQueltTreeNode& node);
    // The gateway that supplies the data reports a configuration problem (the update settings).
    static bool gatewayConfigurationProblem();

private:
    void correctStamp(TQueltTreeNode& node, DocumentContent& content);
    void readDocument(const TQueltTreeNode& node, const DocumentLoadOptions& options, DocumentContent& content);
    QByteArray homePage(const QByteArray& html) const;

    ViewerSession& m_s;
    DocumentPackage& m_package;
    std::function<QByteArray()> m_headerFooterZip;
    DocumentPackage::Status m_status = DocumentPackage::Status::Missing;
};

} // namespace vx::viewer
