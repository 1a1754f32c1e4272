// The Gateway's uninstall window (offscreen): its size and texts, Cancel, and one removal.
#include "Sandbox.h"

#include "common/MessageBoxes.h"
#include "gateway/GatewaySettings.h"
#include "gateway/ui/Uninstall.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

using namespace vxtest;
using namespace vx::gateway;

namespace {

// Handles pending events first so the grab shows the laid-out window; a PNG that cannot be saved
// fails the test.
void screenshot(QWidget* w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOT_DIR);
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name + ".png"));
}

TEST(GatewayUninstallForm, CancelChangesNothingAndUninstallRemovesOnce) {
    auto* box = Sandbox::current();
    const QString appData = box->path("machine/Quelt Varnex Gateway");
    QDir().mkpath(appData + "/Logs");
    // Seeds the data folder the uninstall removes, along with the values it keeps or clears.
    GatewaySettings settings;
    settings.writeString("", "Application Data Directory", appData + "/");
    settings.writeString("", "ID", "GW-42");
    settings.writeString("Update", "SMTP Host", "mail.example.test");
    GatewayUninstallContext c;
    c.programFile = box->path("program") + "/varnex-gateway";
    vx::RecordingMessageBoxes boxes;
    {
        TUninstallForm form(c, &boxes);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Quelt Varnex Gateway Uninstall");
        EXPECT_EQ(form.size(), QSize(418, 203));
        EXPECT_TRUE(form.lblText->text().startsWith("Uninstalling the Quelt Varnex Gateway will \nremove all files"));
        screenshot(&form, "uninstall");
        // Cancel must leave the folder and every setting untouched.
        form.btnCancel->click();
        EXPECT_FALSE(form.uninstall().done());
        EXPECT_TRUE(QFileInfo(appData).isDir());
        EXPECT_EQ(settings.readString("Update", "SMTP Host", ""), "mail.example.test");
    }
    TUninstallForm form(c, &boxes);
    form.show();
    // One removal: the data folder goes and the Update section's SMTP Host reads back empty, while
    // the ID survives.
    form.btnUninstall->click();
    EXPECT_TRUE(form.uninstall().done());
    EXPECT_FALSE(form.btnUninstall->isEnabled());
    EXPECT_EQ(form.lblText->text(), "Uninstalling the Quelt Varnex Gateway.\n\nPlease wait...");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(QFileInfo::exists(appData));
    EXPECT_EQ(settings.readString("", "ID", ""), "GW-42");
    EXPECT_EQ(settings.readString("Update", "SMTP Host", ""), "");
    EXPECT_TRUE(boxes.shown.isEmpty()); // no data folder: no question
    // Shown again for the picture, because accepting a dialog hides it.
    form.show();
    screenshot(&form, "uninstall-working");
}

} // namespace
