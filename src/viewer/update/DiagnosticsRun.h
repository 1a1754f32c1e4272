#pragma once
// The Viewer's self-test without its window: the registry checks, the three folder checks and the
// connection checks (download, statistics upload, location), each reported with its caption,
// picture (0 success, 1 failure, 2 warning), hint and explanation. A failed check is the one
// the window enables for its explanation.
#include "update/UpdateEngine.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vx::viewer {

struct DiagnosticCheck {
    QString name;    // the button's design caption
    QString caption; // what the button shows
    int picture = 0;
    QString hint; // ends with "|"
    QString explanation;
    bool failed = false;
    bool visible = true;
    bool tested = false;
};

class DiagnosticsHost {
public:
    virtual ~DiagnosticsHost() = default;
    virtual void checkDone(int index, const DiagnosticCheck& check) {
        (void)index;
        (void)check;
    }
    virtual void wait(int ms) { (void)ms; }
};

struct DiagnosticsContext {
    UpdateContext engine;     // folders, update base, settings
    QString programFolder;    // empty: the running program's folder
    QString programName;      // the program file's name in the uninstall command; empty: "varnex"
    QString statsUrl;         // empty: the build's statistics server
    QString geocoderQuery;    // the location check's query with its key; empty: no location test
    bool networkData = false; // the data sources lie on the network: their folder is not tested
    int pauseMs = 500;
};

extern const QString kDiagnosticsTestLocation; // the fixed place the location test asks for

// Indexes of the checks, in the window's order.
enum DiagnosticIndex {
    kDiagRegistry,
    kDiagUninstall,
    kDiagAppPath,
    kDiagAppDataPath,
    kDiagDataSourcesPath,
    kDiagDownload,
    kDiagUpload,
    kDiagLocation,
    kDiagCount
};

class DiagnosticsRun {
public:
    DiagnosticsRun(const DiagnosticsContext& context, DiagnosticsHost* host = nullptr);
    ~DiagnosticsRun();
    DiagnosticsRun(const DiagnosticsRun&) = delete;
    DiagnosticsRun& operator=(const DiagnosticsRun&) = delete;

    TUpdateEngine& engine() { return *m_engine; }
    const QList<DiagnosticCheck>& checks() const { return m_checks; }

    // The run: every check in order with a pause after each.
    void StartTimer();
    // The host goes (its window is destroyed while it waits): the run no longer calls it and ends
    // after the check under way.
    void Stop();
    bool anyFailed() const;
    // "Copy Results": one line per shown check, caption and hint.
    QString resultsText() const;

    // Fetches or copies a test file into the work folder and checks it by its extension; true
    // when it arrived and passed. geocoderQuery: the address keeps its case and the file is
    // checked as ".txt".
    bool FetchTestFile(const QString& address, bool geocoderQuery = false);

    // The write test: "Test.txt" holding "Diagnostics Test" written into the folder and deleted.
    static bool folderWritable(const QString& folder);

private:
    void finish(int index, bool ok, const QString& successHint, const QString& failureHint, const QString& explanation,
                int failurePicture = 1);
    void TestRegistryAccess();
    void CheckUninstallRegistration();
    void folderChecks();
    void connectionChecks();

    DiagnosticsContext m_context;
    DiagnosticsHost* m_host;
    std::unique_ptr<DiagnosticsHost> m_defaultHost;
    bool m_stopped = false;
    std::unique_ptr<TUpdateEngine> m_engine;
    QList<DiagnosticCheck> m_checks;
};

} // namespace vx::viewer
