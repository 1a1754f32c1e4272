#pragma once
// The Gateway's settings dialog without its window: what the driver loads from the settings key,
// the data groups with their subscriptions and the data folder, the connection tests and the
// proxy credentials, the service switch, the location check, the test message, the checks of
// OK and what OK writes. Messages go through MessageBoxes; nothing is stored before OK except
// the service switch, which acts at once.
#include "update/SubscriptionRules.h"

#include "catalog/QueltTree.h"
#include "common/MessageBoxes.h"
#include "update/GeocodeQuery.h"
#include "update/UpdateHttp.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vx {
class TUpdateEngine;
}

namespace vx::gateway {

class GatewayDriver;
class GatewaySession;

struct GatewaySettingsValues {
    QString dataFolder; // the edit's text
    // Connection.
    bool autoConfigure = true;
    QString proxyServer;
    QString proxyPort = QStringLiteral("80");
    bool runAsService = false;
    // Schedule.
    std::array<bool, 7> weekdays{}; // Sunday ... Saturday
    double updateTime = 0;          // time of day
    QString lastUpdateText;
    // Statistics.
    QString location, latitude, longitude;
    // Notification.
    bool sendNotifications = false;
    bool eachUpdate = true; // "Only &when an error occurs" is the opposite
    QString smtpHost, smtpPort = QStringLiteral("25"), userName, password, from, to;
    QString caFile; // certificates to check the relay's against; empty: the system's
};

class GatewaySettingsModel : public QObject {
    Q_OBJECT
public:
    // driver: the schedule and the mail component (may be null: both left alone).
    GatewaySettingsModel(GatewaySession& session, GatewayDriver* driver, MessageBoxes* messages,
                         QObject* parent = nullptr);
    ~GatewaySettingsModel() override;

    static const QString kCaption; // the message boxes' caption

    GatewaySettingsValues values;
    TQueltTree& Catalogs() { return m_list; }

    // The driver's steps before the dialog shows: the schedule held, the list and the values
    // read. False when the data folder's list does not load: the dialog does not open (the list
    // is deleted only when it is itself damaged, and the schedule runs again).
    bool load();
    // The end of the driver on every path: the schedule runs again.
    void finish();

    // The service switch is offered where systemd's user manager is (systemctl on PATH).
    bool serviceAvailable() const;

    // Data groups.
    static bool canSelect(const TDCTreeNode* node) { return node && node->GetCount() == 0; }
    // "Configure..." for the selected source.
    static bool configureEnabled(const TDCTreeNode* node);
    // The source's folder below the data folder in use; nothing for an empty, unsafe or ".." name.
    std::optional<QString> sourceFolder(const TDCTreeNode* source) const;
    // The source's box was clicked: an unticked source with a folder asks to delete its files.
    // The answer Yes deletes them when the dialog is confirmed, not before.
    void CatalogsCheckClick(TDCTreeNode* node);
    QStringList pendingDeletions() const;
    bool anySourceTicked() const;
    static const QString kNoSourceMessage;
    void AtLeastOneDatasourc();

    // "Configure..." step 1 and 2: the manifest of the source (fetched when missing), or nothing
    // after the message.
    std::optional<QString> subscriptionManifest(TDCTreeNode* source);
    QString subscriptionsCaption(const TDCTreeNode* source) const;
    static SubscriptionChoice choiceOf(const TDCTreeNode* source);
    // OK of the subscriptions: the source's choice (reaches the list on the dialog's OK) and the
    // manifest saved.
    bool saveSubscriptions(TDCTreeNode* source, const SubscriptionChoice& choice, TQueltTree& manifest,
                           const QString& path);
    // The whole "Configure..." with the dialog given as a function (the window's or a test's).
    using SubscriptionDialog = std::function<std::optional<SubscriptionChoice>(
        const QString& caption, TQueltTree& manifest, const SubscriptionChoice& start)>;
    bool btnModifyClick(TDCTreeNode* source, const SubscriptionDialog& dialog);

    // The data folder.
    static QString oneTrailingSeparator(const QString& folder);
    QString defaultDataFolder() const;
    // Leaving the edit: one trailing separator, the defaults for an empty text.
    QString DataStorageDirectoryExit(const QString& text) const;
    static bool holdsCatalogList(const QString& folder);

    // OK.
    enum class OkCheck { Ok, SmtpHost, SmtpPort, SmtpTo, SmtpFrom, SmtpCaFile, Location, DataFolder };
    OkCheck btnOKClick();
    static bool plausibleLocation(const QString& text);
    // What OK writes (after btnOKClick said Ok).
    void accept();

    // Connection.
    bool rdoAutoConfigProxyClick();
    bool btnTestConnectionClick(const QString& server, const QString& port);
    static int portNumber(const QString& text, int fallback);
    ProxyCredentials credentials;
    // The service switch; false (after the message) when it failed: the box goes back.
    bool RunAsAServiceClick(bool on);
    // The program whose "-install -silent" and "-uninstall -silent" the switch runs.
    QString programPath;
    // Waits with the event loop running (empty: none).
    std::function<void(int ms)> wait;
    std::function<void(bool)> busy;

    // The location check.
    struct Location : LocationCheck {
        bool shownBefore = false;  // the location was set at opening or warned about once
        bool buttonDefault = true; // "Verify" the default button (else OK)
    };
    Location location;
    QString geocoderHost, geocoderKey;
    void edit_LocationChange(const QString& text);
    // "Verify"; ctrl: the Ctrl key was held.
    void btn_VerifyClick(bool ctrl);
    void ShowVerifyResult(const GeocodeReply& reply);
    static const QString kLocationPrompt;

    // The test message: false when it did not start (after the message); the outcome follows
    // through mailTestFinished and its message.
    bool SendTestMessageBtnClick();
    static const QString kMailSent, kMailUnreachable, kMailLost, kMailMissing, kMailBusy;
    // Closing the dialog: the mail component's messages unbound again.
    void FormClose();

    // A message box with the dialogs' caption.
    int showMessage(const QString& text, MsgType type, int buttons = mbOK, int defaultButton = mbOK) {
        return show(text, type, buttons, defaultButton);
    }

signals:
    void mailTestFinished(bool sent, const QString& message);
    void locationChanged();

private:
    int show(const QString& text, MsgType type, int buttons = mbOK, int defaultButton = mbOK);
    bool testFetch(const HttpProxySetting& proxy);
    void askToAccept(const QString& question);
    QString dataFolderNative() const;
    TUpdateEngine* engine() const;

    GatewaySession& m_session;
    GatewayDriver* m_driver;
    MessageBoxes* m_messages;
    TQueltTree m_list;
    QSet<QString> m_deleteOnOk; // Record_IDs
    QMetaObject::Connection m_mailConnection;
    QString m_testCaProblem; // why the test message's CA file could not serve
};

} // namespace vx::gateway
