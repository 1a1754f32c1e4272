#pragma once
// The unattended installation driven by "Install.cfg", and the preparation of a folder that
// runs one on other computers.
#include "InstallerModel.h"

#include "platform/Result.h"

#include <functional>

namespace vx::setup {

// The host of an unattended run: messages go to the run's log and are answered with their
// default button; nothing ever waits for a user.
class UnattendedHost : public InstallerHost {
public:
    void attach(InstallerModel* model) { m_model = model; }
    int message(const QString& text, MsgType type, int buttons, int defaultButton) override;

private:
    InstallerModel* m_model = nullptr;
};

// The "Install.cfg" names of the six sources, in tree order.
QStringList configSourceNames();

class SilentInstallRun {
public:
    // install: runs the installation once the "Installing" page is reached.
    SilentInstallRun(InstallerModel& model, std::function<Result()> install);

    // One tick of the run's timer: acts on the current page. False once the run is over (stopped
    // or the window is to close).
    bool tick();
    bool finished() const { return m_finished; }
    // 0 installed, 1 stopped (the log was saved).
    int exitCode() const { return m_model.installed && !m_model.stopped() ? 0 : 1; }
    // "Silent Install Log.txt" beside "Install.cfg", or in the application-data folder (created)
    // when that folder cannot be written; the path written, empty when neither could be.
    QString saveLog();

private:
    void stopRun();
    InstallerModel& m_model;
    std::function<Result()> m_install;
    bool m_installRan = false;
    bool m_finished = false;
};

// The silent-install folder's "Install.cfg" lines for what the wizard holds.
QStringList silentInstallLines(const InstallerModel& model);

// Writes the silent-install folder: "Install.cfg", a copy of the installer (with its ".sig"), and,
// when this user has installed data and agrees, "Catalogs\" with a package per ticked source.
Result CreateSilentInstall(InstallerModel& model);

} // namespace vx::setup
