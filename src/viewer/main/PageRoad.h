#pragma once
// The rules of the road from a selected catalogue node to its page: the debounce, the kind of page,
// the loading page, the archive comment of a package and the correction of the catalogue from it,
// the package itself, and the catalogue web site's address of a node.
#include "catalog/QueltTree.h"
#include "platform/ZipArchive.h"

#include <QString>

#include <memory>
#include <optional>

namespace vx::viewer {

enum class PageKind { None, Folder, Photo, Document };

struct PageDecision {
    PageKind kind = PageKind::None;
    bool loadingPage = false; // the loading page shows first
    bool homePage = false;    // the catalogue's first node
};

// The package size a node's Signature gives (0 when it is no number).
qint64 signatureSize(const QString& signature);
PageDecision decidePage(const TQueltTreeNode* node, bool firstNode, int progressThreshold);
// The document page follows the viewer's loading (else the status bar says to wait).
bool progressFollowsViewer(int progressThreshold, const QString& signature);
// Debounce of the catalogue tree: 50 ms after a mouse press, else 1250 (folder) or 500 ms.
int treeChangeDelay(bool repeatedChange, bool folder);
// Debounce of the data-source list.
int catalogsChangeDelay(bool repeatedChange);

// Sources whose documents open in pop-out windows.
bool popoutAllowed(const QString& sourceId);
// The address of a node on the catalogue web site (Alt-click): lower case, at most 255 characters.
QString catalogWebAddress(const QString& updateBaseUrl, const QString& sourceId, bool folder, const QString& recordId,
                          const QString& filename);

// The archive comment a package of this date and version carries: "mmddyyyy.version".
QString expectedArchiveComment(TDateTime lastModified, qint32 version);
struct ArchiveStamp {
    TDateTime date = 0;
    qint32 version = 0;
};
// The date and version of a comment; nothing when it does not parse.
std::optional<ArchiveStamp> parseArchiveComment(const QString& comment);
// Sets date and version of the record with this id in a stored catalogue (the file is loaded,
// patched and written back atomically; every other record stays as stored).
bool patchManifestRecord(const QString& manifestPath, const QString& recordId, const ArchiveStamp& stamp,
                         QString* error = nullptr);

// A document or photo package opened for one page.
class DocumentPackage {
public:
    enum class Status {
        Ok,
        Missing,   // no such file (or its name is not a plain name)
        OpenError, // the file is there but cannot be read now (busy, no permission)
        Damaged    // the file fails the archive test
    };
    Status open(const QString& sourceDir, const QString& filename);
    const QString& path() const { return m_path; }
    ZipReader& zip() { return *m_zip; }
    // The open archive for the page that shows the document (it reads its pictures from it):
    // the package is opened once. A later open() starts a new reader and leaves this one to the
    // page. Null when the package is not open.
    std::shared_ptr<const ZipReader> shared() const { return m_zip->isOpen() ? m_zip : nullptr; }
    QString comment() const { return m_zip->comment(); }
    // A member whose name contains "_changes" (any case).
    bool hasChangesMember() const;
    // A member (name without regard to case, a later equal name winning); error is set when the
    // member is there but over maxSize or damaged.
    std::optional<QByteArray> member(const QString& name, bool* error = nullptr,
                                     qint64 maxSize = kZipDefaultMaxMemberSize) const;

private:
    QString m_path;
    std::shared_ptr<ZipReader> m_zip = std::make_shared<ZipReader>();
};

// The missing-file page (the main window's "MissingFileHTML", its lines joined by line breaks).
QByteArray missingFileHtml();

// The changes page member of an HTML member: its extension replaced by "_changes.HTML".
QString changesMemberName(const QString& primary);

} // namespace vx::viewer
