// The Gateway's start-up steps, its folder check, its error log and the updater it starts at exit.
#include "GatewayDriverSupport.h"

#include "common/KVReg.h"
#include "platform/DateTime.h"
#include "platform/Signature.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

using namespace vxtest;
using vx::gateway::GatewaySession;

namespace {

// Adds two helpers to the driver fixture: one writes a shell-script updater, the other waits for
// the file it produces.
class GatewaySessionTest : public DriverFixture {
protected:
    // A stand-in for the gateway updater that writes its name and arguments into a file.
    QString writeUpdater(const QString& folder, bool sign) {
        // The script's output goes to one fixed file in the sandbox, whichever folder the updater
        // itself is written to.
        const QString out = Sandbox::current()->path("updater.out");
        const QString path = folder + "/TavroGatewayUpdater.exe";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes the updater's file name, then each argument in square brackets. For
        // example, a single argument "-/p/" gives the name followed by " [-/p/]".
        f.write(QStringLiteral("#!/bin/sh\nprintf 'TavroGatewayUpdater.exe' > '%1'\n"
                               "for a in \"$@\"; do printf ' [%s]' \"$a\" >> '%1'; done\n")
                    .arg(out)
                    .toUtf8());
        f.close();
        // Signing with the test key adds a ".sig" file beside the updater. Unsigned updaters let
        // the tests check that the session refuses to start them.
        if (sign) {
            QString error;
            EXPECT_TRUE(
                vx::signFile(path, *vx::parseHexBytes(testKeyFile("varnex-sign.key"), vx::kEd25519KeySize), &error))
                << error.toStdString();
        }
        return out;
    }
    // Polls up to 100 times at 50 ms (about 5 s) for the file to appear. It then waits another 50
    // ms so the script can finish appending its arguments before the file is read.
    static QString waitForFile(const QString& path) {
        for (int i = 0; i < 100 && !QFileInfo::exists(path); ++i)
            QThread::msleep(50);
        QThread::msleep(50);
        return QString::fromUtf8(readFile(path));
    }
};

TEST_F(GatewaySessionTest, FreshStartNormalisesTheSettingsOnce) {
    installMirror();
    configure();
    m_settings.writeString("Application", "Location", "Springfield");
    m_settings.writeString("Application", "Latitude", "39.8");
    m_settings.writeBool("Update", "Send Notifications", true);
    // An empty identifier under the user-data section, so the test can see FormCreate fill it in.
    m_settings.writeString("Stats\\User Data", "ID", "");
    QDir().mkpath(Sandbox::current()->path("program"));
    // Signed updaters are placed in both the program folder and the data folder. The checks
    // further down expect FormCreate to remove both of them and their signatures.
    for (const QString& folder : {Sandbox::current()->path("program"), m_data}) {
        writeUpdater(folder, true);
        ASSERT_TRUE(QFileInfo::exists(folder + "/TavroGatewayUpdater.exe.sig"));
    }
    // The clock is fixed at 10:00 on 9 July 2012, so every date FormCreate stores must equal
    // EncodeDate(2012, 7, 9).
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 0, 0)); });
    m_session = std::make_unique<GatewaySession>(false);
    m_session->setProgramDir(Sandbox::current()->path("program"));
    m_report = m_session->FormCreate();
    EXPECT_TRUE(m_report.directories.usable) << m_report.directories.text.toStdString();
    EXPECT_TRUE(m_report.catalogsLoaded);
    EXPECT_TRUE(m_report.errors.isEmpty()) << m_report.errors.join("; ").toStdString();

    const QString id = m_settings.readString(QString(), "ID", "");
    // FormCreate generates the identifier and stores it with 25 characters; the same value must
    // then appear under the user-data section.
    EXPECT_EQ(id.size(), 25);
    const int today = int(vx::EncodeDate(2012, 7, 9));
    EXPECT_EQ(m_settings.readInteger("Application", "Start Date", 0), today);
    // The program folder is stored in the system's path form, with a trailing separator.
    EXPECT_EQ(m_settings.readString(QString(), "Application Directory", ""),
              vx::toSystemPath(Sandbox::current()->path("program") + "/"));
    const QString user = "Stats\\User Data";
    EXPECT_EQ(m_settings.readString(user, "ID", ""), id);
    EXPECT_EQ(m_settings.readInteger(user, "Start Date", 0), today);
    EXPECT_EQ(m_settings.readInteger(user, "Date", 0), today);
    EXPECT_FALSE(m_settings.readString(user, "OS", "").isEmpty());
    EXPECT_EQ(m_settings.readString(user, "Location", ""), "Springfield");
    EXPECT_EQ(m_settings.readString(user, "Latitude", ""), "39.8");
    // With notifications on and "Each Update" not set, the stored text is "Only On Errors". After
    // "Each Update" is set it becomes "Each Update", and with notifications off "Turned Off".
    EXPECT_EQ(m_settings.readString(user, "Send Notifications", ""), "Only On Errors");
    EXPECT_TRUE(QFileInfo(m_appData + "/Logs").isDir());
    for (const QString& folder : {Sandbox::current()->path("program"), m_data}) {
        EXPECT_FALSE(QFileInfo::exists(folder + "/TavroGatewayUpdater.exe"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/TavroGatewayUpdater.exe.sig"));
    }
    // Work folders of this process only.
    EXPECT_TRUE(QFileInfo(m_session->stagingDir()).isDir());
    // The staging folder must grant no read or write to other users.
    EXPECT_EQ(QFileInfo(m_session->stagingDir()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    // A later start keeps the identifier and the first day.
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 12, 10, 0, 0)); });
    m_settings.writeBool("Update", "Each Update", true);
    GatewaySession again(false);
    again.FormCreate();
    EXPECT_EQ(m_settings.readString(QString(), "ID", ""), id);
    EXPECT_EQ(m_settings.readInteger(user, "Start Date", 0), today);
    EXPECT_EQ(m_settings.readInteger(user, "Date", 0), today + 3);
    EXPECT_EQ(m_settings.readString(user, "Send Notifications", ""), "Each Update");
    m_settings.writeBool("Update", "Send Notifications", false);
    EXPECT_EQ(vx::gateway::SendNotificationsText(m_settings), "Turned Off");
}

TEST_F(GatewaySessionTest, FolderCheckNamesWhatIsWrong) {
    auto* box = Sandbox::current();
    const QString app = box->path("app");
    const QString data = box->path("datafolder");
    struct Case {
        const char* name;
        bool makeApp, makeData, blockProbe;
        vx::MsgType type;
        QString text;
    };
    // The expected access message is built with the application folder and Windows line breaks,
    // exactly as the check must produce it.
    const QString access = "In order to run the Quelt Varnex Gateway you must have \r\nRead/Write access to the "
                           "directory and sub-directories of \r\n\r\n\"" +
                           app + "/\"\r\n\r\nSee your system administrator for setting these rights.";
    const Case cases[] = {
        {"both missing", false, false, false, vx::MsgType::Information,
         "The Application Files Storage Directory path and the Data Storage Directory path do not exist?"},
        {"application folder missing", false, true, false, vx::MsgType::Information,
         "The Application Files Storage Directory path does not exist?"},
        {"data folder missing", true, false, false, vx::MsgType::Information,
         "The Data Storage Directory path does not exist?"},
        {"probe blocked", true, true, true, vx::MsgType::Error, access},
        {"usable", true, true, false, vx::MsgType::Information, QString()},
    };
    // Both paths are stored with a trailing "/", as the normalised settings keep them.
    m_settings.writeString(QString(), "Application Data Directory", app + "/");
    m_settings.writeString(QString(), "Data Sources Directory", data + "/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are removed at the start of every round, so each case builds only what it
        // asks for.
        QDir(app).removeRecursively();
        QDir(data).removeRecursively();
        if (c.makeApp)
            QDir().mkpath(app);
        if (c.makeData)
            QDir().mkpath(data);
        // A directory is created under the file name "Tavro.DAT" inside the application folder.
        // The test expects this to make the check report the Read/Write access message as an
        // Error.
        if (c.blockProbe)
            QDir().mkpath(app + "/Tavro.DAT");
        GatewaySession session(false);
        const vx::gateway::DirectoryCheck check = session.CheckDirectories();
        // A check is usable exactly when no message is expected. The message type is compared only
        // when there is a message.
        EXPECT_EQ(check.usable, c.text.isEmpty());
        EXPECT_EQ(check.text, c.text);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(int(check.type), int(c.type));
        }
    }
}

// The mirror is never installed here, so the list file is absent while the folders are valid.
TEST_F(GatewaySessionTest, MissingListIsLoggedAndTheLaterStepsStillRun) {
    configure();
    writeUpdater(m_data, true);
    m_session = std::make_unique<GatewaySession>(true);
    m_report = m_session->FormCreate();
    EXPECT_TRUE(m_report.directories.usable);
    EXPECT_FALSE(m_report.catalogsLoaded);
    ASSERT_EQ(m_report.errors.size(), 1);
    // The message names the file as the administrator finds it on this system.
    EXPECT_TRUE(m_report.errors[0].contains("\"" + m_data + "/Catalogs.dat\"")) << m_report.errors[0].toStdString();
    const QString log = QString::fromLatin1(readFile(m_appData + "/Error Log.txt"));
    EXPECT_TRUE(log.contains("Catalogs.dat")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_data + "/TavroGatewayUpdater.exe"));
    // The runner is still created even though the list failed to load.
    EXPECT_NE(m_session->runner(), nullptr);
}

TEST_F(GatewaySessionTest, ErrorLogKeepsTheNewestHundredEntries) {
    const QString folder = Sandbox::current()->path("errors");
    // 101 entries, all with the same time stamp, so only their order and the limit of 100 decide
    // what stays.
    for (int i = 1; i <= 101; ++i)
        ASSERT_TRUE(vx::gateway::AppendErrorLog(folder, QString("Error number %1").arg(i),
                                                vx::EncodeDateTime(2012, 7, 9, 13, 5, 7)));
    const QByteArray bytes = readFile(folder + "/Error Log.txt");
    const QStringList lines = QString::fromLatin1(bytes).split("\r\n");
    // The file has 2 header lines, 100 entries and one trailing blank line, each ending in "\r\n".
    // That makes 103 lines, and splitting leaves an empty 104th part.
    ASSERT_EQ(lines.size(), 104); // 103 lines and the empty rest after the last line break
    EXPECT_EQ(lines[0], "Last 100 errors that have occurred.");
    EXPECT_EQ(lines[1], "");
    // Newest entries come first. 13:05:07 is shown as "01:05:07 pm", the date is month-day-year,
    // and three spaces separate the time from the text.
    EXPECT_EQ(lines[2], "07-09-2012 01:05:07 pm   Error number 101");
    EXPECT_EQ(lines[101], "07-09-2012 01:05:07 pm   Error number 2");
    EXPECT_EQ(lines[102], "");
    EXPECT_EQ(lines[103], "");
    // The trailing "\r" keeps "Error number 10" and above from matching, so this checks only that
    // the oldest entry was dropped.
    EXPECT_FALSE(bytes.contains("Error number 1\r"));
    // An entry's own line breaks cannot add lines; a file without its header gets it back.
    vx::gateway::AppendErrorLog(folder, "two\nlines", vx::EncodeDateTime(2012, 7, 9, 9, 0, 0));
    // The embedded "\n" comes out as a single space, so the entry stays on one line.
    EXPECT_TRUE(readFile(folder + "/Error Log.txt").contains("07-09-2012 09:00:00 am   two lines\r\n"));
    // Overwrites the log with a line that has no header, to check that the next append puts the
    // header back.
    QFile f(folder + "/Error Log.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("stray\r\n");
    f.close();
    vx::gateway::AppendErrorLog(folder, "after", vx::EncodeDateTime(2012, 7, 9, 9, 0, 0));
    // The header is written again, the new entry goes above the existing line, and "stray" is
    // kept.
    EXPECT_EQ(readFile(folder + "/Error Log.txt"),
              "Last 100 errors that have occurred.\r\n\r\n07-09-2012 09:00:00 am   after\r\nstray\r\n");
}

TEST_F(GatewaySessionTest, OnlyASignedUpdaterStartsAtExit) {
    configure();
    // The unsigned round comes first, so the signed round starts from a data folder that already
    // went through a refused start.
    for (bool sign : {false, true}) {
        SCOPED_TRACE(sign ? "signed" : "unsigned");
        GatewaySession session(false);
        // This public key matches the private key used to sign the updater in writeUpdater.
        session.setPublicKeyHex(QString::fromLatin1(testKeyFile("varnex-sign.pub")));
        session.setProgramDir(Sandbox::current()->path("program"));
        session.FormCreate();
        const QString out = writeUpdater(m_data, sign);
        // Removing the output ensures that only an updater started in this round can create it.
        QFile::remove(out);
        // FormDestroy reports whether the updater was started. The staging folder is removed in
        // both cases.
        EXPECT_EQ(session.FormDestroy(), sign);
        EXPECT_FALSE(QFileInfo::exists(session.stagingDir()));
        if (sign) {
            // The updater gets one argument: "-" followed by the program folder with a trailing
            // "/".
            EXPECT_EQ(waitForFile(out), "TavroGatewayUpdater.exe [-" + Sandbox::current()->path("program") + "/]");
        } else {
            EXPECT_FALSE(QFileInfo::exists(out));
            // After the refusal, the unsigned updater must not be executable.
            EXPECT_FALSE(QFileInfo(m_data + "/TavroGatewayUpdater.exe").isExecutable());
        }
    }
}

} // namespace
