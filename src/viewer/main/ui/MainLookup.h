#pragma once
// Lookup by name: the edit above the catalogue tree, its drop-down button and its floating list of
// matches. The widgets are the form's (LookupEdit, LookupByNamePanel, LL, LookupListStatusbar).
#include "viewer/main/Lookup.h"

#include <QList>
#include <QString>

#include <memory>

class QAction;
class QEvent;
class QKeyEvent;
class QObject;

namespace vx {
class TImageList;
}

namespace vx::viewer {

class TMainForm;

class MainLookup {
public:
    // Builds the floating list and the edit's drop-down button.
    explicit MainLookup(TMainForm& form);
    ~MainLookup();
    MainLookup(const MainLookup&) = delete;
    MainLookup& operator=(const MainLookup&) = delete;

    // sender: the edit (the list shows when something matched) or another caller (it stays hidden).
    void RunLookupByName(QObject* sender);
    void CloseLookupList(bool accept);
    void LBNChange();
    QList<LookupLine> lookupLines() const { return m_lookupLines; }
    // The lookup edit's drop-down button.
    void LBNButtonClick();
    // Rebuilds the lookup edit's drop-down glyphs (normal, hot, pressed) from the current style.
    void sSkinManagerAfterChange();
    const TImageList& lookupGlyphs() const { return *m_lookupGlyphs; }
    QAction* lookupButton() const { return m_lookupButton; }
    void showLookupPanel(bool show);
    // The events of the edit and the list, which the form's event filter hands over.
    bool lookupEventFilter(QObject* watched, QEvent* event);

private:
    void buildLookupPanel();
    void buildLookupButton();
    // The edit's events (true: consumed) and the list's released keys.
    bool editEvent(QEvent* event);
    void listKeyRelease(QKeyEvent* event);

    TMainForm& m_form;
    bool m_lookupRunning = false;
    QString m_lookupText;
    QList<LookupLine> m_lookupLines;
    int m_lookupTag = 0;
    std::unique_ptr<TImageList> m_lookupGlyphs;
    QAction* m_lookupButton = nullptr;
};

} // namespace vx::viewer
