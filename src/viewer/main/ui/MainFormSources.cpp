// The data-source list and the data-source switch of the main window.
#include "MainForm.h"

#include "viewer/main/DataSourceList.h"
#include "viewer/main/stored/StoredFiles.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/RegUtils.h"
#include "common/ui/MessageDialog.h"
#include "platform/Paths.h"
#include "update/UpdateLogFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

const QString kApp = QStringLiteral("App Settings");
const QString kStartup = QStringLiteral("Startup");
const QString kHighlighted = QStringLiteral("Highlighted");
constexpr TColor kPaleYellow = 0x00EEFFFF; // RGB 255, 255, 238 as $00BBGGRR
constexpr TColor kWhite = 0x00FFFFFF;

QString notAvailable(const QString& name) {
    return QStringLiteral("A valid catalog file is not available for \"") + name + QStringLiteral("\"?");
}

} // namespace

void TMainForm::buildSourceControls(QWidget* treePanel) {
    auto* row = new QWidget(treePanel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    CurrentDS = new QToolButton(row);
    CurrentDS->setObjectName(QStringLiteral("CurrentDS"));
    CurrentDS->setToolButtonStyle(Qt::ToolButtonTextOnly);
    CurrentDS->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = CurrentDS->font();
    f.setBold(true);
    CurrentDS->setFont(f);
    PartialListButton = new QToolButton(row);
    PartialListButton->setObjectName(QStringLiteral("PartialListButton"));
    PartialListButton->setText(QStringLiteral("..."));
    PartialListButton->setToolTip(QStringLiteral("Click to adjust the file subscription settings...|"));
    layout->addWidget(CurrentDS, 1);
    layout->addWidget(PartialListButton);
    static_cast<QVBoxLayout*>(treePanel->layout())->addWidget(row);
    menuCurrentDS = new QMenu(this);
    menuCurrentDS->setObjectName(QStringLiteral("menuCurrentDS"));
    HighlightLogsMenu = menuCurrentDS->addMenu(QStringLiteral("Highlight files downloaded in the update of"));
    connect(menuCurrentDS, &QMenu::aboutToShow, this, &TMainForm::menuCurrentDSPopup);
    connect(CurrentDS, &QToolButton::clicked, this,
            [this] { menuCurrentDS->popup(CurrentDS->mapToGlobal(QPoint(0, CurrentDS->height()))); });
    connect(PartialListButton, &QToolButton::clicked, this, [this] {
        if (m_session->env().openUpdateSettings)
            m_session->env().openUpdateSettings();
    });
    LoadingPanel = new QLabel(treePanel);
    LoadingPanel->setObjectName(QStringLiteral("LoadingPanel"));
    LoadingPanel->setAlignment(Qt::AlignCenter);
    LoadingPanel->setStyleSheet(QStringLiteral("background: white; color: #333333; font-weight: bold;"));
    LoadingPanel->hide();

    TreePopUpMenu = new QMenu(this);
    TreePopUpMenu->setObjectName(QStringLiteral("TreePopUpMenu"));
    SelectUponOpeningMI = TreePopUpMenu->addAction(QStringLiteral("Select Upon Opening"));
    SelectUponOpeningMI->setCheckable(true);
    ExpandUponOpeningMI = TreePopUpMenu->addAction(QStringLiteral("Expand Upon Opening"));
    ExpandUponOpeningMI->setCheckable(true);
    GoToSelectUponOpeningMI = TreePopUpMenu->addAction(QStringLiteral("Go To Select Upon Opening Item"));
    GoToSelectUponOpeningMI->setVisible(false);
    connect(TreePopUpMenu, &QMenu::aboutToShow, this, &TMainForm::TreePopUpMenuPopup);
    connect(SelectUponOpeningMI, &QAction::triggered, this, &TMainForm::SelectUponOpeningMIClick);
    connect(ExpandUponOpeningMI, &QAction::triggered, this, &TMainForm::ExpandUponOpeningMIClick);
}

void TMainForm::wireTrees() {
    TDCCustomTreeView& catalogs = m_session->Catalogs;
    catalogs.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_catalogsEvents)
            CatalogsChanging(node, allow);
    };
    catalogs.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_catalogsEvents)
            CatalogsChange(node);
    };
    // Groups never collapse.
    catalogs.OnCollapsing = [this](TDCCustomTreeView*, TDCTreeNode*, bool& allow) {
        if (m_catalogsEvents)
            allow = false;
    };
    TDCCustomTreeView& tree = m_session->Tree;
    tree.OnChanging = [this](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        if (m_treeEvents)
            TreeChanging(node, allow);
    };
    tree.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        if (m_treeEvents)
            TreeChange(node);
    };
    // An expanded folder shows its last child, then itself.
    tree.OnExpanded = [](TDCCustomTreeView*, TDCTreeNode* node) {
        if (TDCTreeNode* last = node->GetLastChild())
            last->MakeVisible();
        node->MakeVisible();
    };
    CatalogsView->viewport()->installEventFilter(this);
    TreeView->viewport()->installEventFilter(this);
    TreeView->installEventFilter(this);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { TreePopUpMenu->popup(TreeView->mapToGlobal(p)); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched != LL->viewport()) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched == CatalogsView->viewport() && m_catalogsEvents)
            CatalogsMouseDown(me->position().toPoint());
        else if (watched == TreeView->viewport() && m_treeMouse)
            TreeMouseDown();
    } else if (event->type() == QEvent::KeyPress && watched == TreeView && m_treeEvents) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            QTimer::singleShot(0, this, [this, key] { TreeKeyDown(key); });
    } else if (LL && (watched == LookupEdit || watched == static_cast<QObject*>(LL) || watched == LL->viewport())) {
        return lookupEventFilter(watched, event);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::modifierHeld(Qt::KeyboardModifier m) const {
    const Qt::KeyboardModifiers held =
        keyboardModifiers ? keyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    return held.testFlag(m);
}

void TMainForm::LoadDataSourceList() {
    ViewerSession& s = *m_session;
    m_catalogsEvents = false;
    const DataSourceListLoad r = s.loadDataSourceList(storedCatalogFile());
    s.Catalogs.FullExpand(); // groups never collapse
    m_catalogsEvents = true;
    CatalogsView->UpdateScrollBars();
    if (r.defaultFailed && !r.dataSourcesDirMissing)
        DisableInterface();
    if (r.dataSourcesDirMissing) {
        button(QStringLiteral("Update"))->setEnabled(false);
        if (QAction* a = menuItem(QStringLiteral("Check for Updates")))
            a->setEnabled(false);
    }
}

QString TMainForm::selectedSourceId() const {
    const TQueltTreeNode* n = AsQuelt(m_session->Catalogs.GetSelected());
    return n ? n->Record_ID : QString();
}

bool TMainForm::selectedSourceIs(const QString& id) const {
    return selectedSourceId() == id;
}

void TMainForm::CatalogsChanging(TDCTreeNode* node, bool& allow) {
    ViewerSession& s = *m_session;
    if (s.guards().FSearching) {
        cancelSearch();
        for (int i = 0; i < 10; ++i) {
            s.env().wait(250);
            if (!s.guards().FSearching)
                break;
        }
    }
    if (indexerRunning()) {
        stopIndexer();
        if (indexerRunning()) {
            allow = false;
            return;
        }
    }
    const TQueltTreeNode* source = AsQuelt(node);
    if (!source || source->Filename.isEmpty())
        return; // a group
    QString name = source->Filename;
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    const auto folder = sourceFolderPath(s.folders().FDataSourcesDir, source->Filename);
    if (folder && findInFolder(*folder, QStringLiteral("Catalog.man")))
        return;
    // Shared data is someone else's: nothing is fetched over it.
    if (folder && !s.folders().FNetworkData && s.updateEngine().FetchSourceManifest(source->Filename)) {
        message(QStringLiteral("The catalog file for \"") + name +
                    QStringLiteral("\" was currupt and a new file has been downloaded. Subscription settings for the "
                                   "file will need to be set again.\r\n\r\nClick \"Update\", \"Update Settings\" to "
                                   "configure the subscription settings."),
                MsgType::Information);
        return;
    }
    message(notAvailable(name), MsgType::Information);
    allow = false;
}

void TMainForm::CatalogsChange(TDCTreeNode*) {
    DSChange->stop();
    DSChange->setInterval(catalogsChangeDelay(m_repeatedChange));
    DSChange->start();
    m_repeatedChange = true;
}

void TMainForm::CatalogsMouseDown(const QPoint& pos) {
    TDCTreeNode* hit = m_session->Catalogs.GetNodeAt(pos.x(), pos.y());
    if (hit && hit == m_session->Catalogs.GetSelected())
        CatalogsChange(hit);
}

void TMainForm::saveHighlights() {
    ViewerSession& s = *m_session;
    if (s.Tree.GetCount() == 0 || s.source().FSourceName.isEmpty())
        return;
    try {
        const bool keep = ReadRegBool(kApp, QStringLiteral("Keep Files Highlighted"), true);
        WriteRegString(kHighlighted, s.source().FSourceName, keep ? highlightStoreText(s.Tree) : QString());
    } catch (...) {
    }
}

void TMainForm::DSChangeTimer() {
    ViewerSession& s = *m_session;
    DSChange->stop();
    saveHighlights();
    TQueltTreeNode* source = AsQuelt(s.Catalogs.GetSelected());
    if (!source || source->Record_ID.isEmpty()) {
        message(QStringLiteral("An unexpected error has occured and it is reccommended that you restart the software."),
                MsgType::Error);
        return;
    }
    if (source->HasChildren() || source->GetCount() > 0) {
        // A group: back to the loaded source, nothing reloaded.
        m_catalogsEvents = false;
        const int loaded = CatalogsView->property("vxTag").toInt();
        if (loaded >= 0 && loaded < s.Catalogs.GetCount())
            s.Catalogs.SetSelected(s.Catalogs.GetItem(loaded));
        m_catalogsEvents = true;
        setToolbarEnabled(true);
        return;
    }
    CurrentDS->setEnabled(false);
    CatalogsView->setProperty("vxTag", source->GetAbsoluteIndex());
    closePages();
    QCoreApplication::processEvents();
    resetStatusBar();
    QString name = source->Filename;
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    const auto folder = sourceFolderPath(s.folders().FDataSourcesDir, source->Filename);
    s.openSource(folder ? *folder + QLatin1Char('/') : QString(), name, source->Record_ID.toInt());
    CurrentDS->setText(name);
    LoadingPanel->setText(name + QStringLiteral("\n\nLoading, Please Wait..."));
    LoadingPanel->setGeometry(TreeView->geometry());
    LoadingPanel->show();
    LoadingPanel->raise();
    const QString searchHint = QStringLiteral("Search ") + name + QStringLiteral(" Files| Search the ") + name +
                               QStringLiteral(" files for text or by the last modified date");
    button(QStringLiteral("Search"))->setToolTip(searchHint);
    button(QStringLiteral("Favorites"))
        ->setToolTip(name + QStringLiteral(" Favorites| Show your list of favorite files for ") + name);
    QCoreApplication::processEvents();
    m_treeEvents = false;
    m_treeMouse = false;

    bool partial = false;
    if (!folder) {
        // A folder name that is not a plain name reaches no file.
        s.Tree.Items().Clear();
        LoadingPanel->hide();
        CurrentDS->setEnabled(true);
        setToolbarEnabled(true);
        message(notAvailable(name), MsgType::Information);
        return;
    }
    const auto found = findInFolder(*folder, QStringLiteral("Catalog.man"));
    if (found) {
        bool loaded = false;
        try {
            s.Tree.Items().Clear();
            loaded = s.Tree.LoadFromFile(*found).ok();
        } catch (...) {
            loaded = false;
        }
        if (loaded) {
            bool hadAction = false;
            for (int i = 0; i < s.Tree.GetCount(); ++i) {
                TQueltTreeNode* n = s.Tree.GetItem(i);
                if (n && !n->Action.isEmpty()) {
                    hadAction = true;
                    n->Action.clear();
                }
            }
            // Shared data keeps its manifest: the cleared actions stay in memory.
            if (hadAction && !s.folders().FNetworkData)
                s.Tree.SaveToFile(*found, QStringLiteral("1.0"));
            if (!QFileInfo::exists(s.folders().FAppDataDir + QStringLiteral("Search Indexes/") + name +
                                   QStringLiteral(".idx")))
                createSearchIndex(name);
            if (s.env().clearSearchHighlights)
                s.env().clearSearchHighlights();
        } else {
            s.Tree.Items().Clear();
            bool fetched = false;
            if (!s.folders().FNetworkData) {
                QFile::remove(*found);
                if (const auto idx = checkedJoin(s.folders().FAppDataDir + QStringLiteral("Search Indexes"),
                                                 name + QStringLiteral(".idx")))
                    QFile::remove(*idx);
                fetched = s.updateEngine().FetchSourceManifest(source->Filename);
            }
            const auto again = fetched ? findInFolder(*folder, QStringLiteral("Catalog.man")) : std::nullopt;
            if (!again || !s.Tree.LoadFromFile(*again).ok()) {
                s.Tree.Items().Clear();
                LoadingPanel->hide();
                CurrentDS->setEnabled(true);
                setToolbarEnabled(true);
                message(notAvailable(name), MsgType::Information);
                return;
            }
            message(QStringLiteral("The catalog file for \"") + name +
                        QStringLiteral("\" was currupt and a new file has be downloaded. Subscription settings for "
                                       "the file will need to be set again.\r\n\r\nClick \"Update\", \"Settings and "
                                       "Preferences\" to adjust the subscription settings."),
                    MsgType::Information);
        }
        try {
            s.Tree.Items().BeginUpdate();
            CataloguePruneOptions o;
            o.sourceDir = s.source().FSourceDir;
            o.deletePackages = !s.folders().FNetworkData;
            o.doHighlight = ReadRegBool(kApp, QStringLiteral("Do Highlight Updated"), true);
            o.highlightText = ReadRegString(kHighlighted, name, QString());
            o.highlightColor = s.display().FHighlightColor;
            partial = pruneCatalogue(s.Tree, o).partial;
            s.Tree.Items().EndUpdate();
            s.Tree.FullCollapse();
            s.Tree.SetColor(kWhite);
        } catch (...) {
        }
    } else {
        s.Tree.Items().Clear();
    }
    TreeView->UpdateScrollBars();
    if (s.env().loadFavorites)
        s.env().loadFavorites(name);
    m_treeEvents = true;
    m_history.clear();
    rebuildHistoryMenu();
    try {
        if (!s.source().FStartupItemId.isEmpty()) {
            GoToItem(s.source().FStartupSourceId, s.source().FStartupItemId);
        } else if (const QString def = ReadRegString(kStartup, name + QStringLiteral(" - Default"), QString());
                   !def.isEmpty()) {
            s.requestStartItem(source->Record_ID, def);
            GoToItem(s.source().FStartupSourceId, s.source().FStartupItemId);
        } else if (TDCTreeNode* first = s.Tree.Items().GetFirstNode()) {
            m_programmatic = true;
            s.Tree.SetSelected(first);
            m_programmatic = false;
        }
        // Looked for in its own source, found or not: a pending item does not outlive the switch.
        if (s.source().FStartupSourceId == source->Record_ID) {
            s.clearStartItem();
        }
        const QString expanded = ReadRegString(kStartup, name + QStringLiteral(" - Expanded"), QString());
        if (!expanded.isEmpty()) {
            for (int i = 0; i < s.Tree.GetCount(); ++i) {
                TQueltTreeNode* n = s.Tree.GetItem(i);
                if (n && n->GetCount() > 0 && containsId(expanded, n->Record_ID))
                    n->Expand(false);
            }
        }
    } catch (...) {
    }
    TreeView->UpdateScrollBars();
    if (LookupEdit->text().trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) != 0 &&
        !LookupEdit->text().isEmpty())
        RunLookupByName(this);
    button(QStringLiteral("History"))->setEnabled(false);
    QString viewed = source->Filename;
    if (const qsizetype slash = viewed.indexOf(QLatin1Char('\\')); slash >= 0)
        viewed.remove(slash, 1);
    button(QStringLiteral("History"))->setToolTip(QStringLiteral("| Previously Viewed ") + viewed);
    deleteEarlierIndex(name);
    QDir().rmdir(s.folders().FAppDataDir + QStringLiteral("Search Indexes"));
    if (s.env().showAnnouncement)
        s.env().showAnnouncement();
    m_partialList = partial;
    if (partial) {
        s.Tree.SetColor(kPaleYellow);
        PartialListButton->setToolTip(QStringLiteral(
            "Displaying a Partial List of Products<BR><BR>Click to adjust the file subscription settings...|"));
        if (!s.guards().FMenuOpen && !ReadRegString(kApp, QStringLiteral("Location"), QString()).isEmpty() &&
            ReadRegBool(kApp, QStringLiteral("Display Partial Product List Warning"), true))
            PartialListTimer->start(1000);
    } else {
        s.Tree.SetColor(kWhite);
        PartialListButton->setToolTip(QStringLiteral("Click to adjust the file subscription settings...|"));
    }
    TreeView->viewport()->update();
    LoadingPanel->hide();
    CurrentDS->setEnabled(true);
    if (!s.guards().FPageLoading && !TreeNodeChange->isActive())
        setToolbarEnabled(true); // a source without nodes opens no page that would
    startIndexer();
}

void TMainForm::PartialListTimerTimer() {
    PartialListTimer->stop();
    TMessageDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Partial List of Available Products..."));
    dialog.MessageLabel->setText(
        QStringLiteral("The product tree subscription settings are configured to display a partial list of "
                       "products.\r\n\r\nTo change the subscription settings, click the menu item \"Update ") +
        QChar(0x2013) +
        QStringLiteral(" Update Settings\" and then click the \"File Subscriptions...\" button beside the selected "
                       "data source."));
    dialog.SetDoNotShowSetting(RegistryDoNotShowSetting(kApp, QStringLiteral("Display Partial Product List Warning")));
    dialog.Arrange(185, false);
    if (runDialog) {
        if (runDialog(dialog) == QDialog::Accepted && dialog.DoNotShowAgain->isChecked())
            WriteRegBool(kApp, QStringLiteral("Display Partial Product List Warning"), false);
    } else {
        dialog.Execute();
    }
}

void TMainForm::DataSourcesMenuPopup(QMenu* menu) {
    menu->clear();
    ViewerSession& s = *m_session;
    for (int i = 0; i < s.Catalogs.GetCount(); ++i) {
        TQueltTreeNode* n = s.Catalogs.GetItem(i);
        if (!n)
            continue;
        if (n->GetCount() > 0 || n->Filename.isEmpty()) {
            if (i > 0)
                menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString(n->Filename).remove(QLatin1Char('\\')));
        a->setData(i);
        a->setCheckable(true);
        a->setChecked(n == s.Catalogs.GetSelected());
        connect(a, &QAction::triggered, this, [this, i] { DataSourceClick(i); });
    }
}

void TMainForm::DataSourceClick(int index) {
    ViewerSession& s = *m_session;
    setToolbarEnabled(false);
    setButtonsEnabled({"Print", "Full Screen", "PDF"}, false);
    setItemsEnabled({"&Print", "Print", "Print Preview...", "&Find...", "Full Screen", "Save &As PDF..."}, false);
    QCoreApplication::processEvents();
    if (index < 0 || index >= s.Catalogs.GetCount()) {
        setToolbarEnabled(true);
        return;
    }
    TQueltTreeNode* n = s.Catalogs.GetItem(index);
    if (n == s.Catalogs.GetSelected()) {
        CatalogsChange(n);
    } else {
        s.Catalogs.SetSelected(n);
        if (s.Catalogs.GetSelected() != n)
            setToolbarEnabled(true); // refused: nothing else gives the toolbar back
    }
}

void TMainForm::menuCurrentDSPopup() {
    HighlightLogsMenu->clear();
    const ViewerSession& s = *m_session;
    if (s.folders().FAppDataDir.isEmpty())
        return;
    for (const UpdateLogMenuItem& item : UpdateLogMenuItems(s.folders().FAppDataDir)) {
        // The item keeps its file: a run may change the list before the click.
        QAction* a = HighlightLogsMenu->addAction(item.caption);
        a->setData(item.path);
    }
}

void TMainForm::TreePopUpMenuPopup() {
    try {
        const ViewerSession& s = *m_session;
        const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
        const QString id = n ? n->Record_ID : QString();
        const QString expanded =
            ReadRegString(kStartup, s.source().FSourceName + QStringLiteral(" - Expanded"), QString());
        const QString def = ReadRegString(kStartup, s.source().FSourceName + QStringLiteral(" - Default"), QString());
        ExpandUponOpeningMI->setChecked(containsId(expanded, id));
        ExpandUponOpeningMI->setText(QStringLiteral("Expand When Opening ") + s.source().FSourceName);
        ExpandUponOpeningMI->setEnabled(n && n->GetCount() > 0);
        SelectUponOpeningMI->setChecked(containsId(def, id));
        SelectUponOpeningMI->setText(QStringLiteral("Select When Opening ") + s.source().FSourceName);
    } catch (...) {
    }
}

void TMainForm::SelectUponOpeningMIClick() {
    const ViewerSession& s = *m_session;
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    // The action has toggled already: checked now means it was not before.
    const bool wasChecked = !SelectUponOpeningMI->isChecked();
    WriteRegString(kStartup, s.source().FSourceName + QStringLiteral(" - Default"),
                   wasChecked || !n ? QString() : n->Record_ID);
    GoToSelectUponOpeningMI->setVisible(false);
    GoToSelectUponOpeningMI->setEnabled(false);
}

void TMainForm::ExpandUponOpeningMIClick() {
    const ViewerSession& s = *m_session;
    const QString key = s.source().FSourceName + QStringLiteral(" - Expanded");
    QString v = ReadRegString(kStartup, key, QString());
    const bool wasChecked = !ExpandUponOpeningMI->isChecked();
    try {
        const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
        if (n && wasChecked) {
            QStringList ids{n->Record_ID};
            const int last = n->GetAbsoluteIndex() + n->DescendantCount();
            for (int i = n->GetAbsoluteIndex() + 1; i <= last && i < s.Tree.GetCount(); ++i)
                if (const TQueltTreeNode* d = s.Tree.GetItem(i); d && d->GetCount() > 0)
                    ids.append(d->Record_ID);
            v = removeIds(v, ids);
        } else if (n) {
            QStringList ancestors;
            for (const TDCTreeNode* p = n->Parent(); p; p = p->Parent())
                if (const TQueltTreeNode* q = AsQuelt(p))
                    ancestors.append(q->Record_ID);
            v = addExpandedIds(v, n->Record_ID, ancestors);
        }
    } catch (...) {
    }
    WriteRegString(kStartup, key, tidyIdList(v));
}

} // namespace vx::viewer
