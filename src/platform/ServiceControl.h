#pragma once
// A program as a systemd user service: the unit file under $XDG_CONFIG_HOME/systemd/user and the
// systemctl/loginctl calls around it. Commands run by argument list (no shell) and every result is
// checked; the first failing step ends the action and names itself in the error.
#include "Result.h"

#include <QString>
#include <QStringList>

namespace vx {

// The Gateway's daemon.
inline constexpr char kGatewayServiceName[] = "Tavro_Gateway.service";
inline constexpr char kGatewayServiceDescription[] =
    "Keeps the Quelt Varnex product catalogues on this system in step with those of the catalogue server.";

struct ServiceUnit {
    QString name;        // "Name.service"
    QString description; // one line
    QString program;     // absolute path; started with `arguments`
    QStringList arguments{QStringLiteral("--service")};
};

class ServiceControl {
public:
    explicit ServiceControl(ServiceUnit unit);

    // $XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user when unset or relative).
    static QString unitFolder();
    QString unitPath() const;
    bool installed() const;
    // Linked into a target's wants, as "systemctl enable" leaves it.
    bool enabled() const;
    // The unit file's text, or empty when a value cannot be written into one (a line break).
    QByteArray unitText() const;

    // Writes the unit, reloads systemd, enables the unit and lets it start at boot without a
    // log-on. It is not started. When the last step fails, what this call changed is undone: a
    // unit enabled before stays enabled, an earlier unit file comes back.
    Result install();
    // Disables the unit, removes its file and reloads systemd; nothing to do when not installed.
    Result uninstall();
    Result stop();

    // How long one command may take.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    Result run(const QString& program, const QStringList& arguments) const;
    Result systemctl(const QStringList& arguments) const;

    ServiceUnit m_unit;
    int m_timeoutMs = 60000;
};

} // namespace vx
