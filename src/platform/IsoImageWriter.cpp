/*
 * Builds an ISO 9660 image of a folder tree with libarchive. writeIsoImage lists every entry under
 * the folder and sorts them. It streams each entry into an iso9660 writer aimed at a temporary
 * file beside the target, reporting bytes to the optional progress sink, then moves the temporary
 * file over the target with atomicReplace. isoVolumeId makes the volume label from a prefix and a
 * version.
 */
#include "IsoImageWriter.h"

#include "AtomicFile.h"
#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace vx {

// ISO 9660 volume identifiers allow upper-case letters, digits and underscore, in up to 32
// characters. Anything else becomes an underscore, so prefix "vx" and version "1.2" give "VX1_2".
QString isoVolumeId(const QString& prefix, const QString& version) {
    QString out;
    for (const QChar c : (prefix + version).toUpper()) {
        const bool d = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        out += d ? c : QLatin1Char('_');
    }
    return out.left(32);
}

namespace {

// Deleters that let unique_ptr free the writer and each entry on every early return.
struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("cannot write the image");
}

} // namespace

Result writeIsoImage(const QString& folder, const QString& imagePath, const QString& volumeId, ProgressSink* progress) {
    const QString root = QDir(toNativePath(folder)).absolutePath();
    const QString target = toNativePath(imagePath);
    if (!QFileInfo(root).isDir())
        return Result::failure(QStringLiteral("no such folder: ") + root);

    // Everything to write, in a fixed order, links as links.
    QStringList paths;
    qint64 totalBytes = 0;
    // Hidden and system entries are included. Only regular files that are not links add to
    // totalBytes, matching the bytes the copy loop reads later.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        paths << p;
        const QFileInfo info(p);
        if (info.isFile() && !info.isSymLink())
            totalBytes += info.size();
    }
    // Sorting fixes the order in the image and puts each folder before its contents, since a path
    // sorts before any longer path it begins.
    paths.sort();

    // The temporary file sits in the target's folder under a dotted name. It is closed at once
    // because libarchive opens it by name, and the QTemporaryFile object deletes it on every
    // failure or cancellation return.
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return Result::failure(temp.errorString());
    temp.close();

    std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
    // Rock Ridge and Joliet extensions keep long names, permissions and links that plain ISO 9660
    // cannot hold.
    const QByteArray options = "iso9660:rockridge,iso9660:joliet,iso9660:volume-id=" + volumeId.toLatin1();
    if (archive_write_set_format_iso9660(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), options.constData()) != ARCHIVE_OK ||
        archive_write_open_filename(a.get(), QFile::encodeName(temp.fileName()).constData()) != ARCHIVE_OK)
        return Result::failure(archiveError(a.get()));

    if (progress)
        progress->setTotal(totalBytes);
    qint64 done = 0;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (const QString& path : paths) {
        if (progress && progress->cancelled())
            return Result::cancelled();
        const QFileInfo info(path);
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), QDir(root).relativeFilePath(path).toUtf8().constData());
        archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
        QFile file(path);
        // Links are tested first because isDir and isFile describe a link's target; the link is
        // stored as a link and its target is never read.
        if (info.isSymLink()) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink_utf8(entry.get(), info.symLinkTarget().toUtf8().constData());
        } else if (info.isDir()) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else if (info.isFile()) {
            if (!file.open(QIODevice::ReadOnly))
                return Result::failure(file.errorString() + QStringLiteral(": ") + path);
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), info.isExecutable() ? 0755 : 0644);
            archive_entry_set_size(entry.get(), file.size());
        } else {
            continue; // sockets, pipes, devices have no place on a CD
        }
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            return Result::failure(archiveError(a.get()));
        // Only regular files were opened, so this loop copies data for them alone, 64 KiB at a
        // time, stopping at a read of zero bytes.
        while (file.isOpen()) {
            const qint64 n = file.read(block.data(), block.size());
            if (n < 0)
                return Result::failure(file.errorString() + QStringLiteral(": ") + path);
            if (n == 0)
                break;
            // A short write counts as failure; cancellation is checked after each block as well as
            // before each entry.
            if (archive_write_data(a.get(), block.constData(), size_t(n)) != n)
                return Result::failure(archiveError(a.get()));
            done += n;
            if (progress) {
                progress->setPosition(done);
                if (progress->cancelled())
                    return Result::cancelled();
            }
        }
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return Result::failure(archiveError(a.get()));
    // A temporary file is private; the image is an ordinary file to burn or share.
    QFile::setPermissions(temp.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString error;
    if (!atomicReplace(temp.fileName(), target, &error))
        return Result::failure(error);
    // The file now lives under the target's name, so the temporary object must not try to remove
    // it.
    temp.setAutoRemove(false);
    return Result::success();
}

} // namespace vx
