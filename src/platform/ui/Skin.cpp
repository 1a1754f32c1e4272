/*
 * Switches the application between plain Fusion and a skinned Fusion with its own palette and
 * style sheet. The state lives in static members, so every window sees the same skin. Windows
 * register handlers under a key; after each SetActive they are all called so windows can redraw
 * what depends on the skin. Without a QApplication only the flag changes.
 */
#include "Skin.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace vx {

QString SkinManager::StyleSheet() {
    return QStringLiteral(
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7f9fc, stop:1 #dde4ee);"
        " border-bottom: 1px solid #b8c4d6; }"
        "QMenuBar { background: #eef2f8; }"
        "QStatusBar { background: #e4eaf2; }"
        "QSplitter::handle { background: #cfd8e6; }");
}

// A function-local static makes the handler list exist on first use, whatever order statics are
// set up in.
std::vector<std::pair<const void*, std::function<void()>>>& SkinManager::afterChange() {
    static std::vector<std::pair<const void*, std::function<void()>>> handlers;
    return handlers;
}

void SkinManager::SetAfterChange(const void* key, std::function<void()> handler) {
    auto& handlers = afterChange();
    // The old handler under the key goes first, so a key holds at most one; passing an empty
    // function just removes it.
    std::erase_if(handlers, [key](const auto& h) { return h.first == key; });
    if (handler)
        handlers.emplace_back(key, std::move(handler));
}

void SkinManager::SetActive(bool active) {
    s_active = active;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A core-only application has no widgets, so style, palette and handlers are all skipped.
    if (!app)
        return;
    // If Fusion cannot be created, the current style stays and the palette below is taken from it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    if (!active) {
        // Turning the skin off also clears the style sheet, so skin rules do not outlive it.
        QApplication::setPalette(QApplication::style()->standardPalette());
        app->setStyleSheet(QString());
    } else {
        QPalette palette = QApplication::style()->standardPalette();
        palette.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF8));
        palette.setColor(QPalette::Button, QColor(0xE4, 0xEA, 0xF2));
        palette.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xA5));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(palette);
        app->setStyleSheet(StyleSheet());
    }
    // A handler may add or remove handlers: call a copy.
    const auto handlers = afterChange();
    for (const auto& h : handlers)
        h.second();
}

bool SkinManager::Active() {
    return s_active;
}

} // namespace vx
