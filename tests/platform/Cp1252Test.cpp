#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(Cp1252, EveryByteRoundTripsAndUnmappableBecomesQuestionMark) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = fromCp1252(all);
    EXPECT_EQ(toCp1252(text), all);
    EXPECT_EQ(fromCp1252(QByteArray("\x80\x92\x99\xE9", 4)), QString::fromUtf8("€’™é"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("€ é ☃ 😀")), QByteArray("\x80 \xE9 ? ?"));
}
