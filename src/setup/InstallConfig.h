#pragma once
// "Install.cfg": the answers of an unattended installation, lines of a name, "=" and a value.
// Names are found without regard to case; the value is everything after the first "=".
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::setup {

inline constexpr char kInstallConfigName[] = "Install.cfg";
// Larger files are no answer file of ours.
constexpr qint64 kInstallConfigMaxSize = 64 * 1024;

class InstallConfig {
public:
    InstallConfig() = default;
    explicit InstallConfig(QStringList lines) : m_lines(std::move(lines)) {}

    // The bytes of a file (Windows-1252, CR LF or LF); NUL bytes end nothing, they are dropped.
    static InstallConfig parse(const QByteArray& bytes);
    // "Install.cfg" in folder (native path); nothing when it is missing, unreadable or too large.
    // problem: why a file that is there cannot be used (empty when it is missing or was read).
    static std::optional<InstallConfig> load(const QString& folder, QString* problem = nullptr);

    QStringList lines() const { return m_lines; }
    bool contains(const QString& name) const;
    // The value of the first line of that name; empty when there is none.
    QString value(const QString& name) const;
    // "true" in any case.
    bool isTrue(const QString& name) const;

    // The file's bytes: CR LF after every line.
    QByteArray toBytes() const;

private:
    std::optional<QString> find(const QString& name) const;
    QStringList m_lines;
};

} // namespace vx::setup
