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
    QString saveName, openName;
    QString clipboard;
    bool ctrl = false;
    QStringList asked, errors;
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
    QString saveFileName(const QString&) override {
        ++saveDialogs;
        return saveName;
    }
    QString openFileName(const QString&) override { return openName; }
    QString clipboardText() override { return clipboard; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool ctrlDown() override { return ctrl; }
};

// A folder no one can write into, root included (immutable); false when the system cannot.
inline bool makeUnwritable(const QString& folder, bool on) {
    if (geteuid() != 0)
        return QFile::setPermissions(folder, on ? QFile::ReadOwner | QFile::ExeOwner
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute("chattr", {on ? "+i" : "-i", folder}) == 0;
}

} // namespace vxtest
