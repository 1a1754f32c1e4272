/*
 * Holds the state of a setup wizard and the rules between its pages. That state covers the current
 * page, button states and captions, the chosen product (client or gateway), its three target
 * folders and a tree of data sources the user ticks. Handlers named after wizard controls set
 * public fields and call changed() so the view redraws; dialogs and focus go through an
 * InstallerHost, which the model creates itself when given none. setPage applies the generic
 * button state first and then the page's own rules. Ticking or configuring a source re-measures
 * the space needed in the three folders, and Next stays off on the Options page while any folder
 * is short.
 */
#include "InstallerModel.h"

#include "InstallerPayload.h"

#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "update/DataSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vx::setup {

namespace {

// The retirement date stamped on every source node, in the constructor and again in FormCreate.
constexpr TDateTime kRetiredSince = 36161; // 1 January 1999

const QStringList& pageNames() {
    // Indexed by page number, so the order here must follow the page constants up to kPageCount.
    static const QStringList names{QStringLiteral("Welcome"),     QStringLiteral("License"),
                                   QStringLiteral("InstallType"), QStringLiteral("DataRetrievalLocation"),
                                   QStringLiteral("Options"),     QStringLiteral("Location"),
                                   QStringLiteral("Shortcuts"),   QStringLiteral("Installing"),
                                   QStringLiteral("Finished")};
    return names;
}

// Program names the older-installation check looks for.
const QStringList& installedProgramNames() {
    // Index 0 is the client's program and 1 the gateway's; programFile picks by this order.
    static const QStringList names{QStringLiteral("varnex"), QStringLiteral("varnex-gateway")};
    return names;
}

} // namespace

QString pageName(int page) {
    // Out-of-range pages give an empty name rather than reaching at().
    return page >= 0 && page < kPageCount ? pageNames().at(page) : QString();
}

InstallerModel::InstallerModel(InstallerContext context, InstallerHost* host)
    : m_context(std::move(context)), m_host(host), m_catalogs(std::make_unique<TQueltTree>()) {
    // A default host is owned here when none is given, so m_host is never null after construction.
    if (!m_host) {
        m_ownHost = std::make_unique<InstallerHost>();
        m_host = m_ownHost.get();
    }
    RegisterQueltTreeNode();
    TQueltTreeNode* group = nullptr;
    for (const InstallerSourceNode& node : installerSourceTree()) {
        // Groups go to the top level and become the parent of the sources that follow, until the
        // next group. Example: group A, s1, s2, group B, s3 gives A{s1, s2} and B{s3}. Sources
        // before any group land at the top level.
        TQueltTreeNode* n = m_catalogs->AddChild(node.group ? nullptr : group, node.caption);
        n->Record_ID = node.recordId;
        // Written as "Catalogs.dat" as the update protocol lays it out: groups bold, sources with
        // their check box, so the update settings can add and drop sources later.
        if (node.group) {
            TDCFont bold = m_catalogs->Font();
            bold.Color = TDCColors::clWindowText;
            bold.Styles |= TDCFont::fsBold;
            n->SetFont(bold);
            group = n;
            continue;
        }
        n->SetNodeType(ntCheckBox);
        n->SetState(cbUnchecked);
        n->Filename = node.dataFolder + QLatin1Char('\\');
        // Signature holds the source's size in bytes as text; dataNeed sums it for ticked sources
        // and btnModifyClick replaces it.
        n->Signature = QString::number(node.size);
        n->Discontinued = true;
        n->Discontinued_Date = kRetiredSince;
    }
    // Three empty entries in the order UpdateSpaceRequirements fills: program, app data, data.
    m_space = {{QString(), 0}, {QString(), 0}, {QString(), 0}};
}

InstallerModel::~InstallerModel() = default;

QString InstallerModel::installerFolder() const {
    return QFileInfo(m_context.installerFile).absolutePath();
}

QString InstallerModel::defaultSilentFolder() {
    return toSystemPath(specialFolderPath(SpecialFolder::Desktop)) +
           QStringLiteral("\\Quelt Varnex Silent Install Files\\");
}

QString InstallerModel::defaultInstallPath(Product product) {
    // Default paths keep placeholders such as %PROGRAM_FILES%; the folder getters below expand
    // them.
    return product == Product::Client ? QStringLiteral("%PROGRAM_FILES%\\Quelt Varnex\\")
                                      : QStringLiteral("%PROGRAM_FILES%\\Quelt Varnex Gateway\\");
}

// A per-user installation cannot write the machine folder: the client keeps its data with the user.
QString InstallerModel::defaultAppDataPath(Product product) {
    return product == Product::Client ? QStringLiteral("%APPDATA%\\Quelt Varnex\\")
                                      : QStringLiteral("%COMMON_APPDATA%\\Quelt Varnex Gateway\\");
}

QString InstallerModel::defaultDataPath(Product product) {
    return product == Product::Client ? QStringLiteral("%APPDATA%\\Quelt Varnex\\Catalogs\\")
                                      : QStringLiteral("%COMMON_APPDATA%\\Quelt Varnex Gateway\\Catalogs\\");
}

qint64 InstallerModel::programNeed(Product product) {
    // Fixed floors in bytes; UpdateSpaceRequirements takes the larger of these and the payload's
    // written size.
    return product == Product::Client ? 3072000 : 1667072;
}

qint64 InstallerModel::appDataNeed(Product product) {
    return product == Product::Client ? 56139776 : 45056;
}

QString InstallerModel::productCaption() const {
    return QLatin1String(product == Product::Client ? kProductCaption : kGatewayCaption);
}

QString InstallerModel::launchCaption() const {
    return product == Product::Client ? QStringLiteral("Launch the Quelt Varnex App upon close")
                                      : QStringLiteral("Launch the Quelt Varnex Gateway App upon close");
}

QString InstallerModel::programFolder() const {
    // Expanded and ending in a backslash, so callers can append file names directly.
    return SetTrailingBackslash(ExpandPathPlaceholders(installPath));
}
QString InstallerModel::appDataFolder() const {
    return SetTrailingBackslash(ExpandPathPlaceholders(appDataPath));
}
QString InstallerModel::dataFolder() const {
    return SetTrailingBackslash(ExpandPathPlaceholders(dataPath));
}

QString InstallerModel::programFile() const {
    return toNativeFolder(programFolder()) + installedProgramNames().at(product == Product::Client ? 0 : 1);
}

void InstallerModel::setDefaultPaths() {
    // All three paths are overwritten, so switching product discards paths the user typed.
    installPath = defaultInstallPath(product);
    appDataPath = defaultAppDataPath(product);
    dataPath = defaultDataPath(product);
}

void InstallerModel::FormCreate() {
    m_page = pgWelcome;
    cancelFlag = false;
    // Unattended runs hide the buttons from the start.
    if (unattended())
        buttonsOutOfSight = true;
    setDefaultPaths();
    productVersionLabel = QStringLiteral("Version ") + m_context.productVersion;
    // Only sources have a Filename; groups never get one, so this touches sources alone.
    for (int i = 0; i < m_catalogs->GetCount(); ++i)
        if (TQueltTreeNode* n = m_catalogs->GetItem(i))
            if (!n->Filename.isEmpty())
                n->Discontinued_Date = kRetiredSince;
    UpdateWizardButtons();
    changed();
}

QString InstallerModel::edtPathExit(const QString& path) {
    // Placeholders are collapsed back so the stored path matches the form of the defaults.
    return SetTrailingBackslash(CollapsePathPlaceholders(path.trimmed()));
}

void InstallerModel::UpdateWizardButtons() {
    // Next is on and shown on every page but Finished, and Back on every page but Welcome.
    // nbMainPageChanged may then narrow these.
    nextEnabled = nextVisible = m_page != pgFinished;
    backEnabled = m_page != pgWelcome;
    if (!unattended() && nextEnabled)
        m_host->focus(QStringLiteral("Next"));
}

void InstallerModel::setPage(int page) {
    // Out-of-range pages are ignored, so stepping past either end does nothing.
    if (page < 0 || page >= kPageCount)
        return;
    m_page = page;
    UpdateWizardButtons();
    // This runs after UpdateWizardButtons so the page rules below override the generic state.
    nbMainPageChanged();
    changed();
}

void InstallerModel::nbMainPageChanged() {
    switch (m_page) {
    case pgLicense:
        m_host->focus(QStringLiteral("License"));
        // Next follows the acceptance, so leaving and returning to the license keeps the user's
        // answer.
        nextEnabled = licenseAccepted;
        break;
    case pgInstallType:
        m_host->focus(QStringLiteral("Viewer"));
        break;
    case pgDataRetrievalLocation:
        m_host->focus(QStringLiteral("Internet"));
        // Next needs either internet retrieval or an alternate folder holding Catalogs.dat.
        nextEnabled = internet || alternateHoldsList();
        break;
    case pgOptions:
        m_host->focus(QStringLiteral("Catalogs"));
        // This selects tree row 1, sets configureEnabled from it, then measures space. That
        // measurement may warn before Next is decided.
        CatalogsChange(1);
        UpdateSpaceRequirements();
        // Adds to UpdateSpaceRequirements' rule that the ticked sources must need some data at
        // all: with nothing ticked, Next stays off.
        nextEnabled = dataNeed() != 0 && spaceEnough();
        break;
    case pgLocation:
        m_host->focus(QStringLiteral("Location"));
        nextCaption = QStringLiteral("&Next");
        break;
    case pgShortcuts:
        m_host->focus(QStringLiteral("StartMenu"));
        nextCaption =
            product == Product::Client && silentInstall ? QStringLiteral("&Save") : QStringLiteral("&Install");
        break;
    case pgInstalling:
        // Both buttons are turned off and hidden while installing.
        nextEnabled = backEnabled = false;
        buttonsOutOfSight = true;
        break;
    default:
        break;
    }
}

void InstallerModel::GoToNextPage() {
    // Either program name in the target folder counts as an older installation, whichever product
    // was chosen.
    if (m_page == pgInstallType) {
        const QString folder = toNativeFolder(programFolder());
        bool older = false;
        for (const QString& name : installedProgramNames())
            older = older || QFileInfo(folder + name).isFile();
        if (older) {
            // Unattended runs do not overwrite: they log the three folders and stop.
            if (unattended()) {
                log(QStringLiteral("  An older version of the application already exist in this directory"));
                log(QStringLiteral("  Directory to store the executable file = ") + programFolder());
                log(QStringLiteral("  Directory to store the application data files = ") + appDataFolder());
                log(QStringLiteral("  Directory to store the data files = ") + dataFolder());
                stop();
                return;
            }
            // A client silent install does not ask about the existing program; only an empty
            // silent folder holds the wizard, which refills it with the default (without the
            // trailing backslash) and focuses it.
            if (product == Product::Client && silentInstall) {
                if (silentFolder.trimmed().isEmpty()) {
                    m_host->message(QStringLiteral("Enter a path and folder to store the Silent Install file to."),
                                    MsgType::Error, mbOK, mbOK);
                    silentFolder = StripTrailingBackslash(defaultSilentFolder());
                    m_host->focus(QStringLiteral("SilentFolder"));
                    changed();
                    return;
                }
            } else {
                const int answer = m_host->message(
                    QStringLiteral("An older version of the ") + productCaption() +
                        QStringLiteral(" already exist in this directory!\r\n\r\nDo you want to continue and overwrite "
                                       "the current installation?."),
                    MsgType::Confirmation, mbOK | mbCancel, mbOK);
                // Cancel keeps the wizard on this page.
                if (answer == mbCancel)
                    return;
            }
        }
        // The gateway skips the retrieval page; btnBackClick mirrors this jump.
        setPage(product == Product::Gateway ? pgOptions : pgDataRetrievalLocation);
        return;
    }
    if (m_page < pgFinished)
        setPage(m_page + 1);
}

void InstallerModel::btnBackClick() {
    // Back from Options goes straight to InstallType for the gateway, matching the skipped page.
    if (m_page == pgOptions && product == Product::Gateway)
        setPage(pgInstallType);
    else if (m_page > pgWelcome)
        setPage(m_page - 1);
}

bool InstallerModel::btnCancelClick() {
    // When the button already reads "&Close" no confirmation is asked. A No answer returns false
    // and leaves cancelFlag unset.
    if (cancelCaption != QLatin1String("&Close") &&
        m_host->message(QStringLiteral("Do you want to cancel the installation and Exit?"), MsgType::Confirmation,
                        mbYes | mbNo, mbNo) == mbNo)
        return false;
    cancelFlag = true;
    // After the flag is set, the host is asked to wait 500 ms before true is returned.
    m_host->wait(500);
    return true;
}

void InstallerModel::rdoAcceptClick() {
    licenseAccepted = true;
    nextEnabled = true;
    changed();
}

void InstallerModel::rdoDoNotAcceptClick() {
    licenseAccepted = false;
    nextEnabled = false;
    changed();
}

void InstallerModel::rdoViewerClick() {
    product = Product::Client;
    setDefaultPaths();
    silentPanelVisible = true;
    changed();
}

void InstallerModel::rdoGatewayClick() {
    product = Product::Gateway;
    // The gateway never shows the retrieval page, so internet retrieval is forced and silent
    // install turned off.
    rdoInternetClick();
    setDefaultPaths();
    silentPanelVisible = false;
    silentInstall = false;
    changed();
}

void InstallerModel::SilentInstallCBClick(bool ticked) {
    silentInstall = ticked;
    if (ticked) {
        m_host->focus(QStringLiteral("SilentFolder"));
        m_host->message(
            QStringLiteral(
                "The configuration settings from the install will be saved to a file\r\nfor running as a "
                "silent install.  Make the choices for how you want\r\nthe installer to run and a .cfg file "
                "will be created that reflects\r\nthose preferences.  Once the installer is executed with "
                "the .cfg file\r\npresent, the install will take place without user interaction.\r\n\r\nEnter "
                "the folder you want the silent install files saved to."),
            MsgType::Information, mbOK, mbOK);
        // Unticking keeps whatever folder text was entered.
        if (silentFolder.trimmed().isEmpty())
            silentFolder = defaultSilentFolder();
    }
    changed();
}

void InstallerModel::rdoInternetClick() {
    internet = true;
    alternateEnabled = false;
    nextEnabled = true;
    changed();
}

void InstallerModel::rdoAlternateClick() {
    internet = false;
    alternateEnabled = true;
    nextEnabled = alternateHoldsList();
    m_host->focus(QStringLiteral("AlternateFolder"));
    changed();
}

bool InstallerModel::alternateHoldsList() const {
    const QString folder = alternateFolder.trimmed();
    // Two characters or fewer, such as "C:", are rejected before any lookup.
    if (folder.size() <= 2)
        return false;
    return findInFolder(toNativeFolder(folder), QStringLiteral("Catalogs.dat")).has_value();
}

void InstallerModel::editAlternateStorageLocationChange(const QString& text) {
    alternateFolder = text;
    // While typing only the length gates Next; the full check waits for
    // editAlternateStorageLocationExit.
    nextEnabled = text.size() > 2;
    changed();
}

void InstallerModel::editAlternateStorageLocationExit() {
    const QString text = SetTrailingBackslash(alternateFolder.trimmed());
    const QString native = toNativeFolder(text);
    if (text.size() <= 2 || !QFileInfo(native).isDir()) {
        nextEnabled = false;
    } else {
        // Both files must be present. Only then is the folder stored with a trailing backslash;
        // otherwise the typed text stays as it was.
        nextEnabled = findInFolder(native, QStringLiteral("Info.Tavro")).has_value() &&
                      findInFolder(native, QStringLiteral("Catalogs.dat")).has_value();
        if (nextEnabled)
            alternateFolder = text;
    }
    changed();
}

QList<SourceState> InstallerModel::sources() const {
    QList<SourceState> out;
    int index = 0;
    for (const InstallerSourceNode& node : installerSourceTree()) {
        // index counts groups too, in the same order the constructor adds nodes to m_catalogs.
        // Example: group, s1, s2 gives s1 index 1 and s2 index 2.
        if (!node.group)
            out << SourceState{index, node.resource, node.workFile, node.dataFolder};
        ++index;
    }
    return out;
}

void InstallerModel::CatalogsChange(int index) {
    m_selected = index;
    // An out-of-range index gives no node and turns Configure off, but m_selected still takes the
    // index.
    TQueltTreeNode* node = index >= 0 && index < m_catalogs->GetCount() ? m_catalogs->GetItem(index) : nullptr;
    configureEnabled = node && !node->Filename.isEmpty() && node->GetChecked();
    changed();
}

void InstallerModel::CatalogsMouseDown(int index) {
    TQueltTreeNode* node = index >= 0 && index < m_catalogs->GetCount() ? m_catalogs->GetItem(index) : nullptr;
    // Clicks on groups or outside the tree are ignored; anything else not caught below toggles the
    // tick.
    if (!node || node->Filename.isEmpty())
        return;
    // The first click on a ticked source selects it for "Configure..."; unticking takes a second.
    if (node->GetChecked() && index != m_selected) {
        CatalogsChange(index);
        return;
    }
    CatalogsCheckClick(index, !node->GetChecked());
}

bool InstallerModel::prepareWorkFile(const SourceState& source) {
    const QString workFile = m_context.workFolder + source.workFile;
    // An existing work file is reused, so an earlier configuration of the source survives untick
    // and retick.
    if (QFileInfo::exists(workFile))
        return true;
    const auto data = m_context.payload ? m_context.payload->resource(source.resource) : std::nullopt;
    // Readable by all once it is moved into the data folder: a gateway's Viewers read it there
    // (the work folder itself is private).
    if (!data || !atomicWriteFile(workFile, *data, 0644))
        return false;
    TQueltTree hidden;
    if (!hidden.LoadFromFile(workFile).ok())
        return false;
    // Every node starts subscribed and searched, with no search match, before the file is saved as
    // version "1.0".
    for (int i = 0; i < hidden.GetCount(); ++i)
        if (TQueltTreeNode* n = hidden.GetItem(i)) {
            n->Subscribe_To = true;
            n->Search = true;
            n->Search_Match = false;
        }
    return hidden.SaveToFile(workFile, QStringLiteral("1.0"));
}

void InstallerModel::CatalogsCheckClick(int index, bool ticked) {
    TQueltTreeNode* node = index >= 0 && index < m_catalogs->GetCount() ? m_catalogs->GetItem(index) : nullptr;
    if (!node || node->Filename.isEmpty())
        return;
    node->SetChecked(ticked);
    configureEnabled = ticked;
    // Only ticking prepares the work file; unticking leaves it in place.
    if (ticked)
        for (const SourceState& s : sources())
            if (s.index == index)
                prepareWorkFile(s);
    m_selected = index;
    UpdateSpaceRequirements();
    // Ticking never opens the way past a space shortage.
    nextEnabled = dataNeed() != 0 && spaceEnough();
    changed();
}

void InstallerModel::btnModifyClick() {
    TQueltTreeNode* node =
        m_selected >= 0 && m_selected < m_catalogs->GetCount() ? m_catalogs->GetItem(m_selected) : nullptr;
    // Configure needs a ticked source row as the selection and a configureSource callback in the
    // context.
    if (!node || node->Filename.isEmpty() || !node->GetChecked() || !m_context.configureSource)
        return;
    SourceState source;
    for (const SourceState& s : sources())
        if (s.index == m_selected)
            source = s;
    if (!prepareWorkFile(source))
        return;
    const QString workFile = m_context.workFolder + source.workFile;
    // A declined configuration leaves the size and space figures unchanged.
    if (!m_context.configureSource(workFile, *node))
        return;
    TQueltTree hidden;
    if (hidden.LoadFromFile(workFile).ok()) {
        qint64 sum = 0;
        for (int i = 0; i < hidden.GetCount(); ++i) {
            const TQueltTreeNode* n = hidden.GetItem(i);
            bool ok = false;
            // Only subscribed nodes with a positive numeric size count. Example: "100" subscribed,
            // "abc" subscribed and "50" unsubscribed sum to 100.
            const qint64 size = n && n->Subscribe_To ? n->Signature.toLongLong(&ok) : 0;
            if (ok && size > 0)
                sum += size;
        }
        // If the work file cannot be loaded, the previous size stays.
        node->Signature = QString::number(sum);
    }
    UpdateSpaceRequirements();
    changed();
}

qint64 InstallerModel::dataNeed() const {
    qint64 sum = 0;
    for (const SourceState& s : sources()) {
        const TQueltTreeNode* n = m_catalogs->GetItem(s.index);
        if (n && n->GetChecked())
            sum += qMax<qint64>(0, n->Signature.toLongLong());
    }
    return sum;
}

bool InstallerModel::spaceEnough() const {
    // measureSpace sets each entry's enough flag; all three must hold.
    for (const SpaceNeed& n : m_space)
        if (!n.enough)
            return false;
    return true;
}

void InstallerModel::UpdateSpaceRequirements() {
    // The fixed figures are a floor; the programs carried are larger than they were.
    const InstallerPayload* payload = m_context.payload;
    const bool client = product == Product::Client;
    // The payload's written size counts only when it exceeds the fixed floor; without a payload
    // the floor alone applies.
    const qint64 program =
        payload ? payload->writtenSize(client ? QStringList{"VX", "VX.sig"} : QStringList{"GATEWAY", "GATEWAY.sig"})
                : 0;
    // App data for the gateway uses its fixed figure only.
    const qint64 appData = payload && client ? payload->writtenSize({"AMERICAN", "AUTOCORRECT"}) : 0;
    m_space = {{installPath, qMax(programNeed(product), program)},
               {appDataPath, qMax(appDataNeed(product), appData)},
               {dataPath, dataNeed()}};
    // Paths are passed with placeholders still in them, together with the context's space probe.
    measureSpace(m_space, m_context.spaceProbe);
    if (m_page == pgOptions) {
        nextEnabled = spaceEnough();
        // Each ticked source measures again: one shortage is told once.
        const bool tell = !nextEnabled && !m_spaceWarned;
        m_spaceWarned = !nextEnabled;
        if (tell)
            m_host->message(QStringLiteral("You must have enough available free space to install!"), MsgType::Warning,
                            mbOK, mbOK);
    }
    changed();
}

} // namespace vx::setup
