// Every file a run fetches or copies has a bound; a full disk is named as such; a server that
// takes connections and answers none ends the run after a few files.
#include "UpdateTestSupport.h"

#include "catalog/QueltTree.h"
#include "platform/Paths.h"
#include "update/LogNodes.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace vxtest;

namespace {

qint64 freeBytes(const QString& folder) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

QStringList filesBelow(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

struct BoundCase {
    const char* name; // as the server serves it
    qint64 bound;
};

const BoundCase kBoundCases[] = {
    {"catalogs.dat", vx::kMaxTreeFileBytes},
    {"worldwide_tessels/catalog.man", vx::kMaxTreeFileBytes},
    {"info.tavro", vx::kMaxInfoFileBytes},
};

// A small file system of its own for the profile's data; nothing when mounting is not allowed here.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, const char* size) : m_folder(folder) {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

class BoundsTest : public UpdateFixture {};

TEST_F(BoundsTest, EndlessAnswersForListsManifestsAndTheInformationFileStopAtTheirBound) {
    vx::TQueltTree log;
    m_engine->setLog(&log);
    // The data folder on a file system of its own, so that its free space is this test's alone.
    SmallFileSystem fs(local(""), "200m");
    if (!fs.mounted())
        std::printf("no file system of its own for the data (%s): free space not compared\n", qPrintable(fs.error()));
    for (const vx::FaultKind kind : {vx::FaultKind::Endless, vx::FaultKind::EndlessChunked}) {
        for (const BoundCase& c : kBoundCases) {
            SCOPED_TRACE(std::string(c.name) + (kind == vx::FaultKind::Endless ? " endless" : " chunked"));
            m_server.clearFaults();
            m_server.addFault({QStringLiteral("*/") + QString::fromLatin1(c.name), kind, 0, -1});
            m_server.clearRequests();
            m_engine->BeginRun();
            const qint64 before = freeBytes(local(""));
            const QString source = m_engine->location() + QString::fromLatin1(c.name);
            const QString target = local(QFileInfo(QString::fromLatin1(c.name)).fileName());
            // Through a file, as the Viewer fetches them.
            EXPECT_FALSE(m_engine->FetchFile(source, target));
            EXPECT_EQ(m_engine->lastFailure(), vx::tooLargeErrorText(c.bound));
            EXPECT_EQ(m_engine->lastRefusal(), vx::tooLargeErrorText(c.bound));
            EXPECT_TRUE(filesBelow(local("")).isEmpty()) << filesBelow(local("")).join(' ').toStdString();
            EXPECT_LE(m_engine->bytesTransferred(), c.bound);
            // Into memory, as the Gateway fetches them: refused, never through a file.
            bool viaFile = true;
            const std::optional<bool> held = m_engine->FetchCheckedData(
                source, [](const QByteArray&) { return true; }, [] {}, &viaFile);
            EXPECT_FALSE(viaFile);
            EXPECT_FALSE(held.value_or(true));
            EXPECT_EQ(m_engine->lastFailure(), vx::tooLargeErrorText(c.bound));
            // Neither is asked for again, and the disk kept its room.
            EXPECT_EQ(m_server.requestCount(), 2);
            if (fs.mounted()) {
                EXPECT_LT(qAbs(freeBytes(local("")) - before), qint64(1) << 20);
            }
            EXPECT_FALSE(m_engine->serverUnreachable());
        }
    }
    // Within its bound a file still arrives.
    m_server.clearFaults();
    serve("catalogs.dat", treeFileBytes());
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "catalogs.dat", local("Catalogs.dat")));
}

// A frozen server: connections are taken (the system's backlog) and nothing answers.
TEST_F(BoundsTest, FilesThatGetNoAnswerEndTheRunAfterThreeInARowWhileTwoCostOnlyThemselves) {
    m_engine->http().setTimeout(100);
    serve("a100.kv", packageBytes());
    serve("b200.kv", packageBytes(QByteArray(4000, 'b')));
    serve("c300.kv", packageBytes(QByteArray(4000, 'c')));
    m_server.addFault({"*/b200.kv", vx::FaultKind::Stall, 0, -1});
    m_server.addFault({"*/c300.kv", vx::FaultKind::Stall, 0, -1});
    vx::TQueltTree log;
    m_engine->setLog(&log);
    auto fetch = [&](const QString& name) {
        m_engine->setCurrentNode(log.AddChild(nullptr, name));
        return m_engine->FetchFile(m_engine->location() + name, local(name));
    };
    // Two stalled files in a row cost those two; the next one arrives.
    EXPECT_TRUE(fetch("a100.kv"));
    EXPECT_FALSE(fetch("b200.kv"));
    EXPECT_FALSE(fetch("c300.kv"));
    EXPECT_TRUE(fetch("a100.kv"));
    EXPECT_FALSE(m_engine->serverUnreachable());
    // Each had its retries.
    EXPECT_EQ(m_server.requestCount("*/b200.kv"), 4);
    EXPECT_EQ(m_server.requestCount("*/c300.kv"), 4);

    // Frozen: every file gets no answer. The third in a row ends the fetching.
    m_server.clearRequests();
    m_server.addFault({"*/a100.kv", vx::FaultKind::Stall, 0, -1});
    int timedOut = 0;
    for (const QString& name : QStringList{"a100.kv", "b200.kv", "c300.kv", "a100.kv", "b200.kv"}) {
        EXPECT_FALSE(fetch(name));
        if (logNodeAction(log.Items().GetLastNode()).contains(vx::kErrConnectionTimeout))
            ++timedOut;
    }
    EXPECT_TRUE(m_engine->serverUnreachable());
    EXPECT_TRUE(m_engine->serverSilent());
    EXPECT_EQ(timedOut, 3);
    // Time-out periods spent: the attempts of three files, none after.
    EXPECT_EQ(m_server.requestCount(), 12);
    EXPECT_EQ(m_engine->lastFailure(), vx::kErrConnectionTimeout);
    // The next run starts afresh.
    m_server.clearFaults();
    m_engine->BeginRun();
    EXPECT_FALSE(m_engine->serverSilent());
    EXPECT_TRUE(fetch("a100.kv"));
}

class ShareBoundsTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        vx::WriteRegBool(S::kSection, S::kInternetUpdate.name, false);
        vx::WriteRegString(S::kSection, S::kAlternateFileLocation.name,
                           vx::toSystemPath(Sandbox::current()->path("share")) + "\\");
        m_engine->ConfigureUpdateLocation();
        m_engine->setLog(&m_log);
    }
    vx::TQueltTree m_log;
};

TEST_F(ShareBoundsTest, AHugeListManifestOrInformationFileOnTheShareIsRefusedByItsBound) {
    struct Case {
        const char* name;
        qint64 bound;
    } cases[] = {{"Catalogs.dat", vx::kMaxTreeFileBytes},
                 {"Worldwide Tessels/Catalog.man", vx::kMaxTreeFileBytes},
                 {"Info.Tavro", vx::kMaxInfoFileBytes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sparse file: 2 GiB by its size, nothing on the disk.
        const QString huge = Sandbox::current()->writeFile(QStringLiteral("share/") + QString::fromLatin1(c.name), "");
        ASSERT_TRUE(QFile::resize(huge, qint64(2) << 30));
        const QString target =
            Sandbox::current()->writeFile(QStringLiteral("data/") + QString::fromLatin1(c.name), "old");
        m_engine->setLogVisible(true); // every copied block would be a wait
        m_waits.clear();
        m_engine->BeginRun();
        EXPECT_FALSE(
            m_engine->FetchFile(m_engine->location() + QString::fromLatin1(c.name).replace('/', '\\'), target));
        EXPECT_TRUE(m_waits.empty());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(m_engine->lastFailure(), vx::tooLargeErrorText(c.bound));
        EXPECT_EQ(m_engine->bytesTransferred(), 0);
        // Within its bound the same file is copied.
        QFile::remove(huge);
        Sandbox::current()->writeFile(QStringLiteral("share/") + QString::fromLatin1(c.name), treeFileBytes());
        if (QString::fromLatin1(c.name).endsWith(".Tavro"))
            Sandbox::current()->writeFile(QStringLiteral("share/") + QString::fromLatin1(c.name),
                                          "[Application]\r\nVarnex=7.0\r\n");
        EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + QString::fromLatin1(c.name).replace('/', '\\'), target));
    }
}

TEST_F(ShareBoundsTest, AFullDiskIsNamedAndCommitsNoEmptyFile) {
    const QString small = Sandbox::current()->path("small");
    SmallFileSystem fs(small, "300k");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << fs.error().toStdString() << "); CI runs as root";
    const QString noRoom = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QByteArray package = packageBytes(QByteArray(500000, 'p'));
    Sandbox::current()->writeFile("share/big.kv", package);
    Sandbox::current()->writeFile("share/big.adm", QByteArray(500000, 'a'));
    // A manifest, a dictionary and a package through the package fetch: each is too large for
    // the room left.
    const QString manifest = Sandbox::current()->writeFile("share/Catalog.man", QByteArray());
    {
        QFile f(manifest);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(500000, '\0'));
    }
    struct Case {
        const char* name;
        std::function<bool()> fetch;
        QString left; // what must not be there afterwards
    } cases[] = {
        {"dictionary", [&] { return m_engine->FetchFile(m_engine->location() + "big.adm", small + "/big.adm"); },
         small + "/big.adm"},
        {"manifest", [&] { return m_engine->FetchFile(m_engine->location() + "Catalog.man", small + "/Catalog.~man"); },
         small + "/Catalog.~man"},
        {"package",
         [&] { return m_engine->FetchPackage(m_engine->location() + "big.kv", small + "/big.kv", small + "/big.~KV"); },
         small + "/big.~KV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::TQueltTreeNode* node = m_log.AddChild(nullptr, "Big");
        node->Action = "New File - Version 3 ";
        m_engine->BeginRun();
        m_engine->setCurrentNode(node);
        EXPECT_FALSE(c.fetch());
        EXPECT_EQ(m_engine->localWriteError(), noRoom);
        EXPECT_EQ(m_engine->lastFailure(), "  (Error - " + noRoom + ")");
        EXPECT_EQ(node->Action, "New File - Version 3   (Error - " + noRoom + ")");
        EXPECT_FALSE(QFileInfo::exists(c.left));
        EXPECT_TRUE(filesBelow(small).isEmpty()) << filesBelow(small).join(' ').toStdString();
    }
}

} // namespace
