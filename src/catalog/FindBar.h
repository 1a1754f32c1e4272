#pragma once
// The find bar of a document (the Viewer's document page, pop-outs and help window, the Gateway's
// help window) without its widgets: the state of its button and boxes, the search over a find
// target with the wrap-around questions. Where the history lives and whether a new search is
// counted is the program's: by default the history lasts as long as the bar and nothing is counted.
#include <QString>
#include <QStringList>

namespace vx {
class MessageBoxes;
}

namespace vx {

// What a find bar searches: a view with a selection. A selection start of 0 is the top,
// 1000000 (or anything past the text) the end.
class FindTarget {
public:
    static constexpr int kEnd = 1000000;
    virtual ~FindTarget() = default;
    virtual int SelStart() const = 0;
    virtual void SetSelStart(int start) = 0;
    virtual int SelLength() const = 0;
    virtual QString SelText() const = 0;
    // Selects the next (previous) match from the selection, ignoring case; true when found.
    virtual bool FindNext(const QString& text, bool backward) = 0;
};

inline const QString kFindCaption = QStringLiteral("Find");
inline const QString kFindNextCaption = QStringLiteral("Find Next");
inline const QString kFindPreviousCaption = QStringLiteral("Find Previous");
inline const QString kFromTheBeginning = QStringLiteral("Fr&om The Beginning");
inline const QString kFromTheEnd = QStringLiteral("Fr&om The End");

class FindBarRules {
public:
    static constexpr int kHistoryEntries = 10;
    virtual ~FindBarRules() = default;

    // The button's caption and state: 1 after a match, 0 for a search from the top, otherwise
    // the selection start when the text last changed.
    QString Caption = kFindCaption;
    int Tag = 0;
    bool NextEnabled = false;
    bool FromBeginning = false;
    QString FromBeginningCaption = kFromTheBeginning;
    bool Backward = false;
    // The history as the combo box shows it (quotes removed), newest first.
    QStringList Items;
    // Caption of the message boxes.
    QString BoxCaption = QStringLiteral("Quelt Varnex");

    // Reads the history into Items; returns the current search text (the first entry as stored;
    // the bar shows it without quotes).
    QString LoadHistory();
    // The find text changed.
    void TextChanged(const QString& text, const FindTarget* target);
    void BackwardClicked(bool checked, FindTarget* target);
    void FromBeginningClicked(bool checked);
    // The text the button shows on the changes page and after a page change: "Find Next" when
    // the selection is the find text.
    void CaptionForSelection(const QString& text, const FindTarget& target);
    // Runs a search (the button). changesPage: the change list is searched. Returns whether a
    // match was selected. The history and the statistics are written.
    bool FindNextClick(const QString& text, FindTarget& target, bool changesPage, MessageBoxes* boxes);
    // The text the main window keeps as its current search text after a search (as stored).
    QString CurrentSearchText() const { return m_current; }

    // The form a find text takes in the shared history: quoted when it holds a blank.
    static QString StoredForm(const QString& text);
    // The form the combo box shows: every double quote removed.
    static QString ShownForm(const QString& stored);

protected:
    // The stored history, newest first.
    virtual QStringList storedHistory() const { return m_history; }
    // Puts a stored entry on top of the history; the history afterwards.
    virtual QStringList addToHistory(const QString& stored);
    // A new search (not a repeat) of text.
    virtual void countSearch(const QString& text) { (void)text; }

private:
    bool search(const QString& text, FindTarget& target, bool backward);
    void recordHistory(const QString& text);
    QString m_current;
    QStringList m_history;
};

} // namespace vx
