/*
 * Produces, writes and launches the sh script that removes a program after its process has ended.
 * selfRemovalScriptText builds the script's text. writeSelfRemovalScript puts that text as
 * remove.sh in a fresh folder made by mkdtemp and returns its path. startSelfRemovalScript then
 * runs that path detached. Because the script removes its own file and folder last, both functions
 * need the same script path.
 */
#include "SelfRemovalScript.h"

#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

namespace vx {

QString shellQuote(const QString& text) {
    QString out = text;
    // Inside single quotes only ' needs care: it is closed, escaped and reopened, so it's becomes
    // 'it'\''s'.
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QByteArray selfRemovalScriptText(const SelfRemovalOptions& o, const QString& scriptPath) {
    const QString folder = QFileInfo(scriptPath).absolutePath();
    // Milliseconds as seconds with three decimals for sleep: 500 -> "0.500", 1500 -> "1.500".
    const QString seconds = QString::number(o.intervalMs / 1000.0, 'f', 3);
    QString s;
    s += QStringLiteral("#!/bin/sh\n");
    s += QStringLiteral("# Removes an uninstalled program once its process ended, then itself.\n");
    // "kill -0" of 0 or less would ask after a whole process group: no such wait.
    if (o.processId > 0) {
        s += QStringLiteral("pid=") + QString::number(o.processId) + QLatin1Char('\n');
        s += QStringLiteral("n=0\n");
        s += QStringLiteral("while kill -0 \"$pid\" 2>/dev/null; do\n");
        s += QStringLiteral("    n=$((n + 1))\n");
        // After the counter reaches checks, the script removes only itself and its folder and
        // exits with status 1, leaving the program in place. With 120 checks at 0.5 s, it gives up
        // after about a minute.
        s += QStringLiteral("    if [ \"$n\" -ge ") + QString::number(o.checks) + QStringLiteral(" ]; then\n");
        s += QStringLiteral("        rm -f -- ") + shellQuote(scriptPath) + QLatin1Char('\n');
        s += QStringLiteral("        rmdir -- ") + shellQuote(folder) + QLatin1Char('\n');
        s += QStringLiteral("        exit 1\n");
        s += QStringLiteral("    fi\n");
        s += QStringLiteral("    sleep ") + seconds + QLatin1Char('\n');
        s += QStringLiteral("done\n");
    }
    s += QStringLiteral("rm -f -- ") + shellQuote(o.programFile) + QLatin1Char('\n');
    for (const QString& file : o.alsoFiles)
        s += QStringLiteral("rm -f -- ") + shellQuote(file) + QLatin1Char('\n');
    if (!o.programFolder.isEmpty())
        s += QStringLiteral("rmdir -- ") + shellQuote(o.programFolder) + QStringLiteral(" 2>/dev/null\n");
    // The script file goes before its folder, so the final rmdir finds that folder empty.
    s += QStringLiteral("rm -f -- ") + shellQuote(scriptPath) + QLatin1Char('\n');
    s += QStringLiteral("rmdir -- ") + shellQuote(folder) + QLatin1Char('\n');
    return s.toUtf8();
}

QString writeSelfRemovalScript(const SelfRemovalOptions& options, QString* error) {
    QString temp = specialFolderPath(SpecialFolder::Temp);
    // Falls back to Qt's temporary folder when the special folder gives no path.
    if (temp.isEmpty())
        temp = QDir::tempPath();
    // mkdtemp replaces the trailing XXXXXX inside this buffer, so afterwards pattern holds the
    // name of the folder it created.
    QByteArray pattern = QFile::encodeName(temp + QStringLiteral("/varnex-remove-XXXXXX"));
    if (!::mkdtemp(pattern.data())) { // mode 0700, a name nobody can foresee
        if (error)
            *error = QStringLiteral("cannot create a private folder in ") + temp;
        return QString();
    }
    const QString folder = QFile::decodeName(pattern);
    const QString path = folder + QStringLiteral("/remove.sh");
    QFile file(path);
    // NewOnly refuses a file that already exists. On any failure to open, write or flush, the file
    // and its folder are removed again and an empty path is returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(selfRemovalScriptText(options, path)) < 0 ||
        !file.flush()) {
        if (error)
            *error = file.errorString();
        file.remove();
        QDir().rmdir(folder);
        return QString();
    }
    // Owner-only read, write and execute; the result of this call is not checked.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool startSelfRemovalScript(const QString& scriptPath) {
    // setsid: out of the uninstalling program's session; nice: the lowest priority.
    QStringList command;
    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    const QString nice = QStandardPaths::findExecutable(QStringLiteral("nice"));
    // A tool that cannot be found is left out of the command. With neither tool, the command is
    // just /bin/sh SCRIPT.
    if (!setsid.isEmpty())
        command << setsid;
    if (!nice.isEmpty())
        command << nice << QStringLiteral("-n") << QStringLiteral("19");
    command << QStringLiteral("/bin/sh") << scriptPath;
    // The first word becomes the program and the rest its arguments.
    const QString program = command.takeFirst();
    const QStringList arguments = command;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(QFileInfo(scriptPath).absolutePath());
    // Does not wait for the script; the result only says whether it was started.
    return process.startDetached();
}

} // namespace vx
