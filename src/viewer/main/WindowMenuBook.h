#pragma once
// The Window menu's book of pop-out windows: one entry per open pop-out, linked to the pop-out
// itself (not to its number), so an entry goes with its window whatever number or state the
// window had, and an entry never outlives it. Also the rules of where a pop-out opens and when
// the pop-out command is offered.
#include <QList>
#include <QRect>
#include <QString>

namespace vx::viewer {

inline const QString kPopoutCommandCaption = QStringLiteral("Open the Current Tessel in a Popout Window");
inline const QString kDataSheetRefusal = QStringLiteral("Only Tessels can be viewed in a popout window.");

// Images of the Window menu's entries.
inline constexpr int kPopoutImage = 19;
inline constexpr int kRetiredPopoutImage = 20;

class WindowMenuBook {
public:
    struct Entry {
        const void* popout = nullptr;
        int tag = 0;
        QString caption;
        int image = kPopoutImage;
    };

    // Numbers the pop-out (the counter starts at 1) and books it; returns its entry.
    const Entry& add(const void* popout, const QString& caption, bool retired);
    // Drops the pop-out's entry; false when it had none.
    bool remove(const void* popout);
    // The pop-out of a number; null when none is open with it.
    const void* popoutOf(int tag) const;
    const Entry* entryOf(const void* popout) const;
    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    int lastTag() const { return m_counter; }

private:
    QList<Entry> m_entries;
    int m_counter = 0;
};

// "Open the Current Tessel in a Popout Window": for a document below the top level of the
// sources "2" to "5".
bool popoutCommandEnabled(bool documentBelowTop, const QString& sourceId);

// A pop-out's frame: centred on the main window; a left or top beyond the desktop or below 0
// becomes 100.
QRect popoutFrame(const QRect& mainWindow, const QSize& size, const QRect& desktop);

} // namespace vx::viewer
