#include "viewer/pages/SettingsGeneration.h"

#include "platform/SettingsStore.h"

#include <QFile>

namespace vx::viewer {

SettingsGeneration SettingsGeneration::current() {
    SettingsGeneration g;
    g.file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    QFile f(g.file);
    if (g.file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return g;
    const QByteArray line = f.readLine(256).trimmed();
    // Only a stamped first line tells one write from another.
    if (line.startsWith("VARNEXREG1 ") && line.size() > 11)
        g.stamp = line;
    return g;
}

} // namespace vx::viewer
