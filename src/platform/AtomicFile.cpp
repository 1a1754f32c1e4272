#include "AtomicFile.h"

#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {
void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}
} // namespace

bool atomicWriteFile(const QString& path, const QByteArray& data, int permissions, QString* error) {
    const QString native = toNativePath(path);
    QSaveFile f(native);
    if (!f.open(QIODevice::WriteOnly)) {
        setError(error, f.errorString());
        return false;
    }
    if (permissions >= 0)
        ::fchmod(f.handle(), static_cast<mode_t>(permissions));
    if (f.write(data) != data.size()) {
        setError(error, f.errorString());
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        setError(error, f.errorString());
        return false;
    }
    return true;
}

bool atomicReplace(const QString& source, const QString& target, QString* error) {
    const QByteArray src = QFile::encodeName(toNativePath(source));
    const QByteArray dst = QFile::encodeName(toNativePath(target));
    if (std::rename(src.constData(), dst.constData()) == 0)
        return true;
    if (errno != EXDEV) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Another file system: copy beside the target first, then rename over it.
    const QFileInfo t(QFile::decodeName(dst));
    QTemporaryFile tmp(t.absolutePath() + QStringLiteral("/.") + t.fileName() + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    QFile in(QFile::decodeName(src));
    if (!in.open(QIODevice::ReadOnly) || !tmp.open()) {
        setError(error, in.isOpen() ? tmp.errorString() : in.errorString());
        return false;
    }
    char buf[65536];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0 || (n > 0 && tmp.write(buf, n) != n)) {
            setError(error, tmp.errorString());
            return false;
        }
        if (n == 0)
            break;
    }
    if (!tmp.flush()) {
        setError(error, tmp.errorString());
        return false;
    }
    tmp.setPermissions(in.permissions());
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), dst.constData()) != 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    tmp.setAutoRemove(false);
    in.close();
    QFile::remove(QFile::decodeName(src));
    return true;
}

} // namespace vx
