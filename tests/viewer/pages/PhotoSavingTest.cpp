// Saving a photo: suggested names, start folder, the five formats read back, a failed write and a
// cancelled dialog; and the picture PDF with its page and document information.
#include "viewer/pages/PhotoSaving.h"
#include "viewer/pages/ImagePdf.h"

#include "Sandbox.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Saves a painted picture through savePhotoAs with a TestHost that answers the save dialog,
// records each question, message box and export name, and supplies the documents folder. The
// registry values under App Settings carry the folder and filter from one save to the next. The
// tests cover suggested names and folders, each format written and read back, a write blocked by
// folder permissions, and a cancelled dialog. They also check the picture PDF, read back with the
// external pdfinfo tool.
QImage testPicture(int w = 120, int h = 80) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(30, 90, 200));
    p.fillRect(QRect(10, 10, w / 2, h / 2), QColor(240, 200, 20));
    p.setPen(Qt::white);
    p.drawLine(0, 0, w, h);
    return img;
}

// Answers savePhotoAs without a dialog: each question is recorded, the chosen filter is
// answerFilter, and logExport collects the names passed to it.
struct TestHost : PageHost {
    QString docs;
    QString answer; // empty: cancel
    int answerFilter = 1;
    QList<SaveFileQuestion> asked;
    QStringList exports;
    RecordingMessageBoxes boxes;
    MessageBoxes* messages() override { return &boxes; }
    QString documentsDir() override { return docs; }
    QString askSaveFileName(const SaveFileQuestion& q, int* filterIndex) override {
        asked << q;
        *filterIndex = answerFilter;
        return answer;
    }
    void logExport(const QString& name) override { exports << name; }
};

const QString kApp = "App Settings";

} // namespace

TEST(PhotoSaving, SuggestedNamesAndFolder) {
    struct Case {
        QString caption;
        int filter;
        QString name;
    };
    // Slashes and backslashes become dashes, and filters 1 to 5 give JPG, GIF, TIF, PNG and BMP; 0
    // and 9 fall back to JPG.
    const Case cases[] = {
        {"A/B", 1, "A-B.JPG"}, {"A\\B/C", 2, "A-B-C.GIF"}, {"Kestrin 8110 - Front", 3, "Kestrin 8110 - Front.TIF"},
        {"x", 4, "x.PNG"},     {"x", 5, "x.BMP"},          {"x", 0, "x.JPG"},
        {"x", 9, "x.JPG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestedPhotoName(c.caption, c.filter), c.name) << c.caption.toStdString() << c.filter;

    const QString docs = vxtest::Sandbox::current()->path("docs") + "/";
    QDir().mkpath(docs);
    // Neither the stored folder nor the default "Photos" exists: the documents folder.
    EXPECT_EQ(photoSaveFolder(docs), docs);
    QDir().mkpath(docs + "Photos");
    EXPECT_EQ(photoSaveFolder(docs), docs + "Photos/");
    const QString mine = vxtest::Sandbox::current()->path("mine");
    QDir().mkpath(mine);
    // A stored folder that does not exist gives the documents folder itself, even though Photos
    // now exists.
    WriteRegString(kApp, "Save Photos Directory", "C:\\gone\\");
    EXPECT_EQ(photoSaveFolder(docs), docs);
    WriteRegString(kApp, "Save Photos Directory", mine + "/");
    EXPECT_EQ(photoSaveFolder(docs), mine + "/");

    // The dialog gets the stored filter, its name and folder.
    WriteRegInteger(kApp, "Save Photos Filter", 4);
    TestHost host;
    host.docs = docs;
    // No answer is set, so the dialog counts as cancelled. The stored filter 4 gives the PNG name,
    // the folder comes from the value stored above, the title is the last argument, and
    // defaultSuffix stays jpg.
    const PhotoSaveOutcome out = savePhotoAs(host, testPicture(), "A/B", "ph_a_1.KV", "Save Image");
    EXPECT_TRUE(out.cancelled);
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_EQ(host.asked[0].fileName, "A-B.PNG");
    EXPECT_EQ(host.asked[0].filterIndex, 4);
    EXPECT_EQ(host.asked[0].folder, mine + "/");
    EXPECT_EQ(host.asked[0].title, "Save Image");
    EXPECT_EQ(host.asked[0].defaultSuffix, "jpg");
    EXPECT_EQ(host.asked[0].filter, kPhotoSaveFilter);
}

TEST(PhotoSaving, FiveFormatsWrittenAndReadBack) {
    const QString folder = vxtest::Sandbox::current()->path("out");
    QDir().mkpath(folder);
    struct Case {
        const char* file;
        int filter;
        QByteArray readerFormat;
    };
    // A known extension decides the format; for "f.photo" the filter 4 decides, giving png.
    const Case cases[] = {
        {"a.jpg", 1, "jpeg"},
        {"b.gif", 2, "gif"},
        {"c.tif", 3, "tiff"},
        {"d.png", 4, "png"},
        {"e.bmp", 5, "bmp"},
        // No known extension: the chosen filter decides.
        {"f.photo", 4, "png"},
    };
    const QImage picture = testPicture(333, 211);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestHost host;
        host.docs = folder + "/";
        host.answer = folder + "/" + QString::fromUtf8(c.file);
        host.answerFilter = c.filter;
        const PhotoSaveOutcome out = savePhotoAs(host, picture, "Caption", "ph_k_2.KV", "Save Image");
        ASSERT_TRUE(out.saved) << out.error.toStdString();
        QImageReader reader(host.answer);
        EXPECT_EQ(reader.format(), c.readerFormat);
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), picture.size());
        // Colours survive (GIF through 256 colours, JPEG lossy).
        EXPECT_LT(qAbs(QColor(back.pixel(200, 150)).blue() - 200), 24);
        EXPECT_TRUE(host.boxes.shown.isEmpty());
        // The export is logged under the KV name without its extension.
        EXPECT_EQ(host.exports, QStringList{"ph_k_2"});
        // A successful save stores the folder with backslashes and a trailing separator, together
        // with the filter used.
        EXPECT_EQ(ReadRegString(kApp, "Save Photos Directory", ""), QString(folder + "/").replace('/', '\\'));
        EXPECT_EQ(ReadRegInteger(kApp, "Save Photos Filter", 0), c.filter);
    }
    // Nothing left beside the files.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST(PhotoSaving, FailedWriteShowsTheFileAndKeepsOldFileAndSettings) {
    vxtest::Sandbox* sb = vxtest::Sandbox::current();
    const QString folder = sb->path("locked");
    QDir().mkpath(folder);
    const QString target = folder + "/old.png";
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old picture");
    f.close();
    WriteRegString(kApp, "Save Photos Directory", "\\kept\\");
    WriteRegInteger(kApp, "Save Photos Filter", 2);
    // The sandbox is opened to other users and the folder made read-only (0555), so an
    // unprivileged process cannot write the file.
    sb->openToOthers();
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    ::chmod(QFile::encodeName(sb->home()).constData(), 0777);
    const QImage picture = testPicture();
    // The lambda's result comes back from the unprivileged run. Bits 1, 2 and 4 each flag a failed
    // check, so 0 means all held.
    const int failures = vxtest::runUnprivileged([&] {
        TestHost host;
        host.answer = target;
        host.answerFilter = 4;
        const PhotoSaveOutcome out = savePhotoAs(host, picture, "Caption", "ph_k_3.KV", "Save Image");
        int bad = 0;
        if (out.saved || out.cancelled)
            bad |= 1;
        // The error box names the file in a backslash path.
        if (host.boxes.shown.size() != 1 || !host.boxes.shown[0].text.contains("\\old.png") ||
            host.boxes.shown[0].type != MsgType::Error)
            bad |= 2;
        // The export is logged even though the write failed.
        if (host.exports != QStringList{"ph_k_3"})
            bad |= 4;
        return bad;
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(failures, 0);
    // The old file keeps its bytes, no extra file is left in the folder, and the registry keeps
    // the earlier folder and filter 2 rather than filter 4.
    EXPECT_EQ(vxtest::readFile(target), "old picture");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(ReadRegString(kApp, "Save Photos Directory", ""), "\\kept\\");
    EXPECT_EQ(ReadRegInteger(kApp, "Save Photos Filter", 0), 2);
}

TEST(PhotoSaving, CancelledDialogWritesNothingButCountsTheExport) {
    const QString folder = vxtest::Sandbox::current()->path("cancel");
    QDir().mkpath(folder);
    TestHost host;
    host.docs = folder + "/";
    const PhotoSaveOutcome out = savePhotoAs(host, testPicture(), "C", "ph_z_9.KV", "Save Image As");
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.saved);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(host.exports, QStringList{"ph_z_9"});
    // A cancel stores neither folder nor filter.
    EXPECT_FALSE(RegValueExists(kApp, "Save Photos Directory"));
    EXPECT_FALSE(RegValueExists(kApp, "Save Photos Filter"));
}

TEST(ImagePdf, OneLetterPageWithItsInformation) {
    const QString file = vxtest::Sandbox::current()->path("pdf/photo.pdf");
    // Letter at 72 points per inch: 8.5 x 11 inches gives 612 x 792.
    EXPECT_EQ(imagePdfPageSize(configuredPageSetup()), QSizeF(612, 792));
    const PdfDocumentInfo info = imagePdfInfo("Kestrin 8110 - Front", "(c) Quelt", "7.40");
    ASSERT_TRUE(writeImagePdf(testPicture(800, 600), file, QSizeF(612, 792), info));
    QProcess p;
    // pdfinfo must be installed; the run is given up to 20 seconds.
    p.start("pdfinfo", {file});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("Title: +Kestrin 8110 - Front\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Author: +\\(c\\) Quelt\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Subject: +Product Image Library Image\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Keywords: +Quelt Varnex, Kestrin 8110 - Front\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Creator: +Quelt Varnex Desktop Application\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Producer: +Version 7.40\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Pages: +1\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Page size: +612 x 792 pts")));

    // The picture keeps its aspect within half-inch margins.
    const QRectF place = imagePdfPlacement(QSize(800, 600), QSizeF(612, 792));
    EXPECT_DOUBLE_EQ(place.left(), 36);
    EXPECT_DOUBLE_EQ(place.top(), 36);
    EXPECT_DOUBLE_EQ(place.width(), 540);
    EXPECT_DOUBLE_EQ(place.height(), 405);

    // A folder that cannot be written: an error, no file.
    EXPECT_FALSE(writeImagePdf(testPicture(), "/nonexistent-folder/x.pdf", QSizeF(612, 792), info));
}
