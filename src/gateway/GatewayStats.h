#pragma once
// The Gateway's statistics: its own "Gateway.dat" uploaded with every run, and the statistics
// zips its Viewers leave in the data folder's "Clients", forwarded to the statistics script as if
// each Viewer had sent its own.
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vx {
class THttpClient;
class UpdateSettings;
} // namespace vx

namespace vx::gateway {

// At most this many client files go per run, and none larger than kMaxClientStatsBytes.
constexpr int kClientStatsPerRun = 20;
constexpr qint64 kMaxClientStatsBytes = 1024 * 1024;

// Deletes the client zips of the data folder's "Clients" dated more than 30 days before today
// and counts those that remain (regular files only; links are neither followed nor counted).
int CountClientStatFiles(const QString& dataDir, TDateTime today);

// The text of "Gateway.dat" (CR LF lines, Windows-1252).
QByteArray GatewayStatsFileText(const UpdateSettings& settings, int clients, TDateTime today);

// The upload: "Gateway.dat" zipped as "Gateway Stats.dat" (in memory: neither file is kept),
// posted as the field "Gateway - " + ID + ".zip"; the answer ("Timeout" on a stall) lands in
// "Update" "Send Stats Response". True when an answer arrived; *unreachable tells whether no
// answer came at all (refused, host unavailable, time-out, broken off).
bool SendGatewayStats(THttpClient& http, const QString& statsUrl, const QString& dataDir, UpdateSettings& settings,
                      TDateTime now, bool* unreachable = nullptr);

// A client statistics file that may be forwarded: letters, digits, "-" or "_", then ".zip".
bool isClientStatsName(const QString& name);

// Forwards the client zips of "Clients" that changed since they were last forwarded (their time
// kept in section "Clients" under their name), in name order, at most kClientStatsPerRun. Each
// answer lands in "Update" "Client Send Stats Response". The first file that gets no answer at all
// ends the forwarding: every other would wait its time-out as well. The names forwarded (tried).
QStringList ForwardClientStats(THttpClient& http, const QString& statsUrl, const QString& dataDir,
                               UpdateSettings& settings, TDateTime now);

} // namespace vx::gateway
