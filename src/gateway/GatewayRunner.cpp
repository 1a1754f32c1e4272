#include "GatewayRunner.h"

#include "gateway/Log.h"

#include "common/KVIniFiles.h"
#include "platform/Paths.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettingNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vx::gateway {

namespace {

const QString kUserData = QStringLiteral("Stats\\User Data");

} // namespace

GatewayRunner::GatewayRunner(const GatewayContext& context, GatewayRunHost* host)
    : m_context(context), m_host(host ? host : &m_defaultHost), m_run(context, m_host) {}

bool WriteConfigurationProblem(const QString& dataDir, bool problem) {
    // Viewers show the configuration notice from the copy they read. An information file is
    // only changed, never made up: one without its [Application] would stop the Viewers' checks.
    const QString info = placedFile(dataDir, QStringLiteral("Info.Tavro"));
    if (!isRegularFile(info))
        return false;
    try {
        TKVIniFile ini(info);
        ini.WriteBool(QStringLiteral("Application 7.0"), QStringLiteral("Configuration Problem"), problem);
        // A flag the file already holds leaves it as it is.
        if (!holdsBytes(info, ini.fileBytes()))
            ini.UpdateFile();
        return true;
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "cannot write the configuration flag:" << ex.what();
        return false;
    }
}

bool GatewayRunner::prepareConfigurationProblem() {
    UpdateSettings* s = m_context.engine.settings;
    auto location = [&] {
        return s ? s->readString(QStringLiteral("Application"), QStringLiteral("Location"), QString()) : QString();
    };
    bool problem = location().isEmpty();
    if (problem) {
        if (m_context.service) {
            if (s) {
                s->writeString(kUserData, QStringLiteral("Location"), QStringLiteral("Unknown"));
                s->writeString(kUserData, QStringLiteral("Latitude"), QString());
                s->writeString(kUserData, QStringLiteral("Longitude"), QString());
            }
        } else {
            m_host->locationMissing();
            if (location().isEmpty())
                return false;
            problem = false;
        }
    }
    m_run.setConfigurationProblem(problem);
    WriteConfigurationProblem(m_context.engine.dataSourcesDir, problem);
    return true;
}

void GatewayRunner::prepareClientsFolder() {
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    if (!QFileInfo(data).isDir())
        return;
    const QString clients = data + QStringLiteral("Clients");
    if (QFileInfo::exists(clients))
        return;
    // Every Viewer drops its statistics here; the sticky bit keeps them from removing each other's.
    if (QDir().mkdir(clients))
        ::chmod(QFile::encodeName(clients).constData(), 01777);
}

GatewayRunner::Outcome GatewayRunner::runOnce(TDateTime start) {
    m_failed = false;
    m_logPath.clear();
    if (!prepareConfigurationProblem())
        return Outcome::Refused;
    const TDateTime T = start > 0 ? start : Now();
    m_run.BeginLog(T);
    if (UpdateSettings* s = m_context.engine.settings)
        s->writeFloat(updatesettings::kSection, QStringLiteral("Last Update Performed"), T);
    prepareClientsFolder();
    m_failed = !m_run.RunGatewayUpdate();
    m_run.FinishLog(m_failed);
    m_host->beforeLogSave();
    QString error;
    m_logPath = m_run.SaveLog(&error);
    if (m_logPath.isEmpty())
        qCWarning(lcGateway) << "cannot save the log:" << error;
    RotateUpdateLogs(m_context.engine.appDataDir, m_run.maxLogFiles(), QStringLiteral("*.pbl"));
    m_run.FinalizeData();
    m_host->afterInstall();
    // The clients' statistics go last: a statistics server that is down or slow costs the
    // install step nothing.
    m_run.ForwardClientStatistics();
    return Outcome::Ran;
}

} // namespace vx::gateway
