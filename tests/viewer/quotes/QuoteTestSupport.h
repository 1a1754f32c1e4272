#pragma once
// A quote host that answers as a test tells it and records what the editor asked.
#include "viewer/quotes/QuoteHost.h"

#include <QStringList>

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

} // namespace vxtest
