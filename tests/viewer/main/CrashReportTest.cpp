// Crash reports: saved, or mailed to a capturing mail server on 127.0.0.1.
#include "Sandbox.h"

#include "SmtpCapture.h"

#include "common/RegUtils.h"
#include "platform/DateTime.h"
#include "viewer/main/CrashReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Sending 0 saves the report, 1 hands it to the mail client and 2 mails it over SMTP, as the
// outcomes of the tests below show; the export file written here is expected in the body and as
// the attachment.
CrashReportSettings settings(int sending) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    CrashReportSettings s;
    s.logErrors = true;
    s.sending = sending;
    s.subject = "Quelt Varnex Bug Report - 7.40 (7.40.2.5)";
    s.from = "viewer@example.test";
    s.exportFile = box.writeFile("appdata/Registry Settings.txt", "[Quelt Varnex]\r\nID=ABC\r\n");
    return s;
}

// A fixed moment keeps the file name predictable: 19:30:05 becomes "19.30.05" in it.
TDateTime when() {
    return EncodeDateTime(2026, 12, 14, 19, 30, 5);
}

TEST(CrashReports, SavedInTheDocumentsFolder) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const CrashReportSettings s = settings(0);
    const QString body = crashReportBody(s, "runtime_error", "boom", when());
    const CrashReportOutcome out = deliverCrashReport(s, body, "bugs@example.test", box.path("docs/"), when());
    EXPECT_EQ(out.how, CrashDelivery::Saved);
    EXPECT_EQ(QFileInfo(out.savedFile).fileName(), "Bug Report 2026-12-14 19.30.05.txt");
    const QByteArray text = vxtest::readFile(out.savedFile);
    EXPECT_TRUE(text.startsWith("Quelt Varnex Bug Report - 7.40 (7.40.2.5)\r\n"));
    EXPECT_TRUE(text.contains("Please enter information as to what was happening just priort to the error."));
    EXPECT_TRUE(text.contains("Exception: runtime_error\r\nMessage: boom"));
    EXPECT_TRUE(text.contains("ID=ABC"));
    // The saved report must be unreadable by group and others.
    EXPECT_EQ(QFile::permissions(out.savedFile) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(CrashReports, MailClientGetsTheSavedFileNamed) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const CrashReportOutcome out =
        deliverCrashReport(settings(1), "body", "bugs@example.test", box.path("docs/"), when());
    EXPECT_EQ(out.how, CrashDelivery::MailClient);
    EXPECT_TRUE(QFile::exists(out.savedFile));
    // Spaces are percent-encoded, and the URL names the saved file so the user can attach it.
    EXPECT_TRUE(out.mailtoUrl.startsWith("mailto:bugs@example.test?subject=Quelt%20Varnex%20Bug%20Report"));
    EXPECT_TRUE(out.mailtoUrl.contains("Bug%20Report%202026-12-14%2019.30.05.txt"));
}

TEST(CrashReports, MailedThroughTheSmtpServer) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    SmtpCapture server;
    ASSERT_TRUE(server.start());
    CrashReportSettings s = settings(2);
    s.smtpHost = "127.0.0.1";
    s.smtpPort = server.port();
    const CrashReportOutcome out = deliverCrashReport(s, crashReportBody(s, "logic_error", "bad state", when()),
                                                      "bugs@example.test", box.path("docs/"), when());
    // On failure out.error is printed with the assertion.
    EXPECT_EQ(out.how, CrashDelivery::Mailed) << qPrintable(out.error);
    // A mailed report leaves no saved file.
    EXPECT_TRUE(out.savedFile.isEmpty());
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    // The envelope addresses come in angle brackets; the registry export goes as an attachment
    // with its name and its bytes in base64.
    EXPECT_EQ(mails[0].from, "<viewer@example.test>");
    EXPECT_EQ(mails[0].to, QList<QByteArray>{"<bugs@example.test>"});
    EXPECT_TRUE(mails[0].data.contains("Subject: Quelt Varnex Bug Report - 7.40 (7.40.2.5)\r\n"));
    EXPECT_TRUE(mails[0].data.contains("filename=\"Registry Settings.txt\""));
    EXPECT_TRUE(mails[0].data.contains(QByteArray("[Quelt Varnex]\r\nID=ABC\r\n").toBase64()));
    // Without a sender set, a made one: never the null sender of bounces.
    s.from.clear();
    EXPECT_EQ(deliverCrashReport(s, "body", "bugs@example.test", box.path("docs/"), when()).how, CrashDelivery::Mailed);
    ASSERT_EQ(server.mails().size(), 2);
    EXPECT_TRUE(server.mails()[1].from.startsWith("<varnex@")) << server.mails()[1].from.constData();
    EXPECT_FALSE(server.mails()[1].data.contains("From: <>"));
}

TEST(CrashReports, CredentialsNeverGoWithoutTlsAndTheReportIsSaved) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    SmtpCapture server; // offers no STARTTLS
    ASSERT_TRUE(server.start());
    CrashReportSettings s = settings(2);
    s.smtpHost = "127.0.0.1";
    s.smtpPort = server.port();
    s.userName = "reports";
    s.password = "mailpass";
    const CrashReportOutcome out = deliverCrashReport(s, "body", "bugs@example.test", box.path("docs/"), when());
    // Credentials with a server that offers no STARTTLS: nothing is sent, an error is given and
    // the report is saved instead.
    EXPECT_EQ(out.how, CrashDelivery::Saved);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_TRUE(QFile::exists(out.savedFile));
    EXPECT_TRUE(server.mails().isEmpty());
    // A refused port: saved as well.
    s.userName.clear();
    s.smtpPort = 1;
    EXPECT_EQ(deliverCrashReport(s, "body", "bugs@example.test", box.path("docs2/"), when()).how, CrashDelivery::Saved);
    // No recipient built in: saved whatever the mode.
    EXPECT_EQ(deliverCrashReport(s, "body", "", box.path("docs3/"), when()).how, CrashDelivery::Saved);
}

} // namespace
