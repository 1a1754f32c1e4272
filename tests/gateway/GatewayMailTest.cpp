// The run report: its subject and body from the log, when the settings send one, and how it goes
// to a real mail server on 127.0.0.1 (credentials only inside TLS).
#include "GatewayDriverSupport.h"

#include "BuildSettings.h"
#include "HandMadeRelay.h"
#include "SmtpCapture.h"
#include "common/KVCipher.h"
#include "gateway/GatewayMail.h"
#include "platform/DateTime.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

using namespace vxtest;

namespace {

// Folder of the test TLS material from the build settings. The tests below take ca.pem as the
// trusted authority and server.pem with server.key as the capture server's identity.
const QString kTls = QStringLiteral(VARNEX_TEST_TLS);

// Fixture for the report tests. It pins the clock, serves a catalogue with one failing package,
// points the settings at a local capture server, and runs the driver once, waiting for any report
// that run tries to send.
class GatewayMailTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        // Every run in this fixture sees 9 July 2012, 10:31. The golden bodies below depend on it:
        // their "Update completed/failed ... at 10:31 am" line comes from this clock.
        vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 31, 0)); });
    }
    // A served catalogue whose next run fails one package.
    void failOnePackage() {
        // bumpServer(1) gives the server one package newer than the mirror's, so the next run has
        // to fetch it. The fault covers every "*.kv" request and keeps its default kind, which
        // turns that fetch into an error. kGoldenFailedBody shows the error as "HTTP Error #404",
        // four times on the one node.
        bumpServer(1);
        vx::Fault fault;
        fault.pattern = "*.kv";
        m_server.addFault(fault);
    }
    void mailSettings(const vx::SmtpCapture& server, bool each, bool onErrors, const QString& user,
                      const QString& password) {
        m_settings.writeBool("Update", "Send Notifications", true);
        m_settings.writeBool("Update", "Each Update", each);
        m_settings.writeBool("Update", "Only On Errors", onErrors);
        m_settings.writeString("Update", "SMTP Host", "127.0.0.1");
        m_settings.writeInteger("Update", "SMTP Port", server.port());
        m_settings.writeString("Update", "User Name", user);
        // The password is stored enciphered, with vx::TextKeyString put before the plain text. An
        // empty password is written as an empty string, so those runs have no credentials to log
        // in with.
        m_settings.writeString("Update", "Password",
                               password.isEmpty() ? QString()
                                                  : vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + password));
        m_settings.writeString("Update", "From", "gateway@example.test");
        m_settings.writeString("Update", "To", "admin@example.test");
    }
    // One run through the driver; waits for the mail it tries. False when none was tried.
    // testCa: the test CA is trusted in place of the "SMTP CA File" setting.
    bool runAndWaitForMail(QString* error = nullptr, bool testCa = true) {
        // testCa true hands the driver the test CA directly. false clears it, so whatever "SMTP CA
        // File" holds in the settings decides trust.
        m_driver->setMailCaFile(testCa ? kTls + "/ca.pem" : QString());
        bool tried = false;
        QEventLoop loop;
        // The handler is connected before startRun, so a mailFinished from this run is caught
        // whenever it is emitted. Only the first call quits the loop; tried and error keep the
        // last reason.
        QObject::connect(m_driver.get(), &vx::gateway::GatewayDriver::mailFinished, &loop,
                         [&](bool, const QString& reason) {
                             tried = true;
                             if (error)
                                 *error = reason;
                             loop.quit();
                         });
        startRun();
        // The loop only waits when the driver still has a report in flight. The 20 s single-shot
        // stops a report that never finishes from blocking the test. In that case tried stays
        // false and the caller's assertion fails.
        if (m_driver->mailBusy()) {
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return tried;
    }
    static QByteArray bodyOf(const QByteArray& data) {
        // The mail body starts after the first blank line (CRLF CRLF) that ends the headers. It is
        // taken base64-decoded, so the tests can match the plain report text.
        return QByteArray::fromBase64(data.mid(data.indexOf("\r\n\r\n") + 4));
    }
};

// Empty lines before the nodes of levels 0 and 1 and before the last line.
const char* const kGoldenCurrentBody = "\r\n"
                                       " Update started on Monday, July 9th, 2012 at 10:30 am\r\n"
                                       "\r\n"
                                       "  Worldwide Tessels\r\n"
                                       "    All subscribed to files are current!\r\n"
                                       "\r\n"
                                       "  U.S. Tessels\r\n"
                                       "    All subscribed to files are current!\r\n"
                                       "\r\n"
                                       "  Canada English Tessels\r\n"
                                       "    All subscribed to files are current!\r\n"
                                       "\r\n"
                                       "  Europe, Middle East and Africa Tessels\r\n"
                                       "    All subscribed to files are current!\r\n"
                                       "\r\n"
                                       "  Worldwide Product Data Sheets\r\n"
                                       "    All subscribed to files are current!\r\n"
                                       "\r\n"
                                       "  Product Photos\r\n"
                                       "    All subscribed to files are current!\r\n"
                                       "\r\n"
                                       "\r\n"
                                       " Update completed on Monday, July 9th, 2012 at 10:31 am\r\n";

// A leaf with a status: its package and status after the em-dash separator.
const char* const kGoldenFailedBody =
    "\r\n"
    " Update started on Monday, July 9th, 2012 at 10:30 am\r\n"
    "\r\n"
    "  Worldwide Tessels\r\n"
    "    Servers\r\n"
    "      Stratel Servers\r\n"
    "        Stratel 3260 G2 Server [10003_div.KV]  \u2014  [File Version Update - from 2 to 3   (Error - HTTP Error "
    "#404)  (Error - HTTP Error #404)  (Error - HTTP Error #404)  (Error - HTTP Error #404)]\r\n"
    "\r\n"
    "  U.S. Tessels\r\n"
    "    All subscribed to files are current!\r\n"
    "\r\n"
    "  Canada English Tessels\r\n"
    "    All subscribed to files are current!\r\n"
    "\r\n"
    "  Europe, Middle East and Africa Tessels\r\n"
    "    All subscribed to files are current!\r\n"
    "\r\n"
    "  Worldwide Product Data Sheets\r\n"
    "    All subscribed to files are current!\r\n"
    "\r\n"
    "  Product Photos\r\n"
    "    All subscribed to files are current!\r\n"
    "\r\n"
    "\r\n"
    " Update failed on Monday, July 9th, 2012 at 10:31 am\r\n";

// The mirror already matches the server, so the run downloads nothing. The report built from its
// log counts "0 Updated or New Files" and gives every source the "current" line.
TEST_F(GatewayMailTest, BodyOfARunWithoutDownloads) {
    installMirror();
    const auto runner = runOnce();
    ASSERT_FALSE(m_runFailed) << m_logText.toStdString();
    // The second argument tells BuildNotificationMail whether the run failed. false picks the
    // successful subject, with its count of updated files.
    const vx::gateway::NotificationMail mail = vx::gateway::BuildNotificationMail(runner->run().log(), false);
    EXPECT_EQ(mail.subject, "Quelt Varnex Gateway - Successful Update (0 Updated or New Files)");
    EXPECT_EQ(mail.body.toStdString(), kGoldenCurrentBody);
}

TEST_F(GatewayMailTest, BodyOfARunWithAFailedPackage) {
    installMirror();
    failOnePackage();
    const auto runner = runOnce();
    ASSERT_TRUE(m_runFailed) << m_logText.toStdString();
    // true picks the "Error Updating" subject. The failed leaf prints its package name, then the
    // em-dash, then its status text.
    const vx::gateway::NotificationMail mail = vx::gateway::BuildNotificationMail(runner->run().log(), true);
    EXPECT_EQ(mail.subject, "Quelt Varnex Gateway - Error Updating");
    // Compared as QString built from UTF-8 because the golden text holds an em-dash. The
    // ASCII-only golden above could be compared as std::string.
    EXPECT_EQ(mail.body, QString::fromUtf8(kGoldenFailedBody));
}

TEST_F(GatewayMailTest, SettingsDecideWhetherAReportGoes) {
    // One settings combination: the three switches, the run's outcome, the SMTP host and the
    // addressee, and whether a message is expected.
    struct Case {
        const char* name;
        bool send, each, onErrors, failed;
        QString host, to;
        bool goes;
    };
    // With "Each Update" on, a report is built even with an empty host, so the send is at least
    // tried. With only "Only On Errors", an empty host or an empty To gives no message at all,
    // even for a failed run.
    const Case cases[] = {
        {"notifications off", false, true, true, true, "mail.test", "a@b.test", false},
        {"each update", true, true, false, false, "mail.test", "a@b.test", true},
        {"each update, empty host: tried", true, true, false, false, "", "a@b.test", true},
        {"only on errors, failed", true, false, true, true, "mail.test", "a@b.test", true},
        {"only on errors, ok", true, false, true, false, "mail.test", "a@b.test", false},
        {"only on errors, failed, no host", true, false, true, true, "", "a@b.test", false},
        {"only on errors, failed, no addressee", true, false, true, true, "mail.test", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.writeBool("Update", "Send Notifications", c.send);
        m_settings.writeBool("Update", "Each Update", c.each);
        m_settings.writeBool("Update", "Only On Errors", c.onErrors);
        m_settings.writeString("Update", "SMTP Host", c.host);
        m_settings.writeString("Update", "To", c.to);
        // NotificationMessage returns an empty optional when no report is due. Otherwise it
        // returns the message with the server, priority and log-in fields taken from the settings.
        const auto m = vx::gateway::NotificationMessage(m_settings, c.failed);
        ASSERT_EQ(m.has_value(), c.goes);
        if (m) {
            // High priority follows the run's outcome. The same flag shows up later as
            // "X-Priority: 1" in the sent mail.
            EXPECT_EQ(m->highPriority, c.failed);
            // This test never writes "SMTP Port", and every built message carries 25.
            EXPECT_EQ(m->port, 25);
        }
    }
    // Log-in only with both user name and password.
    m_settings.writeString("Update", "User Name", "gwuser");
    m_settings.writeBool("Update", "Each Update", true);
    const auto m = vx::gateway::NotificationMessage(m_settings, true);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->userName.isEmpty());
}

// A failed run is reported with the password, and it reaches the server intact. The server offers
// PLAIN and LOGIN, holds a certificate signed by the test CA, and sees the password only after
// STARTTLS.
TEST_F(GatewayMailTest, FailedRunReportGoesWithItsPasswordOnlyInsideTls) {
    installMirror();
    failOnePackage();
    configure();
    vx::SmtpCapture server;
    server.setCertificate(kTls + "/server.pem", kTls + "/server.key");
    server.setAuthMechanisms("PLAIN LOGIN");
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    // each false, onErrors true: this report goes only because failOnePackage makes the run fail.
    mailSettings(server, false, true, "gwuser", "Secret#Pass");
    start(true);
    ASSERT_TRUE(runAndWaitForMail(&error));
    EXPECT_TRUE(m_driver->runFailed());
    // error is printed on failure, so a refused send shows its reason in the test output.
    ASSERT_EQ(server.mails().size(), 1) << error.toStdString();
    const vx::CapturedMail mail = server.mails()[0];
    EXPECT_TRUE(mail.overTls);
    EXPECT_TRUE(mail.data.contains("Subject: Quelt Varnex Gateway - Error Updating\r\n"));
    EXPECT_TRUE(mail.data.contains("X-Priority: 1"));
    // The body's charset is windows-1252. In that charset the em-dash of the report is the single
    // byte 0x97, which the next check looks for.
    EXPECT_TRUE(mail.data.contains("windows-1252"));
    EXPECT_TRUE(bodyOf(mail.data).contains("[10003_div.KV]  \x97  [File Version Update"));
    ASSERT_EQ(server.logins().size(), 1);
    EXPECT_TRUE(server.logins()[0].overTls);
    EXPECT_EQ(server.logins()[0].password, "Secret#Pass");
    // plainText() holds only what crossed the connection unencrypted. Neither the password nor its
    // base64 form appears there. AUTH LOGIN would send it base64-encoded on its own.
    EXPECT_FALSE(server.plainText().contains("Secret#Pass"));
    EXPECT_FALSE(server.plainText().contains(QByteArray("Secret#Pass").toBase64()));
}

// A stock local relay's certificate: self-signed, made here for the test.
bool makeSelfSigned(const QString& cert, const QString& key) {
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=relay.example.test", "-addext",
                              "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert});
    // true only when openssl finishes within 30 s, exits normally and returns 0. If the program
    // cannot be started, waitForFinished returns false.
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// Three runs against one relay whose certificate only it can vouch for. Without credentials,
// without a CA file with credentials, and with its own certificate as the CA file. Mails and
// log-ins collect over the three phases.
TEST_F(GatewayMailTest, ARelayWithASelfSignedCertificateGetsTheReportAndAPasswordOnlyWhenTrusted) {
    installMirror();
    configure();
    // Both files go into the test's sandbox, and the relay serves them.
    const QString cert = Sandbox::current()->path("relay.pem"), key = Sandbox::current()->path("relay.key");
    ASSERT_TRUE(makeSelfSigned(cert, key));
    vx::SmtpCapture server;
    server.setCertificate(cert, key);
    server.setAuthMechanisms("PLAIN LOGIN");
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    start(true);
    // Without credentials: encrypted all the same.
    mailSettings(server, true, false, QString(), QString());
    // The false argument clears the driver's test CA, and no "SMTP CA File" is set yet. Delivery
    // still goes over TLS, since with no password to protect an unverified certificate does not
    // stop it.
    ASSERT_TRUE(runAndWaitForMail(&error, false));
    ASSERT_EQ(server.mails().size(), 1) << error.toStdString();
    EXPECT_TRUE(server.mails()[0].overTls);
    // With credentials the certificate must verify: refused, and the reason says so.
    mailSettings(server, true, false, "gwuser", "Secret#Pass");
    // The call returns true because a send was tried. Once the certificate fails to verify, it
    // ends before AUTH, so no second mail and no log-in are recorded.
    ASSERT_TRUE(runAndWaitForMail(&error, false));
    EXPECT_TRUE(error.contains("certificate")) << error.toStdString();
    EXPECT_EQ(server.mails().size(), 1);
    EXPECT_TRUE(server.logins().isEmpty());
    EXPECT_FALSE(server.plainText().contains("Secret"));
    // The relay's own certificate as the CA file: trusted, and the log-in goes inside TLS.
    m_settings.writeString("Update", "SMTP CA File", cert);
    ASSERT_TRUE(runAndWaitForMail(&error, false));
    // 2 counts the first phase's mail as well as this one. The refused second phase added none.
    ASSERT_EQ(server.mails().size(), 2) << error.toStdString();
    ASSERT_EQ(server.logins().size(), 1);
    EXPECT_TRUE(server.logins()[0].overTls);
    EXPECT_FALSE(server.plainText().contains("Secret"));
}

// One report for each way a report can travel, checked against the log line that describes the
// way. The relays differ: one refuses STARTTLS, one offers none, one does STARTTLS. The CA file
// differs as well: it may exist or not.
TEST_F(GatewayMailTest, TheLogTellsHowEachReportTravelledAndAMissingCaFileStillDelivers) {
    installMirror();
    configure();
    start(true);
    vx::SmtpCapture plain, startTls;
    startTls.setCertificate(kTls + "/server.pem", kTls + "/server.key");
    QString error;
    ASSERT_TRUE(plain.start(0, &error)) << error.toStdString();
    ASSERT_TRUE(startTls.start(0, &error)) << error.toStdString();
    // The first case describes this relay: it offers STARTTLS but answers it with 454.
    vxtest::HandMadeRelay refusing(vxtest::HandMadeRelay::Kind::RefusesStartTls);
    ASSERT_NE(refusing.port(), 0);
    // The folder in this path does not exist, so the CA file cannot be read.
    const QString missing = Sandbox::current()->path("no such folder/relay-ca.pem");
    // delivered captures its relay by reference and reads that relay's count live. This lets one
    // relay serve two cases and still be counted per case.
    const struct {
        const char* name;
        quint16 port;
        QString caFile;
        const char* logged; // the line about the way the report went
        std::function<int()> delivered;
    } cases[] = {
        {"STARTTLS refused with 454", refusing.port(), kTls + "/ca.pem",
         "the run report went unencrypted: the mail server offers STARTTLS but refused to start it",
         [&] { return refusing.messages(); }},
        {"no STARTTLS", plain.port(), kTls + "/ca.pem",
         "the run report went unencrypted: the mail server offers no STARTTLS",
         [&] { return int(plain.mails().size()); }},
        {"a CA file that does not exist", startTls.port(), missing,
         "the run report went encrypted, but the mail server's certificate did not verify",
         [&] { return int(startTls.mails().size()); }},
        {"verified", startTls.port(), kTls + "/ca.pem", "", [&] { return int(startTls.mails().size()); }},
    };
    int sentBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the shared settings on every pass, without credentials, so an unencrypted
        // fallback is allowed. The port and the CA file are then set for the case.
        mailSettings(plain, true, false, QString(), QString());
        m_settings.writeInteger("Update", "SMTP Port", c.port);
        m_settings.writeString("Update", "SMTP CA File", c.caFile);
        // Taken before the run, so the +1 check holds when the STARTTLS relay already holds the
        // previous case's mail.
        sentBefore = c.delivered();
        // Made inside the loop, so text() holds only this case's run.
        vxtest::GatewayLogCapture log;
        ASSERT_TRUE(runAndWaitForMail(&error, false));
        EXPECT_EQ(c.delivered(), sentBefore + 1) << error.toStdString();
        const QString text = log.text();
        EXPECT_FALSE(text.contains("not sent")) << text.toStdString();
        // The verified case has an empty logged string. It must log nothing about how the report
        // went, while the other three log their line exactly once.
        if (*c.logged) {
            EXPECT_EQ(text.count(QString::fromLatin1(c.logged)), 1) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains("the run report went")) << text.toStdString();
        }
        // The CA file that cannot serve is named with the reason.
        EXPECT_EQ(text.contains("the CA file \"" + missing + "\" cannot be read: No such file or directory"),
                  c.caFile == missing)
            << text.toStdString();
    }
    // The last mail at the STARTTLS relay is the one from the "verified" case.
    EXPECT_TRUE(startTls.mails().last().overTls);
}

// With "From" empty, the report is still sent from an address starting with gateway@, shown under
// the product name. It is never sent from the empty sender <>.
TEST_F(GatewayMailTest, AnEmptyFromSendsFromAMadeSenderNeverTheNullSender) {
    installMirror();
    configure();
    vx::SmtpCapture server;
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    mailSettings(server, true, false, QString(), QString());
    // Cleared after mailSettings, which always writes a From address.
    m_settings.writeString("Update", "From", "");
    start(true);
    ASSERT_TRUE(runAndWaitForMail(&error));
    ASSERT_EQ(server.mails().size(), 1) << error.toStdString();
    const vx::CapturedMail mail = server.mails()[0];
    // Only the local part is fixed here. The domain after "gateway@" is not checked.
    EXPECT_TRUE(mail.from.startsWith("<gateway@")) << mail.from.constData();
    EXPECT_NE(mail.from, "<>");
    // Either form is accepted: a quoted display name or a bare one before the address.
    EXPECT_TRUE(mail.data.contains("\r\nFrom: \"Quelt Varnex Gateway\" <gateway@") ||
                mail.data.contains("\r\nFrom: Quelt Varnex Gateway <gateway@"))
        << mail.data.left(400).constData();
    EXPECT_FALSE(mail.data.contains("From: <>"));
    // The capture server has nothing recorded under refused().
    EXPECT_TRUE(server.refused().isEmpty());
}

// The server offers log-in but no TLS. With credentials set, the send is given up before AUTH: an
// error is reported, and no mail, no log-in and no AUTH command reach the server.
TEST_F(GatewayMailTest, CredentialsWithoutTlsSendNothing) {
    installMirror();
    configure();
    vx::SmtpCapture server;
    server.setAuthMechanisms("PLAIN LOGIN");
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    mailSettings(server, true, false, "gwuser", "Secret#Pass");
    start(true);
    // true means a send was tried. error holds why it stopped.
    ASSERT_TRUE(runAndWaitForMail(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(server.mails().isEmpty());
    EXPECT_TRUE(server.logins().isEmpty());
    EXPECT_FALSE(server.plainText().contains("AUTH"));
    EXPECT_FALSE(server.plainText().contains("Secret"));
}

// Two runs with reports only on errors. A stalled statistics upload does not fail the run, so
// nothing is mailed. An HTML page in place of Catalogs.dat fails it, and the report names the
// list.
TEST_F(GatewayMailTest, AListThatCannotBeFetchedIsReportedAsAnErrorAndDownStatisticsAreNot) {
    installMirror();
    configure();
    vx::SmtpCapture server;
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    mailSettings(server, false, true, QString(), QString());
    start(true);
    // Statistics that reach no server, with client files waiting: no report is due.
    m_server.addFault({"/tavro/tavrou.dll", vx::FaultKind::Stall, 0, -1});
    QDir().mkpath(m_data + "/Clients");
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        Sandbox::current()->writeFile("data/Clients/" + QString::fromLatin1(name), "PK");
    // Nothing is due: the driver reports no send, and the run counts as successful.
    EXPECT_FALSE(runAndWaitForMail());
    EXPECT_FALSE(m_driver->runFailed());
    // Only one request reaches the stalled path, so the three waiting client files are not tried
    // after it.
    EXPECT_EQ(m_server.requestCount("/tavro/tavrou.dll"), 1);
    // A server page in place of the list: the run failed, and the report says why.
    m_server.clearFaults();
    m_server.addFault({"*/catalogs.dat", vx::FaultKind::HtmlPage, 0, -1});
    ASSERT_TRUE(runAndWaitForMail(&error));
    EXPECT_TRUE(m_driver->runFailed());
    ASSERT_EQ(server.mails().size(), 1) << error.toStdString();
    EXPECT_TRUE(server.mails()[0].data.contains("Subject: Quelt Varnex Gateway - Error Updating\r\n"));
    // The failed node is Catalogs.dat. Its status follows the 0x97 em-dash of the windows-1252
    // body.
    EXPECT_TRUE(
        bodyOf(server.mails()[0].data).contains("Catalogs.dat  \x97  [Unable to download the data source list!"))
        << bodyOf(server.mails()[0].data).toStdString();
}

// No credentials, and a server with no certificate. The successful run's report goes unencrypted,
// without the high-priority header. A second run under "Only On Errors" sends nothing.
TEST_F(GatewayMailTest, WithoutCredentialsASuccessfulRunIsReportedPlain) {
    installMirror();
    configure();
    vx::SmtpCapture server;
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    mailSettings(server, true, false, QString(), QString());
    start(true);
    ASSERT_TRUE(runAndWaitForMail(&error));
    ASSERT_EQ(server.mails().size(), 1) << error.toStdString();
    EXPECT_FALSE(server.mails()[0].overTls);
    EXPECT_TRUE(
        server.mails()[0].data.contains("Subject: Quelt Varnex Gateway - Successful Update (0 Updated or New Files)"));
    EXPECT_FALSE(server.mails()[0].data.contains("X-Priority: 1"));
    // The decoded body starts with the empty line and the "Update started" line, as in
    // kGoldenCurrentBody.
    EXPECT_TRUE(bodyOf(server.mails()[0].data).startsWith("\r\n Update started on "));
    // Only on errors: the next successful run sends nothing.
    m_settings.writeBool("Update", "Each Update", false);
    m_settings.writeBool("Update", "Only On Errors", true);
    EXPECT_FALSE(runAndWaitForMail());
    // Still the first run's single mail.
    EXPECT_EQ(server.mails().size(), 1);
}

} // namespace
