/*
 * Turns a catalogue node's package into what a document page shows. open() must run first: it
 * stores the package status in m_status, and read() branches on that status before filling a
 * DocumentContent through correctStamp() and readDocument(). Document members pass through
 * rewriteDocumentHtml with options taken from the session's folders, its display settings and the
 * "Force Arial" registry value. prepareHeaderFooter() fills the folder that the rewrite's header
 * and footer tags point at.
 */
#include "DocumentLoad.h"

#include "viewer/main/DocumentHtml.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/pages/MarkupRewrite.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/ZipArchive.h"
#include "update/UpdateSettingNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

namespace vs = viewersettings;

namespace {

const QString kCorrupt = QStringLiteral("This file is corrupt and cannot be read.");

// Read from the registry on every call, so a changed setting takes effect at the next load.
bool forceArial() {
    return ReadRegBool(vs::kAppSection, vs::kForceArial.name, vs::kForceArial.fallback);
}

} // namespace

// Session and package are held by reference and must outlive this object; headerFooterZip is
// called only from prepareHeaderFooter().
DocumentLoad::DocumentLoad(ViewerSession& session, DocumentPackage& package,
                           std::function<QByteArray()> headerFooterZip)
    : m_s(session), m_package(package), m_headerFooterZip(std::move(headerFooterZip)) {}

// Overwrites m_status. read() uses whatever status the latest open() or photo() left, or Missing
// when neither has run.
DocumentPackage::Status DocumentLoad::open(const TQueltTreeNode& node) {
    m_status = m_package.open(m_s.source().FSourceDir, node.Filename);
    return m_status;
}

void DocumentLoad::prepareHeaderFooter() {
    const QString hf = m_s.folders().FHeaderFooterDir;
    // There is nothing to do without a configured folder, or when all three template files exist.
    // If any one of them is missing, the whole archive is extracted again over the folder.
    if (hf.isEmpty() || (QFileInfo::exists(hf + QStringLiteral("Header.html")) &&
                         QFileInfo::exists(hf + QStringLiteral("Footer.html")) &&
                         QFileInfo::exists(hf + QStringLiteral("QueltLogo.gif"))))
        return;
    QDir().mkpath(hf);
    ZipReader templates;
    // With no callback, or an archive that does not open, nothing is extracted, and the Force
    // Arial step below still runs on whatever Header.html is there.
    if (m_headerFooterZip && templates.openData(m_headerFooterZip()))
        templates.extractAll(hf);
    // Only freshly extracted templates get the font change, because the function returned above
    // when all three files already existed. Footer.html is never rewritten.
    if (!forceArial())
        return;
    QFile header(hf + QStringLiteral("Header.html"));
    if (header.open(QIODevice::ReadOnly)) {
        const QByteArray text = removeFuturaFonts(header.readAll());
        header.close();
        atomicWriteFile(hf + QStringLiteral("Header.html"), text);
    }
}

DocumentContent DocumentLoad::read(TQueltTreeNode& node, const DocumentLoadOptions& options) {
    DocumentContent c;
    c.status = m_status;
    // Missing returns at once, and so does a damaged package of local data, so neither gets
    // retired text or placeholders. The other cases fall through to them.
    switch (c.status) {
    case DocumentPackage::Status::Missing:
        c.html = missingFileHtml();
        return c;
    case DocumentPackage::Status::Damaged:
        // A damaged package is deleted only for local data; the caller then reopens the node,
        // which finds the file gone. On network data the file is left in place and the corrupt
        // message is shown.
        if (!m_s.folders().FNetworkData) {
            QFile::remove(m_package.path());
            c.reopen = true;
            return c;
        }
        c.messages << kCorrupt;
        break;
    case DocumentPackage::Status::OpenError:
        // Busy or not ours to read: the file stays.
        c.messages << kCorrupt;
        break;
    case DocumentPackage::Status::Ok:
        // The stamp is corrected before reading, so the placeholders built below use the package's
        // date and version.
        if (options.correctStamp)
            correctStamp(node, c);
        readDocument(node, options, c);
        break;
    }
    if (node.ImageIndex() > 1)
        c.retired = retiredText(node);
    c.placeholders = placeholders(node, m_s.source().FSourceName);
    return c;
}

void DocumentLoad::correctStamp(TQueltTreeNode& node, DocumentContent& c) {
    const QString comment = m_package.comment();
    // When the package comment matches the one expected from the node's own date and version,
    // nothing changes; a comment that does not parse is ignored as well.
    if (comment == expectedArchiveComment(node.Last_Modified, node.Version))
        return;
    const auto stamp = parseArchiveComment(comment);
    if (!stamp)
        return;
    node.Last_Modified = stamp->date;
    node.Version = stamp->version;
    c.stampCorrected = true;
    // Only that record changes on disk: the file keeps every item the user does not see.
    if (m_s.folders().FNetworkData)
        return;
    // When Catalog.man is not found in the source folder, the manifest stays as it is while the
    // node keeps the new stamp.
    if (const auto manifest = findInFolder(toNativePath(m_s.source().FSourceDir), QStringLiteral("Catalog.man")))
        patchManifestRecord(*manifest, node.Record_ID, *stamp);
}

void DocumentLoad::readDocument(const TQueltTreeNode& node, const DocumentLoadOptions& options, DocumentContent& c) {
    bool error = false;
    // error is set only when reading the member failed; an absent member leaves html empty with no
    // message. A second print text is made only when larger fonts are on and html is not empty;
    // otherwise printText stays empty and printing uses html, which then already has normal sizes.
    c.html = html(m_s, m_package, node.Primary_Filename, true, false, &error);
    if (error)
        c.messages << QStringLiteral("Unable to load the file. An unexpected error occured.");
    // Printing takes the document without the larger fonts.
    if (m_s.display().FLargerFonts && !c.html.isEmpty())
        c.printText = html(m_s, m_package, node.Primary_Filename, true, true);
    if (options.homePage) {
        c.html = homePage(c.html);
        if (!c.printText.isEmpty())
            c.printText = homePage(c.printText);
    }
    c.packagePath = m_package.path();
    c.package = m_package.shared();
    c.baseFolder = QFileInfo(m_package.path()).absolutePath() + QLatin1Char('/');
    if (!m_package.hasChangesMember())
        return;
    // The changes member is rewritten without header and footer tags, and so without a template
    // folder, inside bestEffort. c.changes stays empty when the member is absent or empty.
    bestEffort(lcViewer(), "reading the changes page", [&] {
        DocumentRewriteOptions o;
        o.headerFooter = false;
        o.forceArial = forceArial();
        o.largerFonts = m_s.display().FLargerFonts;
        const auto member = m_package.member(changesMemberName(node.Primary_Filename));
        if (member && !member->isEmpty())
            c.changes = rewriteDocumentHtml(*member, o);
    });
}

QByteArray DocumentLoad::homePage(const QByteArray& text) const {
    HomePageOptions o;
    o.productVersion = m_s.program().productVersion;
    o.fileVersion = m_s.program().fileVersion;
    o.gatewayProblem = gatewayConfigurationProblem();
    const TQueltTreeNode* source = AsQuelt(m_s.Catalogs.GetSelected());
    // This is 0 when no catalogue node is selected, or when AsQuelt gives no TQueltTreeNode for
    // the selection.
    o.lastUpdate = source ? source->Last_Modified : 0;
    o.sourceName = m_s.source().FSourceName;
    return rewriteHomePage(text, o);
}

QByteArray DocumentLoad::photo(const TQueltTreeNode& node) {
    // This goes through open(), so it also replaces the m_status that a later read() relies on.
    // The member comes back raw, not rewritten, and is empty when missing.
    if (open(node) != DocumentPackage::Status::Ok)
        return {};
    return m_package.member(node.Primary_Filename).value_or(QByteArray());
}

QByteArray DocumentLoad::html(const ViewerSession& session, const DocumentPackage& package, const QString& member,
                              bool withHeaderFooter, bool forPrint, bool* error) {
    bool failed = false;
    const auto text = package.member(member, &failed);
    if (error)
        *error = failed;
    if (failed || !text)
        return {};
    DocumentRewriteOptions o;
    o.headerFooter = withHeaderFooter;
    o.headerFooterDir = session.folders().FHeaderFooterDir;
    o.forceArial = forceArial();
    o.largerFonts = session.display().FLargerFonts && !forPrint;
    return rewriteDocumentHtml(*text, o);
}

QList<Placeholder> DocumentLoad::placeholders(const TQueltTreeNode& node, const QString& sourceName) {
    // Each name is replaced in the document view; the two fixed widths 726 and 720 both become
    // 710.
    return {{QStringLiteral("[title]"), node.Text()},
            {QStringLiteral("[id]"), node.Record_ID},
            {QStringLiteral("[division]"), sourceName},
            {QStringLiteral("[version]"), QString::number(node.Version)},
            {QStringLiteral("[date]"), FormatDateText(QStringLiteral("m/d/yyyy"), true, node.Last_Modified)},
            {QStringLiteral("width=\"726\""), QStringLiteral("width=\"710\"")},
            {QStringLiteral("width=\"720\""), QStringLiteral("width=\"710\"")}};
}

QString DocumentLoad::retiredText(const TQueltTreeNode& node) {
    return QStringLiteral("Retired on ") +
           FormatDateText(QStringLiteral("dddd - mmmm d^, yyyy"), true, node.Discontinued_Date);
}

bool DocumentLoad::gatewayConfigurationProblem() {
    namespace us = updatesettings;
    return IsGatewayConfigurationProblem(
        ReadRegBool(us::kSection, us::kInternetUpdate.name, us::kInternetUpdate.fallback),
        ReadRegString(us::kSection, us::kAlternateFileLocation.name, QString()));
}

} // namespace vx::viewer
