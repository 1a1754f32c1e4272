// The company block and logo, and the folders and templates put in place for quotes.
#include "viewer/quotes/CompanyInfo.h"
#include "Sandbox.h"
#include "common/RegUtils.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

using namespace vx;
using namespace vx::viewer::quotes;

TEST(CompanyInfo, BlockLogoNotesAndSave) {
    auto* box = vxtest::Sandbox::current();
    // With no stored block, the default one of eight CRLF-joined lines is read.
    EXPECT_EQ(CompanyInfo::storedBlock().split("\r\n").size(), 8);
    // Empty text falls back to the default block, and any other text is kept as typed.
    EXPECT_EQ(CompanyInfo::afterEdit(""), CompanyInfo::defaultBlock());
    EXPECT_EQ(CompanyInfo::afterEdit("Acme"), "Acme");

    const QImage logo = CompanyInfo::defaultLogo();
    EXPECT_EQ(logo.size(), QSize(400, 120));
    // The 400 by 120 default logo draws only the templates note; a 500 by 100 logo adds the
    // wide-logo warning ahead of it.
    EXPECT_EQ(CompanyInfo::logoNotes(logo), QStringList({CompanyInfo::kTemplatesNote}));
    QImage wide(500, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    EXPECT_EQ(CompanyInfo::logoNotes(wide), QStringList({CompanyInfo::kWideLogoWarning, CompanyInfo::kTemplatesNote}));

    // OK with an old logo beside the current one: the old one goes, the new one is written.
    const QString quotes = box->path("app/Quotes");
    // The current logo and an old one sit side by side, so save has both files to deal with.
    box->writeFile("app/Quotes/Quote Logo.JPG", CompanyInfo::jpegBytes(logo));
    box->writeFile("app/Quotes/Quote Logo - Old.JPG", "old");
    ASSERT_TRUE(CompanyInfo::save("Acme\r\nMain Street", wide, quotes));
    EXPECT_FALSE(QFile::exists(quotes + "/Quote Logo - Old.JPG"));
    EXPECT_EQ(QImage(quotes + "/Quote Logo.JPG").width(), 500);
    // save stores the block exactly as given, CRLF included.
    EXPECT_EQ(CompanyInfo::storedBlock(), "Acme\r\nMain Street");
}

TEST(QuoteFolders, FreshFoldersAndAnUpgradedTemplate) {
    auto* box = vxtest::Sandbox::current();
    const QString app = box->path("app"), docs = box->path("docs");
    int officeCalls = 0;
    // The writer is a hook that counts the calls; it is cleared right after because the lambda
    // holds a reference to a local that the later ensure calls would outlive.
    QuoteFolders::setOfficeTemplateWriter([&](const QString&) { ++officeCalls; });
    const auto fresh = QuoteFolders::ensure(app, docs);
    QuoteFolders::setOfficeTemplateWriter(nullptr);
    EXPECT_EQ(officeCalls, 1);
    EXPECT_TRUE(fresh.templateWritten);
    EXPECT_EQ(QImage(app + "/Quotes/Quote Logo.JPG").size(), QSize(400, 120));
    const QByteArray builtIn = vxtest::readFile(docs + "/Quotes/Quote Template.HTML");
    EXPECT_TRUE(builtIn.contains("<!- Quote Items -!>"));
    // The default of 1 means a missing value would fail here: ensure has to store version 2.
    EXPECT_EQ(ReadRegInteger(kQuoteSection, kQuoteTemplateVersion, 1), 2);

    // The next start leaves an edited template alone.
    box->writeFile("docs/Quotes/Quote Template.HTML", "edited");
    // The version is already 2, so ensure neither overwrites the edited template nor makes an "Old
    // - " copy.
    QuoteFolders::ensure(app, docs);
    EXPECT_EQ(vxtest::readFile(docs + "/Quotes/Quote Template.HTML"), "edited");
    EXPECT_FALSE(QFile::exists(docs + "/Quotes/Old - Quote Template.HTML"));

    // Version 1 with an edited template: kept as "Old - ", the built-in one written.
    WriteRegInteger(kQuoteSection, kQuoteTemplateVersion, 1);
    const auto upgraded = QuoteFolders::ensure(app, docs);
    EXPECT_TRUE(upgraded.oldTemplateKept);
    EXPECT_EQ(vxtest::readFile(docs + "/Quotes/Old - Quote Template.HTML"), "edited");
    // The fresh template is byte-equal to the one written into the empty folders.
    EXPECT_EQ(vxtest::readFile(docs + "/Quotes/Quote Template.HTML"), builtIn);
    EXPECT_EQ(ReadRegInteger(kQuoteSection, kQuoteTemplateVersion, 1), 2);
}
