#pragma once
// What the quote editor asks of its window: questions, file dialogs, messages, the clipboard and
// the keyboard state. The defaults answer as a user who cancels, so the editor runs without one.
#include <QString>

namespace vx::viewer::quotes {

class QuoteHost {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~QuoteHost() = default;
    // Information box with Yes, No and Cancel.
    virtual Answer askYesNoCancel(const QString& text) { return Answer::Cancel; }
    // Confirmation with OK and Cancel.
    virtual bool confirm(const QString& text) { return false; }
    virtual void showError(const QString& text) {}
    virtual void showInformation(const QString& text) {}
    // A save would change characters (text names them): OK saves anyway, Cancel does not save.
    virtual bool saveDespiteLoss(const QString& text) { return false; }
    // "Save Quote As" dialog (default extension "QTE"); empty: cancelled.
    virtual QString saveFileName(const QString& folder) { return QString(); }
    // "Select Saved Quote" dialog; empty: cancelled.
    virtual QString openFileName(const QString& folder) { return QString(); }
    virtual QString clipboardText() { return QString(); }
    virtual void setClipboardText(const QString& text) {}
    virtual bool ctrlDown() { return false; }
    // The caption, rows or totals changed: show them.
    virtual void quoteChanged() {}
};

} // namespace vx::viewer::quotes
