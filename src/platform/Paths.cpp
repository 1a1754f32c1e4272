#include "Paths.h"

#include <QDir>
#include <QFileInfo>

namespace vx {

QString toNativePath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString toSystemPath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p;
}

bool isSafeName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString toNativeFolder(const QString& folder) {
    QString f = toNativePath(folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

std::optional<QString> checkedJoin(const QString& folder, const QString& name) {
    if (!isSafeName(name))
        return std::nullopt;
    if (toNativePath(folder).isEmpty())
        return name;
    return toNativeFolder(folder) + name;
}

namespace {

QString joinNative(const QString& base, const QString& name) {
    if (base.isEmpty())
        return name;
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

// The real name of the entry of folder that matches name, exact match first.
std::optional<QString> matchEntry(const QString& folder, const QString& name) {
    const QString dirPath = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (QFileInfo::exists(joinNative(dirPath, name)))
        return name;
    QDir dir(dirPath);
    if (!dir.exists())
        return std::nullopt;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> findInFolder(const QString& folder, const QString& name) {
    if (!isSafeName(name))
        return std::nullopt;
    const QString f = toNativePath(folder);
    auto entry = matchEntry(f, name);
    if (!entry)
        return std::nullopt;
    return joinNative(f, *entry);
}

std::optional<QString> resolveCaseInsensitive(const QString& path) {
    const QString p = toNativePath(path);
    if (p.isEmpty())
        return std::nullopt;
    if (QFileInfo::exists(p))
        return p;
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString base = p.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        auto entry = matchEntry(base, part);
        if (!entry)
            return std::nullopt;
        base = joinNative(base, *entry);
    }
    return base;
}

} // namespace vx
