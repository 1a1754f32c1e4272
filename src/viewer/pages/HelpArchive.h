#pragma once
// The help archive "Tavro_Help.KV" without its window: the archive test and version, the
// rewrite of its HTML member, its pictures, the table of contents from the loaded sections and
// what a click on a link of the help may do.
#include "catalog/HelpContents.h"
#include "platform/ZipArchive.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vx {
class TKVInfo;
}

namespace vx::viewer {

using vx::BuildHelpContents;
using vx::ClassifyHelpLink;
using vx::FindHelpTopic;
using vx::HelpContentsNode;
using vx::HelpLinkAction;

inline const QString kHelpArchiveName = QStringLiteral("Tavro_Help.KV");
inline const QString kHelpMember = QStringLiteral("Help.HTML");
using vx::kHelpFooterName;
using vx::kHelpHeaderName;
using vx::kHelpLogoName;

// Members bigger than this are refused: the help document and its pictures are far smaller.
inline constexpr qint64 kHelpMaxMember = 64LL * 1024 * 1024;

struct HelpRewriteOptions {
    bool withHeaderFooter = true;
    QString headerFooterDir; // native folder with a trailing "/"
    bool forceArial = false;
};

// The rewrite of a help member's text (Windows-1252 bytes): "(http:" links, the body colours or
// the "<TSNav" blocks turned into sections, the header and footer tags, the em dash right after a
// tag, and with "Force Arial" the two Futura font lists.
QByteArray RewriteHelpText(QByteArray text, const HelpRewriteOptions& options);

class HelpArchive {
public:
    // Opens the archive and reads every entry to its end (at most maxTotal bytes inflated); false
    // when either fails.
    bool Open(const QString& path, qint64 maxTotal = 2LL * 1024 * 1024 * 1024);
    bool isOpen() const { return m_zip.isOpen(); }
    void Close() { m_zip.close(); }
    QString Version() const { return m_zip.comment(); }
    // The rewritten member; empty when no entry has that name or it does not read.
    QByteArray Member(const QString& name, const HelpRewriteOptions& options) const;
    // A picture the document names: the member of that name (any folder part dropped).
    std::optional<QByteArray> Picture(const QString& name) const;
    const ZipReader& zip() const { return m_zip; }

private:
    ZipReader m_zip;
};

// A damaged archive is deleted only when the entry test failed and it lies in a local folder
// (a gateway's share is read by other Viewers too).
inline bool ShouldDeleteDamagedHelp(bool entryTestFailed, bool networkFolder) {
    return entryTestFailed && !networkFolder;
}

} // namespace vx::viewer
