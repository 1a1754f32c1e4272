/*
 * Reads and writes a line-based answer file of name=value pairs in Windows-1252. parse turns bytes
 * into lines, and load adds checks on the file before handing its bytes to parse. The lookups go
 * through find, and toBytes writes the lines back with CR LF endings.
 */
#include "InstallConfig.h"

#include "platform/Cp1252.h"

#include <QFile>
#include <QFileInfo>

namespace vx::setup {

InstallConfig InstallConfig::parse(const QByteArray& bytes) {
    QByteArray clean = bytes;
    // NULs are dropped before splitting, so "A\0=1" becomes the line "A=1".
    clean.replace('\0', QByteArray());
    QStringList lines;
    for (QByteArray line : clean.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << fromCp1252(line);
    }
    // Example: "A=1\r\nB=2\r\n" splits into "A=1\r", "B=2\r" and "". Dropping the empty last part
    // means toBytes gives back the same bytes.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return InstallConfig(lines);
}

std::optional<InstallConfig> InstallConfig::load(const QString& folder, QString* problem) {
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString path = dir + QLatin1String(kInstallConfigName);
    const auto refuse = [&](const QString& why) -> std::optional<InstallConfig> {
        if (problem)
            *problem = path + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    if (problem)
        problem->clear();
    const QFileInfo info(path);
    // A missing path returns nothing with problem left empty. A dangling symlink counts as present
    // and is refused below as not a regular file.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (!info.isFile())
        return refuse(QStringLiteral("not a regular file"));
    if (info.size() > kInstallConfigMaxSize)
        return refuse(QStringLiteral("larger than %1 bytes").arg(kInstallConfigMaxSize));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // The read is capped at the limit again, in case the file grew after its size was checked.
    return parse(file.read(kInstallConfigMaxSize));
}

std::optional<QString> InstallConfig::find(const QString& name) const {
    for (const QString& line : m_lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The name must match the text before the first "=" exactly apart from case, with no
        // trimming. So " A=1" is not found as "A", and only the first matching line counts.
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

bool InstallConfig::contains(const QString& name) const {
    return find(name).has_value();
}

QString InstallConfig::value(const QString& name) const {
    return find(name).value_or(QString());
}

bool InstallConfig::isTrue(const QString& name) const {
    // A missing name gives an empty value and so reads as false.
    return value(name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QByteArray InstallConfig::toBytes() const {
    QByteArray out;
    for (const QString& line : m_lines)
        out += toCp1252(line) + "\r\n";
    return out;
}

} // namespace vx::setup
