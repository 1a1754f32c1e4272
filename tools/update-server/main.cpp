// update-server: serves a catalogue server tree on 127.0.0.1 for the demo and for manual tests.
// Prints the address it serves on, then one line per request (method, target, status, bytes)
// until it is stopped with Ctrl+C or SIGTERM.
#include "SmtpCapture.h"
#include "UpdateServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Set only by the signal handler and read by the 100 ms poll timer in main. A signal handler
// should touch little more than a lock-free atomic, so the event loop is quit from the timer and
// not from the handler.
std::atomic<bool> g_stop{false};

// Installed for both SIGINT and SIGTERM. It only raises the flag and leaves the shutdown to main.
void onSignal(int) {
    g_stop = true;
}

// "MASK=KIND[:N][@TIMES]", KIND one of 404html 404plain html truncate:N stall stallafter:N drop endless
// endlesschunked.
std::optional<vx::Fault> parseFault(const QString& text) {
    // The mask is everything before the last '=', so a mask may itself contain '=': "a=b=stall"
    // gives pattern "a=b" and kind "stall". eq <= 0 rejects text with no '=' as well as an empty
    // mask such as "=stall".
    const qsizetype eq = text.lastIndexOf('=');
    if (eq <= 0)
        return std::nullopt;
    vx::Fault fault;
    fault.pattern = text.left(eq);
    QString faultText = text.mid(eq + 1);
    // "@TIMES" is split off before the ':' search, so that search only sees the kind part:
    // "x=truncate:100@2" gives times 2 and leaves "truncate:100".
    const qsizetype at = faultText.indexOf('@');
    if (at >= 0) {
        bool ok = false;
        // TIMES must parse as a non-negative int. A bare trailing '@' fails toInt and rejects the
        // whole fault.
        fault.times = faultText.mid(at + 1).toInt(&ok);
        if (!ok || fault.times < 0)
            return std::nullopt;
        faultText = faultText.left(at);
    }
    const qsizetype colon = faultText.indexOf(':');
    // The kind is matched case-insensitively. A ":N" after any kind other than truncate or
    // stallafter is dropped without complaint, so "x=stall:5" acts as plain stall.
    const QString kind = (colon >= 0 ? faultText.left(colon) : faultText).toLower();
    if (kind == "404html")
        fault.kind = vx::FaultKind::NotFoundHtml;
    else if (kind == "404plain")
        fault.kind = vx::FaultKind::NotFoundPlain;
    else if (kind == "html")
        fault.kind = vx::FaultKind::HtmlPage;
    else if (kind == "truncate" || kind == "stallafter") {
        fault.kind = kind == "truncate" ? vx::FaultKind::Truncate : vx::FaultKind::StallAfter;
        // truncate and stallafter require ":N". With no colon, ok starts false and "x=truncate" is
        // rejected. N must parse as a non-negative 64-bit count, so "truncate:0" is accepted.
        bool ok = colon >= 0;
        fault.cutAfter = ok ? faultText.mid(colon + 1).toLongLong(&ok) : 0;
        if (!ok || fault.cutAfter < 0)
            return std::nullopt;
    } else if (kind == "stall")
        fault.kind = vx::FaultKind::Stall;
    else if (kind == "drop")
        fault.kind = vx::FaultKind::Drop;
    else if (kind == "endless")
        fault.kind = vx::FaultKind::Endless;
    else if (kind == "endlesschunked")
        fault.kind = vx::FaultKind::EndlessChunked;
    else
        return std::nullopt;
    return fault;
}

// Prints the reason with the tool's prefix and gives exit code 2. Every setup or usage error in
// main returns through this.
int fail(const QString& text) {
    std::fprintf(stderr, "update-server: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("update-server");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Loopback catalogue, statistics, clock and geocoder server for tests and the demo.");
    parser.addHelpOption();
    parser.addPositionalArgument("ROOT", "Folder served as the server's root.");
    // With the default port "0" the system picks a free port. The real address is printed from
    // baseUrl() after start().
    QCommandLineOption portOption("port", "Port on 127.0.0.1 (0 lets the system choose).", "N", "0");
    QCommandLineOption captureOption("capture", "Folder for statistics uploads.", "DIR");
    QCommandLineOption smtpOption(
        "smtp-port", "Also take mail on this port of 127.0.0.1 (0: any), kept as mail-N.eml in --mail-folder.", "N");
    QCommandLineOption mailFolderOption("mail-folder", "Folder for captured mail (default: the --capture folder).",
                                        "DIR");
    QCommandLineOption smtpTlsOption("smtp-tls",
                                     "Offer STARTTLS with this PEM certificate chain and key (CERT,KEY); "
                                     "with a third part \"implicit\" every connection starts with TLS.",
                                     "CERT,KEY[,implicit]");
    QCommandLineOption smtpAuthOption(
        "smtp-auth", "Offer these log-in mechanisms (\"PLAIN LOGIN\"); any credentials pass.", "MECHANISMS");
    QCommandLineOption timeOption("time", "The clock's answer, a day number with fraction.", "DAYS");
    QCommandLineOption faultOption(
        "fault",
        "Fault mode MASK=KIND[:N][@TIMES]; KIND: 404html 404plain html truncate:N stall stallafter:N drop endless "
        "endlesschunked.",
        "FAULT");
    QCommandLineOption proxyOption("proxy", "Proxy mode: answer 407 until Basic credentials USER:PASSWORD match.",
                                   "USER:PASSWORD");
    QCommandLineOption geocodeOption("geocode", "Canned geocoder reply: QUERY=FILE.", "REPLY");
    QCommandLineOption logOption("log", "Also append the request log to FILE.", "FILE");
    QCommandLineOption statsReplyOption("stats-reply", "Answer to statistics uploads (default Success).", "TEXT");
    parser.addOptions({portOption, captureOption, smtpOption, mailFolderOption, smtpTlsOption, smtpAuthOption,
                       timeOption, faultOption, proxyOption, geocodeOption, logOption, statsReplyOption});
    // process() handles --help and unknown options by itself and exits the program in those cases.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    // Exactly one ROOT is accepted, and it must already exist before the server object is built.
    if (positional.size() != 1)
        return fail("give exactly one ROOT folder (see --help)");
    if (!QDir(positional[0]).exists())
        return fail("no such folder: " + positional[0]);

    // Every setting below is applied before start() is called, further down, after the port check.
    vx::UpdateServer server;
    server.setRoot(positional[0]);
    if (parser.isSet(captureOption))
        server.setCaptureFolder(parser.value(captureOption));
    if (parser.isSet(statsReplyOption))
        server.setStatsReply(parser.value(statsReplyOption).toUtf8());
    if (parser.isSet(timeOption)) {
        bool ok = false;
        const double days = parser.value(timeOption).toDouble(&ok);
        if (!ok)
            return fail("--time wants a day number such as 46000.5");
        server.setServerTime(days);
    }
    // --fault may be repeated, and each fault is added in command-line order. The first malformed
    // fault ends the program with code 2 before anything listens.
    for (const QString& faultText : parser.values(faultOption)) {
        const auto fault = parseFault(faultText);
        if (!fault)
            return fail("bad --fault " + faultText);
        server.addFault(*fault);
    }
    if (parser.isSet(proxyOption)) {
        const QString credentials = parser.value(proxyOption);
        // The credentials are split at the first ':', so the password may contain colons: "u:p:q"
        // gives user "u" and password "p:q".
        const qsizetype colon = credentials.indexOf(':');
        if (colon < 0)
            return fail("--proxy wants USER:PASSWORD");
        server.setProxyCredentials(credentials.left(colon), credentials.mid(colon + 1));
    }
    // An invented place that the demo's location check can verify.
    vx::GeoPlace demo{
        "Harrowgate, OR 97301, USA", "US", "USA", "OR", "Harrowgate", "97301", "", 4, "-123.0351", "44.9429"};
    // The built-in demo reply is registered first, ahead of any --geocode replies from the command
    // line.
    server.addGeocodeReply("Harrowgate, OR", vx::UpdateServer::geocodeReply("Harrowgate, OR", demo));
    for (const QString& faultText : parser.values(geocodeOption)) {
        // QUERY=FILE is split at the last '=', so the query may contain '=' but the file name may
        // not. With no '=', eq is -1 and the whole text is tried as a file, but the eq <= 0 test
        // still rejects it.
        const qsizetype eq = faultText.lastIndexOf('=');
        QFile file(faultText.mid(eq + 1));
        if (eq <= 0 || !file.open(QIODevice::ReadOnly))
            return fail("bad --geocode " + faultText);
        server.addGeocodeReply(faultText.left(eq), file.readAll());
    }

    // Held by shared_ptr so the sink's copy keeps the file open for as long as the server holds
    // the sink. It stays null when --log is absent.
    std::shared_ptr<QFile> logFile;
    if (parser.isSet(logOption)) {
        logFile = std::make_shared<QFile>(parser.value(logOption));
        if (!logFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return fail("cannot open " + parser.value(logOption));
    }
    // Each request becomes one line. The line is flushed to stdout at once, so a process reading
    // the pipe sees it immediately, and it is also appended and flushed to the log file when one
    // is open.
    server.setLogSink([logFile](const vx::RequestRecord& record) {
        const QByteArray line = record.toLine().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        if (logFile) {
            logFile->write(line);
            logFile->flush();
        }
    });

    bool ok = false;
    // toUInt accepts numbers above 65535, so the range is checked before narrowing to quint16.
    // Without the check, 70000 would wrap to 4464.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail("bad --port");
    QString error;
    if (!server.start(quint16(port), &error))
        return fail("cannot listen on 127.0.0.1:" + QString::number(port) + ": " + error);
    // Printed only after start() succeeds, so the URL carries the port actually bound.
    std::printf("Serving %s at %s\n", qPrintable(server.root()), qPrintable(server.baseUrl()));
    // Constructed even without --smtp-port, so that smtp.stop() at the end can be called in every
    // case.
    vx::SmtpCapture smtp;
    if (parser.isSet(smtpOption)) {
        const uint smtpPort = parser.value(smtpOption).toUInt(&ok);
        if (!ok || smtpPort > 65535)
            return fail("bad --smtp-port");
        // --mail-folder wins. Otherwise the --capture value is used, the same folder the
        // statistics uploads go to.
        smtp.setFolder(parser.isSet(mailFolderOption) ? parser.value(mailFolderOption) : parser.value(captureOption));
        if (parser.isSet(smtpTlsOption)) {
            const QStringList tls = parser.value(smtpTlsOption).split(QLatin1Char(','));
            // Only two or three parts are accepted, and the third must be exactly "implicit",
            // compared case-sensitively: "c.pem,k.pem,Implicit" is rejected.
            if (tls.size() < 2 || tls.size() > 3 || (tls.size() == 3 && tls[2] != QLatin1String("implicit")))
                return fail("bad --smtp-tls");
            smtp.setCertificate(tls[0], tls[1], tls.size() == 3);
        }
        // Mechanism names are upper-cased, so "plain login" is passed on as "PLAIN LOGIN".
        smtp.setAuthMechanisms(parser.value(smtpAuthOption).toUpper().toLatin1());
        if (!smtp.start(quint16(smtpPort), &error))
            return fail(error);
        std::printf("Taking mail at smtp://127.0.0.1:%u\n", unsigned(smtp.port()));
    }
    // One flush after both address lines, so a reader of the pipe has them before any request line
    // arrives.
    std::fflush(stdout);

    // The handlers are installed only after both servers are listening. A Ctrl+C during setup
    // still uses the default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    // Checking every 100 ms means a stop request ends the loop within about a tenth of a second.
    poll.start(100);
    const int rc = app.exec();
    // After the loop ends, SMTP is stopped before HTTP, and exec()'s return code becomes the exit
    // status.
    smtp.stop();
    server.stop();
    return rc;
}
