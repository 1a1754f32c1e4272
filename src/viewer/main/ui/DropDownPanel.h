#pragma once
// A floating panel that a click elsewhere (or the window's deactivation) closes: the main window's
// application hook asks each one it was given.
class QObject;

namespace vx::viewer {

class DropDownPanel {
public:
    virtual bool dropDownShown() const = 0;
    // The clicked object is the panel or within it (or within what opens it).
    virtual bool clickedInside(const QObject* clicked) const = 0;
    virtual void closeDropDown() = 0;
    // A click that closed the panel goes no further.
    virtual bool clickConsumed() const { return true; }

protected:
    ~DropDownPanel() = default;
};

} // namespace vx::viewer
