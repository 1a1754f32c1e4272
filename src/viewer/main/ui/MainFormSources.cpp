// The data-source list and the data-source switch of the main window.
#include "MainForm.h"

#include "catalog/stored/StoredFiles.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/main/Log.h"
#include "viewer/main/SourceSwitch.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLookup.h"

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

namespace vs = viewersettings;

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
    } else if (m_lookup &&
               (watched == LookupEdit || watched == static_cast<QObject*>(LL) || watched == LL->viewport())) {
        return m_lookup->lookupEventFilter(watched, event);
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

void TMainForm::CatalogsChanging(TDCTreeNode* node, bool& allow) {
    const SourceLeave leave = SourceSwitch(*m_session).mayPick(AsQuelt(node), sourceSwitchHost());
    if (!leave.message.isEmpty())
        message(leave.message, MsgType::Information);
    if (!leave.allow)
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

void TMainForm::DSChangeTimer() {
    ViewerSession& s = *m_session;
    DSChange->stop();
    SourceSwitch sw(s);
    sw.keepHighlights();
    TQueltTreeNode* source = AsQuelt(s.Catalogs.GetSelected());
    const SourcePick pick = SourceSwitch::pick(source);
    if (pick == SourcePick::Broken) {
        message(SourceSwitch::brokenText(), MsgType::Error);
        return;
    }
    if (pick == SourcePick::Group) {
        // Back to the loaded source, nothing reloaded.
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
    SourceSwitchResult r = sw.open(*source, sourceSwitchHost());
    if (!r.available) {
        // The tree stays empty, its events detached.
        LoadingPanel->hide();
        CurrentDS->setEnabled(true);
        setToolbarEnabled(true);
        message(SourceSwitch::unavailableText(r.name), MsgType::Information);
        return;
    }
    showSwitchedSource(sw, r, *source);
}

SourceSwitchHost TMainForm::sourceSwitchHost() {
    SourceSwitchHost host;
    host.loading = [this](const QString& name) {
        CurrentDS->setText(name);
        LoadingPanel->setText(name + QStringLiteral("\n\nLoading, Please Wait..."));
        LoadingPanel->setGeometry(TreeView->geometry());
        LoadingPanel->show();
        LoadingPanel->raise();
        button(QStringLiteral("Search"))
            ->setToolTip(QStringLiteral("Search ") + name + QStringLiteral(" Files| Search the ") + name +
                         QStringLiteral(" files for text or by the last modified date"));
        button(QStringLiteral("Favorites"))
            ->setToolTip(name + QStringLiteral(" Favorites| Show your list of favorite files for ") + name);
        QCoreApplication::processEvents();
        m_treeEvents = false;
        m_treeMouse = false;
    };
    host.notice = [this](const QString& text) { message(text, MsgType::Information); };
    host.catalogueShown = [this] {
        TreeView->UpdateScrollBars();
        m_treeEvents = true;
        m_history->list().clear();
        m_history->rebuildHistoryMenu();
    };
    host.goToItem = [this](const QString& sourceId, const QString& itemId) { GoToItem(sourceId, itemId); };
    host.select = [this](TDCTreeNode* node) {
        m_programmatic = true;
        m_session->Tree.SetSelected(node);
        m_programmatic = false;
    };
    host.cancelSearch = [this] { cancelSearch(); };
    host.indexerRunning = [this] { return indexerRunning(); };
    host.stopIndexer = [this] { stopIndexer(); };
    host.createSearchIndex = [this](const QString& name) { createSearchIndex(name); };
    host.deleteEarlierIndex = [this](const QString& name) { deleteEarlierIndex(name); };
    return host;
}

void TMainForm::showSwitchedSource(SourceSwitch& sw, SourceSwitchResult& r, const TQueltTreeNode& source) {
    const ViewerSession& s = *m_session;
    TreeView->UpdateScrollBars();
    if (LookupEdit->text().trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) != 0 &&
        !LookupEdit->text().isEmpty())
        m_lookup->RunLookupByName(this);
    button(QStringLiteral("History"))->setEnabled(false);
    QString viewed = source.Filename;
    if (const qsizetype slash = viewed.indexOf(QLatin1Char('\\')); slash >= 0)
        viewed.remove(slash, 1);
    button(QStringLiteral("History"))->setToolTip(QStringLiteral("| Previously Viewed ") + viewed);
    sw.finish(r, sourceSwitchHost());
    m_partialList = r.partial;
    PartialListButton->setToolTip(
        r.partial
            ? QStringLiteral(
                  "Displaying a Partial List of Products<BR><BR>Click to adjust the file subscription settings...|")
            : QStringLiteral("Click to adjust the file subscription settings...|"));
    if (r.warnPartial)
        PartialListTimer->start(1000);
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
    dialog.SetDoNotShowSetting(RegistryDoNotShowSetting(vs::kAppSection, vs::kPartialListWarning.name));
    dialog.Arrange(185, false);
    if (runDialog) {
        if (runDialog(dialog) == QDialog::Accepted && dialog.DoNotShowAgain->isChecked())
            SourceSwitch::silencePartialListWarning();
    } else {
        dialog.Execute();
    }
}

void TMainForm::DataSourcesMenuPopup(QMenu* menu) {
    menu->clear();
    for (const SourceMenuEntry& e : SourceSwitch::menuEntries(m_session->Catalogs)) {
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
    const ViewerSession& s = *m_session;
    const TQueltTreeNode* n = AsQuelt(s.Tree.GetSelected());
    attempt(lcViewer(), "reading the start-up values", [&] {
        const StartupMarks marks = SourceSwitch(*m_session).startupMarks(n);
        ExpandUponOpeningMI->setChecked(marks.expand);
        ExpandUponOpeningMI->setText(QStringLiteral("Expand When Opening ") + s.source().FSourceName);
        ExpandUponOpeningMI->setEnabled(n && n->GetCount() > 0);
        SelectUponOpeningMI->setChecked(marks.select);
        SelectUponOpeningMI->setText(QStringLiteral("Select When Opening ") + s.source().FSourceName);
    });
}

// Both items have toggled already: checked now means the value is to be set.
void TMainForm::SelectUponOpeningMIClick() {
    SourceSwitch(*m_session)
        .setSelectUponOpening(AsQuelt(m_session->Tree.GetSelected()), SelectUponOpeningMI->isChecked());
    GoToSelectUponOpeningMI->setVisible(false);
    GoToSelectUponOpeningMI->setEnabled(false);
}

void TMainForm::ExpandUponOpeningMIClick() {
    SourceSwitch(*m_session)
        .setExpandUponOpening(AsQuelt(m_session->Tree.GetSelected()), ExpandUponOpeningMI->isChecked());
}

} // namespace vx::viewer
