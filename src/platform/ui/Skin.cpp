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

void SkinManager::SetActive(bool active) {
    s_active = active;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    if (!active) {
        QApplication::setPalette(QApplication::style()->standardPalette());
        app->setStyleSheet(QString());
        return;
    }
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF8));
    palette.setColor(QPalette::Button, QColor(0xE4, 0xEA, 0xF2));
    palette.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xA5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
    app->setStyleSheet(StyleSheet());
}

bool SkinManager::Active() {
    return s_active;
}

} // namespace vx
