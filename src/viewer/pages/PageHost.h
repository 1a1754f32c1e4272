#pragma once
// What a page (document, folder, photo) may ask of the main window. Every member has a safe
// default, so a page runs alone in tests and in a pop-out; the main window overrides what it offers.
#include <QString>

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

class PageHost {
public:
    virtual ~PageHost() = default;

    // Every page
    virtual MessageBoxes* messages() { return nullptr; }
    virtual void setStatusText(const QString& /*text*/) {}

    // Document page

    // Folder and photo pages
};

} // namespace vx::viewer
