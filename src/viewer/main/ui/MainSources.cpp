// The data-source list and the data-source switch of the main window.
#include "MainSources.h"

#include "catalog/stored/StoredFiles.h"
#include "common/scUtils.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/main/Log.h"
#include "viewer/main/PageRoad.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/ViewerSettingNames.h"
#include "common/ui/MessageDialog.h"
#include "platform/Result.h"
#include "update/UpdateLogFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace vs = viewersettings;

// The two timers are made only after buildControls, and neither starts here. DSChange starts on
// the first catalogue change, and CatalogsChange replaces its 50 ms interval each time.
// PartialListTimer starts only from showSwitchedSource.
MainSources::MainSources(ViewerSession& session, TreeHandlers handlers, const Placement& placement, Services services)
    : m_session(session), m_handlers(handlers), m_services(std::move(services)), m_window(placement.window),
      m_catalogsView(placement.catalogsView), m_treeView(placement.treeView) {
    buildControls(placement);
    // CatalogsChange stops and restarts this timer on every change, so a burst of changes inside
    // one interval ends in a single DSChangeTimer. DSChangeTimer stops it first, so it fires once
    // per burst.
    m_dsChange = new QTimer(this);
    m_dsChange->setObjectName(QStringLiteral("DSChange"));
    m_dsChange->setInterval(50);
    connect(m_dsChange, &QTimer::timeout, this, &MainSources::DSChangeTimer);
    // PartialListTimerTimer stops this timer before it shows its dialog, so each start gives at
    // most one warning.
    m_partialListTimer = new QTimer(this);
    m_partialListTimer->setObjectName(QStringLiteral("PartialListTimer"));
    m_partialListTimer->setInterval(1000);
    connect(m_partialListTimer, &QTimer::timeout, this, &MainSources::PartialListTimerTimer);
}

// The tree panel must already have a QVBoxLayout, because the static_cast assumes it. The row of
// the caption button and the "..." button goes in as the layout's last item, and the loading panel
// and the three menus are created alongside it.
void MainSources::buildControls(const Placement& placement) {
    QWidget* treePanel = placement.treePanel;
    auto* row = new QWidget(treePanel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_currentDS = new QToolButton(row);
    m_currentDS->setObjectName(QStringLiteral("CurrentDS"));
    m_currentDS->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_currentDS->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = m_currentDS->font();
    f.setBold(true);
    m_currentDS->setFont(f);
    m_partialListButton = new QToolButton(row);
    m_partialListButton->setObjectName(QStringLiteral("PartialListButton"));
    m_partialListButton->setText(QStringLiteral("..."));
    m_partialListButton->setToolTip(QStringLiteral("Click to adjust the file subscription settings...|"));
    // With a stretch factor of 1 the caption button takes all the spare width, and the "..."
    // button keeps its own size.
    layout->addWidget(m_currentDS, 1);
    layout->addWidget(m_partialListButton);
    static_cast<QVBoxLayout*>(treePanel->layout())->addWidget(row);
    // The tree is made before the row but is still reached after it with Tab.
    QWidget::setTabOrder(m_partialListButton, m_treeView);
    m_menuCurrentDS = new QMenu(m_window);
    m_menuCurrentDS->setObjectName(QStringLiteral("menuCurrentDS"));
    m_highlightLogsMenu = m_menuCurrentDS->addMenu(QStringLiteral("Highlight files downloaded in the update of"));
    connect(m_menuCurrentDS, &QMenu::aboutToShow, this, [this] { menuCurrentDSPopup(); });
    // The menu opens at the button's bottom-left corner. For example, a 24-pixel-high button maps
    // QPoint(0, 24) to the screen point just under its left edge.
    connect(m_currentDS, &QToolButton::clicked, this,
            [this] { m_menuCurrentDS->popup(m_currentDS->mapToGlobal(QPoint(0, m_currentDS->height()))); });
    connect(m_partialListButton, &QToolButton::clicked, this, [this] {
        // The hook may be empty, and calling an empty std::function would throw
        // std::bad_function_call, so the click does nothing then.
        if (m_session.env().openUpdateSettings)
            m_session.env().openUpdateSettings();
    });
    // The panel stays hidden until showLoadingPanel lays it over the tree's geometry. It is a
    // child of the tree panel, not of the tree, so it survives the tree being refilled.
    m_loadingPanel = new QLabel(treePanel);
    m_loadingPanel->setObjectName(QStringLiteral("LoadingPanel"));
    m_loadingPanel->setAlignment(Qt::AlignCenter);
    m_loadingPanel->setStyleSheet(QStringLiteral("background: white; color: #333333; font-weight: bold;"));
    m_loadingPanel->hide();

    // The item texts and the checks on this menu are refreshed on every aboutToShow through
    // TreePopUpMenuPopup.
    m_treePopUpMenu = new QMenu(m_window);
    m_treePopUpMenu->setObjectName(QStringLiteral("TreePopUpMenu"));
    m_selectUponOpeningMI = m_treePopUpMenu->addAction(QStringLiteral("Select Upon Opening"));
    m_selectUponOpeningMI->setCheckable(true);
    m_expandUponOpeningMI = m_treePopUpMenu->addAction(QStringLiteral("Expand Upon Opening"));
    m_expandUponOpeningMI->setCheckable(true);
    m_goToSelectUponOpeningMI = m_treePopUpMenu->addAction(QStringLiteral("Go To Select Upon Opening Item"));
    connect(m_treePopUpMenu, &QMenu::aboutToShow, this, [this] { TreePopUpMenuPopup(); });
    connect(m_selectUponOpeningMI, &QAction::triggered, this, [this] { SelectUponOpeningMIClick(); });
    connect(m_expandUponOpeningMI, &QAction::triggered, this, [this] { ExpandUponOpeningMIClick(); });

    // The source menus: the toolbar button's and the File menu's first item.
    m_dataSourcesMenu = new QMenu(m_window);
    m_dataSourcesMenu->setObjectName(QStringLiteral("DataSourcesMenu"));
    connect(m_dataSourcesMenu, &QMenu::aboutToShow, this, [this] { DataSourcesMenuPopup(m_dataSourcesMenu); });
    QToolButton* button = placement.dataSourceButton;
    connect(button, &QToolButton::clicked, this,
            [this, button] { m_dataSourcesMenu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    QMenu* file = placement.fileMenu;
    m_fileDataSourceMenu = new QMenu(QStringLiteral("Data Source"), file);
    // actions().value(0) gives nullptr when the File menu is still empty, and insertMenu then
    // appends. Otherwise the submenu becomes the first item.
    file->insertMenu(file->actions().value(0), m_fileDataSourceMenu);
}

void MainSources::LoadDataSourceList() {
    ViewerSession& s = m_session;
    // Catalogue events are off while the list fills and expands, so the selections made by loading
    // do not start a source switch.
    m_handlers.catalogsEvents = false;
    const DataSourceListLoad r = s.loadDataSourceList(storedCatalogFile());
    s.Catalogs.FullExpand(); // groups never collapse
    m_handlers.catalogsEvents = true;
    m_catalogsView->UpdateScrollBars();
    // The interface is disabled only when the default source failed and the data-sources folder
    // exists. The folder's state is reported in either case.
    if (r.defaultFailed && !r.dataSourcesDirMissing)
        emit interfaceDisableRequested();
    emit dataSourcesDirMissingChanged(r.dataSourcesDirMissing);
}

void MainSources::CatalogsChanging(TDCTreeNode* node, bool& allow) {
    const SourceLeave leave = SourceSwitch(m_session).mayPick(AsQuelt(node), switchHost());
    // A notice is shown even when the pick is allowed. allow is only ever lowered here, so a
    // refusal made earlier in the same change stands.
    if (!leave.message.isEmpty())
        emit messageRequested(leave.message, MsgType::Information);
    if (!leave.allow)
        allow = false;
}

void MainSources::CatalogsChange(TDCTreeNode*) {
    m_dsChange->stop();
    // The first change uses catalogsChangeDelay(false). The flag is then set, so changes after it
    // use the repeated delay until something else clears the flag.
    m_dsChange->setInterval(catalogsChangeDelay(m_handlers.repeatedChange));
    m_dsChange->start();
    m_handlers.repeatedChange = true;
}

void MainSources::CatalogsMouseDown(const QPoint& pos) {
    TDCTreeNode* hit = m_session.Catalogs.GetNodeAt(pos.x(), pos.y());
    // Clicking the node that is already selected raises no change event, so the switch is started
    // by hand. This lets a click re-run the switch for the current entry.
    if (hit && hit == m_session.Catalogs.GetSelected())
        CatalogsChange(hit);
}

void MainSources::DSChangeTimer() {
    ViewerSession& s = m_session;
    m_dsChange->stop();
    SourceSwitch sw(s);
    // The switch object lives only in this call; it keeps the current highlights across the
    // switch.
    sw.keepHighlights();
    TQueltTreeNode* source = AsQuelt(s.Catalogs.GetSelected());
    const SourcePick pick = SourceSwitch::pick(source);
    if (pick == SourcePick::Broken) {
        emit messageRequested(SourceSwitch::brokenText(), MsgType::Error);
        return;
    }
    if (pick == SourcePick::Group) {
        // Back to the loaded source, nothing reloaded.
        m_handlers.catalogsEvents = false;
        // vxTag holds the absolute index of the loaded source. A tag that was never set reads as 0
        // through toInt. The range check skips a stale index left over from a shorter list.
        const int loaded = m_catalogsView->property("vxTag").toInt();
        if (loaded >= 0 && loaded < s.Catalogs.GetCount())
            s.Catalogs.SetSelected(s.Catalogs.GetItem(loaded));
        m_handlers.catalogsEvents = true;
        switchEnded();
        return;
    }
    // From here the old source is torn down before anything new loads: pages close, the status bar
    // resets, and the loading panel takes the tree's place.
    emit switchingChanged(true);
    const int index = source->GetAbsoluteIndex();
    m_catalogsView->setProperty("vxTag", index);
    emit pagesCloseRequested();
    emit statusBarResetRequested();
    showLoadingPanel(SourceSwitch::folderName(source->Filename));
    // The catalogue loads once the closed pages and the loading panel are painted; a newer switch
    // takes this one's place.
    const quint64 generation = ++m_switchGeneration;
    // Each pass raises the generation number. For example, with opens queued for generations 3 and
    // 4, the call carrying 3 finds m_switchGeneration at 4 and returns without doing anything.
    m_switchPending = true;
    QTimer::singleShot(0, this, [this, generation, index] { openPickedSource(generation, index); });
}

bool MainSources::switchPending() const {
    // A switch counts as pending from the first catalogue change until the deferred open runs, so
    // it covers both the debounce wait and the one-event-loop wait.
    return m_dsChange->isActive() || m_switchPending;
}

void MainSources::openPickedSource(quint64 generation, int index) {
    if (generation != m_switchGeneration || !m_switchPending)
        return;
    m_switchPending = false;
    ViewerSession& s = m_session;
    // The index is resolved again because the list may have changed while the open waited. An
    // index past the end gives no source.
    TQueltTreeNode* source = index < s.Catalogs.GetCount() ? AsQuelt(s.Catalogs.GetItem(index)) : nullptr;
    if (source != AsQuelt(s.Catalogs.GetSelected()) && m_dsChange->isActive())
        return; // picked again meanwhile: that switch follows
    // An abandoned switch must undo what showLoadingPanel did: it hides the panel and turns the
    // tree's events and mouse back on before it ends the switch.
    if (!source || source != AsQuelt(s.Catalogs.GetSelected()) || s.guards().FClosing) {
        m_loadingPanel->hide();
        m_handlers.treeEvents = true;
        m_handlers.treeMouse = true;
        emit switchingChanged(false);
        switchEnded();
        return;
    }
    SourceSwitch sw(s);
    // SourceSwitch also calls back into the host while it opens, for example to show the loading
    // panel again or to select a node.
    SourceSwitchResult r = sw.open(*source, switchHost());
    if (!r.available) {
        // The tree stays empty, its events detached.
        m_loadingPanel->hide();
        emit switchingChanged(false);
        switchEnded();
        emit messageRequested(SourceSwitch::unavailableText(r.name), MsgType::Information);
        return;
    }
    showSwitchedSource(sw, r, *source);
}

void MainSources::showLoadingPanel(const QString& name) {
    m_currentDS->setText(name);
    // The caption button, the loading panel and two toolbar hints take the name. For example,
    // "Manuals" gives the search hint "Search Manuals Files| Search the Manuals files for text or
    // by the last modified date".
    m_loadingPanel->setText(name + QStringLiteral("\n\nLoading, Please Wait..."));
    m_loadingPanel->setGeometry(m_treeView->geometry());
    m_loadingPanel->show();
    m_loadingPanel->raise();
    emit toolTipChanged(CommandId::SearchButton, QStringLiteral("Search ") + name +
                                                     QStringLiteral(" Files| Search the ") + name +
                                                     QStringLiteral(" files for text or by the last modified date"));
    emit toolTipChanged(CommandId::FavoritesButton,
                        name + QStringLiteral(" Favorites| Show your list of favorite files for ") + name);
    // The tree on screen is about to go: it takes no clicks until the new one shows.
    m_handlers.treeEvents = false;
    m_handlers.treeMouse = false;
}

SourceSwitchHost MainSources::switchHost() {
    SourceSwitchHost host;
    // The host is built afresh on each call, and every callback captures this. Each callback
    // either emits one of this object's signals or sets a handler flag.
    host.loading = [this](const QString& name) { showLoadingPanel(name); };
    host.notice = [this](const QString& text) { emit messageRequested(text, MsgType::Information); };
    host.catalogueShown = [this] {
        m_treeView->UpdateScrollBars();
        m_handlers.treeEvents = true;
        emit catalogueShown();
    };
    host.goToItem = [this](const QString& sourceId, const QString& itemId) {
        emit goToItemRequested(sourceId, itemId);
    };
    host.select = [this](TDCTreeNode* node) {
        // programmatic is raised around SetSelected so the tree's handlers can tell a selection
        // made by code from one made by the user.
        m_handlers.programmatic = true;
        m_session.Tree.SetSelected(node);
        m_handlers.programmatic = false;
    };
    host.cancelSearch = [this] { emit searchCancelRequested(); };
    host.indexerRunning = m_services.indexerRunning;
    host.stopIndexer = [this] { emit indexerStopRequested(); };
    host.createSearchIndex = [this](const QString& name) { emit searchIndexRequested(name); };
    host.deleteEarlierIndex = [this](const QString& name) { emit earlierIndexDeleteRequested(name); };
    return host;
}

void MainSources::showSwitchedSource(SourceSwitch& sw, SourceSwitchResult& r, const TQueltTreeNode& source) {
    m_treeView->UpdateScrollBars();
    emit catalogueReady();
    emit historyWithdrawn();
    QString viewed = source.Filename;
    // Only the first backslash is removed. For example, "Group\Parts\List" becomes
    // "GroupParts\List" in the history hint.
    if (const qsizetype slash = viewed.indexOf(QLatin1Char('\\')); slash >= 0)
        viewed.remove(slash, 1);
    emit toolTipChanged(CommandId::HistoryButton, QStringLiteral("| Previously Viewed ") + viewed);
    // finish runs after the catalogue is ready and history is withdrawn. Its result decides
    // whether the partial-list hint and the delayed warning apply.
    sw.finish(r, switchHost());
    m_partialList = r.partial;
    m_partialListButton->setToolTip(
        r.partial
            ? QStringLiteral(
                  "Displaying a Partial List of Products<BR><BR>Click to adjust the file subscription settings...|")
            : QStringLiteral("Click to adjust the file subscription settings...|"));
    if (r.warnPartial)
        m_partialListTimer->start(1000);
    m_treeView->viewport()->update();
    m_loadingPanel->hide();
    // Switching is reported as ended before sourceShown, and the indexer is asked to start last,
    // once the new source is fully in place.
    emit switchingChanged(false);
    emit sourceShown();
    emit indexerStartRequested();
}

void MainSources::PartialListTimerTimer() {
    m_partialListTimer->stop();
    TMessageDialog dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("Partial List of Available Products..."));
    dialog.MessageLabel->setText(
        QStringLiteral("The product tree subscription settings are configured to display a partial list of "
                       "products.\r\n\r\nTo change the subscription settings, click the menu item \"Update ") +
        QChar(0x2013) +
        QStringLiteral(" Update Settings\" and then click the \"File Subscriptions...\" button beside the selected "
                       "data source."));
    dialog.SetDoNotShowSetting(RegistryDoNotShowSetting(vs::kAppSection, vs::kPartialListWarning.name));
    dialog.Arrange(185, false);
    // With a dialog hook installed, only an accepted dialog with the box ticked silences later
    // warnings. Without the hook, the dialog runs through Execute, and its own don't-show setting
    // applies.
    if (const auto& run = m_session.env().runDialog) {
        if (run(dialog) == QDialog::Accepted && dialog.DoNotShowAgain->isChecked())
            SourceSwitch::silencePartialListWarning();
    } else {
        dialog.Execute();
    }
}

void MainSources::DataSourcesMenuPopup(QMenu* menu) {
    // The menu is rebuilt on every show, so its checks follow the current catalogue list. Each
    // action captures its own index by value.
    menu->clear();
    for (const SourceMenuEntry& e : SourceSwitch::menuEntries(m_session.Catalogs)) {
        if (e.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(e.caption);
        a->setData(e.index);
        a->setCheckable(true);
        a->setChecked(e.checked);
        const int i = e.index;
        connect(a, &QAction::triggered, this, [this, i] { DataSourceClick(i); });
    }
}

void MainSources::DataSourceClick(int index) {
    ViewerSession& s = m_session;
    // emplace replaces any value still held from an earlier click.
    m_switchClosed.emplace(s);
    // The page's print commands and "&Find..." wait for the next page (painted while the switch
    // waits for its timer).
    emit pageCommandsWithdrawn();
    if (index < 0 || index >= s.Catalogs.GetCount()) {
        switchEnded();
        return;
    }
    TQueltTreeNode* n = s.Catalogs.GetItem(index);
    // Selecting the node that is already selected would raise no change, so the switch is started
    // directly.
    if (n == s.Catalogs.GetSelected()) {
        CatalogsChange(n);
    } else {
        s.Catalogs.SetSelected(n);
        // SetSelected goes through CatalogsChanging. If the pick is refused, the selection stays
        // where it was, and no change event will end the switch.
        if (s.Catalogs.GetSelected() != n)
            switchEnded(); // refused: nothing else ends the switch
    }
}

void MainSources::menuCurrentDSPopup() {
    m_highlightLogsMenu->clear();
    const ViewerSession& s = m_session;
    // When the app-data folder is unknown, the submenu is left empty.
    if (s.folders().FAppDataDir.isEmpty())
        return;
    for (const UpdateLogMenuItem& item : UpdateLogMenuItems(s.folders().FAppDataDir)) {
        // The item keeps its file: a run may change the list before the click.
        QAction* a = m_highlightLogsMenu->addAction(item.caption);
        a->setData(item.path);
    }
}

void MainSources::TreePopUpMenuPopup() {
    const ViewerSession& s = m_session;
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    // If reading the marks fails, bestEffort contains the failure, and the menu shows its previous
    // texts and checks. The has-children flag is false when no node is selected.
    bestEffort(lcViewer(), "reading the start-up values", [&] {
        const StartupMarks marks = SourceSwitch(m_session).startupMarks(n);
        m_expandUponOpeningMI->setText(QStringLiteral("Expand When Opening ") + s.source().FSourceName);
        emit startupMarksRead(marks.expand, n && n->GetCount() > 0, marks.select);
        m_selectUponOpeningMI->setText(QStringLiteral("Select When Opening ") + s.source().FSourceName);
    });
}

// Both items have toggled already: checked now means the value is to be set.
void MainSources::SelectUponOpeningMIClick() {
    // The selected tree node may be null, and it is passed to SourceSwitch as it is.
    const bool select = m_selectUponOpeningMI->isChecked();
    SourceSwitch(m_session).setSelectUponOpening(AsQuelt(m_session.Tree.GetSelected()), select);
    emit selectUponOpeningChanged(select);
}

void MainSources::ExpandUponOpeningMIClick() {
    const bool expand = m_expandUponOpeningMI->isChecked();
    SourceSwitch(m_session).setExpandUponOpening(AsQuelt(m_session.Tree.GetSelected()), expand);
    emit expandUponOpeningChanged(expand);
}

} // namespace vx::viewer
