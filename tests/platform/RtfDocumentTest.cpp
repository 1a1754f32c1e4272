#include "platform/RtfDocument.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// A tag split by a word processor across runs, in a document with a font table that must stay.
const QByteArray kSplit = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\bkmkstart <#No>}\\pard "
                          "By: {\\b <#Prep}{\\i aredBy>}\\par Total <#Total>\\par}";

// Two table rows in the form word processors write them: the band row, then the item row whose
// row end sits in a group of its own.
const QByteArray kBand = "{\\rtf1\\ansi\\pard Items\\par\n"
                         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl {<#table:D1>}\\cell\\pard\\intbl <#/table>\\cell"
                         "{\\trowd\\cellx2000\\cellx4000\\row}\n"
                         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl {<#_Qty>\\cell}\\pard\\intbl <#_SKU>\\cell"
                         "{\\trowd\\cellx2000\\cellx4000\\row}\n"
                         "\\pard After <#Total>\\par}";

} // namespace

TEST(RtfDocument, FindsAndFillsTagsSplitAcrossRuns) {
    auto doc = RtfDocument::parse(kSplit);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->tags(), QStringList({QStringLiteral("PreparedBy"), QStringLiteral("Total")}));
    EXPECT_EQ(doc->replaceTags([](const QString& name) -> std::optional<QString> {
        if (name == QStringLiteral("PreparedBy"))
            return QStringLiteral("Ann {Sales}\n\u00e9\u4e2d\\");
        return std::nullopt;
    }),
              1);
    EXPECT_EQ(doc->toBytes(), QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\bkmkstart <#No>}\\pard "
                                         "By: {\\b Ann \\{Sales\\}\\line \\'e9{\\uc1\\u20013?}\\\\}{\\i }\\par "
                                         "Total <#Total>\\par}"));
    EXPECT_EQ(doc->plainText(), QStringLiteral("By: Ann {Sales}\n\u00e9\u4e2d\\\nTotal <#Total>\n"));
}

TEST(RtfDocument, RepeatsTheRowBelowTheBandAndRemovesTheBandRow) {
    auto doc = RtfDocument::parse(kBand);
    ASSERT_TRUE(doc);
    QString error;
    ASSERT_TRUE(doc->fillBand(
        QStringLiteral("table:D1"), 3,
        [](int record, const QString& name) -> std::optional<QString> { return name + QString::number(record); },
        &error))
        << error.toStdString();
    EXPECT_EQ(doc->plainText().toStdString(),
              std::string("Items\n_Qty0\n_SKU0\n\n_Qty1\n_SKU1\n\n_Qty2\n_SKU2\n\nAfter <#Total>\n"));
    EXPECT_TRUE(RtfDocument::parse(doc->toBytes()));
    // No row, or a row without its row properties: refused, the document as it was.
    auto flat = RtfDocument::parse(kSplit);
    EXPECT_FALSE(flat->fillBand(QStringLiteral("table:D1"), 1, {}, &error));
    const QByteArray bare =
        "{\\rtf1\\pard\\intbl {<#table:D1>}\\cell\\row\\trowd\\cellx9\\pard\\intbl <#_Qty>\\cell\\row}";
    auto noProperties = RtfDocument::parse(bare);
    ASSERT_TRUE(noProperties);
    EXPECT_FALSE(noProperties->fillBand(QStringLiteral("table:D1"), 1, {}, &error));
    EXPECT_EQ(noProperties->toBytes(), bare);
}

TEST(RtfDocument, RefusesWhatIsNotRtf) {
    for (const QByteArray& bytes : {QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"), QByteArray("{\\rtf1 {open"),
                                    QByteArray("{\\rtf1 }}"), QByteArray("plain")}) {
        QString error;
        EXPECT_FALSE(RtfDocument::parse(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}
