#pragma once
// One run of the Gateway as its driver makes it, without the tray shell: the configuration
// problem flag, the log's start, the "Clients" folder, the run, the end nodes, the saved log, the
// rotation and the install step. The shell adds schedule, menus, mail and balloons through
// GatewayRunHost.
#include "GatewayUpdateRun.h"

namespace vx::gateway {

class GatewayRunner {
public:
    GatewayRunner(const GatewayContext& context, GatewayRunHost* host = nullptr);

    GatewayUpdateRun& run() { return m_run; }

    enum class Outcome { Ran, Refused };
    // Refused: no location and the desktop's settings left it empty.
    Outcome runOnce(TDateTime start = 0);

    bool lastFailed() const { return m_failed; }
    QString lastLogPath() const { return m_logPath; }

private:
    bool prepareConfigurationProblem();
    void prepareClientsFolder();

    GatewayContext m_context;
    GatewayRunHost m_defaultHost;
    GatewayRunHost* m_host;
    GatewayUpdateRun m_run;
    bool m_failed = false;
    QString m_logPath;
};

// [Application 7.0] "Configuration Problem" of the data folder's "Info.Tavro" (an existing file
// only); false when there is none or it could not be written.
bool WriteConfigurationProblem(const QString& dataDir, bool problem);

} // namespace vx::gateway
