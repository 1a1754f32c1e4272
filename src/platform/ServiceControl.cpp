/*
 * Manages one systemd user service for a program. It builds the unit file text from a ServiceUnit,
 * writes it under the user's systemd folder, and drives systemctl --user and loginctl through run,
 * which waits with a timeout and turns exit codes into Results. install writes the unit, reloads,
 * enables it and turns on lingering, undoing its own changes if lingering fails. uninstall
 * disables, removes and reloads. enabled reads the links systemctl leaves beside the unit files
 * rather than asking systemctl.
 */
#include "ServiceControl.h"

#include "AtomicFile.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace vx {

namespace {

// A line break inside a value would end its key and start a new line in the unit file, so unitText
// refuses such values.
bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// One word of ExecStart=: quoted, with systemd's escapes and its specifier and variable signs
// doubled, so a path with blanks, quotes, "%" or "$" arrives as it is.
QString execWord(QString word) {
    // Backslashes are doubled first so the ones added before quotes are not doubled again: /opt/a
    // b/x%1 becomes "/opt/a b/x%%1".
    word.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('%'), QLatin1String("%%"))
        .replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + word + QLatin1Char('"');
}

} // namespace

ServiceControl::ServiceControl(ServiceUnit unit) : m_unit(std::move(unit)) {}

QString ServiceControl::unitFolder() {
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/systemd/user"));
}

QString ServiceControl::unitPath() const {
    return unitFolder() + QLatin1Char('/') + m_unit.name;
}

bool ServiceControl::installed() const {
    return QFile::exists(unitPath());
}

QByteArray ServiceControl::unitText() const {
    QStringList exec{execWord(m_unit.program)};
    for (const QString& argument : m_unit.arguments)
        exec.append(execWord(argument));
    // An empty result means the unit is refused, and install reports it as a failure.
    if (hasLineBreak(m_unit.description) || hasLineBreak(exec.join(QLatin1Char(' '))))
        return {};
    // The description's "%" is doubled so it is not read as a specifier. The ExecStart words were
    // escaped by execWord.
    const QString text = QStringLiteral("[Unit]\n"
                                        "Description=%1\n"
                                        "\n"
                                        "[Service]\n"
                                        "Type=simple\n"
                                        "ExecStart=%2\n"
                                        "Restart=on-failure\n"
                                        "TimeoutStopSec=60\n"
                                        // An updater started at exit outlives the daemon.
                                        "KillMode=process\n"
                                        "\n"
                                        "[Install]\n"
                                        "WantedBy=default.target\n")
                             .arg(QString(m_unit.description).replace(QLatin1Char('%'), QLatin1String("%%")),
                                  exec.join(QLatin1Char(' ')));
    return text.toUtf8();
}

Result ServiceControl::run(const QString& program, const QStringList& arguments) const {
    const QString what = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    QProcess process;
    // Merging the channels lets a failure message carry whatever the command wrote to either
    // stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice()); // never waits for a password prompt
    process.start(program, arguments);
    // m_timeoutMs bounds starting and finishing separately, so the wait can reach twice that.
    if (!process.waitForStarted(m_timeoutMs))
        return Result::failure(QStringLiteral("\"%1\" could not be started: %2").arg(what, process.errorString()));
    if (!process.waitForFinished(m_timeoutMs)) {
        // After a timeout the process is killed and given up to a second to end before the failure
        // is returned.
        process.kill();
        process.waitForFinished(1000);
        return Result::failure(QStringLiteral("\"%1\" did not finish in time").arg(what));
    }
    // A crash counts as a failure, just like a non-zero exit code.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return Result::failure(QStringLiteral("\"%1\" failed (exit code %2)%3")
                                   .arg(what)
                                   .arg(process.exitCode())
                                   .arg(output.isEmpty() ? QString() : QStringLiteral(": ") + output));
    }
    return Result::success();
}

Result ServiceControl::systemctl(const QStringList& arguments) const {
    return run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
}

bool ServiceControl::enabled() const {
    // "systemctl enable" links the unit into the ".wants" (or ".requires") folder of each target
    // its [Install] section names, beside the unit files.
    const QDir folder(unitFolder());
    // Every target's folder is checked, so a unit linked from a target other than default.target
    // is found too.
    for (const QString& target : folder.entryList({QStringLiteral("*.wants"), QStringLiteral("*.requires")},
                                                  QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(folder.filePath(target + QLatin1Char('/') + m_unit.name)).isSymLink())
            return true;
    }
    return false;
}

Result ServiceControl::install() {
    const QByteArray text = unitText();
    // An empty name or one containing "/" is refused, which keeps unitPath inside unitFolder.
    if (text.isEmpty() || m_unit.name.isEmpty() || m_unit.name.contains(QLatin1Char('/')))
        return Result::failure(QStringLiteral("the service unit cannot be written for \"%1\"").arg(m_unit.program));
    QString error;
    // What this call may change, so a failure undoes that and nothing more.
    const bool existed = QFileInfo::exists(unitPath());
    const bool wasEnabled = existed && enabled();
    QByteArray before;
    if (existed) {
        QFile old(unitPath());
        if (!old.open(QIODevice::ReadOnly))
            return Result::failure(QStringLiteral("cannot read %1: %2").arg(unitPath(), old.errorString()));
        before = old.readAll();
    }
    // mkpath creates the folder chain on the first install. The unit is written with mode 0644.
    if (!QDir().mkpath(unitFolder()) || !atomicWriteFile(unitPath(), text, 0644, &error))
        return Result::failure(QStringLiteral("cannot write %1: %2").arg(unitPath(), error));
    // daemon-reload runs before enable so the manager knows the new text. A failure of either step
    // is returned at once.
    for (const QStringList& step :
         {QStringList{QStringLiteral("daemon-reload")}, QStringList{QStringLiteral("enable"), m_unit.name}}) {
        if (Result r = systemctl(step); !r.ok())
            return r;
    }
    // Lets the user's manager, and so the service, start at boot without a log-on.
    Result linger = run(QStringLiteral("loginctl"), {QStringLiteral("enable-linger")});
    // Lingering succeeding is the install succeeding.
    if (linger.ok())
        return linger;
    // A service that cannot start at boot is not left half installed: the enable is undone unless
    // the unit was enabled before, and the unit file goes back to what it was (or goes again).
    if (!wasEnabled) {
        // If disabling fails, the unit file stays as written and both errors are returned.
        if (Result r = systemctl({QStringLiteral("disable"), m_unit.name}); !r.ok()) {
            linger.error += QStringLiteral("; undoing the enable failed too: ") + r.error;
            return linger;
        }
    }
    bool reload = false;
    if (!existed) {
        // The file needs restoring only when its text changed. A failed removal or restore skips
        // the reload.
        reload = QFile::remove(unitPath());
    } else if (before != text) {
        reload = atomicWriteFile(unitPath(), before, 0644, &error);
        if (!reload)
            linger.error += QStringLiteral("; the earlier unit could not be put back: ") + error;
    }
    // The reload's failure is only logged. The caller gets the linger failure, with any undo
    // errors appended.
    if (reload)
        logIfFailed(lcPlatform(), "reloading the units after undoing the install",
                    systemctl({QStringLiteral("daemon-reload")}));
    return linger;
}

Result ServiceControl::uninstall() {
    // A unit that is not present counts as already uninstalled.
    if (!installed())
        return Result::success();
    // Disabling comes first, while the unit file is still present. The final daemon-reload drops
    // the removed unit from the manager.
    if (Result r = systemctl({QStringLiteral("disable"), m_unit.name}); !r.ok())
        return r;
    if (!QFile::remove(unitPath()))
        return Result::failure(QStringLiteral("cannot remove %1").arg(unitPath()));
    return systemctl({QStringLiteral("daemon-reload")});
}

Result ServiceControl::stop() {
    // Stops the running service without disabling it.
    return systemctl({QStringLiteral("stop"), m_unit.name});
}

} // namespace vx
