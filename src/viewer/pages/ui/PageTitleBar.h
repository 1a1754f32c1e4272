#pragma once
// The title bar of the folder and photo pages: a 26-pixel bar whose button only carries the
// caption (it does not react to the mouse).
#include <QToolButton>
#include <QWidget>

namespace vx::viewer {

// Creates the bar inside parent and its caption button (returned in title).
QWidget* makePageTitleBar(QWidget* parent, QToolButton*& title);
// Shows text as it is ("&" is no shortcut marker here).
void setPageTitle(QToolButton* title, const QString& text);

} // namespace vx::viewer
