/*
 * Checks how ScaleForm scales fonts and sizes, and which text GetControlText picks for each kind
 * of widget.
 */
#include "common/ui/scUtilsGui.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <stdexcept>

using namespace vx;

TEST(ScaleForm, ArialScaledByPercent) {
    QWidget form;
    QFont f = form.font();
    f.setPointSizeF(8);
    form.setFont(f);
    form.resize(400, 200);
    ScaleForm(&form, 125);
    EXPECT_EQ(form.font().family(), "Arial");
    // 8 points at 125 percent gives 10, and 400 by 200 grows to 500 by 250.
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 10);
    EXPECT_EQ(form.size(), QSize(500, 250));
    ScaleForm(nullptr, 125); // nothing to do, no crash
}

TEST(GetControlText, ReadsTheControlsOwnText) {
    QLineEdit edit("ABC-123");
    QLabel label("Part number");
    QWidget plain;
    plain.setWindowTitle("Price");
    EXPECT_EQ(GetControlText(&edit), "ABC-123");
    EXPECT_EQ(GetControlText(&label), "Part number");
    // A plain widget has no text of its own, so its window title is read.
    EXPECT_EQ(GetControlText(&plain), "Price");
    EXPECT_EQ(GetControlText(nullptr), "");
}
