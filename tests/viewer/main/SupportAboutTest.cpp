// Support mails, the remote-assistance request against the update server's clock, the version
// labels of the About box and splash, and the splash placement.
#include "viewer/main/AboutInfo.h"
#include "viewer/main/SupportLinks.h"

#include "UpdateServer.h"
#include "common/MessageBoxes.h"
#include "common/VersionInfo.h"
#include "update/UpdateEngine.h"

#include "Sandbox.h"

#include <QFile>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Subject and body as a mail client reads them back.
QPair<QString, QString> decodeMail(const QString& link) {
    // With no '?' in the link, indexOf gives -1, so mid(q + 1) starts at 0 and the whole link is
    // read as the query.
    const qsizetype q = link.indexOf('?');
    QString subject, body;
    // Each raw '&' starts a new pair, so a caption that went out unencoded would split into extra
    // pairs and damage the subject or body read back.
    for (const QString& pair : link.mid(q + 1).split('&')) {
        const QString key = pair.section('=', 0, 0);
        // section('=', 1) keeps everything after the first '=', so a decoded value that itself
        // holds '=' stays whole; a key other than "Subject" lands in the body, and a later pair
        // overwrites an earlier one.
        const QString value = QUrl::fromPercentEncoding(pair.section('=', 1).toLatin1());
        (key == "Subject" ? subject : body) = value;
    }
    return {subject, body};
}

} // namespace

TEST(SupportAboutTest, MailLinksKeepEveryFieldInItsPlace) {
    // The caption holds '&', '#', '%' and text shaped like one more mail field; each of these
    // would cut or extend the query if it were not encoded.
    const QString caption = "A & B #1 % &cc=evil@example.com";
    const QString content =
        ContentErrorMail("help@example.com", "US Tessels", caption, "K-14", 3, EncodeDate(2026, 3, 1));
    EXPECT_TRUE(content.startsWith("mailto:help@example.com?Subject=")) << content.toStdString();
    // Exactly one '&' may remain: the one between the Subject and Body fields.
    EXPECT_EQ(content.count('&'), 1); // the body's own "&" are encoded
    const auto [subject, body] = decodeMail(content);
    EXPECT_EQ(subject, "Quelt Varnex Content Error");
    // The body's lines are joined by CRLF, so splitting on it gives the five parts checked below.
    const QStringList lines = body.split("\r\n");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "US Tessels");
    EXPECT_EQ(lines[1], caption);
    // The ID, the version number and the encoded date come back as one bracketed line, with two
    // blanks after each comma and the day written with its ordinal suffix.
    EXPECT_EQ(lines[2], "[ID = K-14,  Version = 3,  March 1st, 2026]");
    // A rule of 70 copies of one non-ASCII character sits between the heading lines and the
    // prompt, so this also checks that such characters survive the encoding.
    EXPECT_EQ(lines[3], QString(70, QChar(0x2014)));
    EXPECT_EQ(lines[4], "Enter an explanation of the content error here.");

    // For the application error mail the body opens with the version line and the release line, in
    // that order.
    const auto app = decodeMail(ApplicationErrorMail("help@example.com", "7.40.2.5", "March 8, 2010"));
    EXPECT_EQ(app.first, "Quelt Varnex Application Error");
    EXPECT_TRUE(app.second.startsWith("Quelt Varnex version 7.40.2.5\r\nReleased on March 8, 2010\r\n"));
    const auto feature = decodeMail(FeatureRequestMail("help@example.com", "7.40.2.5"));
    EXPECT_EQ(feature.first, "Application Feature Request - Quelt Varnex");
    EXPECT_TRUE(feature.second.endsWith("feature or change that you would like."));
}

TEST(SupportAboutTest, OfficeHoursVerdict) {
    struct Case {
        TDateTime t;
        OfficeVerdict verdict;
        const char* phrase;
    } cases[] = {
        {EncodeDateTime(2026, 12, 14, 17, 30, 0), OfficeVerdict::OutsideHours,
         "and support is usualy available only between 8:30 am and 5:30 pm."},
        {EncodeDateTime(2026, 12, 14, 8, 29, 0), OfficeVerdict::OutsideHours, "usualy available only"},
        {EncodeDateTime(2026, 12, 12, 11, 0, 0), OfficeVerdict::WeekEnd, "and support is only availble on week days."},
        {EncodeDateTime(2026, 12, 13, 11, 0, 0), OfficeVerdict::WeekEnd, "only availble on week days"},
        {EncodeDateTime(2026, 12, 14, 9, 0, 0), OfficeVerdict::Available,
         "and support should be available.\r\n\r\nWould you like to try and request remote assistance now?"},
        {0, OfficeVerdict::Unknown, "The current date and time in Springfield was not able to be determined."},
    };
    // The cases test the edges: 17:30 on the Monday is already outside hours, 8:29 is not yet
    // inside, both days of the weekend give WeekEnd at any hour, and a zero time gives Unknown.
    for (const Case& c : cases) {
        EXPECT_EQ(OfficeVerdictAt(c.t), c.verdict) << c.phrase;
        EXPECT_TRUE(RemoteAssistanceQuestion(c.t, "Springfield").contains(QString::fromUtf8(c.phrase)))
            << RemoteAssistanceQuestion(c.t, "Springfield").toStdString();
    }
    // The opening line gives the time as h:mm am, then the weekday, the month, the ordinal day and
    // the year, then the place, with a blank before the CRLF.
    EXPECT_TRUE(RemoteAssistanceQuestion(EncodeDateTime(2026, 12, 14, 9, 0, 0), "Springfield")
                    .startsWith("It is currently 9:00 am on Monday December the 14th, 2026 in Springfield \r\n"));
}

TEST(SupportAboutTest, RemoteAssistanceAgainstTheServerClock) {
    UpdateServer server;
    ASSERT_TRUE(server.start());
    const QString host = QString("127.0.0.1:%1").arg(server.port());
    const QString marker = vxtest::Sandbox::current()->path("marker.txt");
    // The script writes its first argument into the file named by its second, so a started command
    // leaves "started" in the marker.
    const QString script = vxtest::Sandbox::current()->writeFile("ra.sh", "#!/bin/sh\necho \"$1\" > \"$2\"\n");
    // The file only becomes runnable once the owner has the execute bit.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both paths are quoted, so a sandbox path with blanks still splits into the right arguments.
    const QString command = QString("\"%1\" started \"%2\"").arg(script, marker);

    TUpdateEngine engine(UpdateContext{});
    QStringList shown;
    // Messages from the engine are collected here, not shown; the refused-port case below counts
    // them.
    engine.showMessage = [&](const QString& text) { shown << text; };

    server.setServerTime(EncodeDateTime(2026, 12, 14, 9, 0, 0));
    EXPECT_EQ(RequestOfficeTime(engine, host), EncodeDateTime(2026, 12, 14, 9, 0, 0));
    // The Saturday morning gives the weekend verdict, yet the question is still asked, and the Yes
    // answer starts the command.
    server.setServerTime(EncodeDateTime(2026, 12, 12, 10, 0, 0));
    RecordingMessageBoxes boxes;
    boxes.answers = {mbYes};
    EXPECT_TRUE(RequestRemoteAssistance(engine, host, "Springfield", command, &boxes));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("only availble on week days"));
    // The command runs on its own, so the marker is polled for at most 100 × 20 ms = 2 s.
    for (int i = 0; i < 100 && vxtest::readFile(marker).isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_EQ(vxtest::readFile(marker), "started\n");

    // No command set: the error box; a "No" starts nothing.
    boxes = {};
    // An empty command with a Yes answer leads to a second box, the start-failure text, and the
    // call returns false.
    boxes.answers = {mbYes};
    EXPECT_FALSE(RequestRemoteAssistance(engine, host, "Springfield", "", &boxes));
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].text, kRemoteAssistanceStartFailed);
    boxes = {};
    boxes.answers = {mbNo};
    // The marker is removed so the final check can show that neither the No answer nor the refused
    // port ran the command.
    QFile::remove(marker);
    EXPECT_FALSE(RequestRemoteAssistance(engine, host, "Springfield", command, &boxes));

    // A refused port: the connect message, then the undetermined-time question.
    ASSERT_TRUE(server.setRefusing(true));
    boxes = {};
    boxes.answers = {mbNo};
    EXPECT_FALSE(RequestRemoteAssistance(engine, host, "Springfield", command, &boxes));
    // Only one message was collected, so the earlier requests that reached the server posted none.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Unabled to connect to remote assistance."));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("was not able to be determined."));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(SupportAboutTest, VersionLabelsAndSplashPlacement) {
    const QString program =
        vxtest::Sandbox::current()->writeFile("prog.bin", "\x7f"
                                                          "data" +
                                                              EncodeVersionBlock({{"FileVersion", "7.40.2"},
                                                                                  {"ProductVersion", "7.40"},
                                                                                  {"LegalCopyright", "(c) Example"},
                                                                                  {"Comments", "December 3, 2026"},
                                                                                  {"Translation", "040904E4"}}));
    TProjInfo info;
    info.setEXEName(program);
    info.Refresh();
    // ProductVersion "7.40" gives the version label; FileVersion "7.40.2" gives release 2, and its
    // missing fourth part gives build 0.
    VersionLabels labels = MakeVersionLabels(info);
    EXPECT_EQ(labels.version, "Version 7.40");
    EXPECT_EQ(labels.release, "Release 2, Build 0");
    EXPECT_EQ(labels.buildDate, "December 3, 2026");
    EXPECT_EQ(labels.copyright, "(c) Example");
    TProjInfo none;
    // With no program file set, the labels fall back to release 0, build 0 and a fixed build date.
    labels = MakeVersionLabels(none);
    EXPECT_EQ(labels.release, "Release 0, Build 0");
    EXPECT_EQ(labels.buildDate, "March 8, 2010");

    const QRect primary(0, 0, 1600, 900);
    // x moves by the primary's 1600 pixels only with two screens and a desktop wider than the
    // primary: 2000 wide on one screen, or exactly 1600 on two, keeps x at 600, while 1601 on two
    // gives 600 + 1600 = 2200.
    EXPECT_EQ(SplashPosition(primary, 1, 2000), QPoint(600, 319));
    EXPECT_EQ(SplashPosition(primary, 2, 1600), QPoint(600, 319));
    EXPECT_EQ(SplashPosition(primary, 2, 1601), QPoint(2200, 319));
}
