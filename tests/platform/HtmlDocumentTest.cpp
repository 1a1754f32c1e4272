#include "platform/HtmlDocument.h"
#include "platform/HtmlRewrite.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <map>

using namespace vx;

TEST(HtmlDocument, ResourcesComeFromTheCallbackThenFromFilesBelowTheFolder) {
    HtmlDocument d;
    d.setResourceRequest([](const QString& name) -> std::optional<QByteArray> {
        if (name == "img/a.png")
            return QByteArray("from-zip");
        return std::nullopt;
    });
    EXPECT_EQ(d.fetchResource("img/a.png"), QByteArray("from-zip"));
    EXPECT_FALSE(d.fetchResource("b.png")); // no folder set

    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("docs/Pics/B.PNG", "file");
    sb->writeFile("secret.png", "secret");
    d.setBaseFolder(sb->root() + "/docs");
    struct Case {
        const char* name;
        const char* data; // null: refused or missing
    } cases[] = {
        {"pics/b.png", "file"},     {"Pics\\B.PNG", "file"},
        {"../secret.png", nullptr}, {"Pics/../../secret.png", nullptr},
        {"/etc/passwd", nullptr},   {"missing.png", nullptr},
        {"Pics", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = d.fetchResource(QString::fromUtf8(c.name));
        EXPECT_EQ(got.has_value(), c.data != nullptr) << c.name;
        if (got && c.data) {
            EXPECT_EQ(*got, QByteArray(c.data)) << c.name;
        }
    }
}

// Laid out, an image named by an absolute path or by a path relative to the working folder is
// never read from the disk: only the callback and the document's own folder give images.
TEST(HtmlDocument, ImagesOutsideTheDocumentFolderAreNotRead) {
    auto* sb = vxtest::Sandbox::current();
    QImage wide(300, 40, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QDir().mkpath(sb->root() + "/outside");
    QDir().mkpath(sb->root() + "/docs");
    ASSERT_TRUE(wide.save(sb->root() + "/outside/wide.png"));
    ASSERT_TRUE(wide.save(sb->root() + "/docs/mine.png"));
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(sb->root() + "/outside");
    const struct {
        QString src;
        bool shown;
    } cases[] = {
        {sb->root() + "/outside/wide.png", false},
        {"file://" + sb->root() + "/outside/wide.png", false},
        {"wide.png", false},
        {"../outside/wide.png", false},
        {"mine.png", true},
    };
    for (const auto& c : cases) {
        HtmlDocument d;
        d.setBaseFolder(sb->root() + "/docs");
        d.setDocumentMargin(0);
        d.loadHtml("<html><body><img src=\"" + c.src + "\"></body></html>");
        EXPECT_EQ(d.idealWidth() >= 300, c.shown) << c.src.toStdString();
    }
    QDir::setCurrent(savedCwd);
}

// Style sheets are written inside a comment so that old browsers skip them; the view applies
// them all the same.
TEST(HtmlDocument, StyleSheetsInsideCommentsApply) {
    const char* sheets[] = {
        "<style type=\"text/css\">\r\n<!--\r\n.title {color: #003366; font-size: 22px;}\r\n-->\r\n</style>",
        "<STYLE><!-- .title {color: #003366; font-size: 22px} --></STYLE>",
        ("<style>\n<!--\n.x {color: red}\n-->\n</style><style><!--\n.title {color: #003366; font-size: "
         "22px}\n--></style>"),
        "<style>.title {color: #003366; font-size: 22px}</style>",
    };
    for (const char* sheet : sheets) {
        HtmlDocument d;
        d.loadHtml(QStringLiteral("<html><head>") + QString::fromLatin1(sheet) +
                   "</head><body><p class=\"title\">Title</p>"
                   "<p>&lt;!-- kept --&gt;</p></body></html>");
        const QTextCharFormat f = d.begin().begin().fragment().charFormat();
        EXPECT_EQ(f.foreground().color(), QColor("#003366")) << sheet;
        EXPECT_EQ(f.property(QTextFormat::FontPixelSize).toInt(), 22) << sheet;
        EXPECT_EQ(d.begin().next().text(), "<!-- kept -->") << sheet;
    }
}

// The first screen keeps its shaped text between the layout and the drawing; what it draws stays
// what a document without kept glyphs draws, also after the width changes and the text is edited.
TEST(HtmlDocument, FirstScreenDrawsAsAFreshDocumentAfterRelayoutAndEdits) {
    QString html = QStringLiteral("<html><body><h2>Heading</h2>");
    for (int i = 0; i < 40; ++i)
        html += QStringLiteral("<p>Paragraph %1 with <b>bold</b>, <i>italic</i> and plain words to wrap.</p>").arg(i);
    html += QStringLiteral("</body></html>");
    HtmlDocument kept;
    kept.loadHtml(html);
    QTextDocument fresh;
    fresh.setHtml(prepareHtmlForView(html));
    const auto picture = [](QTextDocument& d, int width) {
        d.setTextWidth(width);
        QImage image(width, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        d.drawContents(&p, QRectF(0, 0, width, 400));
        return image;
    };
    for (int width : {320, 520, 200}) {
        const QImage a = picture(kept, width);
        EXPECT_FALSE(a.isNull());
        EXPECT_EQ(a, picture(fresh, width)) << width;
    }
    for (QTextDocument* d : {static_cast<QTextDocument*>(&kept), &fresh}) {
        QTextCursor c(d->begin().next());
        c.insertText(QStringLiteral("Inserted words before the paragraph "));
    }
    EXPECT_EQ(picture(kept, 320), picture(fresh, 320));
}

namespace {
// Each anchor name of a document with the position of its first character.
std::map<QString, int> anchorPlaces(const QTextDocument& d) {
    std::map<QString, int> places;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            for (const QString& name : it.fragment().charFormat().anchorNames())
                places.try_emplace(name, it.fragment().position());
    return places;
}
} // namespace

// A table of contents of hundreds of entries with their targets (IDs, named anchors with text,
// empty anchors before a heading) loads with every name on the character it marks without the
// rewrite, and with no tool tip left behind.
TEST(HtmlDocument, ManyAnchorsKeepTheirPlacesAndShowNoToolTips) {
    QString links;
    QString targets;
    for (int i = 0; i < 300; ++i) {
        links += QStringLiteral("<a href=\"#X%1\">to %1</a><br>\r\n").arg(i);
        targets += i % 3 == 0   ? QStringLiteral("<div id=X%1>text %1</div>\r\n").arg(i)
                   : i % 3 == 1 ? QStringLiteral("<p><a name=X%1>text</a> %1</p>\r\n").arg(i)
                                : QStringLiteral("<a name=\"X%1\"></a><h3>Heading %1</h3>\r\n").arg(i);
    }
    const QString html = "<html><body>" + links + "<table><tr><td>" + targets + "</td></tr></table></body></html>";
    HtmlDocument marked;
    marked.loadHtml(html);
    QTextDocument plain;
    plain.setHtml(moveEmptyAnchorsIntoBlocks(html));
    EXPECT_EQ(marked.toPlainText(), plain.toPlainText());
    const auto places = anchorPlaces(marked);
    EXPECT_EQ(places.size(), 300u);
    EXPECT_EQ(places, anchorPlaces(plain));
    for (QTextBlock b = marked.begin(); b.isValid(); b = b.next()) {
        EXPECT_FALSE(b.charFormat().hasProperty(QTextFormat::TextToolTip));
        for (auto it = b.begin(); !it.atEnd(); ++it)
            ASSERT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::TextToolTip))
                << it.fragment().text().toStdString();
    }
    // A title the document gives itself stays.
    HtmlDocument titled;
    titled.loadHtml(html + "<p><span title=\"Own\">own</span>");
    EXPECT_EQ(titled.find("own").charFormat().toolTip(), "Own");
}

// A document naming hundreds of font faces shows each text in the family it showed it in before:
// an installed family where one is named, the font configuration's stand-in for the others.
TEST(HtmlDocument, ManyFontFacesShowInTheirFamilies) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    const QString own = installed.last();
    QString html = "<html><body>";
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<font face=\"Fam%1\">f%1</font>\r\n").arg(i);
    html += "<font face=\"Arial\">arial</font> <font face='Nowhere, " + own + "'>own</font> <font face=\"" + own +
            "\">plain</font></body></html>";
    HtmlDocument resolved;
    resolved.loadHtml(html);
    QTextDocument asWritten;
    asWritten.setHtml(html);
    ASSERT_EQ(resolved.toPlainText(), asWritten.toPlainText());
    for (const char* word : {"f0", "f299", "arial", "own", "plain"}) {
        const QFont a = resolved.find(QString::fromLatin1(word)).charFormat().font();
        const QFont b = asWritten.find(QString::fromLatin1(word)).charFormat().font();
        EXPECT_EQ(QFontInfo(a).family(), QFontInfo(b).family()) << word;
    }
    EXPECT_EQ(QFontInfo(resolved.find("plain").charFormat().font()).family(), own);
}

// The same for inline styles naming a family each; Wingdings check marks still become check marks,
// in a style and in a face.
TEST(HtmlDocument, ManyStyleFamiliesShowInTheirFamilies) {
    // An installed family that a style can name (no foundry in brackets) and that is not the
    // stand-in for unknown ones.
    const QString standIn = QFontInfo(QFont(QStringLiteral("Fam0"))).family();
    QString own;
    for (const QString& family : QFontDatabase::families())
        if (!family.contains(u'[') && family != standIn && QFontInfo(QFont(family)).family() == family)
            own = family;
    ASSERT_FALSE(own.isEmpty());
    QString html = "<html><body>";
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<span style=\"font-family: Fam%1\">f%1</span>\r\n").arg(i);
    html += "<span style=\"color: red; font-family: Nowhere, '" + own + "'\">own</span> <span style='font-family: \"" +
            own +
            "\"'>plain</span> <span style=\"font-family: monospace\">generic</span> <span style=\"font-family: "
            "Wingdings\">\u00fc</span> <font face=\"Wingdings\">\u00fc</font></body></html>";
    HtmlDocument resolved;
    resolved.loadHtml(html);
    QTextDocument asWritten;
    asWritten.setHtml(html);
    ASSERT_EQ(resolved.toPlainText(), asWritten.toPlainText().replace(QChar(0xFC), QChar(0x2714)));
    for (const char* word : {"f0", "f299", "own", "plain", "generic"}) {
        const QFont a = resolved.find(QString::fromLatin1(word)).charFormat().font();
        const QFont b = asWritten.find(QString::fromLatin1(word)).charFormat().font();
        EXPECT_EQ(QFontInfo(a).family(), QFontInfo(b).family()) << word;
    }
    EXPECT_EQ(QFontInfo(resolved.find("own").charFormat().font()).family(), own);
    EXPECT_EQ(resolved.find("own").charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(resolved.toPlainText().count(QChar(0x2714)), 2);
}
