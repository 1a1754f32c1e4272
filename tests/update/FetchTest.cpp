// Fetching one file from the loopback update server: URL forming, checks, retries, cancel, faults.
#include "UpdateTestSupport.h"

#include "catalog/QueltTree.h"
#include "common/KVCipher.h"
#include "common/KVIniFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include "common/scUtils.h"
#include "platform/Paths.h"
#include "update/LogNodes.h"

#include <QRandomGenerator>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

using namespace vxtest;

namespace {

// The cases show the forming rules: scheme, host and path are lower-cased, spaces become
// underscores, backslashes become slashes, and '#', '?' and '%' are percent-encoded. For example,
// "%20" turns into "%2520" and is not decoded. A port such as ":8080" is kept.
TEST(UpdateUrl, FormsLowerCaseUrlsWithSlashesAndUnderscores) {
    struct Case {
        const char* source;
        const char* url;
    } cases[] = {
        {"http://Host/products/tessels/tavro_catalogs/Worldwide Tessels\\Catalog.man",
         "http://host/products/tessels/tavro_catalogs/worldwide_tessels/catalog.man"},
        {"http://h/x/Europe, Middle East and Africa Tessels\\A 100.KV",
         "http://h/x/europe,_middle_east_and_africa_tessels/a_100.kv"},
        {"http://h/x/Info.Tavro", "http://h/x/info.tavro"},
        {"http://H:8080/x/US Tessels\\No#1?a%20.KV", "http://h:8080/x/us_tessels/no%231%3Fa%2520.kv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::FormUpdateUrl(QString::fromUtf8(c.source)), QString::fromUtf8(c.url)) << c.source;
}

class FetchTest : public UpdateFixture {};

// The engine's location supplies the "/tessels/tavro_catalogs/" prefix, and the mixed-case local
// path becomes "worldwide_tessels/catalog.man" on the wire. The file is still written under its
// mixed-case local name. A good answer means exactly one request and no retry waits, and both
// no-cache headers are sent.
TEST_F(FetchTest, RequestsTheLowerCasedPathAndKeepsTheLocalName) {
    serve("worldwide_tessels/catalog.man", treeFileBytes());
    QDir().mkpath(local("Worldwide Tessels"));
    const QString destination = local("Worldwide Tessels/Catalog.~man");
    ASSERT_TRUE(m_engine->FetchFile(m_engine->location() + "Worldwide Tessels\\Catalog.man", destination));
    EXPECT_EQ(readFile(destination), treeFileBytes());
    EXPECT_EQ(m_engine->bytesTransferred(), treeFileBytes().size());
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/tessels/tavro_catalogs/worldwide_tessels/catalog.man");
    EXPECT_EQ(requests[0].header("User-Agent"), "Quelt Varnex");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_TRUE(m_waits.empty());
}

// A plain information file with the given [Application] "Varnex" value (none when empty).
QByteArray infoFile(const char* version) {
    // The Help Version line keeps an [Application] section with a value even when Varnex is left
    // out, so the "none.tavro" case differs from the others only by the missing key.
    QByteArray text = "[Application]\r\nHelp Version=7.0.0.1\r\n";
    if (*version)
        text += QByteArray("Varnex=") + version + "\r\n";
    return text;
}

// CheckFetchedFile returns false when a case-insensitive "<html>" appears anywhere in the file,
// even after a zero byte or split across two 1 MB blocks. Partial tags and near misses do not
// count.
TEST_F(FetchTest, FindsAServerPageAnywhereInAFile) {
    // The file is searched in blocks of 1 MB: a tag across the boundary counts as well.
    const qsizetype block = 1 << 20;
    // Builds a buffer of 'x' at least size bytes long with text written at offset. A size of 0
    // makes the buffer end exactly with the text. For example, at(block - 5, "<html>", block + 10)
    // puts "<html" in the last five bytes of the first block and ">" in the first byte of the
    // second.
    const auto at = [](qsizetype offset, const QByteArray& text, qsizetype size) {
        QByteArray data(qMax(size, offset + text.size()), 'x');
        data.replace(offset, text.size(), text);
        return data;
    };
    struct Case {
        const char* name;
        QByteArray data;
        bool page;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"short", "<html", false},
        {"tag alone", "<HtMl>", true},
        {"tag at the end", at(100, "<html>", 0), true},
        {"cut at the end", at(100, "<html", 0), false},
        {"near misses", QByteArray("<htm> <html <<html", 18) + QByteArray(1, '\0') + "html>", false},
        {"after a zero byte", QByteArray("MZ\0\0<html>", 10), true},
        {"before the boundary", at(block - 6, "<html>", block + 10), true},
        {"across the boundary 1", at(block - 5, "<html>", block + 10), true},
        {"across the boundary 2", at(block - 1, "<HTML>", block + 10), true},
        {"right after it", at(block, "<html>", block + 10), true},
        {"in the second block's end", at(2 * block - 3, "<html>", 0), true},
        {"a large file without one", at(block - 3, "<htm>", 3 * block), false},
    };
    // Every case writes to the same page.exe through the sandbox's data/ folder, and local() is
    // expected to name that same file.
    for (const Case& c : cases) {
        const QString path = local("page.exe");
        Sandbox::current()->writeFile("data/page.exe", c.data);
        EXPECT_EQ(vx::CheckFetchedFile(path, "TavroUpdater.exe"), !c.page) << c.name;
    }
}

TEST_F(FetchTest, ChecksFetchedFilesByExtension) {
    QByteArray damaged = packageBytes("<p>a package whose stored bytes get damaged</p>");
    // Both spellings have the same length, so the archive still parses and only the checksum
    // comparison can reject it.
    damaged.replace("stored bytes", "STORED bytes"); // the member's CRC no longer fits
    const QByteArray manifest = treeFileBytes();
    QByteArray brokenZipManifest = manifest;
    // XOR with 0x55 changes the middle byte without changing the length, so only the content check
    // can catch the damage.
    brokenZipManifest[brokenZipManifest.size() / 2] = char(brokenZipManifest[brokenZipManifest.size() / 2] ^ 0x55);
    vx::TreeStream stream;
    // Three default nodes written as a bare tree stream with no archive around them; the first
    // half of this stream is the truncated case.
    stream.nodes.resize(3);
    const QByteArray bareStream = vx::writeTreeStream(stream);
    const QByteArray enciphered = vx::TKVIniFile::encipherFile(infoFile("5.1"), QByteArray(vx::IniPassPhrase));
    struct Case {
        const char* name;
        QByteArray data;
        bool passes;
    } cases[] = {
        {"good.kv", packageBytes(), true},
        {"damaged.kv", damaged, false},
        {"page.kv", "<HTML><body>Not found</body></html>", false},
        {"withtag.kv", packageBytes("<html><body>a document</body></html>"), true},
        {"new.tavro", infoFile("5.0"), true},
        {"old.tavro", infoFile("4.9"), false},
        {"none.tavro", infoFile(""), false},
        {"secret.tavro", enciphered, true},
        {"catalog.man", manifest, true},
        {"bare.man", bareStream, true},
        {"truncated.man", bareStream.left(bareStream.size() / 2), false},
        {"brokenzip.man", brokenZipManifest, false},
        {"catalogs.dat", manifest, true},
        {"page.dat", "<html>gateway error</html>", false},
        {"TavroUpdater.exe", "MZ program", true},
        {"american.adm", "words <Html> inside", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(QString::fromUtf8(c.name), c.data);
        m_waits.clear();
        m_server.clearRequests();
        const QString destination = local(QString("fetched/") + QString::fromUtf8(c.name));
        QDir().mkpath(local("fetched"));
        // A list or manifest that passes is handed over as the check loaded it.
        vx::TQueltTree checked;
        // The engine fills this loop-local tree during the check, and setCheckedTree(nullptr)
        // below detaches it before it goes out of scope at the end of the iteration.
        m_engine->setCheckedTree(&checked);
        EXPECT_EQ(m_engine->FetchFile(m_engine->location() + QString::fromUtf8(c.name), destination), c.passes);
        const bool tree = QString::fromUtf8(c.name).endsWith(".man") || QString::fromUtf8(c.name).endsWith(".dat");
        EXPECT_EQ(m_engine->checkedTreeLoaded(), c.passes && tree);
        m_engine->setCheckedTree(nullptr);
        EXPECT_EQ(QFileInfo::exists(destination), c.passes);
        // A failed check counts as a failed attempt, so a rejected file is requested four times
        // (one try plus three retries). A passing file is requested once.
        EXPECT_EQ(m_server.requestCount(), c.passes ? 1 : 4);
        vx::TQueltTree reread;
        if (c.passes && tree) {
            ASSERT_TRUE(reread.LoadFromFile(destination).ok());
        }
        // For a passing tree file, the tree the check handed over must have as many items as one
        // loaded again from the written file. Otherwise reread stays as constructed, so checked
        // must not have been filled either.
        EXPECT_EQ(checked.GetCount(), reread.GetCount());
    }
}

// A path the server does not have is asked for four times. Between the attempts the engine asks
// for pauses of 1000, 2000 and 3000 ms, growing by 1000 ms per retry. Nothing is written and no
// bytes are counted.
TEST_F(FetchTest, FailingPathIsRequestedFourTimesWithGrowingWaits) {
    QDir().mkpath(local("Worldwide Tessels"));
    const QString destination = local("Worldwide Tessels/missing.kv");
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "Worldwide_Tessels\\missing.kv", destination));
    EXPECT_EQ(m_server.requestCount("*/missing.kv"), 4);
    EXPECT_EQ(m_waits, (std::vector<int>{1000, 2000, 3000}));
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(m_engine->bytesTransferred(), 0);
}

// A failed fetch deletes whatever already lies at the destination, even a sound package, so a
// stale file can never stand in for the one that failed.
TEST_F(FetchTest, FailedTransferNeverPassesTheFileAlreadyAtTheDestination) {
    // A sound package from an earlier run lies where the missing one is to go.
    const QString destination = Sandbox::current()->writeFile("data/gone.kv", packageBytes());
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "gone.kv", destination));
    EXPECT_EQ(m_server.requestCount("*/gone.kv"), 4);
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(m_engine->bytesTransferred(), 0);
}

// The fault's last field limits it to the first two requests (-1 elsewhere means every request).
// So attempt three succeeds after two pauses, 1000 and 2000 ms, and no further retry follows.
TEST_F(FetchTest, FailureThenSuccessStopsRetrying) {
    const QByteArray package = packageBytes();
    serve("a100.kv", package);
    m_server.addFault({"*/a100.kv", vx::FaultKind::NotFoundHtml, 0, 2});
    const QString destination = local("a100.kv");
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "A100.KV", destination));
    EXPECT_EQ(m_server.requestCount(), 3);
    EXPECT_EQ(m_waits, (std::vector<int>{1000, 2000}));
    EXPECT_EQ(readFile(destination), package);
}

// A cancel before the fetch sends no request and, unlike a failed transfer, leaves the existing
// destination untouched. BeginRun clears the cancel for the next run.
TEST_F(FetchTest, AfterCancelNothingIsRequestedAndTheDestinationStays) {
    serve("a100.kv", packageBytes());
    const QString destination = Sandbox::current()->writeFile("data/a100.kv", "old package");
    m_engine->Cancel();
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", destination));
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_EQ(readFile(destination), "old package");
    // The next run starts afresh.
    m_engine->BeginRun();
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", destination));
}

// onWait runs at each pause, so cancelling in the first 1000 ms pause stops the fetch before its
// second request: one request and one wait.
TEST_F(FetchTest, CancelDuringTheRetryPausesEndsTheFetch) {
    onWait = [this](int) { m_engine->Cancel(); };
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "missing.kv", local("missing.kv")));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(m_waits, (std::vector<int>{1000}));
}

// pumpingWait really waits while events are processed, so the 20 ms timer can fire and Cancel can
// cut the 60 s wait short. The 5 s bound leaves room for a slow machine.
TEST_F(FetchTest, RealWaitEndsEarlyOnCancel) {
    m_engine->setWaiter(vx::pumpingWait);
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(20, [this] { m_engine->Cancel(); });
    m_engine->Wait(60000);
    EXPECT_LT(clock.elapsed(), 5000);
}

// Each fault applies to every request for a100.kv. The short 150 ms timeout keeps the two stall
// cases quick, and cut is the number of bytes sent before a truncation or stall. After each
// failure b200.kv must still arrive, so no single fault kind stops the run.
TEST_F(FetchTest, EveryFaultModeIsLoggedLeavesNothingAndTheNextFileArrives) {
    m_engine->http().setTimeout(150);
    serve("a100.kv", packageBytes(QByteArray(40000, 'x')));
    const QByteArray package = packageBytes();
    serve("b200.kv", package);
    vx::TQueltTree log;
    m_engine->setLog(&log);
    struct Case {
        const char* name;
        vx::FaultKind kind;
        qint64 cut;
        QString text; // appended once per attempt; empty: a check failure marks nothing
    } cases[] = {
        {"404 page", vx::FaultKind::NotFoundHtml, 0, "  (Error - HTTP Error #404)"},
        {"404 plain", vx::FaultKind::NotFoundPlain, 0, "  (Error - HTTP Error #404)"},
        {"html page", vx::FaultKind::HtmlPage, 0, ""},
        {"truncate", vx::FaultKind::Truncate, 1000, "  (Error - Connection Lost!)"},
        {"stall", vx::FaultKind::Stall, 0, "  (Error - Connection Timeout!)"},
        {"stall after", vx::FaultKind::StallAfter, 1000, "  (Error - Connection Timeout!)"},
        {"drop", vx::FaultKind::Drop, 0, "  (Error - Connection Lost!)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearFaults();
        m_server.addFault({"*/a100.kv", c.kind, c.cut, -1});
        vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
        node->Action = "New File - Version 3 ";
        m_engine->setCurrentNode(node);
        const QString first = local("a100.kv");
        const QString second = local("b200.kv");
        QFile::remove(second);
        EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", first));
        EXPECT_FALSE(QFileInfo::exists(first));
        // Each of the four attempts appends its text once. An HTML page is a check failure with
        // empty text, so Action must stay exactly as it was set.
        EXPECT_EQ(node->Action, "New File - Version 3 " + c.text.repeated(4));
        if (!c.text.isEmpty()) {
            // An error mark changes three things on the node: the error colour, bold type and
            // image 4 for both the normal and the selected state.
            EXPECT_EQ(node->GetFont().Color, vx::kLogErrorColor);
            EXPECT_TRUE(node->GetFont().Styles & vx::TDCFont::fsBold);
            EXPECT_EQ(node->ImageIndex(), 4);
            EXPECT_EQ(node->SelectedIndex(), 4);
        }
        // The run goes on with the next file.
        m_engine->setCurrentNode(log.AddChild(nullptr, "B200"));
        EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "b200.kv", second));
        EXPECT_EQ(readFile(second), package);
    }
}

// A refused connection is logged as Host Unavailable once per attempt, four times in all; the node
// had no Action text before.
TEST_F(FetchTest, RefusedPortMarksHostUnavailable) {
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
    m_engine->setCurrentNode(node);
    ASSERT_TRUE(m_server.setRefusing(true));
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    EXPECT_FALSE(QFileInfo::exists(local("a100.kv")));
    EXPECT_EQ(node->Action, QString("  (Error - Host Unavailable!)").repeated(4));
    ASSERT_TRUE(m_server.setRefusing(false));
}

// Files in a row that reach no server are counted once per file, whatever the number of attempts,
// and a success resets the count. At the fifth such file serverUnreachable is set. After that
// every fetch fails at once until BeginRun. An HTTP error is an answer, so six 404 files leave the
// flag clear.
TEST_F(FetchTest, FiveFilesInARowThatReachNoServerStopFetchingUntilTheNextRun) {
    serve("a100.kv", packageBytes());
    // A file counts once however often it was tried: four refused files, a success, four more.
    auto refusedFiles = [this](int n) {
        for (int i = 0; i < n; ++i)
            EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    };
    ASSERT_TRUE(m_server.setRefusing(true));
    refusedFiles(4);
    EXPECT_FALSE(m_engine->serverUnreachable());
    ASSERT_TRUE(m_server.setRefusing(false));
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    ASSERT_TRUE(m_server.setRefusing(true));
    refusedFiles(4);
    EXPECT_FALSE(m_engine->serverUnreachable());
    // The fifth file in a row: the run stops fetching; later files are not tried at all.
    bool viaFile = true;
    // The fifth file goes through the in-memory package path, which shows the count is shared with
    // FetchFile. With a null output it must also report that no file was used.
    EXPECT_FALSE(m_engine->FetchPackageData(m_engine->location() + "a100.kv", nullptr, &viaFile));
    EXPECT_FALSE(viaFile);
    EXPECT_TRUE(m_engine->serverUnreachable());
    EXPECT_EQ(m_engine->lastFailure(), vx::kErrHostUnavailable);
    ASSERT_TRUE(m_server.setRefusing(false));
    m_server.clearRequests();
    m_waits.clear();
    // The server accepts connections again, but the run no longer tries: zero requests, zero
    // waits, and the earlier failure text is kept.
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("b.kv")));
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_TRUE(m_waits.empty());
    EXPECT_EQ(m_engine->lastFailure(), vx::kErrHostUnavailable);
    // An HTTP error is an answer: it never counts.
    m_engine->BeginRun();
    m_server.addFault({"*/missing.kv", vx::FaultKind::NotFoundHtml, 0, -1});
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "missing.kv", local("missing.kv")));
    EXPECT_FALSE(m_engine->serverUnreachable());
    EXPECT_EQ(m_engine->lastFailure(), vx::httpErrorText(404));
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
}

// Six stalled files in a row, three through each fetch path and of both stall kinds, still leave
// serverUnreachable false. Each is tried four times, so b200 and c300 together see 6 × 4 = 24
// requests, and a100 arrives afterwards.
TEST_F(FetchTest, FilesThatStallAfterTheServerTookTheConnectionFailAlone) {
    m_engine->http().setTimeout(100);
    serve("a100.kv", packageBytes());
    serve("b200.kv", packageBytes(QByteArray(40000, 'x')));
    serve("c300.kv", packageBytes(QByteArray(40000, 'y')));
    m_server.addFault({"*/b200.kv", vx::FaultKind::Stall, 0, -1});
    m_server.addFault({"*/c300.kv", vx::FaultKind::StallAfter, 1000, -1});
    // A kept connection first, then more stalled files in a row than the limit, by both fetch
    // paths and both kinds of stall.
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    for (const QString& name : QStringList{"b200.kv", "c300.kv", "b200.kv"})
        EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + name, local(name)));
    for (const QString& name : QStringList{"c300.kv", "b200.kv", "c300.kv"}) {
        bool viaFile = false;
        EXPECT_FALSE(m_engine->FetchPackageData(m_engine->location() + name, nullptr, &viaFile));
    }
    EXPECT_FALSE(m_engine->serverUnreachable());
    EXPECT_EQ(m_engine->lastFailure(), vx::kErrConnectionTimeout);
    EXPECT_EQ(m_server.requestCount("*/b200.kv") + m_server.requestCount("*/c300.kv"), 24);
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
}

// Files of this process may grow to limit bytes at most while it lives: a disk that is full
// for them (a write beyond fails with the system's message).
class FileSizeLimit {
public:
    // Saves the old limits first so the destructor can restore them, then lowers only the soft
    // file-size limit. SIGXFSZ is ignored, so writing past the limit fails with EFBIG instead of
    // ending the process. ok() reports whether setrlimit took effect.
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_old;
        l.rlim_cur = limit;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    // The old limit is restored before the old signal action, so the default SIGXFSZ action never
    // returns while the lowered limit is still in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    bool ok() const { return m_ok; }

private:
    // The limits and SIGXFSZ action that were in force before construction, restored on
    // destruction.
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
    bool m_ok = false;
};

// Random bytes, so that packing cannot shrink the content below the 100000-byte limit set in the
// test below.
QByteArray noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Three local write paths run under a 100000-byte file-size limit: a plain file, a package held in
// memory, and a package staged through a file with a 300000-byte bound. Each one names the
// system's EFBIG text as its cause. Each asks the server only once, does not mark the server
// unreachable, and leaves no file behind.
TEST_F(FetchTest, AFileThatCannotBeWrittenHereNamesTheSystemsCauseAndIsNotRetried) {
    const QByteArray package = packageBytes(noise(200000));
    // The package must stay larger than the limit for its write to fail at all.
    ASSERT_GT(package.size(), 150000);
    serve("big.kv", package);
    serve("big.adm", noise(200000));
    vx::TQueltTree log;
    m_engine->setLog(&log);
    struct Case {
        const char* name;
        std::function<bool()> fetch;
    } cases[] = {
        {"file", [&] { return m_engine->FetchFile(m_engine->location() + "big.adm", local("big.adm")); }},
        {"package in memory",
         [&] { return m_engine->FetchPackage(m_engine->location() + "big.kv", local("big.kv"), local("big.~KV")); }},
        {"package through a file",
         [&] {
             return m_engine->FetchPackage(m_engine->location() + "big.adm", local("big.adm"), local("big.~adm"),
                                           nullptr, {}, 300000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine->BeginRun();
        vx::TQueltTreeNode* node = log.AddChild(nullptr, "Big");
        node->Action = "New File - Version 3 ";
        m_engine->setCurrentNode(node);
        m_server.clearRequests();
        bool fetched = true;
        QString cause;
        {
            FileSizeLimit full(100000);
            ASSERT_TRUE(full.ok());
            fetched = c.fetch();
            cause = QString::fromLocal8Bit(std::strerror(EFBIG));
        }
        EXPECT_FALSE(fetched);
        EXPECT_EQ(m_engine->localWriteError(), cause);
        EXPECT_EQ(m_engine->lastFailure(), "  (Error - " + cause + ")");
        EXPECT_EQ(node->Action, "New File - Version 3   (Error - " + cause + ")");
        // A local write failure is not the server's fault, so it gets no retry.
        EXPECT_EQ(m_server.requestCount(), 1);
        EXPECT_FALSE(m_engine->serverUnreachable());
        // Hidden files are listed as well, so a staged or temporary name left behind would show.
        EXPECT_TRUE(QDir(local("")).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(local("")).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
    // With room again everything arrives.
    m_engine->BeginRun();
    // Once the limit is lifted, the same run setup fetches and stages the package, and no local
    // write error remains.
    EXPECT_TRUE(m_engine->FetchPackage(m_engine->location() + "big.kv", local("big.kv"), local("big.~KV")));
    EXPECT_TRUE(m_engine->localWriteError().isEmpty());
}

// The last FetchPackage argument caps the size. A 300000-byte body against a 50000-byte cap fails
// as a check failure after one request and leaves nothing. With the body's own size as the cap,
// the content lands under the staged name endless.~KV.
TEST_F(FetchTest, APackageThroughAFileStopsAtItsSizeAndIsNotAskedForAgain) {
    const QByteArray body(300000, 'z');
    serve("endless.bin", body);
    m_server.clearRequests();
    EXPECT_FALSE(m_engine->FetchPackage(m_engine->location() + "endless.bin", local("endless.bin"),
                                        local("endless.~KV"), nullptr, {}, 50000));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(local("endless.bin")));
    EXPECT_FALSE(QFileInfo::exists(local("endless.~KV")));
    EXPECT_TRUE(QDir(local("")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(m_engine->lastFailure(), vx::kLogCheckFailed);
    // Within its size it arrives.
    EXPECT_TRUE(m_engine->FetchPackage(m_engine->location() + "endless.bin", local("endless.bin"), local("endless.~KV"),
                                       nullptr, {}, body.size()));
    EXPECT_EQ(readFile(local("endless.~KV")), body);
}

// Error marks need both a log and a current node. With either one missing, the node's Action stays
// empty even though the fetch fails.
TEST_F(FetchTest, NothingIsMarkedWithoutLogOrBeforeTheDownloadStep) {
    vx::TQueltTree log;
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
    m_engine->setCurrentNode(node); // but no log window
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "missing.kv", local("missing.kv")));
    EXPECT_EQ(node->Action, "");
    m_engine->setLog(&log);
    m_engine->setCurrentNode(nullptr);
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "missing.kv", local("missing.kv")));
    EXPECT_EQ(node->Action, "");
}

// Only the first request gets a plain 404, so the retry succeeds. The Action text returns to what
// it was before the fetch, with the active colour, bold type and image 4.
TEST_F(FetchTest, ALaterSuccessClearsTheErrorMarks) {
    const QByteArray package = packageBytes();
    serve("a100.kv", package);
    m_server.addFault({"*/a100.kv", vx::FaultKind::NotFoundPlain, 0, 1});
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "A100");
    node->Action = "New File - Version 3 ";
    m_engine->setCurrentNode(node);
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    EXPECT_EQ(node->Action, "New File - Version 3 ");
    EXPECT_EQ(node->GetFont().Color, vx::kLogActiveColor);
    EXPECT_TRUE(node->GetFont().Styles & vx::TDCFont::fsBold);
    EXPECT_EQ(node->ImageIndex(), 4);
}

// JoinServerName refuses names that could leave the folder or change drive: "..", parent paths,
// backslashes, absolute paths, an empty name and a drive prefix. A plain name is joined with '/'.
// FetchSourceManifest refuses a "..\\" source as well.
TEST_F(FetchTest, UnsafeNamesFromServerListsMakeNoPath) {
    const QString folder = local("Worldwide Tessels");
    for (const char* name : {"..", "../a.kv", "a\\b.kv", "/etc/passwd", "", "C:evil.kv"})
        EXPECT_FALSE(vx::TUpdateEngine::JoinServerName(folder, QString::fromUtf8(name)).has_value()) << name;
    EXPECT_EQ(vx::TUpdateEngine::JoinServerName(folder, "A100.KV").value(), folder + "/A100.KV");
    EXPECT_FALSE(m_engine->FetchSourceManifest("..\\"));
}

} // namespace

namespace {

// Switches to share mode, with the sandbox's share folder and a trailing backslash as the
// location. It then reconfigures and attaches a log node with starting Action text, so appended
// error marks can be compared exactly.
class ShareFetchTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        vx::WriteRegBool(S::kSection, S::kInternetUpdate.name, false);
        vx::WriteRegString(S::kSection, S::kAlternateFileLocation.name,
                           vx::toSystemPath(Sandbox::current()->path("share")) + "\\");
        m_engine->ConfigureUpdateLocation();
        m_engine->setLog(&m_log);
        m_node = m_log.AddChild(nullptr, "A100");
        m_node->Action = "New File - Version 3 ";
        m_engine->setCurrentNode(m_node);
    }
    vx::TQueltTree m_log;
    vx::TQueltTreeNode* m_node = nullptr;
};

// The share holds "WORLDWIDE TESSELS/american.ADM" and is asked for "Worldwide
// Tessels\\American.adm", so folder and file names are matched without case. The second label text
// shows the percentage is cut off, not rounded: 16,385 / 40,000 is 40.96%, shown as 40%.
TEST_F(ShareFetchTest, CopiesFromTheShareFindingNamesWithoutRegardToCase) {
    ASSERT_FALSE(m_engine->internetMode());
    // A file no check looks into beyond the server page (a package is tested as an archive below).
    const QByteArray data(40000, 'q');
    Sandbox::current()->writeFile("share/WORLDWIDE TESSELS/american.ADM", data);
    QDir().mkpath(local("Worldwide Tessels"));
    const QString destination = local("Worldwide Tessels/american.adm");
    RecordingSink label;
    ASSERT_TRUE(m_engine->FetchFile(m_engine->location() + "Worldwide Tessels\\American.adm", destination, &label));
    EXPECT_EQ(readFile(destination), data);
    EXPECT_EQ(m_engine->bytesTransferred(), data.size());
    EXPECT_EQ(m_node->Action, "New File - Version 3 ");
    ASSERT_EQ(label.texts.size(), 4u);
    EXPECT_EQ(label.texts[0], "Copied 0 of 40,000 bytes (0%)");
    EXPECT_EQ(label.texts[1], "Copied 16,385 of 40,000 bytes (40%)");
    EXPECT_EQ(label.texts[3], "Copied 40,000 of 40,000 bytes (100%)");
    EXPECT_EQ(label.range, 40000);
    EXPECT_FALSE(label.barVisible);
    EXPECT_TRUE(m_waits.empty()); // the log window is hidden: no pauses
}

// With the log visible, each copied block is followed by a 150 ms pause; 40000 bytes take three
// pauses.
TEST_F(ShareFetchTest, VisibleLogPausesPerBlock) {
    Sandbox::current()->writeFile("share/american.adm", QByteArray(40000, 'q'));
    m_engine->setLogVisible(true);
    ASSERT_TRUE(m_engine->FetchFile(m_engine->location() + "american.adm", local("american.adm")));
    EXPECT_EQ(m_waits, (std::vector<int>{150, 150, 150}));
}

// A cut archive and HTML pages fail the content check. A symlink, even one to a sound package
// outside the share, and a folder named like a package fail the copy itself. In every case the old
// destination is deleted.
TEST_F(ShareFetchTest, DamagedPackagesPagesAndLinksAreRefusedAndLeaveNothing) {
    const QByteArray package = packageBytes(QByteArray(20000, 'x'));
    const QString outside = Sandbox::current()->writeFile("outside/whole.kv", package);
    Sandbox::current()->writeFile("share/whole.kv", package);
    Sandbox::current()->writeFile("share/cut.kv", package.left(package.size() / 2));
    Sandbox::current()->writeFile("share/page.kv", "<HTML><body>Not here</body></html>");
    Sandbox::current()->writeFile("share/page.man", "<html>a server page</html>");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(Sandbox::current()->path("share/link.kv")).constData()),
              0);
    QDir().mkpath(Sandbox::current()->path("share/folder.kv"));
    struct Case {
        const char* name;
        QString failure; // the cause a run logs for it
    } cases[] = {
        {"cut.kv", vx::kLogCheckFailed}, {"page.kv", vx::kLogCheckFailed},  {"page.man", vx::kLogCheckFailed},
        {"link.kv", vx::kErrCopyFailed}, {"folder.kv", vx::kErrCopyFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString destination =
            Sandbox::current()->writeFile(QStringLiteral("data/") + QString::fromUtf8(c.name), "old");
        EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + QString::fromUtf8(c.name), destination));
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(m_engine->lastFailure(), c.failure);
    }
    ASSERT_TRUE(m_engine->FetchFile(m_engine->location() + "whole.kv", local("whole.kv")));
    EXPECT_EQ(readFile(local("whole.kv")), package);
    // Through the package fetch nothing is staged either.
    EXPECT_FALSE(m_engine->FetchPackage(m_engine->location() + "cut.kv", local("cut.kv"), local("cut.~KV")));
    EXPECT_FALSE(QFileInfo::exists(local("cut.~KV")));
    EXPECT_FALSE(QFileInfo::exists(local("cut.kv")));
}

// The sparse 2 GiB source is refused by its size before any block is copied: no pause happens with
// the log visible, and nothing is counted. The cap comes either from a manifest size or, with 0,
// from the profile's maximum.
TEST_F(ShareFetchTest, AHugeFileInAPackagesPlaceIsRefusedBeforeItIsCopied) {
    // A sparse file: 2 GiB by its size, nothing on the disk.
    const QString huge = Sandbox::current()->writeFile("share/huge.kv", "");
    ASSERT_TRUE(QFile::resize(huge, qint64(2) << 30));
    const QString staged = Sandbox::current()->writeFile("data/huge.~KV", "old");
    const QString download = local("huge.kv");
    struct Case {
        const char* name;
        qint64 bound; // the manifest's size; 0: none, the profile's maximum
    } cases[] = {{"manifest size", 30000}, {"no size", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine->setLogVisible(true); // every copied block would be a wait
        m_waits.clear();
        EXPECT_FALSE(m_engine->FetchPackage(m_engine->location() + "huge.kv", download, staged, nullptr, {}, c.bound));
        EXPECT_TRUE(m_waits.empty());
        EXPECT_FALSE(QFileInfo::exists(download));
        // Unlike a failed FetchFile, which deletes its destination, a refused package leaves the
        // old staged file as it was.
        EXPECT_EQ(readFile(staged), "old");
        EXPECT_EQ(m_engine->lastFailure(), vx::kLogCheckFailed);
        EXPECT_EQ(m_engine->bytesTransferred(), 0);
    }
    // Within its bound a package still arrives.
    const QByteArray package = packageBytes(QByteArray(20000, 'x'));
    Sandbox::current()->writeFile("share/whole.kv", package);
    EXPECT_TRUE(m_engine->FetchPackage(m_engine->location() + "whole.kv", local("whole.kv"), local("whole.~KV"),
                                       nullptr, {}, package.size()));
    EXPECT_EQ(readFile(local("whole.~KV")), package);
}

// A missing share source gets its own message text, together with the error colour and image.
TEST_F(ShareFetchTest, MissingSourceIsMarkedAndLeavesNoDestination) {
    const QString destination = Sandbox::current()->writeFile("data/a100.kv", "old");
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "Worldwide Tessels\\missing.kv", destination));
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(m_node->Action, "New File - Version 3   (Error - Unable to copy file. Source File Missing!");
    EXPECT_EQ(m_node->GetFont().Color, vx::kLogErrorColor);
    EXPECT_EQ(m_node->ImageIndex(), 4);
}

// The cancel comes in the first per-block pause, so the copy stops part-way, and the partial
// destination must be removed.
TEST_F(ShareFetchTest, CancelledCopyFailsAndLeavesNoPartialFile) {
    Sandbox::current()->writeFile("share/a100.kv", QByteArray(100000, 'q'));
    m_engine->setLogVisible(true);
    onWait = [this](int) { m_engine->Cancel(); };
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    EXPECT_FALSE(QFileInfo::exists(local("a100.kv")));
    EXPECT_EQ(m_node->Action, "New File - Version 3   (Error - Unable to copy file!");
}

} // namespace

namespace {

class LocationTest : public UpdateFixture {};

// By default the engine is in internet mode at m_base with a preconfigured proxy. With
// auto-configure off and a server given, the proxy becomes manual on port 80. In share mode the
// location stays empty until an alternate location is set, and then that location is used
// verbatim.
TEST_F(LocationTest, ConfiguresModeLocationAndProxyFromTheSettings) {
    EXPECT_TRUE(m_engine->internetMode());
    EXPECT_EQ(m_engine->location(), m_base);
    EXPECT_EQ(m_engine->http().proxy().mode, vx::HttpProxySetting::Preconfigured);
    vx::WriteRegBool(S::kSection, S::kAutoConfigure.name, false);
    vx::WriteRegString(S::kSection, S::kProxyServer.name, "proxy.example.invalid");
    m_engine->ConfigureUpdateLocation();
    EXPECT_EQ(m_engine->http().proxy().mode, vx::HttpProxySetting::Manual);
    EXPECT_EQ(m_engine->http().proxy().server, "proxy.example.invalid");
    EXPECT_EQ(m_engine->http().proxy().port, 80);
    vx::WriteRegBool(S::kSection, S::kInternetUpdate.name, false);
    m_engine->ConfigureUpdateLocation();
    EXPECT_FALSE(m_engine->internetMode());
    EXPECT_EQ(m_engine->location(), "");
    vx::WriteRegString(S::kSection, S::kAlternateFileLocation.name, "\\\\gateway\\Varnex Data\\");
    m_engine->ConfigureUpdateLocation();
    EXPECT_EQ(m_engine->location(), "\\\\gateway\\Varnex Data\\");
}

// The manifest is written straight to "<source>/Catalog.man", not to a staged name. A source
// folder outside the table fetches catalog.man from the location's root. In share mode the same
// folder name is looked up on the share without regard to case.
TEST_F(LocationTest, FetchSourceManifestGoesStraightIntoTheSourceFolder) {
    const QByteArray manifest = treeFileBytes("Worldwide");
    serve("worldwide_tessels/catalog.man", manifest);
    const QByteArray itself = treeFileBytes("Location itself");
    serve("catalog.man", itself);
    ASSERT_TRUE(m_engine->FetchSourceManifest("Worldwide Tessels\\"));
    EXPECT_EQ(readFile(local("Worldwide Tessels/Catalog.man")), manifest);
    // A source outside the table uses the location itself.
    ASSERT_TRUE(m_engine->FetchSourceManifest("Special Tessels\\"));
    EXPECT_EQ(readFile(local("Special Tessels/Catalog.man")), itself);
    EXPECT_EQ(m_server.requests().last().path, "/tessels/tavro_catalogs/catalog.man");
    // Share mode: the server folder is the local folder itself.
    vx::WriteRegBool(S::kSection, S::kInternetUpdate.name, false);
    vx::WriteRegString(S::kSection, S::kAlternateFileLocation.name,
                       vx::toSystemPath(Sandbox::current()->path("share")) + "\\");
    Sandbox::current()->writeFile("share/special tessels/CATALOG.MAN", manifest);
    ASSERT_TRUE(m_engine->FetchSourceManifest("Special Tessels\\"));
    EXPECT_EQ(readFile(local("Special Tessels/Catalog.man")), manifest);
}

} // namespace

namespace {

class ProgressTest : public UpdateFixture {};

// Progress text goes to the log status line only when a log is set, and the label passed in ends
// cleared. bytesTransferred is not reset between the two fetches without BeginRun, so it equals
// twice the package size.
TEST_F(ProgressTest, TransferProgressGoesToTheLogStatusLine) {
    const QByteArray package = packageBytes(QByteArray(300000, 'p'));
    serve("big.kv", package);
    RecordingSink status, label;
    label.texts.push_back("old text");
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "big.kv", local("big.kv"), &label));
    EXPECT_TRUE(status.texts.empty()); // no log window: nothing shown
    EXPECT_EQ(label.texts.back(), ""); // the label was cleared
    vx::TQueltTree log;
    m_engine->setLog(&log);
    m_engine->setLogStatus(&status);
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "big.kv", local("big.kv")));
    ASSERT_FALSE(status.texts.empty());
    const QString size = vx::FormatThousands(package.size());
    EXPECT_EQ(status.texts.back(), "Downloaded " + size + " of " + size + " bytes (100%)");
    EXPECT_EQ(m_engine->bytesTransferred(), 2 * qint64(package.size()));
}

} // namespace

namespace {

class FetchFaultTest : public UpdateFixture {};

// The "MZ program" body would pass the ".exe" check, so only the 404 status fails each of the four
// attempts.
TEST_F(FetchFaultTest, ErrorStatusFailsAFileThatHasNoOtherCheck) {
    // A plain-text 404 body would pass every check of an ".exe"; the status alone fails it.
    serve("TavroUpdater.exe", "MZ program");
    m_server.addFault({"*.exe", vx::FaultKind::NotFoundPlain, 0, -1});
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "TavroUpdater.exe", local("TavroUpdater.exe")));
    EXPECT_FALSE(QFileInfo::exists(local("TavroUpdater.exe")));
    EXPECT_EQ(m_server.requestCount(), 4);
}

// The stall after 1000 bytes would otherwise last until the 20 s timeout. The 10 ms poll cancels
// only after the server has recorded the request, so the cancel lands mid-transfer. The fetch must
// end well inside 10 s, with one request, no retry pauses and no log mark.
TEST_F(FetchFaultTest, CancelAbortsTheTransferInFlight) {
    m_engine->http().setTimeout(20000);
    serve("big.kv", packageBytes(QByteArray(50000, 'x')));
    m_server.addFault({"*/big.kv", vx::FaultKind::StallAfter, 1000, -1});
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "Big");
    m_engine->setCurrentNode(node);
    // Cancel once the server has the request, so it is surely in flight however loaded the machine is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] {
        if (m_server.requestCount() > 0)
            m_engine->Cancel();
    });
    poll.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "big.kv", local("big.kv")));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_TRUE(m_waits.empty());
    EXPECT_FALSE(QFileInfo::exists(local("big.kv")));
    EXPECT_EQ(node->Action, "");                                                  // a cancel is no transfer error
    EXPECT_TRUE(QDir(local("")).entryList(QDir::Files | QDir::Hidden).isEmpty()); // no staged remains
}

} // namespace
