/*
 * Turns a selected catalogue node into page decisions and debounce delays, and builds its web
 * address. It writes and reads the date-and-version comment that packages carry, and opens the
 * package. decidePage and progressFollowsViewer share one size test against the node's Signature.
 * parseArchiveComment reverses expectedArchiveComment, and patchManifestRecord writes its result
 * into a stored catalogue. DocumentPackage holds its ZipReader in a shared pointer, so each open
 * replaces it while a page still holding the previous reader keeps that reader alive.
 */
#include "PageRoad.h"

#include "viewer/main/DataSourceList.h"

#include "platform/Paths.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

qint64 signatureSize(const QString& signature) {
    bool ok = false;
    // Surrounding whitespace is ignored; text, zero or a negative value gives 0, so such a node
    // never counts as large.
    const qint64 n = signature.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

bool progressFollowsViewer(int progressThreshold, const QString& signature) {
    // Example: threshold 10 gives 102400 bytes, so a Signature of 200000 returns true; a threshold
    // of 65 or more always gives false.
    return progressThreshold < 65 && qint64(progressThreshold) * 10240 < signatureSize(signature);
}

PageDecision decidePage(const TQueltTreeNode* node, bool firstNode, int progressThreshold) {
    PageDecision d;
    if (!node)
        return d;
    d.homePage = firstNode;
    // Children are checked before the file name, so a parent node with a ".jpg" file still gets a
    // folder page.
    if (node->HasChildren() || node->GetCount() > 0) {
        d.kind = PageKind::Folder;
        return d;
    }
    // The extension is compared in lower case, so ".JPG" is a photo too.
    if (node->Primary_Filename.toLower().endsWith(QLatin1String(".jpg"))) {
        d.kind = PageKind::Photo;
        return d;
    }
    d.kind = PageKind::Document;
    // The first node never gets the loading page. Other nodes get it only when the threshold is at
    // most 64 and the package exceeds threshold × 10240 bytes, the same test as
    // progressFollowsViewer.
    d.loadingPage =
        !firstNode && progressThreshold <= 64 && qint64(progressThreshold) * 10240 < signatureSize(node->Signature);
    return d;
}

int treeChangeDelay(bool repeatedChange, bool folder) {
    if (!repeatedChange)
        return 50;
    return folder ? 1250 : 500;
}

int catalogsChangeDelay(bool repeatedChange) {
    return repeatedChange ? 500 : 50;
}

bool popoutAllowed(const QString& sourceId) {
    // Only the ids "2" to "5" qualify; the comparison is exact, so "02" or " 2" is refused.
    return sourceId == QLatin1String("2") || sourceId == QLatin1String("3") || sourceId == QLatin1String("4") ||
           sourceId == QLatin1String("5");
}

QString catalogWebAddress(const QString& updateBaseUrl, const QString& sourceId, bool folder, const QString& recordId,
                          const QString& filename) {
    QString base = updateBaseUrl;
    // The marker is removed wherever it occurs, in any case; 15 is its length.
    const qsizetype cut = base.indexOf(QLatin1String("tavro_catalogs/"), 0, Qt::CaseInsensitive);
    if (cut >= 0)
        base.remove(cut, 15);
    QString address;
    if (folder) {
        static const struct {
            const char* id;
            const char* path;
        } paths[] = {{"2", "Division/Division.html#"},       {"3", "North_America/North_America.html#"},
                     {"4", "Canada/Canada.html#"},           {"5", "EMEA/EMEA.html#"},
                     {"9", "Data_Sheets/Data_Sheets.html#"}, {"7", "Photos/Photos.html#"}};
        QString path;
        // An id not in the table leaves the path empty, giving base plus record id; the ids are
        // distinct, so at most one entry matches.
        for (const auto& p : paths)
            if (sourceId == QLatin1String(p.id))
                path = QLatin1String(p.path);
        address = base + path + recordId;
    } else {
        // Documents use the file name without its last extension twice: "pump.zip" gives base +
        // "pump/pump.html".
        QString name = filename;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
        address = base + name + QLatin1Char('/') + name + QStringLiteral(".html");
    }
    // The whole address is lowercased, base included, and anything past 255 characters is dropped.
    return address.toLower().left(255);
}

QString expectedArchiveComment(TDateTime lastModified, qint32 version) {
    const QDate d = toQDate(lastModified);
    // Month and day are zero-padded to two digits, so with a four-digit year the dot sits at index
    // 8, which parseArchiveComment relies on.
    return d.toString(QStringLiteral("MMddyyyy")) + QLatin1Char('.') + QString::number(version);
}

std::optional<ArchiveStamp> parseArchiveComment(const QString& comment) {
    // At least the eight date digits, the dot and one version character are needed.
    if (comment.size() < 10 || comment.at(8) != QLatin1Char('.'))
        return std::nullopt;
    bool okM = false, okD = false, okY = false, okV = false;
    const int month = comment.mid(0, 2).toInt(&okM);
    const int day = comment.mid(2, 2).toInt(&okD);
    const int year = comment.mid(4, 4).toInt(&okY);
    const qint32 version = comment.mid(9).toInt(&okV);
    // toInt would accept a sign such as "-1" in a field, so each of the first eight characters
    // must also be a digit.
    for (int i = 0; i < 8; ++i)
        if (!comment.at(i).isDigit())
            return std::nullopt;
    // QDate rejects impossible dates such as month 13, which gives nullopt; the version part may
    // be any integer toInt accepts, including a negative one.
    const QDate date(year, month, day);
    if (!okM || !okD || !okY || !okV || !date.isValid())
        return std::nullopt;
    return ArchiveStamp{fromQDate(date), version};
}

bool patchManifestRecord(const QString& manifestPath, const QString& recordId, const ArchiveStamp& stamp,
                         QString* error) {
    // The whole catalogue is loaded; on a load failure its error text is passed on and the file
    // stays untouched.
    TQueltTree tree;
    const TreeFileResult r = tree.LoadFromFile(manifestPath);
    if (!r.ok()) {
        if (error)
            *error = r.error;
        return false;
    }
    for (int i = 0; i < tree.GetCount(); ++i) {
        TQueltTreeNode* n = tree.GetItem(i);
        // Only the first record with this id is patched, and the tree is saved straight away.
        if (n && n->Record_ID == recordId) {
            n->Last_Modified = stamp.date;
            n->Version = stamp.version;
            return tree.SaveToFile(manifestPath, QStringLiteral("1.0"), error);
        }
    }
    // When no id matches, nothing is written and error names the id.
    if (error)
        *error = QStringLiteral("no record ") + recordId;
    return false;
}

DocumentPackage::Status DocumentPackage::open(const QString& sourceDir, const QString& filename) {
    // The reader of the last package may still serve its page.
    m_zip = std::make_shared<ZipReader>();
    // The path is cleared before any check, so a failed open leaves path() empty.
    m_path.clear();
    // A name that fails isSafeName is reported as Missing without touching the disk.
    if (!isSafeName(filename))
        return Status::Missing;
    const auto found = findInFolder(toNativePath(sourceDir), filename);
    if (!found || !QFileInfo(*found).isFile())
        return Status::Missing;
    m_path = *found;
    if (m_zip->open(m_path))
        return Status::Ok;
    // Only a package that fails the archive test is damaged; one we cannot read now is kept.
    QFile probe(m_path);
    // A file that cannot even be opened for reading counts as OpenError, not Damaged.
    if (!probe.open(QIODevice::ReadOnly))
        return Status::OpenError;
    probe.close();
    // If testZipFile passes although ZipReader failed, the result is OpenError; only a failed test
    // gives Damaged.
    return testZipFile(m_path) ? Status::OpenError : Status::Damaged;
}

bool DocumentPackage::hasChangesMember() const {
    // The substring may appear anywhere in a member name, in any case.
    for (const QString& n : m_zip->names())
        if (n.contains(QLatin1String("_changes"), Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QByteArray> DocumentPackage::member(const QString& name, bool* error, qint64 maxSize) const {
    if (error)
        *error = false;
    // A package that never opened returns nullopt with error false, the same as a missing member.
    if (!m_zip->isOpen())
        return std::nullopt;
    const QStringList names = m_zip->names();
    int index = -1;
    // There is no break, so among names that differ only in case the last one is read.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        return std::nullopt;
    auto data = m_zip->readAt(index, maxSize);
    // A present member that readAt cannot deliver sets error, which tells an oversized or damaged
    // member apart from an absent one.
    if (!data && error)
        *error = true;
    return data;
}

QByteArray missingFileHtml() {
    static const char* const lines[] = {
        "<html>",
        "<head>",
        "<style type=\"text/css\">",
        "<!--",
        ".Large {font-family: Arial, Helvetica, sans-serif; font-size: 24px; font-weight: bold; text-align: center;}",
        ".Medium {font-family: Arial, Helvetica, sans-serif; font-size: 14px; font-weight: bold;}",
        "-->",
        "</style>",
        "</head>",
        "<body bgcolor=\"#FFFFFF\" text=\"#000000\">",
        "<table width=\"720\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">",
        "<tr><td>&nbsp;</td></tr>",
        "<tr><td bgcolor=\"#666666\">",
        "<table width=\"100%\" border=\"0\" cellpadding=\"20\" cellspacing=\"1\">",
        "<tr><td bgcolor=\"#EFEFEF\">",
        "<p class=\"Large\">Quelt Varnex</p>",
        "<p class=\"Medium\">The file you selected could not ",
        "be found. Try running an update to retrieve any missing files.</p>",
        "<p class=\"Medium\">You ",
        "may adjust your connection settings and select which files to subscribe to by ",
        "clicking on the menu item 'Update&quot; and then clicking on &quot;Update Settings...&quot;</p>",
        "</td></tr>",
        "</table>",
        "</td></tr>",
        "</table>",
        "</body>",
        "</html>",
    };
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

QString changesMemberName(const QString& primary) {
    QString base = primary;
    // Only the last extension is replaced: "a.b.htm" gives "a.b_changes.HTML", and a name without
    // a dot just gets the suffix.
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return base + QStringLiteral("_changes.HTML");
}

} // namespace vx::viewer
