#pragma once
// The installation-CD packager without its window: fills a folder with the installer
// ("Setup.exe"), the client updater ("Catalogs\TavroUpdater.exe"), each with its verified ".sig",
// "Autorun.inf" and per ticked data source a stored zip of its "*.KV" packages, then writes an
// ISO 9660 image of the folder beside it (folder name + ".iso"). A cancel leaves no half zip and
// no image.
#include "update/DataSources.h"
#include "update/UpdateEngine.h"

#include <QList>
#include <QString>

#include <memory>

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

class CdPackagerHost {
public:
    virtual ~CdPackagerHost() = default;
    // The "Status" page: shown when the work starts.
    virtual void showStatusPage() {}
    virtual void setStatusLine(const QString& text) { (void)text; }
    virtual void setNameLine(const QString& text) { (void)text; }
    // The line below the bar ("Please Wait...", N + "% completed").
    virtual void setPercentLine(const QString& text) { (void)text; }
    virtual void setCancelCaption(const QString& text) { (void)text; }
    virtual ProgressSink* progress() { return nullptr; }
    virtual void wait(int ms) { (void)ms; }
};

struct CdPackagerContext {
    UpdateContext engine;   // update location, settings, data-sources and work folders
    QString productVersion; // empty: the program's product version
    QString publicKeyHex;   // empty: the built-in key
};

struct CdSourceChoice {
    InstallerSourceNode node;
    bool available = false; // its data folder exists on this computer
    bool ticked = false;
};

class CdPackager {
public:
    enum class Outcome { NotStarted, Done, Cancelled };

    CdPackager(const CdPackagerContext& context, MessageBoxes* boxes, CdPackagerHost* host = nullptr);
    ~CdPackager();
    CdPackager(const CdPackager&) = delete;
    CdPackager& operator=(const CdPackager&) = delete;

    TUpdateEngine& engine() { return *m_engine; }

    // The nine nodes; a source is ticked exactly when its data folder exists.
    void FormCreate();
    QList<CdSourceChoice>& sources() { return m_sources; }
    void setTicked(const QString& recordId, bool ticked);
    // An empty box receives the desktop folder + "/Quelt Varnex CD".
    static QString edtPathEnter(const QString& text);

    bool writeImage = true; // "Also write a CD image (.iso file)"

    // The whole packaging into folder.
    Outcome btnOKClick(const QString& folder);
    // The cancel button and a close during the work: asks, and on Yes stops the work.
    bool askCancel();
    void Cancel();
    bool working() const { return m_working; }
    bool cancelled() const { return m_cancel; }

    // What the last run wrote.
    bool setupFetched() const { return m_setupOk; }
    bool updaterFetched() const { return m_updaterOk; }
    QString imagePath() const { return m_image; }

    static QString autorunText(const QString& productVersion);

private:
    bool fetchProgram(const QString& serverName, const QString& target);
    void PackageSourceFolder(const QString& cdFolder, const QString& sourceFolder);
    int box(const QString& text, int buttons, int defaultButton);

    CdPackagerContext m_context;
    MessageBoxes* m_boxes;
    CdPackagerHost* m_host;
    std::unique_ptr<CdPackagerHost> m_defaultHost;
    std::unique_ptr<TUpdateEngine> m_engine;
    QList<CdSourceChoice> m_sources;
    bool m_cancel = false;
    bool m_working = false;
    bool m_setupOk = false;
    bool m_updaterOk = false;
    QString m_image;
};

} // namespace vx::viewer
