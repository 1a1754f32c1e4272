// The HTML view: images from the resource callback, link clicks, look and source.
#include "platform/ui/HtmlView.h"

#include "UserInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTextBrowser>
#include <QTextFrame>

using namespace vx;

TEST(HtmlView, ImagesLinksLookAndSource) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");

    HtmlView v;
    v.resize(400, 300);
    v.setMargins(30, 40);
    v.setDefaultFont(QFont("Arial", 14));
    v.setBackground(Qt::yellow);
    v.setResourceRequest([&](const QString& name) -> std::optional<QByteArray> {
        if (name == "a.png")
            return png;
        return std::nullopt;
    });
    std::vector<int> progress;
    QObject::connect(&v, &HtmlView::loadProgress, [&](int p) { progress.push_back(p); });
    v.loadFromBytes("<p>Caf\xe9 <img src=\"a.png\"> <a href=\"#end\">go</a></p>", "/some/where/Doc.htm");
    v.show();
    QApplication::processEvents();

    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    EXPECT_EQ(v.documentSource(), QString::fromUtf8("<p>Café <img src=\"a.png\"> <a href=\"#end\">go</a></p>"));
    EXPECT_EQ(v.baseFolder(), "/some/where");
    EXPECT_EQ(v.document()->rootFrame()->frameFormat().leftMargin(), 30);
    EXPECT_EQ(v.document()->rootFrame()->frameFormat().topMargin(), 40);
    EXPECT_EQ(v.document()->defaultFont().family(), "Arial");
    EXPECT_EQ(v.browser()->palette().color(QPalette::Base), QColor(Qt::yellow));

    // The image under a point: find where the layout put it.
    QTextCursor c(v.document());
    ASSERT_FALSE(v.document()->find(QString(QChar::ObjectReplacementCharacter)).isNull());
    c = v.document()->find(QString(QChar::ObjectReplacementCharacter));
    const QRect r = v.browser()->cursorRect(c); // right edge of the image
    EXPECT_EQ(v.imageAt(QPoint(r.left() - 20, r.top() + r.height() / 2)), "a.png");
    EXPECT_EQ(v.imageAt(QPoint(380, 280)), "");

    v.selectAll();
    EXPECT_TRUE(v.selectedText().startsWith(QString::fromUtf8("Café")));
    v.clearSelection();
    EXPECT_EQ(v.selectedText(), "");
}

// A click on an entry of a long table of contents scrolls to its target, and the target shows no
// tool tip.
TEST(HtmlView, LinkOfALongTableOfContentsScrollsToItsTarget) {
    QString html = "<html><body><p><a href=\"#X250\">to 250</a></p>";
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<a href=\"#X%1\">%1</a> ").arg(i);
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<h3 id=X%1>Target %1</h3><p>text</p>").arg(i);
    HtmlView v;
    v.resize(400, 300);
    v.loadFromString(html + "</body></html>", {});
    v.show();
    (void)v.document()->size(); // laid out to its end, as a page is by the time one clicks
    QApplication::processEvents();
    ASSERT_LT(v.verticalPosition(), 100);

    const QTextCursor link = v.document()->find("to 250");
    ASSERT_FALSE(link.isNull());
    const QRect r = v.browser()->cursorRect(link);
    ASSERT_TRUE(vxtest::userClick(v.browser()->viewport(), QPoint(r.left() - 10, r.center().y())));
    QApplication::processEvents();
    const auto y = v.anchorY("X250");
    ASSERT_TRUE(y);
    EXPECT_GT(*y, 1000);
    EXPECT_EQ(v.verticalPosition(), *y);
    EXPECT_EQ(v.document()->find("Target 250").charFormat().toolTip(), "");
}
