#pragma once
// A file is replaced by writing a temporary file in the same folder and renaming it over the old
// one; the old file is never deleted first, so a failure leaves either the old or the new file.
#include <QByteArray>
#include <QString>

namespace vx {

// Writes all of data to an open file, through short writes and interruptions. On failure errno
// says why (EIO for a write that wrote nothing).
bool writeAll(int fd, const char* data, qint64 size);

// A file written beside its destination with plain system calls, every write checked, and renamed
// over it only when whole; going away unfinished, it removes what it wrote. It does not sync to
// disk: a staged download or copy lost in a crash is fetched or copied again. (A buffered writer
// reports a failed write, a full disk, only when flushed, and would commit the empty file.)
class StagedFile {
public:
    explicit StagedFile(const QString& destination);
    ~StagedFile() { cancel(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // New files get the usual mode (0666 less the umask), so a shared data folder stays readable.
    bool open();
    bool write(const char* data, qint64 size);
    // Back to empty, for a request sent again (after a proxy challenge).
    bool restart();
    bool commit();
    void cancel();
    // The system's message of the last failure.
    QString error() const { return m_error; }

private:
    void noteError();

    QByteArray m_destination;
    QByteArray m_name; // the file being written, empty when there is none
    int m_fd = -1;
    QString m_error;
};

// Whether a write waits until the data is on the disk before the rename.
enum class FileSync { Durable, Unsynced };

// Writes data to path through a temporary file in the same folder and an atomic rename. The
// temporary (".NAME.XXXXXX", mode 0600) gets its final mode only once it is complete.
// permissions: -1 keeps those of an existing file (or the default), else the mode to set (0600).
bool atomicWriteFile(const QString& path, const QByteArray& data, int permissions = -1, QString* error = nullptr,
                     FileSync sync = FileSync::Durable);

// Removes the temporaries that an interrupted atomicWriteFile or atomicCopyFile of path left
// beside it (".NAME.XXXXXX"). Only for files one process alone writes (an installation's).
void removeStaleTemporaries(const QString& path);

// Copies source over target through a temporary file beside the target and a rename, keeping the
// source's permissions and modification time. A failure leaves the target as it was.
bool atomicCopyFile(const QString& source, const QString& target, QString* error = nullptr);

// Moves a finished file (a staged "~" file, say) over target in one step. Both must be on one file
// system; otherwise the source is first copied to a temporary name in the target folder.
// The source is gone afterwards only when the move succeeded.
bool atomicReplace(const QString& source, const QString& target, QString* error = nullptr);

} // namespace vx
