#pragma once
// Offscreen pictures of the Gateway's windows under build/screenshots/gateway.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace vxtest {

inline void screenshot(QWidget* w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOT_DIR);
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name + ".png"));
}

} // namespace vxtest
