#pragma once
// The preferences dialog without its window: the settings it shows with their defaults, the
// controls that act on the main window at once (undone by Cancel from the state at opening), the
// storage folders and their checks, what OK writes, and the location check.
#include "UpdateSettingsModel.h"
#include "update/GeocodeQuery.h"

#include <QString>

#include <functional>

namespace vx::viewer {

// The main window's side of the controls that act at once.
class PreferencesHost {
public:
    virtual ~PreferencesHost() = default;
    virtual void setSkin(bool on) { (void)on; }
    virtual void setExtendedBorders(bool on) { (void)on; }
    // ApplyToolbarLayout with these values.
    virtual void applyToolbarLayout(bool captions, bool reflection, bool autoSize, int size) {
        (void)captions, (void)reflection, (void)autoSize, (void)size;
    }
    // "Use Large Screen Fonts": the windows to 125 % or back to 80 %, tree images and fonts.
    virtual void setLargeFonts(bool on) { (void)on; }
    // The location check's proxy question was answered Yes: the update settings on their proxy page.
    virtual void openProxySettings() {}
};

struct PreferencesValues {
    // "App Settings"
    int progressThreshold = 10;
    bool skinApp = true, extendedBorders = true, splashScreen = true, highlightUpdated = true;
    int highlightColor = 128;
    bool keepHighlighted = true, autoIncQuoteItems = true, popupHints = true;
    bool reflectedToolbar = true, toolbarCaptions = true, formTransitions = true, autoSizeToolbar = true;
    int toolbarImageSize = 64;
    bool largerFonts = false, forceArial = false;
    QString location, latitude, longitude;
    // "Error Log"
    bool logErrors = false;
    int errorSending = 1;
    QString smtpHost, userName, password, from;
    QString smtpPort = QStringLiteral("25"); // the box's text
    // The folders.
    QString appDir, appFilesDir, dataDir;

    bool operator==(const PreferencesValues&) const = default;
};

class PreferencesModel {
public:
    // crashReporterOn: "Log Errors" when it was never written.
    PreferencesModel(const SettingsDialogContext& context, PreferencesHost* host, bool crashReporterOn = false);

    const SettingsDialogContext& context() const { return m_context; }
    PreferencesValues values;
    const PreferencesValues& opening() const { return m_opening; }

    // Fills the values from the settings and the folders; takes the snapshot Cancel goes back to.
    void load();

    // Controls that act at once.
    void setSkinApp(bool on);
    void setExtendedBorders(bool on);
    void setToolbar(bool captions, bool reflection, bool autoSize, int size);
    void setLargeFonts(bool on);
    // "Extended Soft Borders" is enabled with the skin.
    bool extendedBordersEnabled() const { return values.skinApp; }
    // Host, port, user name, password and "From" for the SMTP client; only "From" for the server.
    struct SmtpEnabled {
        bool option, host, port, user, password, from;
    };
    SmtpEnabled smtpEnabled() const;

    static QString sliderHint(int position);
    static int clampImageSize(int size) { return qBound(64, size, 94); }

    // The storage folders: the default of an empty box, the checks of the status buttons, and
    // the text a box gets when it is left (a trailing separator, the default when empty).
    QString defaultAppFilesDir() const;
    QString defaultDataDir() const;
    static bool appFilesFolderValid(const QString& folder);
    static bool dataFolderValid(const QString& folder);
    static QString validityHint(bool valid);
    QString leaveAppFilesBox(const QString& text) const;
    // Leaving the data box also decides network storage (written on OK) and tells the user.
    QString leaveDataBox(const QString& text);
    bool networkStorage() const { return m_networkStorage; }
    static const QString kNetworkMessage;

    // What OK did, for the driver.
    struct Accepted {
        bool storageChanged = false;
        bool largerFontsChanged = false;
        bool forceArialChanged = false;
        bool highlightColorChanged = false;
    };
    Accepted accept();
    void cancel();
    static const QString kRestartMessage;

    // "Use Screen Friendly Font": the two header files lose the first fonts of their lists.
    static void removeHeaderFonts(const QString& headerFooterDir);

    // The location check.
    struct Location : LocationCheck {};
    Location location;
    // Typing in the box.
    void locationEdited(const QString& text);
    // "Verify"; ctrl: the Ctrl key was held (no request). host empty: no request either.
    void verify(bool ctrl, const QString& geocoderHost, const QString& key);
    // The result handler, with a reply as read.
    void takeReply(const GeocodeReply& reply);
    static const QString kLocationPrompt;

private:
    int show(const QString& text, MsgType type, int buttons = mbOK, int defaultButton = mbOK);
    void unverifiedQuestion();
    // Yes: the typed location is accepted.
    void askToAccept(const QString& question);

    SettingsDialogContext m_context;
    PreferencesHost m_defaultHost;
    PreferencesHost* m_host;
    bool m_crashReporterOn;
    PreferencesValues m_opening;
    bool m_networkStorage = false;
    bool m_networkDecided = false; // the data box was left
};

} // namespace vx::viewer
