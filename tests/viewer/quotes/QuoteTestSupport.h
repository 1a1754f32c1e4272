#pragma once
// A quote host that answers as a test tells it and records what the editor asked; a folder made
// unwritable.
#include "viewer/quotes/QuoteHost.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

namespace vxtest {

class ScriptedQuoteHost : public vx::viewer::quotes::QuoteHost {
public:
    Answer answer = Answer::Cancel;
    bool confirmAnswer = true;
    bool saveDespiteLossAnswer = false;
    QString saveName, openName;
    QString clipboard;
    bool ctrl = false;
    QStringList asked, errors, notices;
    int saveDialogs = 0;

    Answer askYesNoCancel(const QString& text) override {
        asked << text;
        return answer;
    }
    bool confirm(const QString& text) override {
        asked << text;
        return confirmAnswer;
    }
    void showError(const QString& text) override { errors << text; }
    void showInformation(const QString& text) override { notices << text; }
    bool saveDespiteLoss(const QString& text) override {
        asked << text;
        return saveDespiteLossAnswer;
    }
    QString saveFileName(const QString&) override {
        ++saveDialogs;
        return saveName;
    }
    QString openFileName(const QString&) override { return openName; }
    QString clipboardText() override { return clipboard; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool ctrlDown() override { return ctrl; }
};

// Debian's own python3 has that module (another one earlier on PATH may lack it).
inline bool pythonHas(const char* module) {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) &&
           QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)}) == 0;
}

// A python3 script run with args: its output and errors.
inline QString runPython(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// A folder no one can write into, root included (immutable); false when the system cannot.
inline bool makeUnwritable(const QString& folder, bool on) {
    if (geteuid() != 0)
        return QFile::setPermissions(folder, on ? QFile::ReadOwner | QFile::ExeOwner
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute("chattr", {on ? "+i" : "-i", folder}) == 0;
}

} // namespace vxtest
