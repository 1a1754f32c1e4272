// The Gateway's settings without their window: what the driver loads, the data groups and their
// folders, the checks of OK and what it stores, the connection tests against the update server on
// 127.0.0.1 (also as a proxy), the service switch with stand-ins for systemctl, the location
// check with the server's geocoder replies and the test message to a mail server on 127.0.0.1.
#include "GatewayDriverSupport.h"

#include "BuildSettings.h"
#include "HandMadeRelay.h"
#include "SmtpCapture.h"
#include "common/KVCipher.h"
#include "gateway/GatewaySettingsModel.h"
#include "update/SubscriptionRules.h"

#include <QEventLoop>
#include <QTimer>

using namespace vxtest;
using vx::gateway::GatewaySettingsModel;

namespace {

// The folder of test TLS files (ca.pem, server.pem, server.key), passed in as a build definition.
const QString kTls = QStringLiteral(VARNEX_TEST_TLS);

// Puts TextKeyString in front of the text and encrypts the result. This matches the form in which
// the settings hold proxy and mail credentials.
QString encipher(const QString& text) {
    return vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + text);
}
// Empty text gives empty text without decrypting. Any other text is prefixed with TextKeyString
// and then decrypted.
QString decipher(const QString& text) {
    return text.isEmpty() ? QString() : vx::DecryptText(QString::fromLatin1(vx::TextKeyString) + text);
}

class GatewaySettingsTest : public DriverFixture {
protected:
    // Every test in this fixture starts from an empty mirror with the session's settings already
    // configured.
    void SetUp() override {
        DriverFixture::SetUp();
        emptyMirror();
        configure();
    }
    // A session and driver over the mirror, and the dialog's model loaded.
    bool open() {
        start(false);
        m_model = std::make_unique<GatewaySettingsModel>(*m_session, m_driver.get(), &m_boxes);
        m_model->wait = {};
        return m_model->load();
    }
    // Returns the first node with the given record ID that has no children, so a group carrying
    // the same ID is skipped. Returns nullptr when no such leaf exists.
    vx::TDCTreeNode* source(const char* id) {
        for (vx::TDCTreeNode* n = m_model->Catalogs().Items().GetFirstNode(); n; n = n->GetNext())
            if (vx::AsQuelt(n)->Record_ID == QLatin1String(id) && !n->GetFirstChild())
                return n;
        return nullptr;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& s : m_boxes.shown)
            out << s.text;
        return out;
    }
    // The schedule counts as running while the driver's update timer is active.
    bool scheduleRunning() const { return m_driver->TimerUpdateSchedule().isActive(); }

    vx::RecordingMessageBoxes m_boxes;
    std::unique_ptr<GatewaySettingsModel> m_model;
};

TEST_F(GatewaySettingsTest, LoadTakesTheKeyAndConfirmingUntouchedKeepsTheStoredCredentials) {
    m_settings.writeString("Update", "Proxy User Name", encipher("proxy-user"));
    m_settings.writeString("Update", "Proxy Password", encipher("Pa55#word"));
    m_settings.writeString("Update", "Password", encipher("mail-secret"));
    m_settings.writeInteger("Update", "SMTP Port", 2525);
    m_settings.writeBool("Auto Update", "Tuesday", true);
    ASSERT_TRUE(open());
    EXPECT_FALSE(scheduleRunning()); // held while the dialog is open
    const auto& v = m_model->values;
    EXPECT_EQ(v.dataFolder, m_data + "/");
    EXPECT_TRUE(v.autoConfigure);
    // The proxy port was never stored, so the model shows "80".
    EXPECT_EQ(v.proxyPort, "80");
    EXPECT_EQ(v.smtpPort, "2525");
    // The stored mail password is loaded deciphered, as plain text.
    EXPECT_EQ(v.password, "mail-secret");
    EXPECT_TRUE(v.eachUpdate); // the dialog's own default
    EXPECT_TRUE(v.weekdays[2]);
    EXPECT_EQ(v.lastUpdateText, "Monday - May 17th, 2010 at 12:00 AM");
    EXPECT_EQ(v.location, "Springfield");
    EXPECT_TRUE(m_model->location.verified);
    EXPECT_EQ(m_model->credentials.user, "proxy-user");
    // OK passes, accept stores the values, and finish restarts the schedule held by load, as the
    // next check shows.
    EXPECT_EQ(m_model->btnOKClick(), GatewaySettingsModel::OkCheck::Ok);
    m_model->accept();
    m_model->finish();
    EXPECT_TRUE(scheduleRunning());
    EXPECT_EQ(decipher(m_settings.readString("Update", "Proxy User Name", "")), "proxy-user");
    EXPECT_EQ(decipher(m_settings.readString("Update", "Proxy Password", "")), "Pa55#word");
    EXPECT_EQ(decipher(m_settings.readString("Update", "Password", "")), "mail-secret");
    EXPECT_EQ(m_settings.readInteger("Update", "SMTP Port", 0), 2525);
    // The notification flags are written on accept; with notifications off, the user-data section
    // holds "Turned Off".
    EXPECT_TRUE(m_settings.readBool("Update", "Only On Errors", true) == false);
    EXPECT_EQ(m_settings.readString("Stats\\User Data", "Send Notifications", ""), "Turned Off");
}

TEST_F(GatewaySettingsTest, GroupsOfAListWrittenWithoutFontsShowBold) {
    // The served list with every font plain, as a list saved without group fonts is.
    vx::TQueltTree list;
    ASSERT_TRUE(list.LoadFromFile(m_data + "/Catalogs.dat").ok());
    int groups = 0;
    for (vx::TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        vx::TDCFont plain = n->GetFont();
        // Clears the bold bit while keeping the node's other font styles.
        plain.Styles = quint8(plain.Styles & ~vx::TDCFont::fsBold);
        n->SetFont(plain);
        groups += n->HasChildren() ? 1 : 0;
    }
    // At least two groups, so the check below covers more than a single group.
    ASSERT_GT(groups, 1);
    ASSERT_TRUE(list.SaveToFile(m_data + "/Catalogs.dat", "1.0"));
    ASSERT_TRUE(open());
    for (vx::TDCTreeNode* n = m_model->Catalogs().Items().GetFirstNode(); n; n = n->GetNext()) {
        SCOPED_TRACE(n->Text().toStdString());
        // Every group node (one with children) must come out bold, and every leaf must not,
        // whatever fonts the file held.
        EXPECT_EQ(bool(n->GetFont().Styles & vx::TDCFont::fsBold), n->HasChildren());
    }
}

TEST_F(GatewaySettingsTest, AListThatDoesNotLoadKeepsTheScheduleAndGoesOnlyWhenDamaged) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool unreadable;
        bool deleted;
    };
    const Case cases[] = {
        {"damaged archive", QByteArrayLiteral("PK\x03\x04 not really a zip archive at all"), false, true},
        {"unreadable (a folder by that name)", QByteArray(), true, false},
    };
    const QString list = m_data + "/Catalogs.dat";
    const QString good = Sandbox::current()->path("good.dat");
    // A good copy is kept aside, and each round starts again from it.
    ASSERT_TRUE(QFile::copy(list, good));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(list);
        ASSERT_TRUE(QFile::copy(good, list));
        if (!c.bytes.isEmpty()) {
            QFile f(list);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        if (c.unreadable) {
            QFile::remove(list);
            // A directory with the list's name, which cannot be read as a file.
            QDir().mkpath(list);
        }
        start(false);
        GatewaySettingsModel model(*m_session, m_driver.get(), &m_boxes);
        // A failed load leaves the schedule running instead of holding it, and deletes the file
        // only in the damaged case.
        EXPECT_FALSE(model.load());
        EXPECT_TRUE(scheduleRunning());
        EXPECT_EQ(QFile::exists(list), !c.deleted);
        // Removes the directory left by the unreadable case. For a plain file, rmdir does nothing.
        QDir().rmdir(list);
    }
}

TEST_F(GatewaySettingsTest, UntickedSourcesLoseTheirFilesOnlyWhenConfirmedAndNeverOutsideTheirFolder) {
    struct Case {
        const char* name;
        bool rename; // Filename replaced by filename
        QString filename;
        QList<int> answers;
        bool accepted;
        bool asked, deleted;
    };
    // The answers are given to the delete question, and "accepted" means accept runs before
    // finish. A Filename of "" or "..\\" would point the folder at or above the data folder: no
    // question is asked and nothing is deleted.
    const Case cases[] = {
        {"No", false, "", {vx::mbNo}, true, true, false},
        {"Yes then Cancel", false, "", {vx::mbYes}, false, true, false},
        {"Yes then OK", false, "", {vx::mbYes}, true, true, true},
        {"empty Filename", true, "", {vx::mbYes}, true, false, false},
        {"parent Filename", true, "..\\", {vx::mbYes}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sourceFolder("3");
        QDir().mkpath(folder + "/sub");
        // One file inside the source's folder and one directly in the data folder. The second must
        // survive every case.
        for (const QString& file : {folder + "/sub/a.KV", m_data + "/keep.txt"}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        m_boxes = {};
        m_boxes.answers = c.answers;
        ASSERT_TRUE(open());
        vx::TDCTreeNode* node = source("3");
        ASSERT_TRUE(node);
        if (c.rename)
            vx::AsQuelt(node)->Filename = c.filename;
        node->SetChecked(false);
        // Unticking asks at most once, but any deletion waits until accept and finish.
        m_model->CatalogsCheckClick(node);
        EXPECT_EQ(m_boxes.shown.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(m_boxes.shown[0].text, "Delete the \"" + node->Text() + "\" data files?");
        }
        EXPECT_TRUE(QFileInfo::exists(folder + "/sub/a.KV")); // nothing before OK
        if (c.accepted)
            m_model->accept();
        m_model->finish();
        // Only "Yes then OK" removes the source's folder.
        EXPECT_EQ(QFileInfo::exists(folder), !c.deleted);
        EXPECT_TRUE(QFileInfo::exists(m_data + "/keep.txt"));
        EXPECT_TRUE(QFileInfo::exists(m_data + "/Catalogs.dat"));
        // The folder is recreated so the next round can write into it again.
        QDir().mkpath(folder);
    }
}

TEST_F(GatewaySettingsTest, TheChecksOfOk) {
    struct Case {
        const char* name;
        QString location;
        bool notifications;
        QString to;
        bool removeList;
        QList<GatewaySettingsModel::OkCheck> verdicts; // one per press of OK
        // The default From address. Two cases replace it with blank or empty text.
        QString from = QStringLiteral("gw@example.test");
    };
    using C = GatewaySettingsModel::OkCheck;
    // "Paris" is refused on both presses, while "Springfield IL 62701" is refused once and passes
    // on the second press. The folder case's first press gives DataFolder and its second gives Ok,
    // with the queued answers Cancel then OK.
    const Case cases[] = {
        {"one word", "Paris", false, "", false, {C::Location, C::Location}},
        {"city state zip", "Springfield IL 62701", false, "", false, {C::Location, C::Ok}},
        {"To without at sign", "", true, "admin.example.test", false, {C::SmtpTo}},
        {"To with at sign", "", true, "admin@example.test", false, {C::Ok}},
        {"without From", "", true, "admin@example.test", false, {C::SmtpFrom}, "  "},
        {"without From, notifications off", "", false, "admin@example.test", false, {C::Ok}, ""},
        {"folder without list", "", false, "", true, {C::DataFolder, C::Ok}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes = {};
        if (c.removeList)
            m_boxes.answers = {vx::mbCancel, vx::mbOK};
        // A location typed into an empty box: not yet warned about.
        m_settings.writeString("Application", "Location", c.location.isEmpty() ? QString("Springfield") : QString());
        ASSERT_TRUE(open());
        if (!c.location.isEmpty())
            m_model->edit_LocationChange(c.location);
        m_model->values.sendNotifications = c.notifications;
        m_model->values.smtpHost = "127.0.0.1";
        m_model->values.to = c.to;
        m_model->values.from = c.from;
        if (c.removeList)
            m_model->values.dataFolder = Sandbox::current()->path("empty data");
        // Each press of OK must give the next verdict in the list.
        for (const C verdict : c.verdicts)
            EXPECT_EQ(m_model->btnOKClick(), verdict);
        if (c.verdicts.last() == C::SmtpFrom) {
            EXPECT_EQ(texts().last(), "You must enter a From email address in order to send Notification messages.");
        }
        m_model->finish();
    }
    // The folder typed without a trailing separator is stored with exactly one.
    m_boxes = {};
    ASSERT_TRUE(open());
    // A data folder ending in two separators.
    m_model->values.dataFolder = m_data + "//";
    ASSERT_EQ(m_model->btnOKClick(), C::Ok);
    m_model->accept();
    // The folder is stored with exactly one "/".
    EXPECT_EQ(m_settings.readString("", "Data Sources Directory", ""), m_data + "/");
    // The separator added follows the path's own style: backslash paths get "\\", and slash paths
    // get "/".
    EXPECT_EQ(GatewaySettingsModel::oneTrailingSeparator("C:\\Gateway\\Data"), "C:\\Gateway\\Data\\");
    EXPECT_EQ(GatewaySettingsModel::oneTrailingSeparator("/srv/data"), "/srv/data/");
}

TEST_F(GatewaySettingsTest, OkNamesTheMailAddressItCannotRead) {
    using C = GatewaySettingsModel::OkCheck;
    const struct {
        const char* from;
        const char* to;
        C verdict;
        const char* named; // in the message
    } cases[] = {
        {"Gateway <gw@example.test>", "\"Ops, Site\" <ops@example.test>; boss@example.test", C::Ok, ""},
        {"", "ops@example.test, boss at example", C::SmtpTo, "boss at example"},
        {"gw@example.test, other@example.test", "ops@example.test", C::SmtpFrom, ""},
        {"Gateway <gw@example", "ops@example.test", C::SmtpFrom, "Gateway <gw@example"},
    };
    m_settings.writeString("Application", "Location", "Springfield");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        m_boxes = {};
        ASSERT_TRUE(open());
        m_model->values.sendNotifications = true;
        m_model->values.smtpHost = "127.0.0.1";
        m_model->values.from = QString::fromUtf8(c.from);
        m_model->values.to = QString::fromUtf8(c.to);
        EXPECT_EQ(m_model->btnOKClick(), c.verdict);
        // An empty "named" means the message text is not checked.
        if (*c.named) {
            ASSERT_FALSE(texts().isEmpty());
            EXPECT_TRUE(texts().last().endsWith("This address cannot be read: " + QString::fromUtf8(c.named)))
                << texts().last().toStdString();
        }
        m_model->finish();
    }
}

TEST_F(GatewaySettingsTest, ConfigureFetchesAMissingManifestOrSaysItCannot) {
    ASSERT_TRUE(open());
    vx::TDCTreeNode* node = source("3");
    ASSERT_TRUE(node);
    QFile::remove(sourceFolder("3") + "/Catalog.man");
    QString caption;
    // Stands in for the subscription dialog. It records the caption, checks that the fetched
    // manifest has more than three entries and that the starting choice matches the node, then
    // answers "discontinued on 40000".
    auto dialog = [&](const QString& c, vx::TQueltTree& manifest, const vx::SubscriptionChoice& start) {
        caption = c;
        EXPECT_GT(manifest.GetCount(), 3);
        EXPECT_EQ(start, vx::gateway::GatewaySettingsModel::choiceOf(node));
        return std::optional<vx::SubscriptionChoice>(vx::SubscriptionChoice{true, 40000});
    };
    EXPECT_TRUE(m_model->btnModifyClick(node, dialog));
    // The caption is the source's Filename with its backslashes removed, followed by "
    // Subscription Settings".
    EXPECT_EQ(caption, vx::AsQuelt(node)->Filename.remove('\\') + " Subscription Settings");
    EXPECT_TRUE(vx::AsQuelt(node)->Discontinued);
    EXPECT_EQ(vx::AsQuelt(node)->Discontinued_Date, 40000);
    // Configure downloaded the missing manifest into the source's folder.
    EXPECT_TRUE(QFile::exists(sourceFolder("3") + "/Catalog.man"));

    // The server has none (404): the message, and the source stays as it was.
    vx::TDCTreeNode* other = source("4");
    ASSERT_TRUE(other);
    QFile::remove(sourceFolder("4") + "/Catalog.man");
    // With the served copy removed, the server answers 404.
    ASSERT_TRUE(QFile::remove(servedFolder("4") + "/catalog.man"));
    bool opened = false;
    // Configure must return false without opening the dialog.
    EXPECT_FALSE(m_model->btnModifyClick(other, [&](auto&&...) {
        opened = true;
        return std::optional<vx::SubscriptionChoice>();
    }));
    EXPECT_FALSE(opened);
    ASSERT_FALSE(m_boxes.shown.isEmpty());
    // The message names the group, then the source.
    EXPECT_EQ(m_boxes.shown.last().text, "A valid catalog file could not be downloaded for " + other->Parent()->Text() +
                                             " - " + other->Text() + "?");
}

TEST_F(GatewaySettingsTest, ConnectionTestsDirectAndThroughTheServerAsProxy) {
    ASSERT_TRUE(open());
    // Auto-configure succeeds against the served list and says so in a message box.
    EXPECT_TRUE(m_model->rdoAutoConfigProxyClick());
    EXPECT_EQ(texts().last(), "Your settings have been automatically configured.");
    // The server as a proxy that wants the stored credentials.
    m_server.setProxyCredentials("proxy-user", "Pa55#word");
    m_settings.writeString("Update", "Proxy User Name", encipher("proxy-user"));
    m_settings.writeString("Update", "Proxy Password", encipher("Pa55#word"));
    const QString port = QString::number(m_server.port());
    EXPECT_TRUE(m_model->btnTestConnectionClick("127.0.0.1", port));
    EXPECT_EQ(texts().last(), "Connection test successful.");
    // The server now wants another password, so the same stored credentials fail.
    m_server.setProxyCredentials("proxy-user", "another");
    EXPECT_FALSE(m_model->btnTestConnectionClick("127.0.0.1", port));
    EXPECT_EQ(texts().last(), "Connection test failed! Enter new settings, or try to auto configure your settings.");
    m_server.clearProxy();
    vx::Fault missing;
    // Requests ending in "catalogs.dat" now fail, so auto-configure cannot fetch the list and must
    // leave no copy in the staging folder.
    missing.pattern = "*catalogs.dat";
    m_server.addFault(missing);
    EXPECT_FALSE(m_model->rdoAutoConfigProxyClick());
    EXPECT_EQ(texts().last(),
              "Your settings could not be automatically configured. Try manually configuring your settings.");
    EXPECT_FALSE(QFile::exists(m_session->stagingDir() + "Catalogs.dat"));
}

// The service switch runs the program's own "-install -silent" / "-uninstall -silent" with
// stand-ins for systemctl and loginctl on PATH: systemctl answers "is-enabled" by the unit file
// and fails with exit code 3 on the arguments in "$SYSTEMCTL_FAIL".
class GatewayServiceSwitchTest : public GatewaySettingsTest {
protected:
    void SetUp() override {
        GatewaySettingsTest::SetUp();
        auto* box = Sandbox::current();
        // PATH is saved here so TearDown can restore it.
        m_oldPath = qgetenv("PATH");
        m_calls = box->path("calls.log");
        m_unit = box->path("config") + "/systemd/user/Tavro_Gateway.service";
        const QString log = "{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                            "echo; } >> '" +
                            m_calls + "'\n";
        tool("systemctl",
             "#!/bin/sh\n" + log +
                 "[ -n \"$SYSTEMCTL_FAIL\" ] && [ \"$*\" = \"$SYSTEMCTL_FAIL\" ] && { echo 'Failed to do it'; "
                 "exit 3; }\n"
                 "[ \"$2\" = is-enabled ] && { [ -f '" +
                 m_unit + "' ] && echo enabled && exit 0; echo disabled; exit 1; }\nexit 0\n");
        tool("loginctl", "#!/bin/sh\n" + log + "exit 0\n");
        qputenv("PATH", QFile::encodeName(box->path("bin")) + ":" + m_oldPath);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(box->path("config")));
    }
    void TearDown() override {
        qputenv("PATH", m_oldPath);
        qunsetenv("SYSTEMCTL_FAIL");
        GatewaySettingsTest::TearDown();
    }
    void tool(const QString& name, const QString& script) {
        // The script is made executable for its owner only, which is enough for the process to run
        // it.
        const QString path = Sandbox::current()->writeFile("bin/" + name, script.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Reads the call log, then deletes it, so each check sees only the calls made since the
    // previous one.
    QStringList calls() {
        QFile f(m_calls);
        const QStringList out = f.open(QIODevice::ReadOnly)
                                    ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                    : QStringList();
        f.remove();
        return out;
    }

    QByteArray m_oldPath;
    QString m_calls, m_unit;
};

TEST_F(GatewayServiceSwitchTest, OnInstallsTheUnitOffStopsAndRemovesItAFailureChangesNothing) {
    ASSERT_TRUE(open());
    // The switch runs this program, built alongside the tests, with "-install -silent" or
    // "-uninstall -silent".
    m_model->programPath = QStringLiteral(VARNEX_GATEWAY_PROGRAM);
    QList<int> waits;
    // Waits are recorded instead of slept, so their lengths can be compared.
    m_model->wait = [&](int ms) { waits << ms; };
    EXPECT_TRUE(m_model->serviceAvailable());

    ASSERT_TRUE(m_model->RunAsAServiceClick(true));
    // Turning the switch on reloads, enables the unit, enables lingering, and finally asks whether
    // the unit is enabled.
    EXPECT_EQ(calls(),
              QStringList({"systemctl [--user] [daemon-reload]", "systemctl [--user] [enable] [Tavro_Gateway.service]",
                           "loginctl [enable-linger]", "systemctl [--user] [is-enabled] [Tavro_Gateway.service]"}));
    EXPECT_TRUE(QFile::exists(m_unit));
    EXPECT_TRUE(m_settings.readBool("Application", "Service", false));
    EXPECT_TRUE(m_boxes.shown.isEmpty());

    waits.clear();
    ASSERT_TRUE(m_model->RunAsAServiceClick(false));
    EXPECT_EQ(calls(),
              // The switch stops the daemon; "-uninstall" stops it again (it may be run alone).
              QStringList({"systemctl [--user] [stop] [Tavro_Gateway.service]",
                           "systemctl [--user] [stop] [Tavro_Gateway.service]",
                           "systemctl [--user] [disable] [Tavro_Gateway.service]", "systemctl [--user] [daemon-reload]",
                           "systemctl [--user] [is-enabled] [Tavro_Gateway.service]"}));
    EXPECT_EQ(waits, QList<int>({50, 3000, 2000})); // stopped, then about 5 s before the removal
    EXPECT_FALSE(QFile::exists(m_unit));
    EXPECT_FALSE(m_settings.readBool("Application", "Service", true));

    // systemctl refuses: the message, and the value stays as it was.
    qputenv("SYSTEMCTL_FAIL", "--user enable Tavro_Gateway.service");
    EXPECT_FALSE(m_model->RunAsAServiceClick(true));
    // After the failure, both the stored setting and the dialog's value stay off, and exactly one
    // message explains why.
    EXPECT_FALSE(m_settings.readBool("Application", "Service", true));
    EXPECT_FALSE(m_model->values.runAsService);
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_TRUE(m_boxes.shown[0].text.startsWith("The Gateway service could not be installed."));
}

TEST_F(GatewaySettingsTest, LocationCheckAgainstTheGeocoderReplies) {
    vx::GeoPlace place;
    place.address = "Springfield, IL 62701, USA";
    place.longitude = "-89.65";
    place.latitude = "39.78";
    m_server.addGeocodeReply("Springfield IL", vx::UpdateServer::geocodeReply("Springfield IL", place));
    // Coordinates without an address line.
    const QByteArray coordinatesOnly = "{\n\"code\": 200,\n\"coordinates\": [ 2.35, 48.85, 0 ]\n}\n";
    m_server.addGeocodeReply("Paris", coordinatesOnly);
    m_server.addGeocodeReply("Lyon Rhone France", coordinatesOnly);
    // Any other text gets the failure reply, so "Nowhere At All" finds nothing.
    m_server.setDefaultGeocodeReply(vx::UpdateServer::geocodeFailure("x"));
    struct Case {
        const char* name;
        QString typed;
        bool ctrl;
        QList<int> answers;
        bool verified;
        QString status;
        int questions;
        QString location;
    };
    // Each case types a location, presses Verify with or without Ctrl, and answers any question
    // with the queued answer. It then checks the verdict, the status text, the location kept and
    // how many questions were asked.
    const Case cases[] = {
        {"Ctrl held", "anything", true, {}, true, "Location Verify Bypassed", 0, "anything"},
        {"address and coordinates",
         "Springfield IL",
         false,
         {},
         true,
         "This appears to be a valid location.",
         0,
         "Springfield, IL 62701, USA,"}, // the reader keeps the line's comma
        {"coordinates, one word", "Paris", false, {}, false, "", 0, "Paris"},
        {"coordinates, plausible, Yes",
         "Lyon Rhone France",
         false,
         {vx::mbYes},
         true,
         "Location accepted.",
         1,
         "Lyon Rhone France"},
        {"nothing found, No", "Nowhere At All", false, {vx::mbNo}, false, "", 1, "Nowhere At All"},
        {"nothing found, Yes", "Nowhere At All", false, {vx::mbYes}, true, "Location accepted.", 1, "Nowhere At All"},
    };
    ASSERT_TRUE(open());
    m_model->geocoderHost = m_server.baseUrl().mid(7).chopped(1);
    m_model->geocoderKey = "test-key";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes = {};
        m_boxes.answers = c.answers;
        m_server.clearRequests();
        m_model->edit_LocationChange(c.typed);
        // Typing always clears the verified flag, so every case starts unverified.
        EXPECT_FALSE(m_model->location.verified);
        m_model->btn_VerifyClick(c.ctrl);
        EXPECT_EQ(m_model->location.verified, c.verified);
        EXPECT_EQ(m_model->location.status, c.status);
        EXPECT_EQ(m_model->values.location, c.location);
        EXPECT_EQ(m_boxes.shown.size(), c.questions);
        // Ctrl bypasses the lookup entirely. Every other case sends exactly one geocoder request.
        EXPECT_EQ(m_server.requestCount("/maps/geo"), c.ctrl ? 0 : 1);
    }
    // The boxes are cleared for each case, so this is the single question from the last case.
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, "The location entered my be accurate and may not be able to be verified.\r\n\r\n"
                                     "Continue and use the location you entered?");
    // Verified coordinates reach both sections on OK.
    m_model->edit_LocationChange("Springfield IL");
    m_model->btn_VerifyClick(false);
    // After a verified lookup, OK passes. On accept, the coordinates reach the "Application"
    // section and the address reaches the user-data section.
    ASSERT_EQ(m_model->btnOKClick(), GatewaySettingsModel::OkCheck::Ok);
    m_model->accept();
    EXPECT_EQ(m_settings.readString("Application", "Latitude", ""), "39.78");
    EXPECT_EQ(m_settings.readString("Stats\\User Data", "Location", ""), "Springfield, IL 62701, USA,");
}

TEST_F(GatewaySettingsTest, TestMessageTellsMissingFieldsSentUnreachableAndBusy) {
    ASSERT_TRUE(open());
    // This CA file belongs to the driver's own mailer, which the report mail at the end of this
    // test uses.
    m_driver->setMailCaFile(kTls + "/ca.pem");
    vx::SmtpCapture server;
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    auto& v = m_model->values;
    v.smtpHost = "127.0.0.1";
    v.smtpPort = QString::number(server.port());
    v.from = "gateway@example.test";
    v.to = "";
    // With To empty, the click sends nothing and shows the missing-fields message.
    EXPECT_FALSE(m_model->SendTestMessageBtnClick());
    EXPECT_EQ(texts().last(), GatewaySettingsModel::kMailMissing);

    v.to = "admin@example.test";
    QString outcome;
    QEventLoop loop;
    // The model reports each test's outcome through this signal, and the handler ends the wait
    // loop.
    QObject::connect(m_model.get(), &GatewaySettingsModel::mailTestFinished, &loop, [&](bool, const QString& text) {
        outcome = text;
        loop.quit();
    });
    // Clears the previous outcome, then waits for the signal, for at most 20 seconds.
    auto waitForOutcome = [&] {
        outcome.clear();
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    ASSERT_TRUE(m_model->SendTestMessageBtnClick());
    // A second click while the first is on its way.
    EXPECT_FALSE(m_model->SendTestMessageBtnClick());
    EXPECT_EQ(texts().last(), "Sevice is busy. Please Wait");
    waitForOutcome();
    // The capture server offers no STARTTLS, so the note says the message went unencrypted.
    EXPECT_EQ(outcome, "Message sent!\r\n\r\nThe message went unencrypted: the mail server offers no STARTTLS.");
    ASSERT_EQ(server.mails().size(), 1);
    EXPECT_TRUE(server.mails()[0].data.contains("Subject: Quelt Varnex Gateway - SMTP Test Email"));

    // A port nobody listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    v.smtpPort = QString::number(closed.serverPort());
    closed.close();
    ASSERT_TRUE(m_model->SendTestMessageBtnClick());
    waitForOutcome();
    EXPECT_EQ(outcome, "Specified SMTP server is unreachable.\r\n\nPlease check your Internet connection\r\n"
                       "or specify another SMTP host or/and port.");

    // A user name and password for a server without TLS: nothing goes, the reason is told.
    vx::SmtpCapture plain;
    // This server offers log-in but no TLS. Neither the user name nor the password may be sent.
    plain.setAuthMechanisms("PLAIN LOGIN");
    ASSERT_TRUE(plain.start(0, &error)) << error.toStdString();
    v.smtpPort = QString::number(plain.port());
    v.userName = "gwuser";
    v.password = "Secret#Pass";
    ASSERT_TRUE(m_model->SendTestMessageBtnClick());
    waitForOutcome();
    EXPECT_TRUE(outcome.startsWith("Connection Lost!\r\n\r\n")) << outcome.toStdString();
    EXPECT_TRUE(plain.mails().isEmpty());
    // The password never appears in the traffic the server saw.
    EXPECT_FALSE(plain.plainText().contains("Secret"));
    v.userName.clear();
    v.password.clear();

    // After the dialog closed, a mail of the run shows nothing.
    m_model->FormClose();
    bool reported = false;
    QObject::connect(m_model.get(), &GatewaySettingsModel::mailTestFinished, [&] { reported = true; });
    const int boxes = m_boxes.shown.size();
    vx::MailMessage report;
    report.host = "127.0.0.1";
    report.port = server.port();
    report.from = v.from;
    report.to = v.to;
    report.subject = "report";
    QEventLoop driverLoop;
    QObject::connect(m_driver.get(), &vx::gateway::GatewayDriver::mailFinished, &driverLoop, &QEventLoop::quit);
    // A report sent through the driver's sender reaches the first capture server. The loop waits
    // for the driver's mailFinished signal.
    ASSERT_TRUE(m_driver->acSendMail().send(report));
    QTimer::singleShot(20000, &driverLoop, &QEventLoop::quit);
    driverLoop.exec();
    EXPECT_EQ(server.mails().size(), 2);
    EXPECT_EQ(m_boxes.shown.size(), boxes);
    EXPECT_FALSE(reported);
}

TEST_F(GatewaySettingsTest, TestMessageSaysHowItTravelledAndTheCaFileIsKept) {
    ASSERT_TRUE(open());
    vx::SmtpCapture relay;
    relay.setCertificate(kTls + "/server.pem", kTls + "/server.key");
    QString error;
    ASSERT_TRUE(relay.start(0, &error)) << error.toStdString();
    auto& v = m_model->values;
    v.smtpHost = "127.0.0.1";
    v.smtpPort = QString::number(relay.port());
    v.from = "gateway@example.test";
    v.to = "admin@example.test";
    QEventLoop loop;
    QString outcome;
    QObject::connect(m_model.get(), &GatewaySettingsModel::mailTestFinished, &loop, [&](bool, const QString& text) {
        outcome = text;
        loop.quit();
    });
    const struct {
        QString caFile;
        QString note;
    } cases[] = {
        {"", "The message went encrypted, but the mail server's certificate could not be verified. A log-in would "
             "be refused: set the CA File of the mail server to trust it."},
        {kTls + "/ca.pem", "The message went encrypted; the mail server's certificate was verified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caFile.toStdString());
        v.caFile = c.caFile;
        outcome.clear();
        ASSERT_TRUE(m_model->SendTestMessageBtnClick());
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(outcome, "Message sent!\r\n\r\n" + c.note);
    }
    ASSERT_EQ(relay.mails().size(), 2);
    // Both test messages went through the relay, the first of them over TLS.
    EXPECT_TRUE(relay.mails()[0].overTls);
    // The setting lives beside the other mail settings.
    m_model->accept();
    m_model->finish();
    EXPECT_EQ(m_settings.readString("Update", "SMTP CA File", ""), kTls + "/ca.pem");
    ASSERT_TRUE(open());
    EXPECT_EQ(m_model->values.caFile, kTls + "/ca.pem");
}

TEST_F(GatewaySettingsTest, TestMessageTellsARefusedStartTlsAndACaFileItCannotRead) {
    ASSERT_TRUE(open());
    vxtest::HandMadeRelay refusing(vxtest::HandMadeRelay::Kind::RefusesStartTls);
    ASSERT_NE(refusing.port(), 0);
    vx::SmtpCapture relay;
    relay.setCertificate(kTls + "/server.pem", kTls + "/server.key");
    QString error;
    ASSERT_TRUE(relay.start(0, &error)) << error.toStdString();
    // A port with nobody listening, obtained by listening and then closing.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    auto& v = m_model->values;
    v.smtpHost = "127.0.0.1";
    v.from = "gateway@example.test";
    v.to = "admin@example.test";
    QEventLoop loop;
    QString outcome;
    QObject::connect(m_model.get(), &GatewaySettingsModel::mailTestFinished, &loop, [&](bool, const QString& text) {
        outcome = text;
        loop.quit();
    });
    const QString missing = vxtest::Sandbox::current()->path("gone/ca.pem");
    const struct {
        const char* name;
        quint16 port;
        QString caFile;
        QString outcome;
        const char* logged; // in the program's log
    } cases[] = {
        {"454 to STARTTLS", refusing.port(), kTls + "/ca.pem",
         "Message sent!\r\n\r\nThe message went unencrypted: the mail server offers STARTTLS but refused to start it.",
         ""},
        {"a CA file that does not exist", relay.port(), missing,
         "Message sent!\r\n\r\nThe message went encrypted, but the mail server's certificate could not be verified: "
         "the CA file \"" +
             missing + "\" cannot be read: No such file or directory. A log-in would be refused.",
         ""},
        {"nobody listening", closedPort, kTls + "/ca.pem",
         "Specified SMTP server is unreachable.\r\n\nPlease check your Internet connection\r\n"
         "or specify another SMTP host or/and port.",
         "vx.gateway: the test message was not sent:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.smtpPort = QString::number(c.port);
        v.caFile = c.caFile;
        outcome.clear();
        // The log capture starts fresh for each case, so its text belongs to that test message
        // only.
        vxtest::GatewayLogCapture log;
        ASSERT_TRUE(m_model->SendTestMessageBtnClick());
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(outcome, c.outcome);
        // A test message must never be logged as a run report.
        EXPECT_FALSE(log.text().contains("run report")) << log.text().toStdString();
        if (*c.logged) {
            EXPECT_TRUE(log.text().startsWith(QString::fromLatin1(c.logged))) << log.text().toStdString();
        }
    }
    // The refusing relay still received the message, unencrypted. The TLS relay received only the
    // one whose CA file was missing.
    EXPECT_EQ(refusing.messages(), 1);
    ASSERT_EQ(relay.mails().size(), 1);
    EXPECT_TRUE(relay.mails()[0].overTls);
}

TEST_F(GatewaySettingsTest, OkRefusesACaFileThatCannotBeRead) {
    using C = GatewaySettingsModel::OkCheck;
    m_settings.writeString("Application", "Location", "Springfield");
    const QString missing = vxtest::Sandbox::current()->path("gone/ca.pem");
    // The sandbox root is a directory, so reading it as a CA file fails with "Is a directory".
    const QString folder = vxtest::Sandbox::current()->path("");
    const struct {
        QString caFile;
        C verdict;
        const char* reason;
    } cases[] = {
        {missing, C::SmtpCaFile, "No such file or directory"},
        {folder, C::SmtpCaFile, "Is a directory"},
        {kTls + "/ca.pem", C::Ok, ""},
        {"", C::Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caFile.toStdString());
        m_boxes = {};
        ASSERT_TRUE(open());
        m_model->values.caFile = c.caFile;
        EXPECT_EQ(m_model->btnOKClick(), c.verdict);
        if (c.verdict != C::Ok) {
            ASSERT_FALSE(texts().isEmpty());
            // The message shows the path and the system's reason between blank lines, then says
            // how to fix it. An empty CA file is allowed, and the system's certificates are used
            // instead.
            EXPECT_EQ(texts().last(), "The CA File of the mail server cannot be read:\r\n\r\n" + c.caFile + "\r\n\r\n" +
                                          QString::fromLatin1(c.reason) +
                                          "\r\n\r\nChoose a file of certificates (PEM), or leave the field empty to "
                                          "trust the system's certificates.");
        }
        m_model->finish();
    }
}

} // namespace
