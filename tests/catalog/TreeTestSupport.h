/*
 * A fake window host and an event recorder for driving the tree core in tests. FakeTreeHost
 * answers the host queries from plain public fields that tests set directly, and keeps timers on a
 * manual clock: StartTimer stores an absolute due time, and advance steps the clock, firing due
 * timers into the tree's TimerElapsed in time order. EventLog installs handlers for ten tree
 * events that append "event:node" lines, and can refuse or throw on request so tests can see how
 * the tree copes; take filters those lines and clears them. The PrintTo overloads let gtest print
 * texts and text lists in failure messages.
 */
#pragma once
// A window stand-in for the tree core with a driven clock, and an event recorder.
#include "catalog/dcTreeView.h"

#include <QString>
#include <QStringList>

#include <map>
#include <ostream>

// Readable failures for texts and lists of texts.
static inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
static inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{' << list.join(", ").toStdString() << '}';
}

namespace vxtest {

class FakeTreeHost : public vx::TDCTreeHost {
public:
    bool HasWindow() const override { return true; }
    bool HasFocus() const override { return focused; }
    void SetFocus() override { focused = true; }
    int ClientHeight() const override { return clientHeight; }
    int RowHeight(vx::TDCTreeNode*) const override { return rowHeight; }
    // Timers maps each id to an absolute due time on the fake clock, so restarting an id replaces
    // its earlier due time.
    void StartTimer(int id, int ms) override { timers[id] = now + ms; }
    void StopTimer(int id) override { timers.erase(id); }
    // The cancel flag is ignored; tests only count how many times editing was ended.
    void EndLabelEditing(bool cancel) override { ++editsEnded; }

    // Moves the clock on, firing timers as they fall due.
    void advance(vx::TDCCustomTreeView& tree, qint64 ms) {
        const qint64 end = now + ms;
        for (;;) {
            int due = 0;
            // Starting one past end means only timers with time <= end can be chosen.
            qint64 at = end + 1;
            for (const auto& [id, time] : timers)
                if (time <= end && time < at) {
                    at = time;
                    due = id;
                }
            if (!due)
                break;
            now = at;
            // The timer is rescheduled before the tree is called, so a StopTimer or StartTimer
            // made inside TimerElapsed overrides this entry rather than being overwritten by it.
            timers[due] = now + repeatAfter(due);
            tree.TimerElapsed(due);
        }
        now = end;
    }

    // When a timer that fell due fires next; far away by default, so each fires once per test step.
    virtual qint64 repeatAfter(int id) const { return 1000000; }

    qint64 now = 0;
    std::map<int, qint64> timers;
    bool focused = false;
    int clientHeight = 100;
    int rowHeight = 10;
    int editsEnded = 0;
};

// A null node prints as "-", so node-less events log as, for example, "change:-".
inline QString nameOf(vx::TDCTreeNode* node) {
    return node ? node->Text() : QStringLiteral("-");
}

// Records the tree's events as "event:node" lines.
class EventLog {
public:
    // Copies are forbidden because the installed handlers capture this, and a copy would leave the
    // tree calling the original log.
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    // Detaches from a tree that outlives the log.
    ~EventLog() {
        // The handlers capture this, so they are cleared to stop a longer-lived tree from calling
        // into a destroyed log.
        m_tree.OnChanging = nullptr;
        m_tree.OnChange = nullptr;
        m_tree.OnSelectionChanged = nullptr;
        m_tree.OnDeletion = nullptr;
        m_tree.OnExpanding = nullptr;
        m_tree.OnExpanded = nullptr;
        m_tree.OnCollapsing = nullptr;
        m_tree.OnCollapsed = nullptr;
        m_tree.OnStateChanging = nullptr;
        m_tree.OnStateChanged = nullptr;
    }
    explicit EventLog(vx::TDCCustomTreeView& tree) : m_tree(tree) {
        // The line is appended before refusing or throwing, so the attempt is recorded even when
        // the handler throws.
        tree.OnChanging = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n, bool& allow) {
            lines << "changing:" + nameOf(n);
            if (refuseChanging)
                allow = false;
            if (throwInChanging)
                throw std::runtime_error("changing failed");
        };
        tree.OnChange = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n) {
            lines << "change:" + nameOf(n);
            if (throwInChange)
                throw std::runtime_error("change failed");
        };
        tree.OnSelectionChanged = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n) {
            lines << "selectionchanged:" + nameOf(n);
        };
        tree.OnDeletion = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n) { lines << "deletion:" + nameOf(n); };
        // Unlike OnChanging, this handler and the collapsing one leave allow untouched, so they
        // can never veto the expansion or collapse.
        tree.OnExpanding = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n, bool& allow) {
            lines << "expanding:" + nameOf(n);
            if (throwInExpanding)
                throw std::runtime_error("expanding failed");
        };
        tree.OnExpanded = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n) { lines << "expanded:" + nameOf(n); };
        tree.OnCollapsing = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n, bool&) {
            lines << "collapsing:" + nameOf(n);
        };
        tree.OnCollapsed = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n) { lines << "collapsed:" + nameOf(n); };
        tree.OnStateChanging = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n, vx::TCheckBoxState&) {
            lines << "statechanging:" + nameOf(n);
        };
        tree.OnStateChanged = [this](vx::TDCCustomTreeView*, vx::TDCTreeNode* n) {
            lines << "statechanged:" + nameOf(n);
        };
    }

    // Lines starting with one of the prefixes, then cleared.
    QStringList take(const QStringList& prefixes = {}) {
        // With no prefixes every line is returned. Otherwise a prefix must be followed by a colon,
        // so take({"change"}) keeps "change:A" but not "changing:A". Unmatched lines are cleared
        // as well.
        QStringList out;
        for (const QString& line : std::as_const(lines)) {
            if (prefixes.isEmpty()) {
                out << line;
                continue;
            }
            for (const QString& p : prefixes)
                if (line.startsWith(p + ":")) {
                    out << line;
                    break;
                }
        }
        lines.clear();
        return out;
    }

    QStringList lines;
    bool refuseChanging = false;
    bool throwInChanging = false;
    bool throwInChange = false;
    bool throwInExpanding = false;

private:
    vx::TDCCustomTreeView& m_tree;
};

} // namespace vxtest
