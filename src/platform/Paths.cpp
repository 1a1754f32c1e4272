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

FolderEntries::FolderEntries(const QString& folder) : m_folder(toNativePath(folder)) {
    QDir dir(m_folder.isEmpty() ? QStringLiteral(".") : m_folder);
    if (!dir.exists())
        return;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    m_exact.reserve(entries.size());
    m_folded.reserve(entries.size());
    for (const QString& e : entries) {
        m_exact.insert(e);
        const QString key = e.toCaseFolded();
        if (!m_folded.contains(key))
            m_folded.insert(key, e);
    }
}

std::optional<QString> FolderEntries::find(const QString& name) const {
    if (!isSafeName(name))
        return std::nullopt;
    if (m_exact.contains(name))
        return joinNative(m_folder, name);
    const auto it = m_folded.constFind(name.toCaseFolded());
    if (it == m_folded.cend())
        return std::nullopt;
    return joinNative(m_folder, *it);
}

void FolderEntries::add(const QString& name) {
    if (m_exact.contains(name))
        return;
    m_exact.insert(name);
    const QString key = name.toCaseFolded();
    // The first in name order wins, as in the listing.
    const auto it = m_folded.find(key);
    if (it == m_folded.end())
        m_folded.insert(key, name);
    else if (name < *it)
        *it = name;
}

void FolderEntries::remove(const QString& name) {
    if (!m_exact.remove(name))
        return;
    const QString key = name.toCaseFolded();
    if (m_folded.value(key) != name)
        return;
    m_folded.remove(key);
    for (const QString& e : std::as_const(m_exact))
        if (e.toCaseFolded() == key && (!m_folded.contains(key) || e < m_folded.value(key)))
            m_folded.insert(key, e);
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
