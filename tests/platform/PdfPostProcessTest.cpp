#include "platform/PdfPostProcess.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QTextDocument>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace vx;

namespace {

QString writeSamplePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(96);
    QTextDocument doc;
    QString html = "<h1>First page</h1><p><a href=\"http://example.invalid/datasheet\">web link</a> "
                   "<a href=\"file:///etc/passwd\">file link</a> <a href=\"#sec2\">inner link</a> "
                   "<a href=\"#nowhere\">lost link</a> <a href=\"other.html#sec2\">other document</a></p>";
    for (int i = 0; i < 80; ++i)
        html += QString("<p>Row %1 of the feature table</p>").arg(i);
    doc.setHtml(html);
    doc.print(&writer);
    return path;
}

QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {path, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(PdfPostProcess, AddsOutlineInfoModesAndLinkPolicy) {
    auto* sb = vxtest::Sandbox::current();
    const QString raw = writeSamplePdf(sb->path("raw.pdf"));
    const QString out = sb->path("out/Document.pdf");
    PdfFinishOptions o;
    o.info = {"The Title", "Subject", "Author", "Keys", "Quelt Varnex", "Quelt Varnex PDF"};
    PdfOutlineItem top{QString("Overview ") + QChar(0xAE), {0, 0}, {}};
    top.children.push_back({"Details", {1, 144}, {}});
    o.outline = {top, {"Last", {1, 10}, {}}};
    o.anchors["sec2"] = {1, 50};
    QString error;
    ASSERT_TRUE(finishPdf(raw, out, o, &error)) << error.toStdString();

    QPDF pdf;
    pdf.processFile(QFile::encodeName(out).constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_GE(pages.size(), 2u);
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "The Title");
    EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), "Keys");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Quelt Varnex PDF");
    QPDFObjectHandle root = pdf.getRoot();
    EXPECT_TRUE(root.getKey("/PageMode").isNameAndEquals("/UseOutlines"));
    EXPECT_TRUE(root.getKey("/PageLayout").isNameAndEquals("/SinglePage"));

    QPDFObjectHandle first = root.getKey("/Outlines").getKey("/First");
    EXPECT_EQ(QString::fromStdString(first.getKey("/Title").getUTF8Value()), QString("Overview ") + QChar(0xAE));
    QPDFObjectHandle child = first.getKey("/First");
    EXPECT_EQ(child.getKey("/Title").getUTF8Value(), "Details");
    QPDFObjectHandle dest = child.getKey("/Dest");
    EXPECT_EQ(dest.getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());
    const double height = pages[1].getObjectHandle().getKey("/MediaBox").getArrayAsRectangle().ury;
    EXPECT_NEAR(dest.getArrayItem(3).getNumericValue(), height - 144, 0.01);
    EXPECT_EQ(first.getKey("/Next").getKey("/Title").getUTF8Value(), "Last");

    for (auto& page : pages) {
        for (auto s : page.getPageContents())
            EXPECT_FALSE(s.getDict().hasKey("/Filter"));
    }
    // Links: the web link stays, the file link, the unknown anchor and another document's anchor
    // go, "#sec2" goes to its page.
    int uri = 0, gotos = 0;
    QPDFObjectHandle annots = pages[0].getObjectHandle().getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle a = annots.getArrayItem(i);
        if (a.getKey("/A").isDictionary()) {
            EXPECT_EQ(a.getKey("/A").getKey("/URI").getUTF8Value(), "http://example.invalid/datasheet");
            ++uri;
        } else if (a.getKey("/Dest").isArray()) {
            EXPECT_EQ(a.getKey("/Dest").getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());
            ++gotos;
        }
    }
    EXPECT_EQ(uri, 1);
    EXPECT_EQ(gotos, 1);
    const QString text = pdfText(out);
    EXPECT_TRUE(text.contains("Row 79 of the")) << text.left(400).toStdString();
}

TEST(PdfPostProcess, FailureLeavesNoFile) {
    auto* sb = vxtest::Sandbox::current();
    const QString bad = sb->writeFile("bad.pdf", "%PDF-1.4 nothing else");
    QString error;
    EXPECT_FALSE(finishPdf(bad, sb->root() + "/out.pdf", {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(sb->root() + "/out.pdf"));
    const QString raw = writeSamplePdf(sb->path("raw.pdf"));
    EXPECT_FALSE(finishPdf(raw, sb->root() + "/missing/out.pdf", {}, &error));
}

// Page content as other writers leave it comes out plain too: other filters, Flate with
// parameters, and Flate that shrank far more than text does.
TEST(PdfPostProcess, UncompressesContentOfEveryKind) {
    auto* sb = vxtest::Sandbox::current();
    const QString sample = writeSamplePdf(sb->path("sample.pdf"));
    std::string plain;
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(sample).constData());
        auto s = QPDFPageDocumentHelper(pdf).getAllPages()[0].getPageContents()[0];
        std::shared_ptr<Buffer> b = s.getStreamData(qpdf_dl_generalized);
        plain.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    }
    ASSERT_FALSE(plain.empty());
    // Empty saves that draw nothing: a megabyte that deflates a thousandfold.
    std::string huge = plain;
    for (int i = 0; i < 250000; ++i)
        huge += "q Q\n";
    const auto zlib = [](const std::string& data) {
        const QByteArray z = qCompress(QByteArray::fromStdString(data));
        return z.mid(4).toStdString(); // without Qt's length prefix
    };
    QString hex;
    for (unsigned char c : plain)
        hex += QString::asprintf("%02x", c);
    struct Case {
        const char* name;
        std::string data, expected;
        const char* filter;
        const char* parms; // PDF dictionary text or null
    } cases[] = {
        {"flate", zlib(plain), plain, "/FlateDecode", nullptr},
        {"flate, a thousandfold", zlib(huge), huge, "/FlateDecode", nullptr},
        {"flate with parameters", zlib(plain), plain, "/FlateDecode", "<< /Predictor 1 >>"},
        {"hex", hex.toStdString() + ">", plain, "/ASCIIHexDecode", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString raw = sb->path(QString("raw-%1.pdf").arg(++n));
        {
            QPDF pdf;
            pdf.processFile(QFile::encodeName(sample).constData());
            auto s = QPDFPageDocumentHelper(pdf).getAllPages()[0].getPageContents()[0];
            s.replaceStreamData(c.data, QPDFObjectHandle::newName(c.filter),
                                c.parms ? QPDFObjectHandle::parse(c.parms) : QPDFObjectHandle::newNull());
            // The writer keeps the name's pointer until it writes.
            const QByteArray rawName = QFile::encodeName(raw);
            QPDFWriter w(pdf, rawName.constData());
            w.setCompressStreams(false);
            w.setDecodeLevel(qpdf_dl_none);
            w.write();
        }
        const QString out = sb->path("plain.pdf");
        QString error;
        ASSERT_TRUE(finishPdf(raw, out, {}, &error)) << c.name << ": " << error.toStdString();
        QPDF pdf;
        pdf.processFile(QFile::encodeName(out).constData());
        auto s = QPDFPageDocumentHelper(pdf).getAllPages()[0].getPageContents()[0];
        EXPECT_FALSE(s.getDict().hasKey("/Filter")) << c.name;
        EXPECT_FALSE(s.getDict().hasKey("/DecodeParms")) << c.name;
        std::shared_ptr<Buffer> b = s.getRawStreamData();
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()) == c.expected) << c.name;
    }
}

// Compressed output deflates page content in whatever coding it comes, and readers get the same
// content back.
TEST(PdfPostProcess, CompressesContentOfEveryKind) {
    auto* sb = vxtest::Sandbox::current();
    const QString sample = writeSamplePdf(sb->path("sample.pdf"));
    std::string plain;
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(sample).constData());
        auto s = QPDFPageDocumentHelper(pdf).getAllPages()[0].getPageContents()[0];
        std::shared_ptr<Buffer> b = s.getStreamData(qpdf_dl_generalized);
        plain.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    }
    ASSERT_FALSE(plain.empty());
    const QByteArray deflated = qCompress(QByteArray::fromStdString(plain)).mid(4); // without Qt's length prefix
    QString hex;
    for (unsigned char c : plain)
        hex += QString::asprintf("%02x", c);
    struct Case {
        const char* name;
        std::string data;
        const char* filter; // null: as the writer left it
        const char* parms;
    } cases[] = {
        {"as drawn", {}, nullptr, nullptr},
        {"plain", plain, "", nullptr},
        {"flate with parameters", deflated.toStdString(), "/FlateDecode", "<< /Predictor 1 >>"},
        {"hex", hex.toStdString() + ">", "/ASCIIHexDecode", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString raw = sb->path(QString("in-%1.pdf").arg(++n));
        {
            QPDF pdf;
            pdf.processFile(QFile::encodeName(sample).constData());
            auto s = QPDFPageDocumentHelper(pdf).getAllPages()[0].getPageContents()[0];
            if (c.filter)
                s.replaceStreamData(c.data,
                                    *c.filter ? QPDFObjectHandle::newName(c.filter) : QPDFObjectHandle::newNull(),
                                    c.parms ? QPDFObjectHandle::parse(c.parms) : QPDFObjectHandle::newNull());
            const QByteArray rawName = QFile::encodeName(raw);
            QPDFWriter w(pdf, rawName.constData());
            w.setCompressStreams(false);
            w.setDecodeLevel(qpdf_dl_none);
            w.write();
        }
        const QString out = sb->path("compressed.pdf");
        PdfFinishOptions options;
        options.compressContent = true;
        options.info.title = "Compressed";
        QString error;
        ASSERT_TRUE(finishPdf(raw, out, options, &error)) << c.name << ": " << error.toStdString();
        QPDF pdf;
        pdf.processFile(QFile::encodeName(out).constData());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (auto& page : pages)
            for (auto s : page.getPageContents()) {
                EXPECT_TRUE(s.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode")) << c.name;
                EXPECT_FALSE(s.getDict().hasKey("/DecodeParms")) << c.name;
            }
        std::shared_ptr<Buffer> b = pages[0].getPageContents()[0].getStreamData(qpdf_dl_generalized);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()) == plain) << c.name;
        EXPECT_LT(QFileInfo(out).size(), QFileInfo(sample).size() + 1024) << c.name; // as small as drawn
        EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Compressed");
        EXPECT_TRUE(pdfText(out).contains("Row 79 of the")) << c.name;
    }
}

// The input is read through a mapping: finishing a file in place replaces it whole, and an input
// that is missing or empty fails without leaving a file.
TEST(PdfPostProcess, InPlaceAndUnreadableInput) {
    auto* sb = vxtest::Sandbox::current();
    const QString raw = writeSamplePdf(sb->path("inplace.pdf"));
    PdfFinishOptions options;
    options.info.title = "In place";
    QString error;
    ASSERT_TRUE(finishPdf(raw, raw, options, &error)) << error.toStdString();
    QPDF pdf;
    pdf.processFile(QFile::encodeName(raw).constData());
    EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "In place");
    EXPECT_TRUE(pdfText(raw).contains("Row 79 of the"));

    const QString empty = sb->writeFile("empty.pdf", "");
    for (const QString& in : {sb->root() + "/absent.pdf", empty}) {
        error.clear();
        EXPECT_FALSE(finishPdf(in, sb->root() + "/out2.pdf", options, &error)) << in.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(sb->root() + "/out2.pdf"));
    }
}

TEST(PdfPostProcess, LinkTargets) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {{"http://a.invalid/x", true},
                 {"https://a.invalid", true},
                 {"ftp://a.invalid/f", true},
                 {"mailto:sales@a.invalid", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"doc.pdf", false},
                 {"#anchor", false},
                 {"http://", false},
                 {"mailto:", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedPdfLinkTarget(QString::fromUtf8(c.url)), c.allowed) << c.url;
}
