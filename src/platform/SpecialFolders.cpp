/*
 * Resolves shell folders from environment variables on every call, falling back to fixed paths or
 * paths under the home folder. Each value is cleaned of doubled and trailing separators.
 */
#include "SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

namespace vx {

namespace {

// Unset and empty variables both count as absent; "/home/a//docs/" becomes "/home/a/docs".
QString env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? QDir::cleanPath(QString::fromLocal8Bit(v)) : QString();
}

QString home() {
    QString h = env("HOME");
    return h.isEmpty() ? QDir::homePath() : h;
}

// With HOME=/home/ann and XDG_CONFIG_HOME unset, Config gives /home/ann/.config.
QString orHome(const char* variable, const char* below) {
    QString v = env(variable);
    return v.isEmpty() ? QDir::cleanPath(home() + QLatin1Char('/') + QLatin1String(below)) : v;
}

} // namespace

QString specialFolderPath(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::AppData:
        return orHome("XDG_DATA_HOME", ".local/share");
    case SpecialFolder::Config:
        return orHome("XDG_CONFIG_HOME", ".config");
    case SpecialFolder::Documents:
        return orHome("XDG_DOCUMENTS_DIR", "Documents");
    case SpecialFolder::Desktop:
        return orHome("XDG_DESKTOP_DIR", "Desktop");
    case SpecialFolder::Temp: {
        QString t = env("TMPDIR");
        return t.isEmpty() ? QStringLiteral("/tmp") : t;
    }
    case SpecialFolder::ProgramFolder: {
        QString p = env("VARNEX_PROGRAM_DIR");
        if (!p.isEmpty())
            return p;
        // applicationDirPath needs a QCoreApplication, so without one the result is empty.
        return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    }
    case SpecialFolder::CommonAppData: {
        QString m = env("VARNEX_MACHINE_DIR");
        return m.isEmpty() ? QStringLiteral("/var/lib/varnex") : m;
    }
    case SpecialFolder::ProgramFiles:
        return QDir::cleanPath(home() + QStringLiteral("/.local/opt"));
    case SpecialFolder::Applications:
        return orHome("XDG_DATA_HOME", ".local/share") + QStringLiteral("/applications");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}

} // namespace vx
