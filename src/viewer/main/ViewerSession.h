#pragma once
// The program-wide state of the Viewer and the steps of its start and close that need no window:
// folders, legacy import, access check, display settings, statistics, data-source list, run-time
// book, saved layout and the updater hand-over. The main window owns one and calls these steps.
#include "CommandStates.h"
#include "DataSourceList.h"
#include "RunTimeBook.h"
#include "UpdaterLaunch.h"
#include "ViewerEnvironment.h"
#include "WindowGeometry.h"

#include "catalog/QueltTree.h"
#include "platform/WorkFolders.h"
#include "viewer/quotes/PriceTable.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace vx::viewer::quotes {
class PriceListLoads;
}

namespace vx::viewer {

// Settings of the crash reports ("Error Log").
struct CrashReportSettings {
    bool logErrors = false;
    int sending = 1; // 0 save, 1 mail client, 2 SMTP client, 3 SMTP to the recipient's server
    QString smtpHost, userName, password, from;
    int smtpPort = 0;
    QString subject;
    QString exportFile; // "Registry Settings.txt"
};

enum class WindowStateKind { Normal, Maximized, Minimized };

// What the window's commands follow, one object the parts read and the window watches: every
// change is announced once, after it is made.
class ViewerStateModel : public QObject {
    Q_OBJECT
public:
    const ViewerState& state() const { return m_state; }
    void change(const std::function<void(ViewerState&)>& change);
    // One yes/no fact.
    void set(bool ViewerState::*field, bool value);
    // The facts the session's guards keep, taken as the commands are computed (not announced).
    void takeGuards(bool interfaceDisabled, bool networkData, bool mainWindowBusy);

signals:
    void changed();

private:
    ViewerState m_state;
};

class ViewerSession {
public:
    explicit ViewerSession(ViewerEnvironment environment);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    ViewerEnvironment& env() { return m_env; }

    // Folders (native form, trailing "/"; values read from the settings are kept as written).
    struct Folders {
        QString FAppDir, FAppDataDir, FDataSourcesDir, FDocumentsDir, FTempDir, FHeaderFooterDir;
        bool FNetworkData = false;  // the data is kept by someone else (a shared folder)
        bool FDataAccessOK = false; // read/write access to both folders
    };
    // What the display settings say, as read at start and changed by the preferences.
    struct DisplaySettings {
        int FProgressThreshold = 10, FHighlightColor = 128;
        int FToolbarImageSize = 64;
        bool FAutoSizeToolbar = true, FReflectedToolbar = true, FShowToolbarCaptions = true;
        bool displayPopupHints = false, formTransitions = true, skinApp = true, extendedBorders = true;
        bool maximized = false, FLargerFonts = false;
        int lookupPanelHeight = 250, lookupPanelWidth = 550;
        double FMarginLeft = 0.6, FMarginTop = 0, FMarginRight = 0, FMarginBottom = 0.15;
    };
    // The data source shown, and the item a start request or a link asks for.
    struct CurrentSource {
        QString FSourceDir, FSourceName;
        int FSourceNumber = 0;
        bool FDiscontinued = false;
        QString FStartupSourceId, FStartupItemId;
    };
    // What a handler that may run again while a wait pumps the event loop checks first.
    struct RunGuards {
        bool FPageLoading = false, FMenuOpen = false, FUpdateRunning = false, FSearching = false;
        bool FClosing = false, FInterfaceDisabled = false, FFirstActivation = true;
        // The main window's own parts are off while the run places the installed sources.
        bool mainWindowBusy = false;
        // Set while an update run has not returned (also after its cancel was asked for).
        bool updateRunActive = false;
        // The toolbar takes no clicks while any ToolbarClosed lives.
        int toolbarClosed = 0;
    };
    // The program file's version block and the values derived from it at creation.
    struct ProgramInfo {
        QString fileVersion, productVersion;
        QString FBuildDate, FDefaultUpdateTime, FUpdateBaseURL;
    };

    const Folders& folders() const { return m_folders; }
    const DisplaySettings& display() const { return m_display; }
    const CurrentSource& source() const { return m_source; }
    const RunGuards& guards() const { return m_guards; }
    const ProgramInfo& program() const { return m_program; }
    const RunTimeBook& runTime() const { return m_runTime; }
    const CrashReportSettings& crashReports() const { return m_crashReports; } // as read at creation
    const DataSourceListLoad& listLoad() const { return m_listLoad; }          // what the last load did
    // The record id of the data source selected in the list; empty when none is.
    QString selectedSourceId() const;
    // A message box of the program's caption (none without message boxes).
    void showMessage(const QString& text, MsgType type) const;
    ViewerStateModel& viewerState() { return m_viewerState; }
    const ViewerStateModel& viewerState() const { return m_viewerState; }

    // The search page's request to find in the next document opened, and the text to find (shared
    // with the find bars of the pages).
    struct FindHandOff {
        bool afterOpen = false;
        QString text;
    };
    FindHandOff& findHandOff() { return m_findHandOff; }

    // Folders.
    void setDataFolders(const QString& appDataDir, const QString& dataSourcesDir);
    void setDocumentsFolder(const QString& documentsDir);
    void setNetworkData(bool networkData);

    // Display settings.
    void applyPreferences(bool largerFonts, int progressThreshold);
    void setLargerFonts(bool largerFonts);
    // Every node of the catalogue tree at 10 points with the larger fonts, else at 8.
    void applyTreeFontSize();
    void setToolbarLook(bool captions, bool reflected, bool autoSize, int imageSize);
    void setSkin(bool skinApp, bool extendedBorders);
    void setHintsAndTransitions(bool popupHints, bool formTransitions);
    // Every node of the catalogue in the old highlight colour takes the new one.
    void setHighlightColor(int color);
    void setMargins(double left, double top, double right, double bottom);

    // The current source.
    void openSource(const QString& sourceDir, const QString& sourceName, int sourceNumber);
    void setDiscontinued(bool discontinued);
    void requestStartItem(const QString& sourceId, const QString& itemId);
    void clearStartItem();

    // Run guards.
    // FPageLoading from its construction until it goes or end() is called.
    class PageLoading {
    public:
        explicit PageLoading(ViewerSession& session);
        ~PageLoading();
        PageLoading(const PageLoading&) = delete;
        PageLoading& operator=(const PageLoading&) = delete;
        // The page shows before the rest of the handler is done.
        void end();

    private:
        ViewerSession& m_session;
    };
    // mainWindowBusy while it lives.
    class MainWindowBusy {
    public:
        explicit MainWindowBusy(ViewerSession& session);
        ~MainWindowBusy();
        MainWindowBusy(const MainWindowBusy&) = delete;
        MainWindowBusy& operator=(const MainWindowBusy&) = delete;

    private:
        ViewerSession& m_session;
    };
    // The toolbar takes no clicks while it lives; they nest, so the toolbar opens when the last goes.
    class ToolbarClosed {
    public:
        explicit ToolbarClosed(ViewerSession& session);
        ~ToolbarClosed();
        ToolbarClosed(const ToolbarClosed&) = delete;
        ToolbarClosed& operator=(const ToolbarClosed&) = delete;

    private:
        ViewerSession& m_session;
    };
    // A load that another handler interrupted ends with it (a pop-out opened in its waits).
    void endPageLoading();
    void setMenuOpen(bool open);
    void setSearching(bool searching);
    void setUpdateRunning(bool running);
    void beginUpdateRun(); // updateRunActive until endUpdateRun
    void endUpdateRun();   // also clears FUpdateRunning
    void beginClose();     // FClosing; a run still marked is over
    void disableInterface();
    void enableInterface();
    void beginActivation(); // FFirstActivation until activated()
    void activated();

    // Settings the windows show, read through the store each time.
    TDateTime lastUpdatePerformed() const; // the build date when no run has finished
    QString startupDefaultItem() const;    // the item the current source opens with; empty: none

    // The run-time book and the update question.
    void startRunDay(TDateTime now);
    void tickRunTime(TDateTime now);
    void resetPromptDeclined();

    TQueltTree Catalogs; // the data-source list
    TQueltTree Tree;     // the catalogue of the current data source
    TUpdateEngine& updateEngine() { return *m_engine; }

    // FormCreate, in order. Each swallows what the system swallows.
    bool prepareFolders(); // false: the temporary folder could not be made
    static void takeMonetarySeparators();
    void readVersion();
    void importLegacySettings();
    CrashReportSettings crashReportSettings();
    bool checkDataAccess(); // FDataAccessOK and FNetworkData
    void readDisplaySettings();
    StoredGeometry storedGeometry() const;
    void importLegacyStatistics();
    void recordStatistics();
    // The data-source list (storedList: the default list's file).
    DataSourceListLoad loadDataSourceList(const QByteArray& storedList);
    // The first source whose folder holds "Catalog.man" (null: none).
    TQueltTreeNode* startupSource();
    void deleteLeftoverUpdater();
    static void deleteRetiredSettings();

    // FormClose.
    void saveWindowLayout(WindowStateKind state, const QRect& normalFrame, int treePanelWidth);
    void removeWorkFolders();
    UpdaterCheck checkUpdater() const;

    // The merged price table, shared and immutable: a load swaps in a new one on the main thread
    // (priceLoads() signals it); windows holding the old one keep it until they refresh.
    quotes::PriceTablePtr priceTable() const;
    quotes::PriceListLoads& priceLoads() { return *m_priceLoads; }
    // Loads the price lists off the GUI thread on a snapshot of the folders and alternate slots
    // taken now; a request during a load queues one more.
    void requestPriceLists();

private:
    ViewerEnvironment m_env;
    Folders m_folders;
    DisplaySettings m_display;
    CurrentSource m_source;
    RunGuards m_guards;
    ProgramInfo m_program;
    RunTimeBook m_runTime;
    CrashReportSettings m_crashReports;
    DataSourceListLoad m_listLoad;
    ViewerStateModel m_viewerState;
    FindHandOff m_findHandOff;
    TDateTime m_promptDeclinedDate = 30000;
    WorkFolder m_temp{QStringLiteral("Tavro")};
    WorkFolder m_headerFooter{QStringLiteral("Tavro HF")};
    std::unique_ptr<TUpdateEngine> m_engine;
    std::unique_ptr<quotes::PriceListLoads> m_priceLoads;
};

} // namespace vx::viewer
