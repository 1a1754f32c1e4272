#pragma once
// Shows a window offscreen and saves what it draws under build/screenshots/quotes/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace vxtest {

inline void shoot(QWidget* w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOTS);
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QStringLiteral(VX_SCREENSHOTS "/") + name + ".png"));
}

} // namespace vxtest
