// A click on the cancel button while a transfer waits for a server that answers nothing.
#include "UpdateTestSupport.h"
#include "UserInput.h"

#include "catalog/QueltTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>

using namespace vxtest;

namespace {

class CancelClickTest : public UpdateFixture {};

TEST_F(CancelClickTest, ClickOnCancelDuringAStalledTransferEndsItAtOnce) {
    const int timeout = 5000;
    m_engine->http().setTimeout(timeout);
    serve("big.kv", packageBytes(QByteArray(50000, 'x')));
    m_server.addFault({"*/big.kv", vx::FaultKind::Stall, 0, -1});
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "Big");
    m_engine->setCurrentNode(node);

    QWidget window;
    window.resize(200, 60);
    QPushButton cancel("Cancel the Update", &window);
    cancel.setGeometry(10, 10, 180, 40);
    int clicks = 0;
    QObject::connect(&cancel, &QPushButton::clicked, [&] {
        ++clicks;
        m_engine->Cancel();
    });
    window.show();
    QCoreApplication::processEvents();
    // The user clicks once the server holds the request and answers nothing.
    m_server.setLogSink([&cancel](const vx::RequestRecord&) {
        QMetaObject::invokeMethod(
            &cancel, [&cancel] { EXPECT_TRUE(queueUserClick(&cancel)); }, Qt::QueuedConnection);
    });

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "big.kv", local("big.kv")));
    const qint64 elapsed = clock.elapsed();
    m_server.setLogSink({});
    QCoreApplication::processEvents();

    EXPECT_EQ(clicks, 1);
    EXPECT_LT(elapsed, timeout - 1000); // the click was taken during the transfer, not after it
    EXPECT_TRUE(m_engine->cancelled());
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_TRUE(m_waits.empty());
    EXPECT_EQ(node->Action, ""); // a cancel is no time-out
    EXPECT_FALSE(QFileInfo::exists(local("big.kv")));
    EXPECT_TRUE(QDir(local("")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
