// Progress as log lines: each new text once, the position at every tenth of the total.
#include "platform/Progress.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vx;

TEST(LogProgressSink, WritesNewTextsAndEveryTenth) {
    QStringList lines;
    LogProgressSink sink([&](const QString& line) { lines << line; });
    sink.setText("Downloading");
    sink.setText("Downloading");
    sink.setText("");
    sink.setPosition(5); // no total yet: nothing to say
    sink.setTotal(200);
    for (qint64 p : {0, 5, 19, 20, 21, 100, 199, 200, 250})
        sink.setPosition(p);
    EXPECT_EQ(lines, QStringList({"Downloading", "0 of 200 (0%)", "20 of 200 (10%)", "100 of 200 (50%)",
                                  "199 of 200 (90%)", "200 of 200 (100%)"}));
    EXPECT_FALSE(sink.cancelled());
    sink.cancel();
    EXPECT_TRUE(sink.cancelled());
}
