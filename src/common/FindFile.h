#pragma once
// Lists the files that match a mask in a folder and, when asked, in its subfolders. Paths are
// kept in the system's form ("\" between names, the folder ending in "\").
#include <QObject>
#include <QString>
#include <QStringList>

namespace vx {

enum TFileAttrKind { ffaReadOnly, ffaHidden, ffaSysFile, ffaVolumeID, ffaDirectory, ffaArchive, ffaAnyFile };

// A set of TFileAttrKind, one bit per kind.
using TFileAttr = unsigned;
constexpr TFileAttr fileAttr(TFileAttrKind kind) {
    return 1u << kind;
}

// Masks follow the Windows rules without regard to case (matchesMask): "*" any run, "?" one
// character, "*.*" every name. Symbolic links to folders are listed but never walked into. Each
// folder's matches are listed sorted by name without regard to case, then its subfolders are
// searched in the same order.
class TFindFile : public QObject {
    Q_OBJECT
public:
    explicit TFindFile(QObject* owner = nullptr);

    QString Path() const { return m_path; }
    // Accepts only an existing folder (adding the trailing "\"); anything else keeps the path.
    void setPath(const QString& path);
    QString FileMask() const { return m_mask; }
    void setFileMask(const QString& mask) { m_mask = mask; }
    TFileAttr FileAttr() const { return m_attr; }
    void setFileAttr(TFileAttr attr) { m_attr = attr; }
    bool InSubFolders() const { return m_inSubFolders; }
    void setInSubFolders(bool on) { m_inSubFolders = on; }
    bool StopOnFirst() const { return m_stopOnFirst; }
    void setStopOnFirst(bool on) { m_stopOnFirst = on; }

    // Empties both result lists and searches from Path.
    void Execute();
    // The files found, as full paths.
    const QStringList& GetFiles() const { return m_files; }
    // Their sizes in bytes as decimal texts, line for line with GetFiles.
    const QStringList& GetSizes() const { return m_sizes; }

private:
    void searchFolder(const QString& folder);

    QString m_path;
    QString m_mask = QStringLiteral("*.*");
    TFileAttr m_attr = fileAttr(ffaAnyFile);
    bool m_inSubFolders = false;
    bool m_stopOnFirst = false;
    QStringList m_files;
    QStringList m_sizes;
};

} // namespace vx
