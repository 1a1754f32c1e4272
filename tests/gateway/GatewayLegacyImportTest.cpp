// The import of the settings and statistics files of earlier gateway versions ("Gateway.ini",
// "Gateway.dat", hand-made here) into the settings key.
#include "Sandbox.h"

#include "BuildSettings.h"

#include "common/KVCipher.h"
#include "common/KVIniFiles.h"
#include "gateway/GatewayLegacyImport.h"
#include "gateway/GatewayMail.h"
#include "gateway/GatewaySession.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vxtest;
using namespace vx::gateway;

namespace {

const QByteArray kIni = R"([Update]
ProgramID=GW-LEGACY-0001
DataStorageDirectory=D:\Gateway Data\
LastUpdatePerformed=40912.5
AutoConfigure=0
ProxyServer=proxy.example.test
ProxyPort=3128
ProxyUsername=walker
ProxyPassword=pr0xy pass
SendStatsResponse=Thank you
SendNotifications=1
SMTPHost=mail.example.test
SMTPPort=587
UserName=gateway
Password=m@il secret
From=gateway@example.test
To=admin@example.test
EachUpdate=1

[Application]
Start Date=39000
Location=Springfield, IL 62701
Latitude=39.80
Longitude=-89.64
Service=1
Varnex=7.2.0.0
Help Version=7.2.1.0

[AutoUpdate]
Monday=1
Thursday=1
AutoUpdateTime=0.75

[Internet Pricing]
FileVersion=512
)";

const QByteArray kDat = R"([Stats\User Data]
ID=GW-LEGACY-0001
Start Date=39001
OS=Windows Server 2003
SendNotifications=Each Update
Location=Springfield, IL 62701
Clients=17
)";

// The settings key after importing both files into an empty store; stored credentials are
// shown deciphered.
const QString kGolden = R"([Software\Quelt Varnex Gateway]
Application Data Directory=S:\var\lib\varnex\Quelt Varnex Gateway\
Application Directory=S:\opt\Quelt Varnex Gateway\
Data Sources Directory=S:D:\Gateway Data\
ID=S:GW-LEGACY-0001
[Software\Quelt Varnex Gateway\Application]
Help Version=S:7.2.1.0
Latitude=S:39.80
Location=S:Springfield, IL 62701
Longitude=S:-89.64
Service=D:1
Start Date=D:39000
Varnex=S:7.2.0.0
[Software\Quelt Varnex Gateway\Auto Update]
Auto Update Time=S:0.75
Friday=D:0
Monday=D:1
Saturday=D:0
Sunday=D:0
Thursday=D:1
Tuesday=D:0
Wednesday=D:0
[Software\Quelt Varnex Gateway\Internet Pricing]
File Version=D:512
[Software\Quelt Varnex Gateway\Stats]
[Software\Quelt Varnex Gateway\Stats\User Data]
App Version=S:7.40.2.5
Clients=S:17
Date=D:46005
ID=S:GW-LEGACY-0001
Latitude=S:
Location=S:Springfield, IL 62701
Longitude=S:
OS=S:Windows Server 2003
Send Notifications=S:Each Update
Start Date=D:39001
[Software\Quelt Varnex Gateway\Update]
Auto Configure=D:0
Each Update=D:1
From=S:gateway@example.test
Last Update Performed=S:40912.5
Only On Errors=D:0
Password=S(deciphered):m@il secret
Proxy Password=S(deciphered):pr0xy pass
Proxy Port=D:3128
Proxy Server=S:proxy.example.test
Proxy User Name=S(deciphered):walker
SMTP Host=S:mail.example.test
SMTP Port=D:587
Send Notifications=D:1
Send Stats Response=S:Thank you
To=S:admin@example.test
User Name=S:gateway
)";

GatewayLegacyDefaults defaults() {
    GatewayLegacyDefaults d;
    d.programFolder = "\\opt\\Quelt Varnex Gateway\\";
    d.appDataDefault = "\\var\\lib\\varnex\\Quelt Varnex Gateway\\";
    d.today = 46005.75; // 15 December 2025, 18:00
    d.fileVersion = "7.40.2.5";
    return d;
}

// "[key path]" and "name=type:value" lines, keys and values sorted.
void dumpKey(vx::Registry& reg, const QString& path, QStringList& out) {
    if (!reg.OpenKeyReadOnly(path))
        return;
    out << "[" + path.mid(1) + "]";
    QStringList names = reg.GetValueNames();
    names.sort();
    for (const QString& name : names) {
        QString value;
        if (reg.GetDataType(name) == vx::rdInteger)
            value = "D:" + QString::number(reg.ReadInteger(name));
        else if (name.contains("Password") || name == "Proxy User Name")
            value = "S(deciphered):" + vx::DecryptText(QLatin1String(vx::TextKeyString) + reg.ReadString(name));
        else
            value = "S:" + reg.ReadString(name);
        out << name + "=" + value;
    }
    QStringList keys = reg.GetKeyNames();
    keys.sort();
    for (const QString& key : keys)
        dumpKey(reg, path + "\\" + key, out);
}

QString dump() {
    vx::Registry reg(vx::KEY_READ);
    reg.SetRootKey(vx::HKEY_LOCAL_MACHINE);
    QStringList out;
    dumpKey(reg, "\\Software\\Quelt Varnex Gateway", out);
    return out.join("\n") + "\n";
}

class GatewayLegacyImportTest : public testing::Test {
protected:
    void SetUp() override {
        appData = vx::specialFolderPath(vx::SpecialFolder::CommonAppData) + "/Quelt Varnex Gateway";
        QDir().mkpath(appData);
    }
    QString put(const QString& name, const QByteArray& bytes) const {
        return Sandbox::current()->writeFile("machine/Quelt Varnex Gateway/" + name, bytes);
    }
    GatewayLegacyReport importNow() { return importGatewayLegacyFiles(appData + "/", settings, defaults()); }

    QString appData;
    GatewaySettings settings;
};

TEST_F(GatewayLegacyImportTest, BothFilesFillAnEmptyKeyAsTheGoldenDumpAndGo) {
    const QString ini = put("Gateway.ini", kIni);
    const QString dat = put("Gateway.dat", kDat);
    const GatewayLegacyReport r = importNow();
    EXPECT_EQ(r.ini, vx::LegacyImportOutcome::Imported);
    EXPECT_EQ(r.dat, vx::LegacyImportOutcome::Imported);
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_FALSE(QFileInfo::exists(dat));
    EXPECT_EQ(dump().toStdString(), kGolden.toStdString());
    // Credentials are never stored as they came.
    EXPECT_NE(settings.readString("Update", "Password", ""), "m@il secret");
    EXPECT_NE(settings.readString("Update", "Proxy User Name", ""), "walker");
}

TEST_F(GatewayLegacyImportTest, TheLegacyPasswordServesTheNextMail) {
    put("Gateway.ini", kIni);
    importNow();
    const auto mail = NotificationMessage(settings, false);
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->host, "mail.example.test");
    EXPECT_EQ(mail->port, 587);
    EXPECT_EQ(mail->userName, "gateway");
    EXPECT_EQ(mail->password, "m@il secret");
    EXPECT_EQ(mail->to, "admin@example.test");
}

TEST_F(GatewayLegacyImportTest, MissingValuesLeaveWhatTheStoreHolds) {
    // No proxy and no folders in the file: what the installation wrote stays.
    settings.writeString("Update", "Proxy Server", "cache.example.test");
    settings.writeInteger("Update", "Proxy Port", 8080);
    settings.writeString("", "Data Sources Directory", "\\srv\\gateway\\");
    settings.writeString("", "Application Data Directory", "\\srv\\appdata\\");
    put("Gateway.ini", "[Update]\nProgramID=GW-2\nProxyServer=\nProxyPort=not a number\n");
    EXPECT_EQ(importNow().ini, vx::LegacyImportOutcome::Imported);
    EXPECT_EQ(settings.readString("Update", "Proxy Server", ""), "cache.example.test");
    EXPECT_EQ(settings.readInteger("Update", "Proxy Port", 0), 8080);
    EXPECT_EQ(settings.readString("", "Data Sources Directory", ""), "\\srv\\gateway\\");
    EXPECT_EQ(settings.readString("", "Application Data Directory", ""), "\\srv\\appdata\\");
    EXPECT_EQ(settings.readString("", "ID", ""), "GW-2");
    EXPECT_EQ(settings.readInteger("Update", "SMTP Port", 0), 25);
    EXPECT_FALSE(settings.reg().ValueExists("Update", "Proxy User Name"));
}

TEST_F(GatewayLegacyImportTest, AStatisticsFileAloneIsNeverImported) {
    const QString dat = put("Gateway.dat", kDat);
    const GatewayLegacyReport r = importNow();
    EXPECT_FALSE(r.iniFound);
    EXPECT_TRUE(r.datFound);
    EXPECT_EQ(r.dat, vx::LegacyImportOutcome::Skipped);
    EXPECT_TRUE(QFileInfo::exists(dat));
    EXPECT_FALSE(settings.reg().ValueExists("Stats\\User Data", "Clients"));
}

TEST_F(GatewayLegacyImportTest, AFailedStatisticsFileIsTriedAgainAtTheNextStart) {
    put("Gateway.ini", kIni);
    // A "Gateway.dat" that cannot be read as a file.
    QDir().mkpath(appData + "/Gateway.dat");
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 0, 0)); });
    {
        GatewaySession first(false);
        const StartupReport report = first.FormCreate();
        EXPECT_EQ(report.legacy.ini, vx::LegacyImportOutcome::Imported);
        EXPECT_EQ(report.legacy.dat, vx::LegacyImportOutcome::Failed);
    }
    EXPECT_FALSE(QFileInfo::exists(appData + "/Gateway.ini"));
    EXPECT_TRUE(QFileInfo(appData + "/Gateway.dat").isDir());
    EXPECT_EQ(settings.readString("", "ID", ""), "GW-LEGACY-0001");

    // The next start finds the file readable: imported although the ini is gone.
    QDir(appData + "/Gateway.dat").removeRecursively();
    put("Gateway.dat", kDat);
    {
        GatewaySession second(false);
        EXPECT_EQ(second.FormCreate().legacy.dat, vx::LegacyImportOutcome::Imported);
    }
    EXPECT_FALSE(QFileInfo::exists(appData + "/Gateway.dat"));
    EXPECT_EQ(settings.readString("Stats\\User Data", "Clients", ""), "17");

    // Nothing waits any more: a new ".dat" alone stays where it is.
    put("Gateway.dat", kDat);
    {
        GatewaySession third(false);
        EXPECT_EQ(third.FormCreate().legacy.dat, vx::LegacyImportOutcome::Skipped);
    }
    EXPECT_TRUE(QFileInfo::exists(appData + "/Gateway.dat"));
    vx::setClock({});
}

// Legacy files were written by hand and by other tools: whatever comes before the first section,
// and in whichever encoding, the values arrive and nothing is lost.
TEST_F(GatewayLegacyImportTest, EveryShapeOfTheTextImportsTheSameValues) {
    const QByteArray crlf = QByteArray(kIni).replace("\n", "\r\n");
    const auto utf16 = [&](bool little) {
        QByteArray out = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (QChar c : QString::fromLatin1(crlf)) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(little ? lo : hi).append(little ? hi : lo);
        }
        return out;
    };
    const struct {
        const char* shape;
        QByteArray bytes;
    } cases[] = {
        {"a blank first line", "\r\n" + crlf},
        {"a comment first", "; written by the old gateway\r\n" + crlf},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + crlf},
        {"UTF-16 little-endian", utf16(true)},
        {"UTF-16 big-endian", utf16(false)},
        {"enciphered", vx::TKVIniFile::encipherFile(crlf, QByteArray(vx::IniPassPhrase))},
    };
    for (const auto& c : cases) {
        settings.reg().DeleteSection(QString());
        const QString ini = put("Gateway.ini", c.bytes);
        EXPECT_EQ(importNow().ini, vx::LegacyImportOutcome::Imported) << c.shape;
        EXPECT_FALSE(QFileInfo::exists(ini)) << c.shape;
        EXPECT_EQ(settings.readString("", "ID", ""), "GW-LEGACY-0001") << c.shape;
        EXPECT_EQ(settings.readString("", "Data Sources Directory", ""), "D:\\Gateway Data\\") << c.shape;
        EXPECT_EQ(settings.readString("Update", "SMTP Host", ""), "mail.example.test") << c.shape;
        EXPECT_EQ(settings.readString("Application", "Location", ""), "Springfield, IL 62701") << c.shape;
        EXPECT_TRUE(settings.readBool("Auto Update", "Thursday", false)) << c.shape;
        EXPECT_DOUBLE_EQ(settings.readFloat("Auto Update", "Auto Update Time", 0), 0.75) << c.shape;
        EXPECT_EQ(settings.readInteger("Update", "Proxy Port", 0), 3128) << c.shape;
    }
}

TEST_F(GatewayLegacyImportTest, AFileWithNoneOfItsSectionsIsKeptAndNotImported) {
    settings.writeString("", "ID", "GW-INSTALLED");
    settings.writeString("Update", "SMTP Host", "mail.example.test");
    for (const QByteArray& bytes : {QByteArray(), QByteArray("just some text\r\n"), QByteArray("[Other]\r\nID=x\r\n"),
                                    QByteArray("bm90IGVuY2lwaGVyZWQgd2l0aCBvdXIgcGhyYXNl\r\n")}) {
        const QString ini = put("Gateway.ini", bytes);
        EXPECT_EQ(importNow().ini, vx::LegacyImportOutcome::Failed) << bytes.constData();
        EXPECT_TRUE(QFileInfo::exists(ini)) << bytes.constData();
        EXPECT_EQ(settings.readString("", "ID", ""), "GW-INSTALLED");
        EXPECT_EQ(settings.readString("Update", "SMTP Host", ""), "mail.example.test");
        EXPECT_FALSE(settings.reg().ValueExists("Auto Update", "Auto Update Time"));
    }
}

TEST_F(GatewayLegacyImportTest, NumbersOutOfTheirRangeKeepTheStoredOrDefaultValue) {
    settings.writeInteger("Application", "Start Date", 41000);
    settings.writeInteger("Internet Pricing", "File Version", 775);
    put("Gateway.ini", "[Application]\r\nStart Date=-5\r\n[Internet Pricing]\r\nFileVersion=-1\r\n"
                       "[AutoUpdate]\r\nAutoUpdateTime=1e308\r\n[Update]\r\nLastUpdatePerformed=-3\r\n"
                       "SMTPPort=70000\r\nProxyPort=99999\r\n");
    EXPECT_EQ(importNow().ini, vx::LegacyImportOutcome::Imported);
    EXPECT_EQ(settings.readInteger("Application", "Start Date", 0), 41000);
    EXPECT_EQ(settings.readInteger("Internet Pricing", "File Version", 0), 775);
    EXPECT_DOUBLE_EQ(settings.readFloat("Auto Update", "Auto Update Time", 0), 0.333333333335759);
    EXPECT_DOUBLE_EQ(settings.readFloat("Update", "Last Update Performed", 0), 40315);
    EXPECT_EQ(settings.readInteger("Update", "SMTP Port", 0), 25);
    EXPECT_FALSE(settings.reg().ValueExists("Update", "Proxy Port"));
}

TEST_F(GatewayLegacyImportTest, AFifoUnderTheNameIsNeverOpened) {
    const QString ini = appData + "/Gateway.ini";
    ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    // Opening it for reading would wait for a writer for ever.
    EXPECT_EQ(importNow().ini, vx::LegacyImportOutcome::Failed);
    EXPECT_TRUE(QFileInfo::exists(ini));
    EXPECT_FALSE(settings.reg().ValueExists("", "ID"));
}

// The whole file goes into the settings file with one write, not one write per value.
TEST_F(GatewayLegacyImportTest, TheImportWritesTheSettingsFileOnce) {
    const QString file = vx::SettingsStore::filePathFor(vx::HKEY_LOCAL_MACHINE);
    settings.writeString("", "Application Directory", "\\opt\\gw\\"); // the file exists
    put("Gateway.ini", kIni);
    const int fd = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, QFile::encodeName(QFileInfo(file).path()).constData(), IN_MOVED_TO), 0);
    EXPECT_EQ(importNow().ini, vx::LegacyImportOutcome::Imported);
    int replaced = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len && QFile::decodeName(e->name) == QFileInfo(file).fileName())
                ++replaced;
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(fd);
    // The values, and the credentials kept apart in their own file: one write of each.
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(settings.readString("Update", "SMTP Host", ""), "mail.example.test");
}

} // namespace
