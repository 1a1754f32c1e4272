/*
 * Builds the fixed-height title bar of the pages and sets its caption. The bar holds one
 * expanding, bold tool button with no margins. The whole bar ignores the mouse and the button
 * takes no focus, so it acts as a styled label.
 */
#include "viewer/pages/ui/PageTitleBar.h"

#include <QVBoxLayout>

namespace vx::viewer {

QWidget* makePageTitleBar(QWidget* parent, QToolButton*& title) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(26);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    title = new QToolButton(bar);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(title);
    // A caption only: it does not react, yet reads as a title.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bar;
}

void setPageTitle(QToolButton* title, const QString& text) {
    // Works on a copy and doubles each "&" so it shows literally instead of marking a shortcut.
    title->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

} // namespace vx::viewer
