/*
 * Each handler sets the caption, Tag, direction and from-beginning flags that the next
 * FindNextClick reads. The search itself goes through FindTarget::FindNext, and wrap-around is
 * offered through message boxes. A caption of "Find" marks a new search, which is counted and may
 * first jump to the top or end; "Find Next" or "Find Previous" marks a repeat. Every search then
 * puts the text on top of the history in stored form and rebuilds Items in shown form.
 */
#include "catalog/FindBar.h"

#include "catalog/Log.h"
#include "common/MessageBoxes.h"
#include "platform/Result.h"

#include <exception>

namespace vx {

namespace {
QString quoted(const QString& text) {
    return u'"' + text + u'"';
}
} // namespace

// Example: "  red car " becomes "\"red car\"", while " car " becomes "car".
QString FindBarRules::StoredForm(const QString& text) {
    const QString t = text.trimmed();
    return t.contains(u' ') ? quoted(t) : t;
}

// Quotes the user typed are removed too, so a shown entry can differ from the text that was
// searched.
QString FindBarRules::ShownForm(const QString& stored) {
    QString s = stored;
    s.remove(u'"');
    return s;
}

QString FindBarRules::LoadHistory() {
    Items.clear();
    const QStringList history = storedHistory();
    for (const QString& e : history)
        Items << ShownForm(e);
    // Kept trimmed and with its quotes; an empty history gives an empty string.
    m_current = history.value(0).trimmed();
    return m_current;
}

void FindBarRules::TextChanged(const QString& text, const FindTarget* target) {
    NextEnabled = !text.isEmpty();
    Caption = kFindCaption;
    if (!target) {
        FromBeginning = false;
        return;
    }
    // The selection start goes into Tag, so a start of 0 later reads as a search that began at the
    // top.
    Tag = target->SelStart();
    FromBeginning = true;
}

void FindBarRules::BackwardClicked(bool checked, FindTarget* target) {
    Backward = checked;
    FromBeginning = false;
    // The labels follow the direction even without a selection, so that unticking after a
    // jump (which drops the selection) does not leave "From The End" behind.
    FromBeginningCaption = checked ? kFromTheEnd : kFromTheBeginning;
    if (checked)
        Caption.replace(QLatin1String("Next"), QLatin1String("Previous"));
    else
        Caption.replace(QLatin1String("Previous"), QLatin1String("Next"));
    if (!target || target->SelLength() <= 0)
        return;
    // Steps past the current match so that it is not found again: start 10 with length 4 gives 6
    // going back and 14 going forward.
    if (checked)
        target->SetSelStart(std::max(0, target->SelStart() - target->SelLength()));
    else
        target->SetSelStart(target->SelStart() + target->SelLength());
}

void FindBarRules::FromBeginningClicked(bool checked) {
    FromBeginning = checked;
    // Unticking gives back the repeat caption only after a match (Tag 1); otherwise the caption
    // stays as it is.
    if (checked)
        Caption = kFindCaption;
    else if (Tag == 1)
        Caption = Backward ? kFindPreviousCaption : kFindNextCaption;
}

void FindBarRules::CaptionForSelection(const QString& text, const FindTarget& target) {
    Caption =
        !text.isEmpty() && target.SelText().compare(text, Qt::CaseInsensitive) == 0 ? kFindNextCaption : kFindCaption;
}

bool FindBarRules::search(const QString& text, FindTarget& target, bool backward) {
    if (!target.FindNext(text, backward))
        return false;
    Caption = backward ? kFindPreviousCaption : kFindNextCaption;
    Tag = 1;
    return true;
}

bool FindBarRules::FindNextClick(const QString& text, FindTarget& target, bool changesPage, MessageBoxes* boxes) {
    bool found = false;
    try {
        const bool b = Backward;
        const QString d = b ? QStringLiteral("end") : QStringLiteral("beginning");
        // Taken before searching, because search() changes the caption.
        const bool newSearch = Caption == kFindCaption;
        if (newSearch) {
            if (FromBeginning)
                target.SetSelStart(b ? FindTarget::kEnd : 0);
            countSearch(text);
        }
        found = search(text, target, b);
        if (!found) {
            const QString t = quoted(text);
            auto ask = [&](const QString& question) {
                return boxes && boxes->Show(BoxCaption, question, MsgType::Confirmation, mbOK | mbCancel, mbOK) == mbOK;
            };
            auto tell = [&](const QString& info) {
                if (boxes)
                    boxes->Show(BoxCaption, info, MsgType::Information, mbOK);
            };
            // On the changes page a new search that fails is only reported, with no wrap question.
            if (changesPage) {
                if (!newSearch) {
                    if (ask(t + QStringLiteral(" was not found again.  Search from the ") + d +
                            QStringLiteral(" of the document?"))) {
                        target.SetSelStart(b ? FindTarget::kEnd : 0);
                        found = search(text, target, b);
                    }
                } else {
                    tell(t + QStringLiteral(" was not found"));
                }
            } else if (!newSearch) {
                if (ask(t + QStringLiteral(" was not found again.\r\n\r\nSearch from the ") + d +
                        QStringLiteral(" of the document?"))) {
                    target.SetSelStart(b ? FindTarget::kEnd : 0);
                    found = search(text, target, b);
                }
            } else if (Tag <= 0) {
                tell(t + QStringLiteral(" was not found in this document."));
            } else if (ask(t + QStringLiteral(" was not found from the current postion to the ") + d +
                           QStringLiteral(" of the document.\r\n\r\nSearch from the beginning of the document?"))) {
                // The wrap always restarts forward from the top, even when Backward is set, so the
                // caption becomes "Find Next".
                Tag = 0;
                target.SetSelStart(0);
                found = search(text, target, false);
                if (found)
                    Caption = kFindNextCaption;
            }
        }
        // Recorded whether or not a match was found, and also after a cancelled question.
        recordHistory(text);
    } catch (const std::exception& e) {
        // A failed settings write leaves the search as it is.
        logThrown(lcCatalog(), "the find's settings", QString::fromLocal8Bit(e.what()));
    }
    // Cleared on every click, so a later search goes on from the selection.
    FromBeginning = false;
    return found;
}

void FindBarRules::recordHistory(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    const QStringList history = addToHistory(StoredForm(text));
    Items.clear();
    for (const QString& e : history)
        Items << ShownForm(e);
    m_current = history.value(0).trimmed();
}

QStringList FindBarRules::addToHistory(const QString& stored) {
    // Removing the entry first keeps each entry once; the list is then cut to kHistoryEntries,
    // dropping the oldest.
    m_history.removeAll(stored);
    m_history.prepend(stored);
    while (m_history.size() > kHistoryEntries)
        m_history.removeLast();
    return m_history;
}

} // namespace vx
