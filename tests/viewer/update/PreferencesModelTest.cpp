// The preferences dialog's core: its settings with their defaults, the controls that act at once
// and their undoing, the storage folders.
#include "Sandbox.h"

#include "common/RegUtils.h"
#include "update/UpdateSettings.h"
#include "viewer/update/PreferencesModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using vx::viewer::PreferencesModel;
using vx::viewer::PreferencesValues;

namespace {

// Records each host call as a line of text. Bools reach arg as integers and print as 0 or 1, as
// the expected lists below show.
struct RecordingHost : vx::viewer::PreferencesHost {
    void setSkin(bool on) override { calls << QStringLiteral("skin %1").arg(on); }
    void setExtendedBorders(bool on) override { calls << QStringLiteral("borders %1").arg(on); }
    void applyToolbarLayout(bool captions, bool reflection, bool autoSize, int size) override {
        calls << QStringLiteral("toolbar %1 %2 %3 %4").arg(captions).arg(reflection).arg(autoSize).arg(size);
    }
    void setLargeFonts(bool on) override { calls << QStringLiteral("fonts %1").arg(on); }
    QStringList calls;
};

class PreferencesModelTest : public testing::Test {
protected:
    // Each folder in the context ends with '/', because the model appends file names to it
    // directly.
    void SetUp() override {
        m_ctx.settings = &m_settings;
        m_ctx.messages = &m_boxes;
        m_ctx.appDataDir = vxtest::Sandbox::current()->path("appdata") + "/";
        m_ctx.dataSourcesDir = vxtest::Sandbox::current()->path("data") + "/";
        m_ctx.headerFooterDir = vxtest::Sandbox::current()->path("hf") + "/";
    }
    vx::ViewerRegistrySettings m_settings;
    vx::RecordingMessageBoxes m_boxes;
    vx::viewer::SettingsDialogContext m_ctx;
    RecordingHost m_host;
};

TEST_F(PreferencesModelTest, DefaultsAndARoundTripOfEveryValue) {
    PreferencesModel m(m_ctx, &m_host);
    m.load();
    const PreferencesValues& d = m.values;
    EXPECT_EQ(d.progressThreshold, 10);
    EXPECT_EQ(d.highlightColor, 128);
    EXPECT_EQ(d.toolbarImageSize, 64);
    EXPECT_EQ(d.errorSending, 1);
    EXPECT_EQ(d.smtpPort, "25");
    EXPECT_TRUE(d.skinApp && d.extendedBorders && d.splashScreen && d.highlightUpdated && d.keepHighlighted &&
                d.autoIncQuoteItems && d.popupHints && d.reflectedToolbar && d.toolbarCaptions && d.formTransitions &&
                d.autoSizeToolbar);
    EXPECT_FALSE(d.largerFonts || d.forceArial || d.logErrors);
    EXPECT_FALSE(m.location.verified);

    // Every value is set away from its default, so the reload below proves each one is stored and
    // read back.
    PreferencesValues v = m.values;
    v.progressThreshold = 35;
    v.skinApp = v.extendedBorders = v.splashScreen = v.highlightUpdated = v.keepHighlighted = false;
    v.autoIncQuoteItems = v.popupHints = v.reflectedToolbar = v.toolbarCaptions = false;
    v.formTransitions = v.autoSizeToolbar = false;
    v.highlightColor = 0xFF00;
    v.toolbarImageSize = 80;
    v.largerFonts = v.forceArial = v.logErrors = true;
    v.errorSending = 2;
    v.smtpHost = "mail.example";
    v.smtpPort = "587";
    v.userName = "mailer";
    v.password = "p@ss";
    v.from = "me@example";
    m.values = v;
    // accept reports which changes need further action. Only the fonts, font face and highlight
    // colour changed here; the storage folders did not.
    const auto accepted = m.accept();
    EXPECT_TRUE(accepted.largerFontsChanged);
    EXPECT_TRUE(accepted.forceArialChanged);
    EXPECT_TRUE(accepted.highlightColorChanged);
    EXPECT_FALSE(accepted.storageChanged);
    EXPECT_NE(vx::ReadRegString("Error Log", "Password", ""), "p@ss"); // enciphered
    PreferencesModel again(m_ctx, &m_host);
    again.load();
    // A second model loading the same settings must see every value exactly as it was set.
    EXPECT_EQ(again.values, v);
    // The export for crash reports leaves the password out and is the user's alone.
    QFile exported(m_ctx.appDataDir + "Registry Settings.txt");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray text = exported.readAll();
    EXPECT_TRUE(text.contains("SMTP Host=mail.example"));
    EXPECT_FALSE(text.contains("Password="));
    // Neither group nor others may read the exported file.
    EXPECT_EQ(exported.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // After an accept the "Log Errors Prompt" flag is stored as false.
    EXPECT_FALSE(vx::ReadRegBool("Error Log", "Log Errors Prompt", true));
}

TEST_F(PreferencesModelTest, CancelUndoesWhatActedAtOnce) {
    // Network storage starts off, so the UNC path below changes it.
    vx::WriteRegBool("Update", "Network Stored Data", false);
    PreferencesModel m(m_ctx, &m_host);
    m.load();
    // These three setters act through the host at once; cancel has to undo them.
    m.setLargeFonts(true);
    m.setToolbar(false, true, false, 90);
    m.setSkinApp(false);
    // leaveDataBox appends a backslash to a UNC path and shows the network message once.
    EXPECT_EQ(m.leaveDataBox("\\\\host\\share"), "\\\\host\\share\\");
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, PreferencesModel::kNetworkMessage);
    EXPECT_FALSE(vx::ReadRegBool("Update", "Network Stored Data", true)); // not before OK
    m_host.calls.clear();
    m.cancel();
    // cancel replays the loaded values through the host in this order: fonts off, toolbar back to
    // captions, reflection and auto size on with size 64, then skin on.
    EXPECT_EQ(m_host.calls, (QStringList{"fonts 0", "toolbar 1 1 1 64", "skin 1"}));
    EXPECT_FALSE(vx::ReadRegBool("Update", "Network Stored Data", true));
    // Nothing set before cancel reaches the registry.
    EXPECT_FALSE(vx::RegValueExists("App Settings", "Larger Fonts"));
}

TEST_F(PreferencesModelTest, NetworkStorageAndFolderChangesTakeEffectOnOk) {
    PreferencesModel m(m_ctx, &m_host);
    m.load();
    // The box's result becomes the data folder, as it would when the user leaves the box.
    m.values.dataDir = m.leaveDataBox("\\\\host\\share");
    const auto accepted = m.accept();
    EXPECT_TRUE(vx::ReadRegBool("Update", "Network Stored Data", false));
    EXPECT_TRUE(accepted.storageChanged);
    EXPECT_EQ(m_boxes.shown.last().text,
              "You must restart the Varnex for the changes to the data directories to take affect.");
    // The data sources folder is stored under the root key, with the trailing backslash that
    // leaveDataBox added.
    EXPECT_EQ(vx::ReadRegString("", "Data Sources Directory", ""), "\\\\host\\share\\");
    // A change of letter case alone is a change.
    m_ctx.dataSourcesDir = "/srv/Data/";
    PreferencesModel cased(m_ctx, &m_host);
    cased.load();
    cased.values.dataDir = "/srv/data/";
    EXPECT_TRUE(cased.accept().storageChanged);
    PreferencesModel same(m_ctx, &m_host);
    same.load();
    // A missing trailing '/' alone is no change, while a change of letter case counts as one.
    same.values.dataDir = "/srv/Data";
    EXPECT_FALSE(same.accept().storageChanged);
}

TEST_F(PreferencesModelTest, SliderHintsFolderChecksAndHeaderFonts) {
    // 65 means never showing the bar. At 10 the hint names 102,400 bytes, written with a thousands
    // separator.
    EXPECT_EQ(PreferencesModel::sliderHint(65), "Never show the progress bar when loading documents");
    EXPECT_EQ(PreferencesModel::sliderHint(10), "Show the progress bar when loading documents 102,400 bytes or larger");
    const QString app = vxtest::Sandbox::current()->path("appfiles");
    // A folder counts as the application files folder only if it has a "Search Indexes" subfolder,
    // with or without a trailing '/'.
    EXPECT_FALSE(PreferencesModel::appFilesFolderValid(app));
    QDir().mkpath(app + "/Search Indexes");
    EXPECT_TRUE(PreferencesModel::appFilesFolderValid(app + "/"));
    EXPECT_FALSE(PreferencesModel::dataFolderValid(app));
    // An empty CATALOGS.DAT is enough to make the folder a data folder.
    QFile(app + "/CATALOGS.DAT").open(QIODevice::WriteOnly);
    EXPECT_TRUE(PreferencesModel::dataFolderValid(app));
    PreferencesModel m(m_ctx, &m_host);
    // An empty application files box falls back to the default folder.
    EXPECT_EQ(m.leaveAppFilesBox(""), m.defaultAppFilesDir());
    EXPECT_TRUE(m.defaultDataDir().endsWith("/Quelt Varnex/Catalogs/"));

    QDir().mkpath(m_ctx.headerFooterDir);
    QFile header(m_ctx.headerFooterDir + "Header.html");
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    header.write("<font face=\"futura lt bt, Futura Lt, Futura Md BT, Futura Md, Arial\">");
    header.close();
    // The listed face names are removed from the font tag, leaving Arial alone.
    PreferencesModel::removeHeaderFonts(m_ctx.headerFooterDir);
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.readAll(), "<font face=\"Arial\">");
}

} // namespace
