// The updater hand-over on close: only a newer, signed "TavroUpdater.exe" starts, with "-silent".
#include "Sandbox.h"

#include "common/VersionInfo.h"
#include "platform/Signature.h"
#include "viewer/main/UpdaterLaunch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Each instance makes a fresh key pair, so two instances stand for two different signers.
struct Keys {
    QByteArray privateKey = generatePrivateKey();
    QString publicHex = QString::fromLatin1(ed25519PublicKey(privateKey).toHex());
};

// A program that logs its arguments, carrying a version block.
QString writeUpdater(const QString& folder, const QString& version, const QByteArray* signKey) {
    QDir().mkpath(folder);
    const QString path = folder + "/TavroUpdater.exe";
    const QString log = folder + "/started.log";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The script appends all its arguments to started.log, so each start adds one line.
    f.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(log) + "'\nexit 0\n");
    // The version block comes after the script's exit line: the shell stops before it, but the
    // version reader still finds it.
    f.write(EncodeVersionBlock({{"Translation", "040904E4"}, {"FileVersion", version}}));
    f.close();
    // Without a key no signature file is written, which gives the unsigned case.
    if (signKey) {
        EXPECT_TRUE(signFile(path, *signKey));
    }
    return path;
}

TEST(UpdaterOnClose, DecisionTable) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const Keys keys, other;
    struct Case {
        const char* what;
        const char* version; // null: no updater
        const QByteArray* key;
        UpdaterDecision decision;
    } cases[] = {
        {"none there", nullptr, nullptr, UpdaterDecision::None},
        {"same version", "7.40.2.5", &keys.privateKey, UpdaterDecision::None},
        {"older", "7.39.9.9", &keys.privateKey, UpdaterDecision::None},
        {"newer, signed", "7.40.2.6", &keys.privateKey, UpdaterDecision::Start},
        {"newer, unsigned", "8.0.0.0", nullptr, UpdaterDecision::BadSignature},
        {"newer, signed by another key", "8.0.0.0", &other.privateKey, UpdaterDecision::BadSignature},
        {"no version", "", &keys.privateKey, UpdaterDecision::None},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, so files from one case never reach the next.
        const QString folder = box.path(QString("app%1").arg(n++));
        QDir().mkpath(folder);
        if (c.version)
            writeUpdater(folder, QString::fromLatin1(c.version), c.key);
        // The folder is passed with a trailing slash here and without one in the other tests, so
        // both forms must work.
        EXPECT_EQ(checkUpdaterOnClose(folder + "/", "7.40.2.5", keys.publicHex).decision, c.decision) << c.what;
    }
}

TEST(UpdaterOnClose, StartsDetachedWithSilent) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const Keys keys;
    const QString folder = box.path("app");
    const QString path = writeUpdater(folder, "9.0.0.0", &keys.privateKey);
    // With no execute bit, startUpdater has to run the file anyway.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // as downloaded
    const UpdaterCheck check = checkUpdaterOnClose(folder, "7.40.2.5", keys.publicHex);
    ASSERT_EQ(check.decision, UpdaterDecision::Start);
    ASSERT_TRUE(startUpdater(check.path));
    // The updater runs detached, so the log is polled for up to 10 s; the extra 50 ms lets the
    // echo finish writing.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(folder + "/started.log") && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(50);
    EXPECT_EQ(vxtest::readFile(folder + "/started.log"), "-silent\n");
}

TEST(UpdaterOnClose, CopyTakesTheSignatureAlong) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const Keys keys;
    const QString share = box.path("share");
    writeUpdater(share, "9.0.0.0", &keys.privateKey);
    const QString app = box.path("app");
    QDir().mkpath(app);
    // A stale signature already in the target folder must be replaced by the copy.
    box.writeFile("app/TavroUpdater.exe.sig", "stale");
    ASSERT_TRUE(copyWithSignature(share + "/TavroUpdater.exe", app + "/"));
    EXPECT_EQ(checkUpdaterOnClose(app, "7.40.2.5", keys.publicHex).decision, UpdaterDecision::Start);
    // A share without a signature leaves none behind that could pass for it.
    QFile::remove(share + "/TavroUpdater.exe.sig");
    ASSERT_TRUE(copyWithSignature(share + "/TavroUpdater.exe", app + "/"));
    EXPECT_FALSE(QFile::exists(app + "/TavroUpdater.exe.sig"));
    EXPECT_EQ(checkUpdaterOnClose(app, "7.40.2.5", keys.publicHex).decision, UpdaterDecision::BadSignature);
}

} // namespace
