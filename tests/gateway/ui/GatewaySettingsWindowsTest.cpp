// The Gateway's settings window and its file-subscription dialog (offscreen), on catalogue
// manifests from the generator; screenshots of every page and of the dialog.
#include "GatewayDriverSupport.h"
#include "UserInput.h"

#include "catalog/ui/dcTreeWidget.h"
#include "gateway/ui/PreferencesForm.h"
#include "update/ui/SubscriptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

using namespace vxtest;
using vx::SubscriptionChoice;
using vx::TSubscriptionsForm;

namespace {

// Saves a grab of the widget as a PNG in the screenshot folder set by the build, creating the
// folder first; a failed save fails the test.
void screenshot(QWidget* w, const QString& name) {
    QDir().mkpath(VX_SCREENSHOT_DIR);
    EXPECT_TRUE(w->grab().save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name + ".png"));
}

// Fixture for the file-subscription dialog, driven on a manifest read from the generated full data
// folder.
class GatewaySubscriptionsTest : public GatewayFixture {
protected:
    // Enough products that every source has retired ones.
    vx::catgen::Options options() const override { return catalogueOptions(160); }
    void SetUp() override {
        GatewayFixture::SetUp();
        emptyMirror();
    }
    // The manifest of a source of the full data folder, its leaves subscribed as generated.
    bool load(const char* id) {
        // Cleared first so a second load does not add to the nodes of the first.
        m_manifest.Items().Clear();
        // The source id picks the generator's local folder for that source, whose Catalog.man is
        // read.
        const QString folder = Sandbox::current()->path("full") + "/" +
                               QLatin1String(vx::catgen::sourceById(QLatin1String(id))->localFolder);
        // True only when the manifest loaded.
        return m_manifest.LoadFromFile(folder + "/Catalog.man").ok();
    }
    // Runs the dialog on the manifest; drive acts on the open dialog and closes it.
    std::optional<SubscriptionChoice> edit(const SubscriptionChoice& start,
                                           const std::function<void(TSubscriptionsForm&)>& drive) {
        // prepare runs on the dialog before it is shown; the zero-delay timer makes drive run once
        // the dialog's own event loop is running.
        vx::SubscriptionFormOptions options;
        options.prepare = [&](TSubscriptionsForm& form) {
            QTimer::singleShot(0, &form, [&form, drive] {
                drive(form);
                // If drive returned without closing the dialog, e.g. after a failed ASSERT,
                // rejecting it ends the modal loop so the test does not hang.
                if (form.isVisible()) // a failed check left it open
                    form.reject();
            });
        };
        // The dialog edits m_manifest; the tests read its Subscribe_To flags afterwards and check
        // the returned choice, which is empty after Esc.
        return vx::EditFileSubscriptions(nullptr, "US Subscription Settings", m_manifest, start, options);
    }
    // Every node that SubscriptionRules::isRetiredLeaf accepts, in tree order.
    static QList<vx::TDCTreeNode*> retiredLeaves(vx::TQueltTree& tree) {
        QList<vx::TDCTreeNode*> out;
        for (vx::TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
            if (vx::SubscriptionRules::isRetiredLeaf(n))
                out << n;
        return out;
    }
    // One flag per node in tree order, so two calls compare node by node.
    QList<bool> subscriptions() {
        QList<bool> out;
        for (vx::TDCTreeNode* n = m_manifest.Items().GetFirstNode(); n; n = n->GetNext())
            out << vx::AsQuelt(n)->Subscribe_To;
        return out;
    }

    vx::TQueltTree m_manifest;
};

TEST_F(GatewaySubscriptionsTest, RetiredProductsFollowTheChoiceAndTheDate) {
    // Source 3 has a group for retired products, as the next line requires.
    ASSERT_TRUE(load("3"));
    ASSERT_TRUE(vx::KeepRetiredRules::retiredGroup(m_manifest));
    const QList<bool> before = subscriptions();
    auto result = edit({true, vx::kEarliestRetiredDate}, [](TSubscriptionsForm& form) {
        form.resize(412, 433);
        screenshot(&form, "gateway-subscriptions");
        vx::TQueltTree& tree = form.Manifest;
        const auto retired = retiredLeaves(tree);
        EXPECT_FALSE(retired.isEmpty());
        // Keeping since 1999: every retired product is ticked.
        for (vx::TDCTreeNode* n : retired)
            EXPECT_TRUE(n->GetChecked());
        // A product retired on the picker's date stays ticked; earlier ones are unticked.
        vx::TDCTreeNode* last = retired.last();
        // The date of the last retired leaf in tree order becomes the picker's date.
        const vx::TDateTime day = vx::AsQuelt(last)->Discontinued_Date;
        form.edtKeepRetiredAfter->setDate(vx::toQDate(day));
        EXPECT_TRUE(last->GetChecked());
        for (vx::TDCTreeNode* n : retired)
            EXPECT_EQ(n->GetChecked(), std::floor(vx::AsQuelt(n)->Discontinued_Date) >= std::floor(day));
        // The picker refuses dates before 1 January 1999.
        form.edtKeepRetiredAfter->setDate(QDate(1995, 3, 1));
        // The picker clamps an earlier date to its minimum instead of taking it.
        EXPECT_EQ(form.edtKeepRetiredAfter->date(), QDate(1999, 1, 1));
        // Unticking every retired product leaves the group unticked: the radio buttons follow,
        // the picker stays as it was.
        for (vx::TDCTreeNode* n : retired)
            if (n->GetChecked()) {
                n->SetChecked(false);
                // TreeCheckClick is called by hand after each SetChecked, as a user's click would,
                // so the group's state and the radio buttons follow.
                form.TreeCheckClick(n);
            }
        EXPECT_TRUE(form.chkDoNotKeepRetiredProducts->isChecked());
        EXPECT_TRUE(form.edtKeepRetiredAfter->isEnabled());
        // A top-level leaf (the home page) cannot be unticked by a click.
        vx::TDCTreeNode* home = tree.Items().GetFirstNode();
        // The first node must be a leaf for the rule below.
        ASSERT_EQ(home->GetCount(), 0);
        home->SetChecked(false);
        form.TreeCheckClick(home);
        // The click handler puts the tick back.
        EXPECT_TRUE(home->GetChecked());
        // "Do Not Keep": the group and its subtree unticked, the picker off.
        form.chkDoNotKeepRetiredProducts->click();
        EXPECT_EQ(vx::KeepRetiredRules::retiredGroup(tree)->State(), vx::cbUnchecked);
        EXPECT_FALSE(form.edtKeepRetiredAfter->isEnabled());
        // Esc leaves everything as it was.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &release);
    });
    // Esc rejects: no choice comes back and every subscription flag is as before.
    EXPECT_FALSE(result);
    EXPECT_EQ(subscriptions(), before);

    // "Select All" and OK: everything subscribed, retired products kept, the date as it was.
    result = edit({false, 40000}, [](TSubscriptionsForm& form) {
        EXPECT_FALSE(form.edtKeepRetiredAfter->isEnabled());
        form.CheckAllBtn->click();
        EXPECT_TRUE(form.chkDoKeepRetiredProducts->isChecked());
        EXPECT_FALSE(form.edtKeepRetiredAfter->isEnabled());
        form.OKBtn->click();
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->keepRetired);
    // Select All leaves the date untouched.
    EXPECT_EQ(result->keepSince, 40000);
    EXPECT_FALSE(subscriptions().contains(false));

    // "Deselect All": folders of the top level unticked, the home page kept.
    result = edit({true, 40000}, [](TSubscriptionsForm& form) {
        form.UncheckAllBtn->click();
        // Deselect All also selects "Do Not Keep".
        EXPECT_TRUE(form.chkDoNotKeepRetiredProducts->isChecked());
        form.OKBtn->click();
    });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->keepRetired);
    EXPECT_TRUE(vx::AsQuelt(m_manifest.Items().GetFirstNode())->Subscribe_To);
    // Only the home page stays subscribed.
    EXPECT_EQ(subscriptions().count(true), 1);
}

TEST_F(GatewaySubscriptionsTest, WithoutAGroupTheChoiceWalksEveryRetiredLeaf) {
    ASSERT_TRUE(load("7")); // photos: retired products stay in their folders
    // Source 7 has no retired group, unlike source 3.
    ASSERT_FALSE(vx::KeepRetiredRules::retiredGroup(m_manifest));
    const auto result = edit({false, vx::kEarliestRetiredDate}, [](TSubscriptionsForm& form) {
        vx::TQueltTree& tree = form.Manifest;
        const auto retired = retiredLeaves(tree);
        ASSERT_FALSE(retired.isEmpty());
        for (vx::TDCTreeNode* n : retired)
            n->SetChecked(true);
        form.chkDoNotKeepRetiredProducts->click();
        for (vx::TDCTreeNode* n : retired)
            EXPECT_TRUE(n->GetChecked()); // no group: no ticks change
        // A date after every retired product; choosing "Do Keep" then applies the date to each
        // retired leaf, which unticks them all.
        form.edtKeepRetiredAfter->setDate(QDate(2100, 1, 1));
        form.chkDoKeepRetiredProducts->click();
        for (vx::TDCTreeNode* n : retired)
            EXPECT_FALSE(n->GetChecked()); // none retired that late
        form.OKBtn->click();
    });
    ASSERT_TRUE(result);
    // The returned choice follows the last radio button picked.
    EXPECT_TRUE(result->keepRetired);
}

// Runs once with Cancel and once with OK; a choice comes back only for OK.
TEST_F(GatewaySubscriptionsTest, EndsWithTheTreeFocused) {
    ASSERT_TRUE(load("3"));
    for (const bool ok : {false, true}) {
        const auto result = edit({true, vx::kEarliestRetiredDate}, [ok](TSubscriptionsForm& form) {
            form.activateWindow();
            form.Tree->setFocus();
            // Lets the activation and focus change take effect before the check.
            QCoreApplication::processEvents();
            EXPECT_TRUE(form.Tree->hasFocus());
            (ok ? form.OKBtn : form.CancelBtn)->click();
        });
        EXPECT_EQ(result.has_value(), ok);
    }
}

// Fixture whose driver is configured and started, for driving the settings window.
class GatewaySettingsWindowTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        emptyMirror();
        configure();
        start(false);
    }
    // Records each message box shown; its answers come from m_boxes.answers.
    vx::RecordingMessageBoxes m_boxes;
};

TEST_F(GatewaySettingsWindowTest, EveryPageAndTheOkThatStores) {
    // An empty location makes the window open on the location page with its prompt.
    m_settings.writeString("Application", "Location", "");
    // The answer to that prompt.
    m_boxes.answers = {vx::mbOK};
    bool drove = false;
    // The last argument runs on the form before it shows; the 50 ms timer drives it inside its
    // modal loop. The call returns whether the settings were stored.
    const bool stored = vx::gateway::OpenGatewaySettings(
        *m_session, m_driver.get(), m_boxes, nullptr, [&](vx::gateway::TPreferencesForm& form) {
            QTimer::singleShot(50, &form, [&] {
                drove = true;
                // Opened without a location: the location page and its prompt.
                EXPECT_EQ(form.pcMain->currentIndex(), 3);
                ASSERT_FALSE(m_boxes.shown.isEmpty());
                EXPECT_EQ(m_boxes.shown[0].text, vx::gateway::GatewaySettingsModel::kLocationPrompt);
                const char* names[] = {"data-groups", "connection", "schedule", "statistics", "notification"};
                for (int i = 0; i < 5; ++i) {
                    form.pcMain->setCurrentIndex(i);
                    screenshot(&form, QString("gateway-settings-") + QLatin1String(names[i]));
                }
                // Auto Configure: server, port and test off.
                form.pcMain->setCurrentIndex(1);
                EXPECT_TRUE(form.rdoAutoConfigProxy->isChecked());
                EXPECT_FALSE(form.edtProxyServer->isEnabled());
                EXPECT_FALSE(form.btnTestConnection->isEnabled());
                form.rdoManuallyConfigureProxy->click();
                EXPECT_TRUE(form.btnTestConnection->isEnabled());
                form.edtProxyServer->setText("proxy.example.test");
                form.edtProxyPort->setText("3128");
                // Ctrl held on "Verify": accepted without a request.
                form.ctrlHeld = [] { return true; };
                form.edit_Location->setText("Anywhere");
                // With ctrlHeld returning true, the verify step is bypassed with no request made.
                form.btn_VerifyClick();
                EXPECT_EQ(form.Status->text(), "Location Verify Bypassed");
                EXPECT_EQ(form.btn_Verify->text(), "Verified");
                EXPECT_FALSE(form.btn_Verify->isEnabled());
                form.DataStorageDirectory->setText(m_data);
                // On leaving the field, a trailing slash is added to the folder.
                form.DataStorageDirectoryExit();
                EXPECT_EQ(form.DataStorageDirectory->text(), m_data + "/");
                form.btnOK->click();
            });
        });
    EXPECT_TRUE(drove);
    EXPECT_TRUE(stored);
    // The schedule timer runs again once the window has closed.
    EXPECT_TRUE(m_driver->TimerUpdateSchedule().isActive());
    EXPECT_EQ(m_settings.readString("Application", "Location", ""), "Anywhere");
    // Choosing manual proxy setup is stored as Auto Configure false.
    EXPECT_FALSE(m_settings.readBool("Update", "Auto Configure", true));
    EXPECT_EQ(m_settings.readString("Update", "Proxy Server", ""), "proxy.example.test");
    EXPECT_EQ(m_settings.readInteger("Update", "Proxy Port", 0), 3128);
}

TEST_F(GatewaySettingsWindowTest, OkRefusesACaFileThatCannotBeReadAndPointsAtIt) {
    m_settings.writeString("Application", "Location", "Springfield");
    // A path in a folder that does not exist, so the file cannot be read.
    const QString missing = Sandbox::current()->path("gone/relay-ca.pem");
    bool drove = false;
    const bool stored = vx::gateway::OpenGatewaySettings(
        *m_session, m_driver.get(), m_boxes, nullptr, [&](vx::gateway::TPreferencesForm& form) {
            QTimer::singleShot(50, &form, [&] {
                drove = true;
                form.pcMain->setCurrentIndex(0);
                form.edit_CAFile->setText(missing);
                const int before = m_boxes.shown.size();
                // A simulated mouse click at the button's centre, as a user would make it, instead
                // of QAbstractButton::click().
                ASSERT_TRUE(vxtest::userClick(form.btnOK, form.btnOK->rect().center()));
                QCoreApplication::processEvents();
                // Exactly one new message: the refusal.
                ASSERT_EQ(m_boxes.shown.size(), before + 1);
                EXPECT_TRUE(
                    m_boxes.shown.last().text.startsWith("The CA File of the mail server cannot be read:\r\n\r\n" +
                                                         missing + "\r\n\r\nNo such file or directory"))
                    << m_boxes.shown.last().text.toStdString();
                EXPECT_TRUE(form.isVisible());
                // The refusal switches to page 4 and puts the focus in the CA file field.
                EXPECT_EQ(form.pcMain->currentIndex(), 4);
                EXPECT_EQ(form.focusWidget(), form.edit_CAFile);
                screenshot(&form, "gateway-settings-ca-file-refused");
                // Emptied, the system's certificates serve and OK closes.
                form.edit_CAFile->clear();
                ASSERT_TRUE(vxtest::userClick(form.btnOK, form.btnOK->rect().center()));
            });
        });
    EXPECT_TRUE(drove);
    EXPECT_TRUE(stored);
    // The "unset" default tells a stored empty value apart from a key that was never written.
    EXPECT_EQ(m_settings.readString("Update", "SMTP CA File", "unset"), "");
}

TEST_F(GatewaySettingsWindowTest, ConfigureOpensTheSubscriptionDialogOfTheSelectedSource) {
    bool asked = false;
    vx::gateway::OpenGatewaySettings(
        *m_session, m_driver.get(), m_boxes, nullptr, [&](vx::gateway::TPreferencesForm& form) {
            // Stands in for the real subscription dialog; returning an empty optional behaves like
            // Cancel.
            form.subscriptionDialog = [&](const QString& caption, vx::TQueltTree& manifest, const SubscriptionChoice&) {
                asked = true;
                EXPECT_TRUE(caption.endsWith(" Subscription Settings"));
                EXPECT_GT(manifest.GetCount(), 0);
                return std::optional<SubscriptionChoice>();
            };
            QTimer::singleShot(50, &form, [&] {
                form.pcMain->setCurrentIndex(0);
                EXPECT_TRUE(form.btnModify->isEnabled());
                form.btnModify->click();
                // An immediately called lambda, so a failed ASSERT returns only from it and the
                // Cancel click below still closes the window.
                [&] {
                    vx::TQueltTree& list = form.model().Catalogs();
                    vx::TDCTreeNode* selected = list.GetSelected();
                    ASSERT_TRUE(selected); // the first ticked source
                    vx::TDCTreeNode* other = selected->GetNext();
                    ASSERT_TRUE(other && other->GetChecked());
                    // A press on a ticked source that is not selected keeps its tick; on the
                    // selected one it toggles it, and "Configure..." follows the tick.
                    form.CatalogsMouseDown(other);
                    EXPECT_TRUE(other->GetChecked());
                    form.CatalogsMouseDown(selected);
                    EXPECT_FALSE(selected->GetChecked());
                    EXPECT_FALSE(form.btnModify->isEnabled());
                    form.CatalogsMouseDown(selected);
                    EXPECT_TRUE(selected->GetChecked());
                    EXPECT_TRUE(form.btnModify->isEnabled());
                }();
                // Cancel closes without storing.
                form.btnCancel->click();
            });
        });
    EXPECT_TRUE(asked);
    // The schedule timer runs again even after Cancel.
    EXPECT_TRUE(m_driver->TimerUpdateSchedule().isActive());
}

} // namespace
