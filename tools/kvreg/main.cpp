// kvreg: reads and writes the Viewer's settings (its key "Software\Quelt Varnex" of the user's
// settings store, as the environment places it).
//   kvreg export                                              prints what the Viewer's export writes
//   kvreg set SECTION NAME --string|--dword|--float VALUE     writes one value ("" is the key itself)
#include "common/RegUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

using namespace vx;

namespace {

// Prints the usage text to stderr and returns 2, the bad-use code.
int usage() {
    std::fputs(
        "usage: kvreg export\n"
        "       kvreg set SECTION NAME --string|--dword|--float VALUE\n"
        "SECTION is a key below \"Software\\Quelt Varnex\" (\"App Settings\", \"Stats\\User Data\"); \"\" is the\n"
        "key itself.\n",
        stderr);
    return 2;
}

// The message is converted to the local 8-bit encoding and the function returns 1.
int fail(const QString& text) {
    std::fprintf(stderr, "kvreg: %s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && args[0] == QLatin1String("export")) {
        // The export goes to a file in a temporary folder, which is then copied byte for byte to
        // stdout. The folder is removed when dir goes out of scope.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("export.txt"));
        // If the temporary folder is not valid, the || stops the export from being attempted.
        if (!dir.isValid() || !ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"), file))
            return fail(QStringLiteral("cannot write the export"));
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the export"));
        const QByteArray bytes = f.readAll();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    }
    if (args.size() != 5 || args[0] != QLatin1String("set"))
        return usage();
    const QString& section = args[1];
    const QString& name = args[2];
    const QString& kind = args[3];
    const QString& value = args[4];
    // An empty section is allowed and means the key itself, but a value must have a name.
    if (name.isEmpty())
        return fail(QStringLiteral("the value needs a name"));
    try {
        if (kind == QLatin1String("--string")) {
            WriteRegString(section, name, value);
        } else if (kind == QLatin1String("--dword")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // Both signed and unsigned 32-bit ranges are accepted. -1 and 4294967295 both become
            // the same bits through the quint32 cast, while 4294967296 is refused.
            if (!ok || n < -2147483648LL || n > 4294967295LL)
                return fail(QStringLiteral("not a 32-bit number: %1").arg(value));
            WriteRegInteger(section, name, qint32(quint32(n)));
        } else if (kind == QLatin1String("--float")) {
            bool ok = false;
            // The C locale makes "1.5" parse the same on every system, and "1,5" fails. Infinity
            // and NaN are refused on the next line.
            const double d = QLocale::c().toDouble(value, &ok);
            if (!ok || !qIsFinite(d))
                return fail(QStringLiteral("not a number: %1").arg(value));
            WriteRegFloat(section, name, d);
        } else {
            return usage();
        }
    } catch (const ERegistryException& e) {
        return fail(e.message());
    }
    return 0;
}
