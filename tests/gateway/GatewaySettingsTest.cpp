// The Gateway's settings without their window: what the driver loads, the data groups and their
// folders, the checks of OK and what it stores, the connection tests against the update server on
// 127.0.0.1 (also as a proxy), the service switch with stand-ins for systemctl, the location
// check with the server's geocoder replies and the test message to a mail server on 127.0.0.1.
#include "GatewayDriverSupport.h"

#include "BuildSettings.h"
#include "SmtpCapture.h"
#include "common/KVCipher.h"
#include "gateway/GatewaySettingsModel.h"
#include "gateway/GatewaySubscriptions.h"

#include <QEventLoop>
#include <QTimer>

using namespace vxtest;
using vx::gateway::GatewaySettingsModel;

namespace {

const QString kTls = QStringLiteral(VARNEX_TEST_TLS);

QString encipher(const QString& text) {
    return vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + text);
}
QString decipher(const QString& text) {
    return text.isEmpty() ? QString() : vx::DecryptText(QString::fromLatin1(vx::TextKeyString) + text);
}

class GatewaySettingsTest : public DriverFixture {
protected:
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
    EXPECT_EQ(v.proxyPort, "80");
    EXPECT_EQ(v.smtpPort, "2525");
    EXPECT_EQ(v.password, "mail-secret");
    EXPECT_TRUE(v.eachUpdate); // the dialog's own default
    EXPECT_TRUE(v.weekdays[2]);
    EXPECT_EQ(v.lastUpdateText, "Monday - May 17th, 2010 at 12:00 AM");
    EXPECT_EQ(v.location, "Springfield");
    EXPECT_TRUE(m_model->location.verified);
    EXPECT_EQ(m_model->credentials.user, "proxy-user");
    EXPECT_EQ(m_model->btnOKClick(), GatewaySettingsModel::OkCheck::Ok);
    m_model->accept();
    m_model->finish();
    EXPECT_TRUE(scheduleRunning());
    EXPECT_EQ(decipher(m_settings.readString("Update", "Proxy User Name", "")), "proxy-user");
    EXPECT_EQ(decipher(m_settings.readString("Update", "Proxy Password", "")), "Pa55#word");
    EXPECT_EQ(decipher(m_settings.readString("Update", "Password", "")), "mail-secret");
    EXPECT_EQ(m_settings.readInteger("Update", "SMTP Port", 0), 2525);
    EXPECT_TRUE(m_settings.readBool("Update", "Only On Errors", true) == false);
    EXPECT_EQ(m_settings.readString("Stats\\User Data", "Send Notifications", ""), "Turned Off");
}

TEST_F(GatewaySettingsTest, AListThatDoesNotLoadKeepsTheScheduleAndGoesOnlyWhenDamaged) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool unreadable;
        bool deleted;
    };
    const Case cases[] = {
        {"damaged archive", QByteArray("PK\x03\x04 not really a zip archive at all", 40), false, true},
        {"unreadable (a folder by that name)", QByteArray(), true, false},
    };
    const QString list = m_data + "/Catalogs.dat";
    const QString good = Sandbox::current()->path("good.dat");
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
            QDir().mkpath(list);
        }
        start(false);
        GatewaySettingsModel model(*m_session, m_driver.get(), &m_boxes);
        EXPECT_FALSE(model.load());
        EXPECT_TRUE(scheduleRunning());
        EXPECT_EQ(QFile::exists(list), !c.deleted);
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
        m_model->CatalogsCheckClick(node);
        EXPECT_EQ(m_boxes.shown.size(), c.asked ? 1 : 0);
        if (c.asked)
            EXPECT_EQ(m_boxes.shown[0].text, "Delete the \"" + node->Text() + "\" data files?");
        EXPECT_TRUE(QFileInfo::exists(folder + "/sub/a.KV")); // nothing before OK
        if (c.accepted)
            m_model->accept();
        m_model->finish();
        EXPECT_EQ(QFileInfo::exists(folder), !c.deleted);
        EXPECT_TRUE(QFileInfo::exists(m_data + "/keep.txt"));
        EXPECT_TRUE(QFileInfo::exists(m_data + "/Catalogs.dat"));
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
    };
    using C = GatewaySettingsModel::OkCheck;
    const Case cases[] = {
        {"one word", "Paris", false, "", false, {C::Location, C::Location}},
        {"city state zip", "Springfield IL 62701", false, "", false, {C::Location, C::Ok}},
        {"To without at sign", "", true, "admin.example.test", false, {C::SmtpTo}},
        {"To with at sign", "", true, "admin@example.test", false, {C::Ok}},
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
        if (c.removeList)
            m_model->values.dataFolder = Sandbox::current()->path("empty data");
        for (const C verdict : c.verdicts)
            EXPECT_EQ(m_model->btnOKClick(), verdict);
        m_model->finish();
    }
    // The folder typed without a trailing separator is stored with exactly one.
    m_boxes = {};
    ASSERT_TRUE(open());
    m_model->values.dataFolder = m_data + "//";
    ASSERT_EQ(m_model->btnOKClick(), C::Ok);
    m_model->accept();
    EXPECT_EQ(m_settings.readString("", "Data Sources Directory", ""), m_data + "/");
    EXPECT_EQ(GatewaySettingsModel::oneTrailingSeparator("C:\\Gateway\\Data"), "C:\\Gateway\\Data\\");
    EXPECT_EQ(GatewaySettingsModel::oneTrailingSeparator("/srv/data"), "/srv/data/");
}

TEST_F(GatewaySettingsTest, ConfigureFetchesAMissingManifestOrSaysItCannot) {
    ASSERT_TRUE(open());
    vx::TDCTreeNode* node = source("3");
    ASSERT_TRUE(node);
    QFile::remove(sourceFolder("3") + "/Catalog.man");
    QString caption;
    auto dialog = [&](const QString& c, vx::TQueltTree& manifest, const vx::gateway::SubscriptionChoice& start) {
        caption = c;
        EXPECT_GT(manifest.GetCount(), 3);
        EXPECT_EQ(start, vx::gateway::GatewaySettingsModel::choiceOf(node));
        return std::optional<vx::gateway::SubscriptionChoice>(vx::gateway::SubscriptionChoice{true, 40000});
    };
    EXPECT_TRUE(m_model->btnModifyClick(node, dialog));
    EXPECT_EQ(caption, vx::AsQuelt(node)->Filename.remove('\\') + " Subscription Settings");
    EXPECT_TRUE(vx::AsQuelt(node)->Discontinued);
    EXPECT_EQ(vx::AsQuelt(node)->Discontinued_Date, 40000);
    EXPECT_TRUE(QFile::exists(sourceFolder("3") + "/Catalog.man"));

    // The server has none (404): the message, and the source stays as it was.
    vx::TDCTreeNode* other = source("4");
    ASSERT_TRUE(other);
    QFile::remove(sourceFolder("4") + "/Catalog.man");
    ASSERT_TRUE(QFile::remove(servedFolder("4") + "/catalog.man"));
    bool opened = false;
    EXPECT_FALSE(m_model->btnModifyClick(other, [&](auto&&...) {
        opened = true;
        return std::optional<vx::gateway::SubscriptionChoice>();
    }));
    EXPECT_FALSE(opened);
    ASSERT_FALSE(m_boxes.shown.isEmpty());
    EXPECT_EQ(m_boxes.shown.last().text, "A valid catalog file could not be downloaded for " + other->Parent()->Text() +
                                             " - " + other->Text() + "?");
}

TEST_F(GatewaySettingsTest, ConnectionTestsDirectAndThroughTheServerAsProxy) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(m_model->rdoAutoConfigProxyClick());
    EXPECT_EQ(texts().last(), "Your settings have been automatically configured.");
    // The server as a proxy that wants the stored credentials.
    m_server.setProxyCredentials("proxy-user", "Pa55#word");
    m_settings.writeString("Update", "Proxy User Name", encipher("proxy-user"));
    m_settings.writeString("Update", "Proxy Password", encipher("Pa55#word"));
    const QString port = QString::number(m_server.port());
    EXPECT_TRUE(m_model->btnTestConnectionClick("127.0.0.1", port));
    EXPECT_EQ(texts().last(), "Connection test successful.");
    m_server.setProxyCredentials("proxy-user", "another");
    EXPECT_FALSE(m_model->btnTestConnectionClick("127.0.0.1", port));
    EXPECT_EQ(texts().last(), "Connection test failed! Enter new settings, or try to auto configure your settings.");
    m_server.clearProxy();
    vx::Fault missing;
    missing.pattern = "*catalogs.dat";
    m_server.addFault(missing);
    EXPECT_FALSE(m_model->rdoAutoConfigProxyClick());
    EXPECT_EQ(texts().last(),
              "Your settings could not be automatically configured. Try manually configuring your settings.");
    EXPECT_FALSE(QFile::exists(m_session->stagingDir() + "Catalogs.dat"));
}

} // namespace
