#pragma once
// The program-wide state of the Viewer and the steps of its start and close that need no window:
// folders, legacy import, access check, display settings, statistics, data-source list, run-time
// book, saved layout and the updater hand-over. The main window owns one and calls these steps.
#include "DataSourceList.h"
#include "RunTimeBook.h"
#include "UpdaterLaunch.h"
#include "ViewerEnvironment.h"
#include "WindowGeometry.h"

#include "catalog/QueltTree.h"
#include "platform/WorkFolders.h"
#include "viewer/quotes/PriceTable.h"

#include <QRect>
#include <QString>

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

class ViewerSession {
public:
    explicit ViewerSession(ViewerEnvironment environment);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    ViewerEnvironment& env() { return m_env; }

    // Folders (native form, trailing "/"; values read from the settings are kept as written).
    QString FAppDir, FAppDataDir, FDataSourcesDir, FDocumentsDir, FTempDir, FHeaderFooterDir;
    QString FSourceDir, FSourceName;
    int FSourceNumber = 0;
    bool FNetworkData = false, FDataAccessOK = false, FInterfaceDisabled = false, FDiscontinued = false;
    bool FFirstActivation = true, FPageLoading = false, FMenuOpen = false, FUpdateRunning = false;
    bool FSearching = false, FClosing = false, FLargerFonts = false;
    // Set while an update run has not returned (also after its cancel was asked for).
    bool updateRunActive = false;
    int FProgressThreshold = 10, FHighlightColor = 128;
    int FToolbarImageSize = 64;
    bool FAutoSizeToolbar = true, FReflectedToolbar = true, FShowToolbarCaptions = true;
    bool displayPopupHints = false, formTransitions = true, skinApp = true, extendedBorders = true;
    bool maximized = false;
    int lookupPanelHeight = 250, lookupPanelWidth = 550;
    QString FBuildDate, FDefaultUpdateTime, FUpdateBaseURL;
    QString FStartupSourceId, FStartupItemId;
    double FMarginLeft = 0.6, FMarginTop = 0, FMarginRight = 0, FMarginBottom = 0.15;
    TDateTime FPromptDeclinedDate = 30000;
    RunTimeBook runTime;
    CrashReportSettings crashReports; // as read at creation
    QString fileVersion, productVersion;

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
    DataSourceListLoad listLoad; // what the last load did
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
    WorkFolder m_temp{QStringLiteral("Tavro")};
    WorkFolder m_headerFooter{QStringLiteral("Tavro HF")};
    std::unique_ptr<TUpdateEngine> m_engine;
    std::unique_ptr<quotes::PriceListLoads> m_priceLoads;
};

} // namespace vx::viewer
