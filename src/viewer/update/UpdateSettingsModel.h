#pragma once
// The update settings dialog without its window: the data-source list with its ticks and order,
// where updates come from and through which proxy, the schedule and the release candidates, the
// checks before OK, what OK writes and what Cancel undoes. Messages go through MessageBoxes.
#include "catalog/QueltTree.h"
#include "common/MessageBoxes.h"
#include "platform/DateTime.h"
#include "update/UpdateEngine.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vx::viewer {

// What the settings dialogs take from the program (the main window's fields).
struct SettingsDialogContext {
    QString appDir;          // FAppDir
    QString appDataDir;      // FAppDataDir
    QString dataSourcesDir;  // FDataSourcesDir
    QString tempDir;         // FTempDir
    QString headerFooterDir; // FHeaderFooterDir
    QString updateBaseUrl;   // FUpdateBaseURL
    UpdateSettings* settings = nullptr;
    TUpdateEngine* engine = nullptr; // the manifest fetch and the HTTP client
    MessageBoxes* messages = nullptr;
    bool networkData = false;         // FNetworkData
    TDateTime buildDate = 0;          // FBuildDate
    double defaultUpdateTime = 0;     // FDefaultUpdateTime
    std::function<void(int ms)> wait; // empty: no wait
    std::function<void(bool)> busy;   // the hourglass on and off; may be empty
    // The folder lies on another computer ("\\host\share" or a network file system); empty:
    // only the "\\" form counts.
    std::function<bool(const QString& folder)> isNetworkFolder;
};

// The message caption of the Viewer's dialogs.
extern const QString kSettingsCaption; // "Quelt Varnex"

struct UpdateSettingsValues {
    bool internetUpdate = true;
    QString alternateLocation;
    bool autoConfigure = true;
    QString proxyServer;
    QString proxyPort;              // the box's text; empty when "Proxy Port" is not stored
    std::array<bool, 7> weekdays{}; // Sunday ... Saturday
    double updateTime = 0;          // time of day
    bool promptFirst = false;
    QString lastUpdateText; // " Last Update Performed "
    bool releaseCandidate = false;
};

class UpdateSettingsModel {
public:
    explicit UpdateSettingsModel(const SettingsDialogContext& context);

    const SettingsDialogContext& context() const { return m_context; }
    TQueltTree& Catalogs() { return m_list; }
    UpdateSettingsValues values;
    // FSubscriptionsChanged.
    bool subscriptionsChanged = false;

    // Fills the list from "Catalogs.DAT" (the data-sheets group moved up when it is not the
    // sixth node, retirement dates raised to 1 January 1999) and the values from the settings.
    // False when the list exists and does not load: the dialog does not open. A damaged list is
    // deleted (rebuilt from the default at the next load) unless the data lie on the network.
    bool load();
    bool listExisted() const { return m_listExisted; }

    // Groups (top-level nodes) cannot be selected.
    static bool canSelect(const TDCTreeNode* node) { return node && node->Parent(); }
    // "File Subscriptions..." beside the source: a checked source with a folder.
    bool showSubscriptionsButton(const TDCTreeNode* node) const;
    static bool canMoveUp(const TDCTreeNode* node) { return canSelect(node) && node->GetPrevSibling(); }
    static bool canMoveDown(const TDCTreeNode* node) { return canSelect(node) && node->GetNextSibling(); }
    void moveUp(TDCTreeNode* node);
    void moveDown(TDCTreeNode* node);
    // A source dropped onto another source of the same group goes before it; false otherwise.
    bool dropOnto(TDCTreeNode* source, TDCTreeNode* target);
    bool anyChecked() const;

    // The source's tick changed (CatalogsCheckClick).
    void CatalogsCheckClick(TDCTreeNode* node);

    // "&OK": nothing checked, or an alternate location without "Info.Tavro".
    enum class OkCheck { Ok, NoSourceChecked, BadAlternateLocation };
    OkCheck okCheck();
    static const QString kNoSourceMessage;
    // Leaving the folder box with a folder that holds no "Info.Tavro": the warning (true when shown).
    bool warnInvalidLocation(const QString& folder);
    static bool holdsInfoFile(const QString& folder);

    // What OK writes: the values, "Latest Release Candidate", "Update Connection" and the list.
    void accept(TDateTime now);
    // Cancel: the stored credentials of the opening, back in the settings.
    void cancel();

    // The proxy credentials, deciphered; "Save User Name and Password..." stores them enciphered.
    ProxyCredentials storedCredentials() const;
    void saveCredentials(const ProxyCredentials& credentials);

    // "Auto Configure" and "Test...": fetch the update location's "Catalogs.dat" into the work
    // folder with the proxy under test, tell the outcome, delete the file.
    bool autoConfigureTest();
    bool connectionTest(const QString& server, const QString& port);
    static const QString kAutoConfigured, kAutoConfigureFailed, kTestSucceeded, kTestFailed;

    // "File Subscriptions..." step 1: the source's manifest, fetched when missing; nothing
    // (after the message) when there is none.
    std::optional<QString> subscriptionManifest(TDCTreeNode* source);
    QString subscriptionsCaption(TDCTreeNode* source) const;
    static bool retiredByDateAllowed(const TDCTreeNode* source);
    // The manifest into the subscription tree, collapsed, with its ticks. False when it does not
    // load: a damaged manifest is deleted (fetched anew next time) unless others keep it.
    bool loadSubscriptions(TQueltTree& tree, const QString& manifest);
    // OK of the subscriptions: the ticks back into Subscribe_To and the manifest saved; a shared
    // manifest (network-stored data) is shown only, never saved.
    bool saveSubscriptions(TQueltTree& tree, const QString& manifest);

    // "Proxy Port" when the box is not a number.
    static int portNumber(const QString& text);
    // The source's folder below the data-sources folder; nothing for an unsafe name.
    std::optional<QString> sourceFolder(const TDCTreeNode* source) const;

private:
    bool testFetch(const HttpProxySetting& proxy);
    bool fetchManifest(TDCTreeNode* source, bool wait);
    QString groupCaption(const TDCTreeNode* source) const;
    int show(const QString& text, MsgType type, int buttons = mbOK, int defaultButton = mbOK);

    SettingsDialogContext m_context;
    TQueltTree m_list;
    bool m_listExisted = false;
    ProxyCredentials m_openingCredentials;
};

} // namespace vx::viewer
