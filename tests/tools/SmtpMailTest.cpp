// The mail sender against the capture server on 127.0.0.1: TLS before any password, certificates
// checked, header values refused with line breaks, the body's code page and the priority header.
#include "platform/SmtpMail.h"
#include "HandMadeRelay.h"
#include "Sandbox.h"
#include "SmtpCapture.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <QSysInfo>
#include <QThread>

#include <cstdio>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace vx;

// Folder of test TLS material from the build: a server certificate and key, plus the CA file that
// makes the client trust them.
const QString kTls = QStringLiteral(VARNEX_TEST_TLS);

// Describes one capture server: whether it has a certificate, whether TLS starts at connect
// instead of through STARTTLS, and the AUTH mechanisms it offers, separated by spaces and empty
// for none.
struct ServerSetup {
    bool tls = false;
    bool implicitTls = false;
    QByteArray auth;
};

// ASSERT_TRUE inside a void helper returns only from the helper. A failed start records a failure,
// but the calling test goes on.
void startServer(SmtpCapture& server, const ServerSetup& setup) {
    if (setup.tls)
        server.setCertificate(kTls + "/server.pem", kTls + "/server.key", setup.implicitTls);
    server.setAuthMechanisms(setup.auth);
    QString error;
    // Port 0 lets the server choose a free port, which port() reads back.
    ASSERT_TRUE(server.start(0, &error)) << qPrintable(error);
}

// Aims a message at the given server with the test CA, so TLS verifies unless a test clears
// caFile. No user name is set, so no log-in is expected unless a test adds one.
MailMessage message(const SmtpCapture& server) {
    MailMessage m;
    m.host = "127.0.0.1";
    m.port = server.port();
    m.caFile = kTls + "/ca.pem";
    m.from = "gateway@example.test";
    m.to = "admin@example.test";
    m.subject = "Quelt Varnex Gateway - Error Updating";
    m.body = "Update started\r\n";
    m.timeoutSeconds = 10;
    return m;
}

// The headers end at the first CRLF CRLF, and the captured body after it is base64 text.
QByteArray bodyOf(const QByteArray& data) {
    return QByteArray::fromBase64(data.mid(data.indexOf("\r\n\r\n") + 4));
}

// Runs once for each mechanism against a STARTTLS server. The server must record one log-in made
// over TLS, and the plain part of the session must show neither the password in any form nor the
// AUTH command.
TEST(SmtpMail, CredentialsGoOnlyInsideTls) {
    for (const char* mechanism : {"PLAIN", "LOGIN"}) {
        SCOPED_TRACE(mechanism);
        SmtpCapture server;
        startServer(server, {true, false, mechanism});
        MailMessage m = message(server);
        m.userName = "gwuser";
        m.password = "Secret#Pass";
        QString error;
        ASSERT_TRUE(sendMail(m, &error)) << qPrintable(error);
        const auto logins = server.logins();
        ASSERT_EQ(logins.size(), 1);
        EXPECT_EQ(logins[0].mechanism, mechanism);
        EXPECT_EQ(logins[0].user, "gwuser");
        EXPECT_EQ(logins[0].password, "Secret#Pass");
        EXPECT_TRUE(logins[0].overTls);
        ASSERT_EQ(server.mails().size(), 1);
        EXPECT_TRUE(server.mails()[0].overTls);
        const QByteArray plain = server.plainText();
        EXPECT_TRUE(plain.contains("STARTTLS"));
        // The four forms are the raw password, its base64 as LOGIN sends it, the PLAIN token of
        // NUL, user, NUL and password (1+6+1+11 = 19 bytes) in base64, and the AUTH verb itself.
        for (const QByteArray& secret : {QByteArray("Secret#Pass"), QByteArray("Secret#Pass").toBase64(),
                                         QByteArray("\0gwuser\0Secret#Pass", 19).toBase64(), QByteArray("AUTH")})
            EXPECT_FALSE(plain.contains(secret)) << secret.constData();
    }
}

// Credentials are set in both cases, so the sender must stop before AUTH or MAIL and report an
// error rather than fall back to the clear.
TEST(SmtpMail, WithoutTlsCredentialsAndMessageStayHome) {
    // A server offering log-in but no STARTTLS; then one whose certificate nobody here trusts.
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "untrusted certificate" : "no STARTTLS");
        SmtpCapture server;
        startServer(server, {tls, false, "PLAIN LOGIN"});
        MailMessage m = message(server);
        m.userName = "gwuser";
        m.password = "Secret#Pass";
        if (tls)
            m.caFile.clear(); // the system's certificates, which know nothing of the test CA
        QString error;
        EXPECT_FALSE(sendMail(m, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(server.mails().isEmpty());
        EXPECT_TRUE(server.logins().isEmpty());
        EXPECT_FALSE(server.plainText().contains("AUTH"));
        EXPECT_FALSE(server.plainText().contains("Secret#Pass"));
    }
}

// Without a user name the sender uses TLS when the server offers it, through STARTTLS or from the
// connect, and sends in the clear otherwise.
TEST(SmtpMail, WithoutCredentialsTlsWhenOfferedPlainOtherwise) {
    struct Case {
        const char* name;
        ServerSetup setup;
        bool implicitTls;
        bool overTls;
    };
    const Case cases[] = {
        {"plain server", {}, false, false},
        {"STARTTLS offered", {true, false, {}}, false, true},
        {"TLS from the start", {true, true, {}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpCapture server;
        startServer(server, c.setup);
        MailMessage m = message(server);
        // implicitTls must match the server: only the third server starts TLS at connect, and the
        // others expect plain text first.
        m.implicitTls = c.implicitTls;
        QString error;
        ASSERT_TRUE(sendMail(m, &error)) << qPrintable(error);
        ASSERT_EQ(server.mails().size(), 1);
        EXPECT_EQ(server.mails()[0].overTls, c.overTls);
        // The envelope addresses are recorded as sent in MAIL FROM and RCPT TO, with their angle
        // brackets.
        EXPECT_EQ(server.mails()[0].from, "<gateway@example.test>");
        EXPECT_EQ(server.mails()[0].to, QList<QByteArray>{"<admin@example.test>"});
        EXPECT_TRUE(server.logins().isEmpty());
    }
}

// The third argument of sendMail reports how the message travelled. Without credentials an
// unverifiable certificate still carries the message encrypted, reported as Unverified. With
// credentials nothing is sent and the report is None.
TEST(SmtpMail, WithoutCredentialsAnUntrustedCertificateStillEncryptsAndSaysSo) {
    struct Case {
        const char* name;
        bool trusted;
        bool credentials;
        bool sent;
        MailTls tls;
    };
    const Case cases[] = {
        {"trusted", true, false, true, MailTls::Verified},
        {"untrusted", false, false, true, MailTls::Unverified},
        {"untrusted with credentials", false, true, false, MailTls::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpCapture server;
        startServer(server, {true, false, "PLAIN"});
        MailMessage m = message(server);
        if (!c.trusted)
            m.caFile.clear();
        if (c.credentials) {
            m.userName = "gwuser";
            m.password = "Secret#Pass";
        }
        QString error;
        // Starting from Verified means a case passes only if sendMail sets the value itself.
        MailTls tls = MailTls::Verified;
        EXPECT_EQ(sendMail(m, &error, &tls), c.sent) << qPrintable(error);
        EXPECT_EQ(tls, c.tls);
        ASSERT_EQ(server.mails().size(), c.sent ? 1 : 0);
        // A refused send must name the certificate in its error.
        if (c.sent)
            EXPECT_TRUE(server.mails()[0].overTls);
        else
            EXPECT_TRUE(error.contains("certificate")) << qPrintable(error);
        EXPECT_TRUE(server.logins().isEmpty());
    }
    // A plain server: in the clear, and told so.
    SmtpCapture plain;
    startServer(plain, {});
    MailTls tls = MailTls::Verified;
    // A null error pointer is accepted; a server without TLS must be reported as None.
    ASSERT_TRUE(sendMail(message(plain), nullptr, &tls));
    EXPECT_EQ(tls, MailTls::None);
}

// Refused tells a relay that declined STARTTLS apart from one that never offered it.
TEST(SmtpMail, ARelayThatRefusesStartTlsIsToldAsClearNeverAsEncrypted) {
    // Offers STARTTLS, answers it 454: without credentials the message goes in the clear, and says so.
    vxtest::HandMadeRelay relay(vxtest::HandMadeRelay::Kind::RefusesStartTls, "PLAIN LOGIN");
    ASSERT_NE(relay.port(), 0);
    // The unused capture only supplies the base message; its port is then replaced by the relay's.
    SmtpCapture unused;
    MailMessage m = message(unused);
    m.port = relay.port();
    QString error;
    MailTls tls = MailTls::Verified;
    ASSERT_TRUE(sendMail(m, &error, &tls)) << qPrintable(error);
    EXPECT_EQ(tls, MailTls::Refused);
    EXPECT_EQ(relay.messages(), 1);
    const QList<QByteArray> lines = relay.lines();
    // MAIL FROM must come after STARTTLS, so the sender asked for TLS first and fell back only
    // after the 454 answer.
    const qsizetype startTls = lines.indexOf("STARTTLS");
    ASSERT_GE(startTls, 0) << QByteArray(lines.join('\n')).constData();
    EXPECT_GT(lines.indexOf("MAIL FROM:<gateway@example.test>"), startTls) << QByteArray(lines.join('\n')).constData();

    // With credentials nothing goes: no log-in, no message.
    m.userName = "gwuser";
    m.password = "Secret#Pass";
    // With credentials the refusal stops the send. The relay's count stays at 1 from the first
    // send, and no AUTH line or password reaches it.
    EXPECT_FALSE(sendMail(m, &error, &tls));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(tls, MailTls::None);
    EXPECT_EQ(relay.messages(), 1);
    for (const QByteArray& line : relay.lines())
        EXPECT_FALSE(line.startsWith("AUTH") || line.contains("Secret")) << line.constData();

    // A relay whose STARTTLS works is still told as encrypted and verified.
    SmtpCapture good;
    // The same tls variable, left at None by the previous call, must go back to Verified with a
    // working STARTTLS server.
    startServer(good, {true, false, {}});
    ASSERT_TRUE(sendMail(message(good), &error, &tls)) << qPrintable(error);
    EXPECT_EQ(tls, MailTls::Verified);
}

// Three CA files that cannot be used. caFileReason gives the system's error text when the file
// cannot be opened, and is empty when it opens but holds no certificate. In every case a send
// without credentials goes out as Unverified, and a send with credentials fails with the file's
// path in the error.
TEST(SmtpMail, ACaFileThatCannotBeReadFallsBackWithoutCredentialsAndStopsALogIn) {
    auto* box = vxtest::Sandbox::current();
    const QString garbage = box->writeFile("garbage.pem", "this is no certificate\n");
    const struct {
        const char* name;
        QString caFile;
        const char* reason; // named in caFileProblem, empty: the file opens
    } cases[] = {
        {"missing", box->path("nowhere/ca.pem"), "No such file or directory"},
        {"a folder", box->path(""), "Is a directory"},
        {"no certificate inside", garbage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caFileReason(c.caFile), QString::fromLatin1(c.reason));
        // caFileProblem is checked only when the file cannot be opened, since the garbage file has
        // no reason text.
        if (*c.reason) {
            EXPECT_EQ(caFileProblem(c.caFile),
                      "the CA file \"" + c.caFile + "\" cannot be read: " + QString::fromLatin1(c.reason));
        }
        SmtpCapture server;
        startServer(server, {true, false, "PLAIN"});
        MailMessage m = message(server);
        m.caFile = c.caFile;
        QString error;
        MailTls tls = MailTls::None;
        ASSERT_TRUE(sendMail(m, &error, &tls)) << qPrintable(error);
        EXPECT_EQ(tls, MailTls::Unverified);
        ASSERT_EQ(server.mails().size(), 1);
        EXPECT_TRUE(server.mails()[0].overTls);

        m.userName = "gwuser";
        m.password = "Secret#Pass";
        EXPECT_FALSE(sendMail(m, &error, &tls));
        EXPECT_TRUE(error.contains(c.caFile)) << qPrintable(error);
        EXPECT_EQ(server.mails().size(), 1);
        EXPECT_TRUE(server.logins().isEmpty());
        EXPECT_FALSE(server.plainText().contains("Secret"));
    }
    // No CA file and the valid test CA both report no problem.
    EXPECT_TRUE(caFileProblem(QString()).isEmpty());
    EXPECT_TRUE(caFileProblem(kTls + "/ca.pem").isEmpty());
}

// The relay accepts the connection and never answers. With a 600-second time-out, only abort can
// end the send in the test's time.
TEST(SmtpMail, AbortEndsAMessageThatHangsOnASilentRelay) {
    vxtest::HandMadeRelay relay(vxtest::HandMadeRelay::Kind::Silent);
    ASSERT_NE(relay.port(), 0);
    SmtpCapture unused;
    MailMessage m = message(unused);
    m.port = relay.port();
    m.timeoutSeconds = 600; // only the abort can end it
    MailSender sender;
    // abort returns false while no send is in progress.
    EXPECT_FALSE(sender.abort()); // nothing on its way
    bool done = false, sent = true;
    QString error;
    QEventLoop loop;
    QObject::connect(&sender, &MailSender::finished, &loop, [&](bool ok, const QString& reason) {
        done = true;
        sent = ok;
        error = reason;
        loop.quit();
    });
    ASSERT_TRUE(sender.send(m));
    // Polls up to 600 times at 50 ms, 30 seconds in all, until the relay has a connection, so
    // abort hits a send that is really in progress.
    for (int i = 0; i < 600 && relay.connections() == 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(relay.connections(), 1);
    EXPECT_TRUE(sender.abort());
    // The 120-second timer only keeps the test from hanging; done must come from the finished
    // signal.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);
    EXPECT_FALSE(sent);
    EXPECT_TRUE(error.contains("stopped")) << qPrintable(error);
    // After the abort the sender must be free for a new message.
    EXPECT_FALSE(sender.busy());
}

// The test runs itself again as a child in new user and mount namespaces, where a temporary hosts
// file is bind-mounted over /etc/hosts. That file gives the host name a domain, and the child only
// prints the sender madeSender builds.
TEST(SmtpMail, TheMadeSenderTakesTheFullyQualifiedName) {
    // In a namespace of its own this program sees a hosts file that gives this computer's name a
    // domain, as "hostname -f" would find it; the child prints the sender it makes.
    if (qEnvironmentVariableIsSet("VX_PRINT_MADE_SENDER")) {
        std::printf("made: %s\n", qPrintable(madeSender("Quelt Varnex Gateway", "gateway")));
        return;
    }
    const QString host = QSysInfo::machineHostName();
    if (host.contains('.'))
        GTEST_SKIP() << "this computer's name has a domain already";
    auto* box = vxtest::Sandbox::current();
    const QString hosts = box->writeFile(
        "hosts", ("127.0.0.1 localhost\n127.0.1.1 " + host + ".corp.example.test " + host + "\n").toUtf8());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VX_PRINT_MADE_SENDER", "1");
    child.setProcessEnvironment(env);
    // unshare -r maps the user to root inside the namespace, so mount is allowed. The shell gets
    // the hosts file as $0, this test program as $1, and a filter that runs only this test as $2.
    child.start("unshare", {"-r", "-m", "sh", "-c", "mount --bind \"$0\" /etc/hosts && exec \"$1\" \"$2\"", hosts,
                            QCoreApplication::applicationFilePath(),
                            "--gtest_filter=SmtpMail.TheMadeSenderTakesTheFullyQualifiedName"});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "unshare did not run";
    const QByteArray out = child.readAllStandardOutput();
    // A nonzero exit without the printed line means the namespace or the bind mount could not be
    // made, so the test is skipped, not failed.
    if (child.exitCode() != 0 && !out.contains("made: "))
        GTEST_SKIP() << "no mount namespace here: " << child.readAllStandardError().constData();
    EXPECT_TRUE(out.contains("made: Quelt Varnex Gateway <gateway@" + host.toUtf8() + ".corp.example.test>"))
        << out.constData();
    // Without a domain the bare name stays.
    const QString bare = madeSender("Quelt Varnex Gateway", "gateway");
    EXPECT_TRUE(bare.startsWith("Quelt Varnex Gateway <gateway@")) << qPrintable(bare);
}

// An empty or blank sender must fail with an error before anything reaches the capture server.
TEST(SmtpMail, AnEmptySenderNeverReachesTheWire) {
    SmtpCapture server;
    startServer(server, {});
    for (const char* from : {"", "  "}) {
        MailMessage m = message(server);
        m.from = QString::fromLatin1(from);
        QString error;
        EXPECT_FALSE(sendMail(m, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(server.mails().isEmpty());
    EXPECT_TRUE(server.plainText().isEmpty());
    // madeSender gives a usable sender instead, and its text must itself parse as an address list.
    const QString made = madeSender("Quelt Varnex Gateway", "gateway");
    EXPECT_TRUE(made.startsWith("Quelt Varnex Gateway <gateway@")) << qPrintable(made);
    EXPECT_TRUE(parseMailAddresses(made).has_value());
}

TEST(SmtpMail, HeaderValuesWithLineBreaksAreRefused) {
    SmtpCapture server;
    startServer(server, {});
    // Each change puts a line break into one header value or attachment name, or a slash into the
    // host. mailProblem must report it, and sendMail must refuse before anything is sent.
    const std::function<void(MailMessage&)> breaks[] = {
        [](MailMessage& m) { m.subject = "Report\r\nBcc: everyone@example.test"; },
        [](MailMessage& m) { m.subject = "Report\nX-Evil: 1"; },
        [](MailMessage& m) { m.from = "gateway@example.test>\r\nRCPT TO:<other@example.test"; },
        [](MailMessage& m) { m.to = "admin@example.test\r"; },
        [](MailMessage& m) {
            m.attachments.append(MailAttachment{"log\r\n.txt", "x"});
        },
        [](MailMessage& m) { m.host = "127.0.0.1/evil"; },
    };
    for (const auto& change : breaks) {
        MailMessage m = message(server);
        change(m);
        QString error;
        EXPECT_FALSE(mailProblem(m).isEmpty());
        EXPECT_FALSE(sendMail(m, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(server.plainText().isEmpty()); // not even a connection carried anything
    // The unchanged message reports no problem, so each refusal comes from its change alone.
    EXPECT_TRUE(mailProblem(message(server)).isEmpty());
}

// A sender given as a display name and address must put only the bare address in the envelope. A
// quoted name containing a comma stays one mailbox, and ";" also separates mailboxes.
TEST(SmtpMail, DisplayNamesAndListsGiveTheEnvelopeRealServersAccept) {
    SmtpCapture server;
    startServer(server, {});
    MailMessage m = message(server);
    m.from = QString::fromUtf8("Ren\u00e9 Gateway <rene@example.test>");
    m.to = "\"Admin, Site\" <admin@example.test>; ops@example.test";
    ASSERT_TRUE(sendMail(m));
    ASSERT_EQ(server.mails().size(), 1);
    const CapturedMail mail = server.mails()[0];
    // The capture refuses malformed envelopes as a real server does, so an empty refused list
    // means the envelope was well formed.
    EXPECT_TRUE(server.refused().isEmpty()) << server.refused().join('\n').toStdString();
    EXPECT_EQ(mail.from, "<rene@example.test>");
    EXPECT_EQ(mail.to, (QList<QByteArray>{"<admin@example.test>", "<ops@example.test>"}));
    // The name encoded outside the brackets, the address bare inside them.
    EXPECT_TRUE(mail.data.contains("\r\nFrom: =?UTF-8?B?" + QString::fromUtf8("Ren\u00e9 Gateway").toUtf8().toBase64() +
                                   "?= <rene@example.test>\r\n"))
        << mail.data.toStdString();
    // Several recipients are folded into one To header, one per line, and each continuation line
    // starts with a space.
    EXPECT_TRUE(mail.data.contains("\r\nTo: \"Admin, Site\" <admin@example.test>,\r\n <ops@example.test>\r\n"));
    EXPECT_TRUE(mail.data.startsWith("Date: "));
    // Message-ID must be 32 lower-case hex digits at the sender's domain.
    EXPECT_TRUE(QRegularExpression("\r\nMessage-ID: <[0-9a-f]{32}@example\\.test>\r\n")
                    .match(QString::fromLatin1(mail.data))
                    .hasMatch());
}

// parseMailAddresses takes mailboxes separated by commas or semicolons, with or without a display
// name, and an empty text is a valid empty list. On failure it returns no value and puts the part
// it could not read into bad.
TEST(SmtpMail, AddressesAreReadOrNamed) {
    const struct {
        const char* text;
        int count;            // -1: not readable
        const char* bad;      // the part named
        const char* lastName; // of the last mailbox
    } cases[] = {
        {"a@x.test", 1, "", ""},
        {"a@x.test, b@y.test;c@z.test;", 3, "", ""},
        {"Admin <a@x.test>", 1, "", "Admin"},
        {"\"Last, First\" <a@x.test>", 1, "", "Last, First"},
        {"<a@x.test>", 1, "", ""},
        {"", 0, "", ""},
        {"a@x.test, not an address", -1, "not an address", ""},
        {"<a@x.test, b@y.test>", -1, "<a@x.test, b@y.test>", ""},
        {"a@@x.test", -1, "a@@x.test", ""},
        {"a@x..test", -1, "a@x..test", ""},
        {"A <a@x.test", -1, "A <a@x.test", ""},
    };
    for (const auto& c : cases) {
        QString bad;
        const auto list = parseMailAddresses(QString::fromUtf8(c.text), &bad);
        // For an unreadable case only the named part is checked.
        if (c.count < 0) {
            EXPECT_FALSE(list.has_value()) << c.text;
            EXPECT_EQ(bad, QString::fromUtf8(c.bad)) << c.text;
            continue;
        }
        ASSERT_TRUE(list.has_value()) << c.text;
        EXPECT_EQ(list->size(), c.count) << c.text;
        if (c.count > 0) {
            EXPECT_EQ(list->last().name, QString::fromUtf8(c.lastName)) << c.text;
        }
    }
    MailMessage m;
    m.host = "127.0.0.1";
    // mailProblem quotes only the unreadable recipient, not the whole field.
    m.to = "ops@example.test, boss at example";
    EXPECT_EQ(mailProblem(m), "the recipient address \"boss at example\" cannot be read");
}

// What a client sends wrongly, the capture refuses as a real server does.
TEST(SmtpMail, TheCaptureRefusesEnvelopesRealServersRefuse) {
    // Speaks SMTP over a raw socket, so the capture gets exactly the malformed commands.
    SmtpCapture server;
    startServer(server, {});
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // say writes one command and takes a single read of at most 512 bytes as the reply.
    const auto say = [fd](const QByteArray& line) {
        EXPECT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    };
    char greeting[256];
    ASSERT_GT(::read(fd, greeting, sizeof greeting), 0);
    say("EHLO client\r\n");
    // A display name inside MAIL FROM's brackets and two addresses in one RCPT TO are each
    // answered 501.
    EXPECT_TRUE(say("MAIL FROM:<Ren\xc3\xa9 Gateway <rene@example.test>>\r\n").startsWith("501"));
    EXPECT_TRUE(say("MAIL FROM:<rene@example.test>\r\n").startsWith("250"));
    EXPECT_TRUE(say("RCPT TO:<a@example.test, b@example.test>\r\n").startsWith("501"));
    // DATA before any accepted recipient gets 503, bad sequence.
    EXPECT_TRUE(say("DATA\r\n").startsWith("503"));
    EXPECT_TRUE(say("RCPT TO:<a@example.test>\r\n").startsWith("250"));
    say("QUIT\r\n");
    ::close(fd);
    EXPECT_EQ(server.refused().size(), 2);
}

// A body whose characters all exist in Windows-1252 is sent in that code page, and any other body
// in UTF-8. X-Priority: 1 appears only with highPriority.
TEST(SmtpMail, CodePageAndPriority) {
    SmtpCapture server;
    startServer(server, {});
    MailMessage m = message(server);
    m.body = QString::fromUtf8("Caf\u00e9  \u2014  [Updated]\r\n");
    m.highPriority = true;
    ASSERT_TRUE(sendMail(m));
    m.body = QString::fromUtf8("\u0416\r\n"); // no Windows-1252 byte: UTF-8 rather than "?"
    m.highPriority = false;
    ASSERT_TRUE(sendMail(m));
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_TRUE(mails[0].data.contains("\r\nX-Priority: 1\r\n"));
    EXPECT_TRUE(mails[0].data.contains("Content-Type: text/plain; charset=windows-1252\r\n"));
    // In Windows-1252, é is 0xE9 and the em dash is 0x97.
    EXPECT_EQ(bodyOf(mails[0].data), QByteArray("Caf\xe9  \x97  [Updated]\r\n"));
    EXPECT_FALSE(mails[1].data.contains("X-Priority"));
    EXPECT_TRUE(mails[1].data.contains("Content-Type: text/plain; charset=utf-8\r\n"));
    EXPECT_EQ(bodyOf(mails[1].data), QString::fromUtf8("\u0416\r\n").toUtf8());
}

// MailSender sends in the background and reports through its finished signal. It refuses a second
// send while busy and takes a new one after it finishes.
TEST(SmtpMail, SenderReportsBySignal) {
    SmtpCapture server;
    startServer(server, {});
    MailSender sender;
    QEventLoop loop;
    QList<std::pair<bool, QString>> results;
    QObject::connect(&sender, &MailSender::finished, [&](bool sent, const QString& error) {
        results.append({sent, error});
        loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(sender.send(message(server)));
    EXPECT_TRUE(sender.busy());
    EXPECT_FALSE(sender.send(message(server))); // one at a time
    loop.exec();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].first) << qPrintable(results[0].second);
    EXPECT_FALSE(sender.busy());
    MailMessage bad = message(server);
    // Nothing listens on port 1, so the connection fails and finished reports false with an error.
    bad.port = 1; // nothing listens there
    ASSERT_TRUE(sender.send(bad));
    loop.exec();
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[1].first);
    EXPECT_FALSE(results[1].second.isEmpty());
    EXPECT_EQ(server.mails().size(), 1);
}

// Starts the update-server program with an SMTP listener on port 0, STARTTLS from the test
// certificate and LOGIN log-in. The test reads the chosen port from its output and sends one
// message with credentials, which must then be saved as mail-1.eml.
TEST(SmtpMail, UpdateServerProgramTakesMailOverStartTls) {
    auto* box = vxtest::Sandbox::current();
    QProcess process;
    process.start(VARNEX_UPDATE_SERVER_PROGRAM,
                  {box->path("root/"), "--smtp-port", "0", "--mail-folder", box->path("mail"), "--smtp-tls",
                   kTls + "/server.pem," + kTls + "/server.key", "--smtp-auth", "login"});
    ASSERT_TRUE(process.waitForStarted(5000));
    QByteArray out;
    while (!out.contains("smtp://") && process.waitForReadyRead(5000))
        out += process.readAllStandardOutput();
    while (!out.endsWith('\n') && process.waitForReadyRead(1000))
        out += process.readAllStandardOutput();
    const auto port = QRegularExpression("smtp://127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(port.hasMatch()) << out.toStdString();
    MailMessage m;
    m.host = "127.0.0.1";
    m.port = port.captured(1).toInt();
    m.caFile = kTls + "/ca.pem";
    m.userName = "gwuser";
    m.password = "Secret#Pass";
    m.from = "gateway@example.test";
    m.to = "admin@example.test";
    m.subject = "Test";
    m.body = "body";
    QString error;
    MailTls tls = MailTls::None;
    EXPECT_TRUE(sendMail(m, &error, &tls)) << qPrintable(error);
    EXPECT_EQ(tls, MailTls::Verified);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    QFile mail(box->path("mail") + "/mail-1.eml");
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mail.readAll().contains("Subject: Test\r\n"));
}

} // namespace
