/*
 * Sets the proxy on the client, downloads the data-source list into the work folder, deletes the
 * copy and reports whether the download succeeded.
 */
#include "ConnectionTest.h"

#include "platform/Paths.h"

#include <QFile>
#include <QUrl>

namespace vx {

bool FetchCatalogListTest(THttpClient& http, const HttpProxySetting& proxy, const QString& base,
                          const QString& workFolder, const std::function<void(bool)>& busy) {
    http.setProxy(proxy);
    const QString target = toNativeFolder(workFolder) + QStringLiteral("Catalogs.dat");
    if (busy)
        busy(true);
    const HttpResult result = http.get(QUrl(base.toLower() + QStringLiteral("catalogs.dat")), target);
    if (busy)
        busy(false);
    // Deleted whatever the result, so a test leaves nothing behind.
    QFile::remove(target);
    return result.ok;
}

} // namespace vx
