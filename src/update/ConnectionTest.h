#pragma once
// The connection test of the settings dialogs: the update location's list of data sources fetched
// through the proxy under test into the work folder, and deleted again.
#include "UpdateHttp.h"

#include <QString>

#include <functional>

namespace vx {

// GET base (lower-cased) + "catalogs.dat" into workFolder's "Catalogs.dat" through proxy; true
// when it arrived whole. busy (may be empty) brackets the transfer. The client keeps the proxy.
bool FetchCatalogListTest(THttpClient& http, const HttpProxySetting& proxy, const QString& base,
                          const QString& workFolder, const std::function<void(bool)>& busy = {});

} // namespace vx
