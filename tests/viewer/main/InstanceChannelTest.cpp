// The single-instance channel: claiming the socket, the hand-over frame and its faults.
#include "Sandbox.h"
#include "StaleSocket.h"

#include "viewer/main/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <future>

#include <gtest/gtest.h>

using namespace vx::viewer;

namespace {

// Runs the event loop until the future is ready.
template <typename T> T await(std::future<T>& f, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return f.get();
}

struct Received {
    QList<quint32> kinds;
    QList<TStartupRequest> requests;
    InstanceChannel::Handler handler() {
        return [this](quint32 kind, const TStartupRequest& r) {
            kinds << kind;
            requests << r;
        };
    }
};

// A request sent from another thread that has reached the first instance before its handler is set.
std::future<SendResult> requestBeforeTheHandler(const QString& path) {
    auto f = std::async(std::launch::async, [path] { return sendStartupRequest(path, kRequestToFront, {}, 5000); });
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return f;
}

// Sends raw bytes from another thread and returns the answer byte (-1: none).
int sendRaw(const QString& path, const QByteArray& bytes) {
    auto f = std::async(std::launch::async, [path, bytes] {
        QLocalSocket s;
        s.connectToServer(path);
        if (!s.waitForConnected(2000))
            return -2;
        s.write(bytes);
        s.waitForBytesWritten(2000);
        if (!s.waitForReadyRead(3000))
            return -1;
        return int(quint8(s.read(1).at(0)));
    });
    return await(f);
}

TEST(InstanceChannelTest, SecondClaimFindsTheFirstAndHandsOver) {
    const QString path = instanceSocketPath();
    ASSERT_FALSE(path.isEmpty());
    InstanceChannel first(path);
    ASSERT_EQ(first.claim(10), InstanceChannel::Claim::First);
    InstanceChannel second(path);
    EXPECT_EQ(second.claim(10), InstanceChannel::Claim::Running);
    Received got;
    first.setHandler(got.handler());
    auto f = std::async(std::launch::async, [path] {
        return sendStartupRequest(path, kRequestOpenItem, TStartupRequest{"2", "C01234567"});
    });
    EXPECT_EQ(await(f), SendResult::Answered);
    ASSERT_EQ(got.kinds.size(), 1);
    EXPECT_EQ(got.kinds[0], kRequestOpenItem);
    EXPECT_EQ(got.requests[0].sourceId, "2");
    EXPECT_EQ(got.requests[0].itemId, "C01234567");
}

TEST(InstanceChannelTest, EarlyRequestsWaitForTheHandlerOrTheRelease) {
    // A request that came before the handler is handled once it is set. A program whose window
    // closed before it took requests releases the channel: the waiting sender hears no answer at
    // once, later starts find nobody, and the next program claims the socket.
    for (const bool release : {false, true}) {
        const QString path = instanceSocketPath();
        InstanceChannel first(path);
        ASSERT_EQ(first.claim(0), InstanceChannel::Claim::First);
        auto f = requestBeforeTheHandler(path);
        QElapsedTimer clock;
        clock.start();
        if (release)
            first.release();
        Received got;
        first.setHandler(got.handler());
        EXPECT_EQ(await(f), release ? SendResult::NoAnswer : SendResult::Answered) << release;
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(got.kinds, release ? QList<quint32>{} : QList<quint32>{kRequestToFront}) << release;
        EXPECT_EQ(first.listening(), !release);
        EXPECT_EQ(InstanceChannel::instanceAnswers(path), !release);
        if (release) {
            InstanceChannel next(path);
            EXPECT_EQ(next.claim(0), InstanceChannel::Claim::First);
        }
    }
}

TEST(InstanceChannelTest, BadFramesChangeNothing) {
    const QString path = instanceSocketPath();
    InstanceChannel first(path);
    ASSERT_EQ(first.claim(0), InstanceChannel::Claim::First);
    Received got;
    first.setHandler(got.handler());
    // 51 bytes announced and sent: ignored, answered 0.
    EXPECT_EQ(sendRaw(path, startupFrame(kRequestOpenItem, QByteArray(51, 'A'))), 0);
    // A huge size: ignored at once, nothing read into memory.
    QByteArray huge = startupFrame(kRequestOpenItem, {});
    huge[7] = char(0x7f);
    EXPECT_EQ(sendRaw(path, huge), 0);
    EXPECT_TRUE(got.kinds.isEmpty());
    // A length byte of 200 reads as 25 characters.
    QByteArray bytes = TStartupRequest{"2", "ABC"}.toBytes();
    bytes[26] = char(200);
    EXPECT_EQ(sendRaw(path, startupFrame(kRequestOpenItem, bytes)), 1);
    ASSERT_EQ(got.requests.size(), 1);
    EXPECT_EQ(got.requests[0].itemId.size(), 25);
}

TEST(InstanceChannelTest, SilentInstanceSenderGivesUp) {
    const QString path = instanceSocketPath();
    InstanceChannel first(path);
    ASSERT_EQ(first.claim(0), InstanceChannel::Claim::First); // no handler: never answers
    auto f = std::async(std::launch::async, [path] { return sendStartupRequest(path, kRequestToFront, {}, 700); });
    EXPECT_EQ(await(f), SendResult::NoAnswer);
}

TEST(InstanceChannelTest, StaleSocketIsReplaced) {
    const QString path = instanceSocketPath();
    ASSERT_TRUE(vxtest::makeStaleSocket(path));
    InstanceChannel first(path);
    EXPECT_EQ(first.claim(0), InstanceChannel::Claim::First);
    EXPECT_TRUE(first.listening());
    EXPECT_EQ(sendStartupRequest(path + ".none", kRequestToFront, {}), SendResult::NotRunning);
}

TEST(InstanceChannelTest, PrivateFolderWithoutRuntimeDir) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    qunsetenv("XDG_RUNTIME_DIR");
    const QString path = instanceSocketPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(box.temp() + "/varnex-"));
    const QFileInfo folder(QFileInfo(path).path());
    EXPECT_EQ(int(folder.permissions() & 0x0077), 0); // no group or other bits
    InstanceChannel first(path);
    EXPECT_EQ(first.claim(0), InstanceChannel::Claim::First);
}

} // namespace
