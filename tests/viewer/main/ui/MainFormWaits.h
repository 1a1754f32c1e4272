#pragma once
// Waits and pictures shared by the main window's tests.
#include "viewer/main/ui/MainForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace vxtest {

inline void settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Until the data-source switch and the page of its node are done.
inline void roadIdle(vx::viewer::TMainForm& form) {
    QElapsedTimer t;
    t.start();
    do
        settle(10);
    while ((form.DSChange->isActive() || form.TreeNodeChange->isActive() || form.session().FPageLoading) &&
           t.elapsed() < 8000);
}

inline void screenshot(QWidget& w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOT_DIR);
    EXPECT_TRUE(w.grab().save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name));
}

} // namespace vxtest
