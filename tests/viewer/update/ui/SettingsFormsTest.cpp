// The update settings, file subscriptions and preferences windows on a generated data folder,
// with the update server on 127.0.0.1; each page is written as a screenshot.
#include "RunTestSupport.h"

#include "catalog/ui/dcTreeWidget.h"
#include "update/ui/SubscriptionsForm.h"
#include "viewer/main/SettingsDialogInputs.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/update/ui/FileSubscriptions.h"
#include "viewer/update/ui/PreferencesForm.h"
#include "viewer/update/ui/UpdateSettingsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

using namespace vxtest;
using namespace vx::viewer;
using vx::TAutoSubsribeForm;
using vx::TSubscriptionsForm;

namespace {

// processEvents lets pending layout and paint events run before grab, so the image matches the
// page just selected.
void screenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(VARNEX_SCREENSHOTS);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(QString(VARNEX_SCREENSHOTS) + "/" + name + ".png"));
}

// Keys as typed: one press and release per character.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key code 0 with only text is sent, so the widget receives the character the way typed
        // input arrives, including its validator.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Sends only the press, which is enough for a shortcut such as F1.
void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Records each host call as a string, so tests can compare both the values and the order. bool
// arguments are formatted as 1 or 0.
struct RecordingHost : SettingsDialogHost {
    void setSkin(bool on) override { calls << QStringLiteral("skin %1").arg(on); }
    void applyToolbarLayout(bool captions, bool reflection, bool autoSize, int size) override {
        calls << QStringLiteral("toolbar %1 %2 %3 %4").arg(captions).arg(reflection).arg(autoSize).arg(size);
    }
    void setLargeFonts(bool on) override { calls << QStringLiteral("fonts %1").arg(on); }
    void showHelpTopic(const QString& topic) override { calls << "help " + topic; }
    QStringList calls;
};

class SettingsFormsTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        m_engine = std::make_unique<vx::TUpdateEngine>(context().engine);
        // A no-op waiter, so the engine never blocks the test while waiting.
        m_engine->setWaiter([](int, const std::function<bool()>&) {});
        m_engine->http().setTimeout(3000);
        m_ctx.appDir = "/opt/varnex/";
        m_ctx.dataSourcesDir = m_data + "/";
        m_ctx.appDataDir = Sandbox::current()->path("appdata") + "/";
        m_ctx.tempDir = Sandbox::current()->path("work") + "/";
        m_ctx.updateBaseUrl = context().engine.updateBaseUrl;
        m_ctx.settings = &m_settings;
        m_ctx.engine = m_engine.get();
        m_ctx.messages = &m_boxes;
        m_ctx.buildDate = vx::EncodeDateTime(2012, 7, 2, 9, 5, 0);
        // Taken as given; only the update settings form reads it.
        m_ctx.defaultUpdateTime = 0.333333333335759;
        QDir().mkpath(m_ctx.tempDir);
    }
    // Walks the nodes in order, skips top-level nodes (those without a parent), and returns the
    // first source with that caption, or nullptr.
    vx::TDCTreeNode* source(vx::TQueltTree& list, const QString& caption) {
        for (vx::TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Parent() && n->Text() == caption)
                return n;
        return nullptr;
    }
    std::unique_ptr<vx::TUpdateEngine> m_engine;
    SettingsDialogContext m_ctx;
    vx::RecordingMessageBoxes m_boxes;
    RecordingHost m_host;
};

TEST_F(SettingsFormsTest, UpdateSettingsPagesAndTheirControls) {
    UpdateSettingsModel model(m_ctx);
    ASSERT_TRUE(model.load());
    TUpdateSettingsForm form(model, &m_host);
    form.show();
    // Selecting a source in the middle of the list enables both move buttons.
    form.selectSource(2);
    EXPECT_TRUE(form.btnModify->isVisible());
    EXPECT_TRUE(form.btnMoveUp->isEnabled());
    EXPECT_TRUE(form.btnMoveDown->isEnabled());
    const QStringList names = {"data-groups", "connection", "schedule", "release-candidates"};
    for (int i = 0; i < 4; ++i) {
        form.PageControl->setCurrentIndex(i);
        screenshot(&form, "update-settings-" + names[i]);
    }
    EXPECT_EQ(form.PageControl->tabText(1), "Connection Settings");
    EXPECT_TRUE(form.LastUpdate->text().startsWith("Monday - July 2nd, 2012 at 9:05"));
    // The mode buttons.
    EXPECT_FALSE(form.edtAlternate->isEnabled());
    form.rbAlternate->click();
    EXPECT_TRUE(form.edtAlternate->isEnabled());
    EXPECT_FALSE(form.rbUserProxy->isEnabled());
    EXPECT_FALSE(form.btnTest->isEnabled());
    form.rbInternet->click();
    form.rbUserProxy->click();
    EXPECT_TRUE(form.edtServer->isEnabled());
    EXPECT_TRUE(form.btnTest->isEnabled());
    form.PageControl->setCurrentIndex(1);
    screenshot(&form, "update-settings-connection-user-proxy");
    // The port box takes at most five digits.
    form.edtPort->setFocus();
    // The letter is rejected and the digits stop at five. 8, 0, then a is dropped, then 8, 0, 8
    // gives 80808, and the final 0 would be a sixth digit.
    typeText(form.edtPort, "80a8080");
    EXPECT_EQ(form.edtPort->text(), "80808");

    // OK with nothing checked: the message and the dialog stays.
    for (vx::TDCTreeNode* n = model.Catalogs().Items().GetFirstNode(); n; n = n->GetNext())
        n->SetChecked(false);
    // With no source checked, OK shows kNoSourceMessage, keeps the dialog open and returns to page
    // 0.
    form.btnOKClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    EXPECT_EQ(m_boxes.shown.last().text, UpdateSettingsModel::kNoSourceMessage);
    // An alternate location without "Info.Tavro": the warning on the connection page.
    source(model.Catalogs(), "U.S.")->SetChecked(true);
    form.rbAlternate->click();
    form.edtAlternate->setText(m_data + "/U.S. Tessels/");
    // That folder has no Info.Tavro, so OK stays open and switches to the connection page (index
    // 1) to show the warning.
    form.btnOKClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.PageControl->currentIndex(), 1);
    form.edtAlternate->setText(m_data + "/");
    form.btnOKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    pressKey(&form, Qt::Key_F1);
    EXPECT_TRUE(m_host.calls.contains("help Update Settings"));
}

TEST_F(SettingsFormsTest, AListWithoutCheckBoxesStillShowsABoxOnEverySource) {
    // Removes the check boxes from the stored source list before loading; the model must give
    // every child node a check box anyway.
    ASSERT_NO_FATAL_FAILURE(removeSourceBoxes());
    UpdateSettingsModel model(m_ctx);
    ASSERT_TRUE(model.load());
    TUpdateSettingsForm form(model, &m_host);
    form.show();
    screenshot(&form, "update-settings-list-without-boxes");
    for (vx::TDCTreeNode* n = model.Catalogs().Items().GetFirstNode(); n; n = n->GetNext())
        if (n->Parent()) {
            EXPECT_EQ(n->NodeType(), vx::ntCheckBox) << n->Text().toStdString();
        }
    // A source can be added again.
    vx::TDCTreeNode* photos = source(model.Catalogs(), "Product Photos");
    ASSERT_NE(photos, nullptr);
    const bool was = photos->GetChecked();
    // Toggling must flip the state, so the source can be selected again.
    photos->ToggleState();
    EXPECT_NE(photos->GetChecked(), was);
}

TEST_F(SettingsFormsTest, FileSubscriptionsOnAGeneratedManifest) {
    UpdateSettingsModel model(m_ctx);
    ASSERT_TRUE(model.load());
    vx::TDCTreeNode* ww = source(model.Catalogs(), "Worldwide");
    ASSERT_TRUE(ww);
    QString untickedFolder;
    QStringList untickedLeaves;
    // The callback gets the form before it runs. The single-shot with delay 0 then acts once the
    // dialog's own event loop is running, and clicking OK ends it.
    const bool changed = EditSubscriptions(nullptr, model, ww, false, [&](TSubscriptionsForm& form) {
        QTimer::singleShot(0, &form, [&] {
            EXPECT_EQ(form.windowTitle(), "Worldwide Tessels - File Subcriptions...");
            EXPECT_TRUE(form.btnByDate->isEnabled());
            vx::TDCTreeNode* first = form.Manifest.Items().GetFirstNode();
            first->Expand(false);
            screenshot(&form, "file-subscriptions");
            // Untick one folder of the first branch; tick one leaf of another folder only.
            vx::TDCTreeNode* folder = nullptr;
            // Searches from the node after the first, in tree order, for the first node that has
            // children.
            for (vx::TDCTreeNode* n = first->GetNext(); n && !folder; n = n->GetNext())
                if (n->GetCount() > 0)
                    folder = n;
            ASSERT_TRUE(folder);
            // Unticking the folder is expected to untick all its leaves; the saved manifest is
            // checked for both below.
            folder->SetChecked(false);
            untickedFolder = vx::AsQuelt(folder)->Record_ID;
            for (int i = 0; i < folder->GetCount(); ++i)
                untickedLeaves << vx::AsQuelt(folder->GetItem(i))->Record_ID;
            form.OKBtn->click();
        });
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(model.subscriptionsChanged);
    vx::TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(m_data + "/Worldwide Tessels/Catalog.man").ok());
    int checkedLeaves = 0;
    for (int i = 0; i < saved.GetCount(); ++i) {
        const vx::TQueltTreeNode* q = saved.GetItem(i);
        if (q->Record_ID == untickedFolder || untickedLeaves.contains(q->Record_ID))
            EXPECT_FALSE(q->Subscribe_To) << q->Record_ID.toStdString();
        else if (q->GetCount() == 0 && q->Subscribe_To)
            ++checkedLeaves;
    }
    // Other leaves keep their subscriptions, so unticking one folder does not clear everything.
    EXPECT_GT(checkedLeaves, 0);
    // The top folder stays subscribed although partly ticked.
    EXPECT_TRUE(saved.GetItem(0)->Subscribe_To);
}

TEST_F(SettingsFormsTest, RetiredByDateDialogKeepsItsLimits) {
    const vx::TDateTime today = vx::EncodeDate(2012, 7, 9);
    TAutoSubsribeForm form(today);
    // Dates before 1999-01-01 are clamped up to that date.
    form.setDate(vx::EncodeDate(1990, 5, 5));
    EXPECT_EQ(form.date(), vx::EncodeDate(1999, 1, 1));
    form.setDate(today);
    // Today is not allowed; the latest date accepted is the day before.
    EXPECT_EQ(form.date(), today - 1);
    form.setDate(vx::EncodeDate(2005, 6, 15));
    EXPECT_TRUE(form.InstructionMsg->text().contains("on or after June 15th, 2005"));
    form.show();
    screenshot(&form, "retired-by-date");
}

TEST_F(SettingsFormsTest, APartlyBrokenManifestIsDeletedAndFetchedNextTime) {
    UpdateSettingsModel model(m_ctx);
    ASSERT_TRUE(model.load());
    vx::TDCTreeNode* us = source(model.Catalogs(), "U.S.");
    const QString manifest = m_data + "/U.S. Tessels/Catalog.man";
    QFile f(manifest);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 damaged");
    f.close();
    // The unreadable manifest makes the first edit return false and deletes the file.
    EXPECT_FALSE(EditSubscriptions(nullptr, model, us, false));
    EXPECT_FALSE(QFileInfo::exists(manifest));
    bool shown = false;
    // The next edit fetches the manifest again: the form has entries, and after Cancel the file
    // exists once more.
    EditSubscriptions(nullptr, model, us, false, [&](TSubscriptionsForm& form) {
        shown = form.Manifest.GetCount() > 0;
        QTimer::singleShot(0, &form, [&form] { form.CancelBtn->click(); });
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(QFileInfo::exists(manifest));
}

TEST_F(SettingsFormsTest, PreferencesPagesAndCancel) {
    PreferencesModel model(m_ctx, &m_host);
    model.load();
    TPreferencesForm form(model);
    form.setHost(&m_host);
    form.show();
    // Activation opens on page 3 with the location prompt when no location is stored.
    form.activate(true);
    EXPECT_EQ(form.PageControl->currentIndex(), 3);
    EXPECT_EQ(m_boxes.shown.last().text, PreferencesModel::kLocationPrompt);
    const QStringList names = {"visual", "behavior", "folders", "statistics"};
    for (int i = 0; i < 4; ++i) {
        form.PageControl->setCurrentIndex(i);
        screenshot(&form, "preferences-" + names[i]);
    }
    form.cbLargeFonts->click();
    form.rbFixedSize->click();
    form.edtImageSize->setValue(90);
    form.rbWindowsDrawing->click();
    // Windows drawing disables the extended borders option.
    EXPECT_FALSE(form.cbExtendedBorders->isEnabled());
    form.cbLogErrors->setChecked(true);
    // Sending option 3 disables the SMTP host field and enables the From field.
    form.cbSendingOption->setCurrentIndex(3);
    EXPECT_FALSE(form.edtSmtpHost->isEnabled());
    EXPECT_TRUE(form.edtFrom->isEnabled());
    form.edtDataDir->setText("\\\\host\\share");
    // On leaving the field, the network path gets a trailing backslash and the network message is
    // shown.
    form.DataExit();
    EXPECT_EQ(form.edtDataDir->text(), "\\\\host\\share\\");
    EXPECT_EQ(m_boxes.shown.last().text, PreferencesModel::kNetworkMessage);
    form.tbThreshold->setValue(65);
    EXPECT_EQ(form.tbThreshold->toolTip(), "Never show the progress bar when loading documents");
    form.PageControl->setCurrentIndex(1);
    screenshot(&form, "preferences-behavior-smtp-server");
    m_host.calls.clear();
    // reject closes the form, and model.cancel sends the stored display values back to the host,
    // in this order: fonts, toolbar, skin. The network data value is never written.
    form.reject();
    model.cancel();
    EXPECT_EQ(m_host.calls, (QStringList{"fonts 0", "toolbar 1 1 1 64", "skin 1"}));
    EXPECT_FALSE(vx::RegValueExists("Update", "Network Stored Data"));
}

TEST_F(SettingsFormsTest, PreferencesLocationVerifiedThroughTheWindow) {
    vx::GeoPlace place;
    place.address = "Austin, TX, USA";
    place.longitude = "-97.74";
    place.latitude = "30.27";
    m_server.addGeocodeReply("Austin TX", vx::UpdateServer::geocodeReply("Austin TX", place));
    PreferencesModel model(m_ctx, &m_host);
    model.load();
    TPreferencesForm form(model);
    // Points the form's geocoder at the local server, which has the canned reply for "Austin TX".
    form.geocoderHost = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    form.show();
    form.PageControl->setCurrentIndex(3);
    form.edtLocation->setFocus();
    typeText(form.edtLocation, "Austin TX");
    EXPECT_TRUE(form.btn_Verify->isEnabled());
    form.btn_VerifyClick();
    // After verification the field holds the returned address followed by a comma, and the button
    // is disabled.
    EXPECT_EQ(form.edtLocation->text(), "Austin, TX, USA,");
    EXPECT_EQ(form.lblStatus->text(), "This appears to be a valid location.");
    EXPECT_EQ(form.btn_Verify->text(), "Verified");
    EXPECT_FALSE(form.btn_Verify->isEnabled());
    screenshot(&form, "preferences-location-verified");
    // Typing again clears it.
    typeText(form.edtLocation, "x");
    EXPECT_EQ(form.btn_Verify->text(), "Verify");
    EXPECT_TRUE(form.btn_Verify->isEnabled());
    EXPECT_TRUE(form.lblStatus->text().isEmpty());
}

// The main window's entry functions on a session whose folders are the generated data folder.
TEST_F(SettingsFormsTest, EntryFunctionsOfTheMainWindow) {
    // These values make the session use the sandbox folders instead of the user's own.
    vx::WriteRegString("", "Application Data Directory", m_ctx.appDataDir);
    vx::WriteRegString("", "Data Sources Directory", m_data + "/");
    ViewerEnvironment env;
    env.messages = &m_boxes;
    env.updateServerHost = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    env.waiter = [](int, const std::function<bool()>&) {};
    ViewerSession session(env);
    ASSERT_TRUE(session.prepareFolders());
    session.checkDataAccess();

    // Also records the scheduler, reload and updates calls; selectedSourceId reports "3", which is
    // then reloaded.
    struct Host : RecordingHost {
        QString selectedSourceId() const override { return "3"; }
        void reloadDataSources(const QString& id) override { calls << "reload " + id; }
        void setUpdatesShown(bool shown) override { calls << QStringLiteral("updates %1").arg(shown); }
        void stopScheduler() override { calls << "stop"; }
        void startScheduler() override { calls << "start"; }
    } host;
    // The user moves the selected source (U.S.) up and clicks OK.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TUpdateSettingsForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->btnModify->isVisible());
        form->btnMoveUp->click();
        form->btnOK->click();
    });
    EXPECT_TRUE(ShowUpdateSettings(nullptr, settingsDialogInputs(session), &host));
    // The scheduler is stopped around the dialog and started again only after the sources are
    // reloaded.
    EXPECT_EQ(host.calls, (QStringList{"stop", "updates 1", "reload 3", "start"}));
    vx::TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(m_data + "/Catalogs.dat").ok());
    // After moving up, U.S. is saved as the second item in the list.
    EXPECT_EQ(saved.Items().GetItem(1)->Text(), "U.S.");

    // The preferences open on the location prompt (Internet mode, no location) and Cancel keeps
    // what was stored.
    host.calls.clear();
    m_boxes.shown.clear();
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        // Queued on the form, so it runs after the form has shown its opening location prompt.
        QTimer::singleShot(0, form, [form] {
            EXPECT_EQ(form->PageControl->currentIndex(), 3);
            form->cbLargeFonts->click();
            form->btnCancel->click();
        });
    });
    const PreferencesOutcome outcome = ShowPreferences(nullptr, settingsDialogInputs(session), &host, 1);
    applyPreferences(session, outcome);
    EXPECT_FALSE(outcome.accepted);
    ASSERT_FALSE(m_boxes.shown.isEmpty());
    EXPECT_EQ(m_boxes.shown[0].text, PreferencesModel::kLocationPrompt);
    // Clicking large fonts applies fonts 1 right away. Cancel restores fonts 0 before the
    // scheduler restarts, and applyPreferences with an outcome that was not accepted leaves the
    // session setting off.
    EXPECT_EQ(host.calls, (QStringList{"stop", "fonts 1", "fonts 0", "start"}));
    EXPECT_FALSE(session.display().FLargerFonts);
}

} // namespace
