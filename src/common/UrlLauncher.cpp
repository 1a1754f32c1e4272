#include "common/UrlLauncher.h"

#include "platform/Paths.h"

#include <QDesktopServices>

namespace vx {

namespace {

bool desktopOpener(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

TURL::Opener& currentOpener() {
    static TURL::Opener opener = desktopOpener;
    return opener;
}

} // namespace

TURL::TURL(QObject* owner) : QObject(owner) {}

QString TURL::Prefix(TURLType type) {
    switch (type) {
    case utFile:
        return QStringLiteral("file://");
    case utFtp:
        return QStringLiteral("ftp://");
    case utGopher:
        return QStringLiteral("gopher://");
    case utHttp:
        return QStringLiteral("http://");
    case utHttps:
        return QStringLiteral("https://");
    case utMailto:
        return QStringLiteral("mailto:");
    case utNews:
        return QStringLiteral("news:");
    case utTelnet:
        return QStringLiteral("telnet:");
    case utWais:
        return QStringLiteral("wais:");
    }
    return QString();
}

QUrl TURL::Address() const {
    // A file address is a path of this system ("\" or "/"); it must reach the desktop as a
    // proper file URL, with its blanks and "#" escaped rather than read as URL syntax.
    if (m_type == utFile) {
        QString path = m_url;
        if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            return QUrl(path, QUrl::TolerantMode);
        return QUrl::fromLocalFile(toNativePath(path));
    }
    return QUrl(Prefix(m_type) + m_url, QUrl::TolerantMode);
}

bool TURL::Execute() const {
    if (m_url.isEmpty())
        return false;
    const QUrl address = Address();
    if (!address.isValid())
        return false;
    return currentOpener()(address);
}

TURL::Opener TURL::setOpener(Opener opener) {
    Opener old = currentOpener();
    currentOpener() = opener ? std::move(opener) : Opener(desktopOpener);
    return old;
}

} // namespace vx
