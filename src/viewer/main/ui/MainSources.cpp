// The data-source list and the data-source switch of the main window.
#include "MainSources.h"
#include "MainForm.h"
#include "MainHistory.h"
#include "MainLookup.h"
#include "MainSearch.h"

#include "catalog/stored/StoredFiles.h"
#include "common/scUtils.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/main/Log.h"
#include "viewer/main/SourceSwitch.h"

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
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

namespace vs = viewersettings;

MainSources::MainSources(TMainForm& form, TreeHandlers handlers, QWidget* treePanel)
    : m_form(form), m_handlers(handlers) {
    buildControls(treePanel);
}

void MainSources::buildControls(QWidget* treePanel) {
    auto* row = new QWidget(treePanel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_form.CurrentDS = new QToolButton(row);
    m_form.CurrentDS->setObjectName(QStringLiteral("CurrentDS"));
    m_form.CurrentDS->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_form.CurrentDS->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = m_form.CurrentDS->font();
    f.setBold(true);
    m_form.CurrentDS->setFont(f);
    m_form.PartialListButton = new QToolButton(row);
    m_form.PartialListButton->setObjectName(QStringLiteral("PartialListButton"));
    m_form.PartialListButton->setText(QStringLiteral("..."));
    m_form.PartialListButton->setToolTip(QStringLiteral("Click to adjust the file subscription settings...|"));
    layout->addWidget(m_form.CurrentDS, 1);
    layout->addWidget(m_form.PartialListButton);
    static_cast<QVBoxLayout*>(treePanel->layout())->addWidget(row);
    m_form.menuCurrentDS = new QMenu(&m_form);
    m_form.menuCurrentDS->setObjectName(QStringLiteral("menuCurrentDS"));
    m_form.HighlightLogsMenu =
        m_form.menuCurrentDS->addMenu(QStringLiteral("Highlight files downloaded in the update of"));
    QObject::connect(m_form.menuCurrentDS, &QMenu::aboutToShow, &m_form, [this] { menuCurrentDSPopup(); });
    QObject::connect(m_form.CurrentDS, &QToolButton::clicked, &m_form, [this] {
        m_form.menuCurrentDS->popup(m_form.CurrentDS->mapToGlobal(QPoint(0, m_form.CurrentDS->height())));
    });
    QObject::connect(m_form.PartialListButton, &QToolButton::clicked, &m_form, [this] {
        if (m_form.session().env().openUpdateSettings)
            m_form.session().env().openUpdateSettings();
    });
    m_form.LoadingPanel = new QLabel(treePanel);
    m_form.LoadingPanel->setObjectName(QStringLiteral("LoadingPanel"));
    m_form.LoadingPanel->setAlignment(Qt::AlignCenter);
    m_form.LoadingPanel->setStyleSheet(QStringLiteral("background: white; color: #333333; font-weight: bold;"));
    m_form.LoadingPanel->hide();

    m_form.TreePopUpMenu = new QMenu(&m_form);
    m_form.TreePopUpMenu->setObjectName(QStringLiteral("TreePopUpMenu"));
    m_form.SelectUponOpeningMI = m_form.TreePopUpMenu->addAction(QStringLiteral("Select Upon Opening"));
    m_form.SelectUponOpeningMI->setCheckable(true);
    m_form.ExpandUponOpeningMI = m_form.TreePopUpMenu->addAction(QStringLiteral("Expand Upon Opening"));
    m_form.ExpandUponOpeningMI->setCheckable(true);
    m_form.GoToSelectUponOpeningMI = m_form.TreePopUpMenu->addAction(QStringLiteral("Go To Select Upon Opening Item"));
    QObject::connect(m_form.TreePopUpMenu, &QMenu::aboutToShow, &m_form, [this] { TreePopUpMenuPopup(); });
    QObject::connect(m_form.SelectUponOpeningMI, &QAction::triggered, &m_form, [this] { SelectUponOpeningMIClick(); });
    QObject::connect(m_form.ExpandUponOpeningMI, &QAction::triggered, &m_form, [this] { ExpandUponOpeningMIClick(); });
}

void MainSources::LoadDataSourceList() {
    ViewerSession& s = m_form.session();
    m_handlers.catalogsEvents = false;
    const DataSourceListLoad r = s.loadDataSourceList(storedCatalogFile());
    s.Catalogs.FullExpand(); // groups never collapse
    m_handlers.catalogsEvents = true;
    m_form.CatalogsView->UpdateScrollBars();
    if (r.defaultFailed && !r.dataSourcesDirMissing)
        m_form.DisableInterface();
    m_form.changeState([missing = r.dataSourcesDirMissing](ViewerState& st) { st.dataSourcesDirMissing = missing; });
}

void MainSources::CatalogsChanging(TDCTreeNode* node, bool& allow) {
    const SourceLeave leave = SourceSwitch(m_form.session()).mayPick(AsQuelt(node), switchHost());
    if (!leave.message.isEmpty())
        m_form.message(leave.message, MsgType::Information);
    if (!leave.allow)
        allow = false;
}

void MainSources::CatalogsChange(TDCTreeNode*) {
    m_form.DSChange->stop();
    m_form.DSChange->setInterval(catalogsChangeDelay(m_handlers.repeatedChange));
    m_form.DSChange->start();
    m_handlers.repeatedChange = true;
}

void MainSources::CatalogsMouseDown(const QPoint& pos) {
    TDCTreeNode* hit = m_form.session().Catalogs.GetNodeAt(pos.x(), pos.y());
    if (hit && hit == m_form.session().Catalogs.GetSelected())
        CatalogsChange(hit);
}

void MainSources::DSChangeTimer() {
    ViewerSession& s = m_form.session();
    m_form.DSChange->stop();
    SourceSwitch sw(s);
    sw.keepHighlights();
    TQueltTreeNode* source = AsQuelt(s.Catalogs.GetSelected());
    const SourcePick pick = SourceSwitch::pick(source);
    if (pick == SourcePick::Broken) {
        m_form.message(SourceSwitch::brokenText(), MsgType::Error);
        return;
    }
    if (pick == SourcePick::Group) {
        // Back to the loaded source, nothing reloaded.
        m_handlers.catalogsEvents = false;
        const int loaded = m_form.CatalogsView->property("vxTag").toInt();
        if (loaded >= 0 && loaded < s.Catalogs.GetCount())
            s.Catalogs.SetSelected(s.Catalogs.GetItem(loaded));
        m_handlers.catalogsEvents = true;
        m_form.setToolbarEnabled(true);
        return;
    }
    m_form.changeState([](ViewerState& st) { st.switchingSource = true; });
    m_form.CatalogsView->setProperty("vxTag", source->GetAbsoluteIndex());
    m_form.closePages();
    ProcessMessages();
    m_form.resetStatusBar();
    SourceSwitchResult r = sw.open(*source, switchHost());
    if (!r.available) {
        // The tree stays empty, its events detached.
        m_form.LoadingPanel->hide();
        m_form.changeState([](ViewerState& st) { st.switchingSource = false; });
        m_form.setToolbarEnabled(true);
        m_form.message(SourceSwitch::unavailableText(r.name), MsgType::Information);
        return;
    }
    showSwitchedSource(sw, r, *source);
}

SourceSwitchHost MainSources::switchHost() {
    SourceSwitchHost host;
    host.loading = [this](const QString& name) {
        m_form.CurrentDS->setText(name);
        m_form.LoadingPanel->setText(name + QStringLiteral("\n\nLoading, Please Wait..."));
        m_form.LoadingPanel->setGeometry(m_form.TreeView->geometry());
        m_form.LoadingPanel->show();
        m_form.LoadingPanel->raise();
        m_form.button(QStringLiteral("Search"))
            ->setToolTip(QStringLiteral("Search ") + name + QStringLiteral(" Files| Search the ") + name +
                         QStringLiteral(" files for text or by the last modified date"));
        m_form.button(QStringLiteral("Favorites"))
            ->setToolTip(name + QStringLiteral(" Favorites| Show your list of favorite files for ") + name);
        ProcessMessages();
        m_handlers.treeEvents = false;
        m_handlers.treeMouse = false;
    };
    host.notice = [this](const QString& text) { m_form.message(text, MsgType::Information); };
    host.catalogueShown = [this] {
        m_form.TreeView->UpdateScrollBars();
        m_handlers.treeEvents = true;
        m_form.history().list().clear();
        m_form.history().rebuildHistoryMenu();
    };
    host.goToItem = [this](const QString& sourceId, const QString& itemId) { m_form.GoToItem(sourceId, itemId); };
    host.select = [this](TDCTreeNode* node) {
        m_handlers.programmatic = true;
        m_form.session().Tree.SetSelected(node);
        m_handlers.programmatic = false;
    };
    host.cancelSearch = [this] { m_form.search().cancelSearch(); };
    host.indexerRunning = [this] { return m_form.search().indexerRunning(); };
    host.stopIndexer = [this] { m_form.search().stopIndexer(); };
    host.createSearchIndex = [this](const QString& name) { m_form.search().createSearchIndex(name); };
    host.deleteEarlierIndex = [this](const QString& name) { m_form.search().deleteEarlierIndex(name); };
    return host;
}

void MainSources::showSwitchedSource(SourceSwitch& sw, SourceSwitchResult& r, const TQueltTreeNode& source) {
    const ViewerSession& s = m_form.session();
    m_form.TreeView->UpdateScrollBars();
    if (m_form.lookup().edit()->text().trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) != 0 &&
        !m_form.lookup().edit()->text().isEmpty())
        m_form.lookup().RunLookupByName(&m_form);
    m_form.changeState([](ViewerState& st) { st.historyEnabled = false; });
    QString viewed = source.Filename;
    if (const qsizetype slash = viewed.indexOf(QLatin1Char('\\')); slash >= 0)
        viewed.remove(slash, 1);
    m_form.button(QStringLiteral("History"))->setToolTip(QStringLiteral("| Previously Viewed ") + viewed);
    sw.finish(r, switchHost());
    m_partialList = r.partial;
    m_form.PartialListButton->setToolTip(
        r.partial
            ? QStringLiteral(
                  "Displaying a Partial List of Products<BR><BR>Click to adjust the file subscription settings...|")
            : QStringLiteral("Click to adjust the file subscription settings...|"));
    if (r.warnPartial)
        m_form.PartialListTimer->start(1000);
    m_form.TreeView->viewport()->update();
    m_form.LoadingPanel->hide();
    m_form.changeState([](ViewerState& st) { st.switchingSource = false; });
    if (!s.guards().FPageLoading && !m_form.TreeNodeChange->isActive())
        m_form.setToolbarEnabled(true); // a source without nodes opens no page that would
    m_form.search().startIndexer();
}

void MainSources::PartialListTimerTimer() {
    m_form.PartialListTimer->stop();
    TMessageDialog dialog(&m_form);
    dialog.setWindowTitle(QStringLiteral("Partial List of Available Products..."));
    dialog.MessageLabel->setText(
        QStringLiteral("The product tree subscription settings are configured to display a partial list of "
                       "products.\r\n\r\nTo change the subscription settings, click the menu item \"Update ") +
        QChar(0x2013) +
        QStringLiteral(" Update Settings\" and then click the \"File Subscriptions...\" button beside the selected "
                       "data source."));
    dialog.SetDoNotShowSetting(RegistryDoNotShowSetting(vs::kAppSection, vs::kPartialListWarning.name));
    dialog.Arrange(185, false);
    if (m_form.runDialog) {
        if (m_form.runDialog(dialog) == QDialog::Accepted && dialog.DoNotShowAgain->isChecked())
            SourceSwitch::silencePartialListWarning();
    } else {
        dialog.Execute();
    }
}

void MainSources::DataSourcesMenuPopup(QMenu* menu) {
    menu->clear();
    for (const SourceMenuEntry& e : SourceSwitch::menuEntries(m_form.session().Catalogs)) {
        if (e.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(e.caption);
        a->setData(e.index);
        a->setCheckable(true);
        a->setChecked(e.checked);
        const int i = e.index;
        QObject::connect(a, &QAction::triggered, &m_form, [this, i] { DataSourceClick(i); });
    }
}

void MainSources::DataSourceClick(int index) {
    ViewerSession& s = m_form.session();
    m_form.setToolbarEnabled(false);
    // The page's print commands and "&Find..." wait for the next page.
    m_form.changeState([](ViewerState& st) { st.print = st.pdf = st.findItem = false; });
    ProcessMessages();
    if (index < 0 || index >= s.Catalogs.GetCount()) {
        m_form.setToolbarEnabled(true);
        return;
    }
    TQueltTreeNode* n = s.Catalogs.GetItem(index);
    if (n == s.Catalogs.GetSelected()) {
        CatalogsChange(n);
    } else {
        s.Catalogs.SetSelected(n);
        if (s.Catalogs.GetSelected() != n)
            m_form.setToolbarEnabled(true); // refused: nothing else gives the toolbar back
    }
}

void MainSources::menuCurrentDSPopup() {
    m_form.HighlightLogsMenu->clear();
    const ViewerSession& s = m_form.session();
    if (s.folders().FAppDataDir.isEmpty())
        return;
    for (const UpdateLogMenuItem& item : UpdateLogMenuItems(s.folders().FAppDataDir)) {
        // The item keeps its file: a run may change the list before the click.
        QAction* a = m_form.HighlightLogsMenu->addAction(item.caption);
        a->setData(item.path);
    }
}

void MainSources::TreePopUpMenuPopup() {
    const ViewerSession& s = m_form.session();
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    bestEffort(lcViewer(), "reading the start-up values", [&] {
        const StartupMarks marks = SourceSwitch(m_form.session()).startupMarks(n);
        m_form.ExpandUponOpeningMI->setText(QStringLiteral("Expand When Opening ") + s.source().FSourceName);
        m_form.changeState([&](ViewerState& st) {
            st.expandUponOpening = marks.expand;
            st.expandUponOpeningEnabled = n && n->GetCount() > 0;
            st.selectUponOpening = marks.select;
        });
        m_form.SelectUponOpeningMI->setText(QStringLiteral("Select When Opening ") + s.source().FSourceName);
    });
}

// Both items have toggled already: checked now means the value is to be set.
void MainSources::SelectUponOpeningMIClick() {
    const bool select = m_form.SelectUponOpeningMI->isChecked();
    SourceSwitch(m_form.session()).setSelectUponOpening(AsQuelt(m_form.session().Tree.GetSelected()), select);
    m_form.changeState([select](ViewerState& st) {
        st.selectUponOpening = select;
        st.goToSelectUponOpeningShown = false;
    });
}

void MainSources::ExpandUponOpeningMIClick() {
    const bool expand = m_form.ExpandUponOpeningMI->isChecked();
    SourceSwitch(m_form.session()).setExpandUponOpening(AsQuelt(m_form.session().Tree.GetSelected()), expand);
    m_form.changeState([expand](ViewerState& st) { st.expandUponOpening = expand; });
}

} // namespace vx::viewer
