// Copies from a share report to the caller's progress and stop on its cancel.
#include "UpdateTestSupport.h"

using namespace vxtest;

namespace {

// A RecordingSink whose cancelled() answer is set by the test through the public cancel field; the
// recorded range, position_ and texts come from the base class unchanged.
class CancellingSink : public RecordingSink {
public:
    bool cancelled() const override { return cancel; }
    bool cancel = false;
};

TEST_F(UpdateFixture, CopyReportsProgressAndStopsOnTheSinksCancel) {
    auto* sb = Sandbox::current();
    sb->writeFile("share/big.kv", QByteArray(100000, 'x'));
    CancellingSink sink;
    EXPECT_TRUE(m_engine->CopyFileWithProgress(sb->path("share/big.kv"), local("big.kv"), &sink));
    EXPECT_EQ(sink.range, 100000);
    EXPECT_EQ(sink.position_, 100000);
    EXPECT_EQ(sink.texts.back(), "Copied 100,000 of 100,000 bytes (100%)");

    // This sink reports cancelled before the copy starts, so CopyFileWithProgress must return
    // false and leave no file at other.kv.
    CancellingSink stopped;
    stopped.cancel = true;
    EXPECT_FALSE(m_engine->CopyFileWithProgress(sb->path("share/big.kv"), local("other.kv"), &stopped));
    EXPECT_FALSE(QFileInfo::exists(local("other.kv")));
}

} // namespace
