/*
 * Builds the update settings dialog as four tabs over an UpdateSettingsModel and moves values
 * between the model and the controls. showValues copies the model's values in at construction, and
 * takeValues copies them back on OK, before the model's okCheck decides whether the dialog closes.
 * The data-source tab drives the model's own catalog tree through callbacks set on that tree,
 * keeping the move buttons and a floating "File Subscriptions..." button in step with the selected
 * node. Every enabled state on the connection tab is derived in updateEnables from the two radio
 * pairs. ShowUpdateSettings wraps a whole session: it stops the host's scheduler and indexer,
 * loads the model, runs the dialog, commits or cancels the model, and then restarts the scheduler.
 */
#include "UpdateSettingsForm.h"

#include "FileSubscriptions.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "common/ui/scUtilsGui.h"
#include "platform/TimeOfDay.h"
#include "update/ui/DialogButtons.h"
#include "update/ui/ProxyForm.h"
#include "update/ui/SettingsPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vx::viewer {

TUpdateSettingsForm::TUpdateSettingsForm(UpdateSettingsModel& model, SettingsDialogHost* host, QWidget* parent)
    : QDialog(parent), m_model(model), m_host(host ? host : &m_defaultHost) {
    setWindowTitle(QStringLiteral("Update Settings"));
    setObjectName(QStringLiteral("UpdateSettingsForm"));
    resize(540, 440);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->addTab(makeDataPage(), QStringLiteral("Data Groups"));
    PageControl->addTab(makeConnectionPage(), QStringLiteral("Connection Settings"));
    PageControl->addTab(makeSchedulePage(), QStringLiteral("Update Schedule"));
    PageControl->addTab(makeReleasePage(), QStringLiteral("Release Candidates"));
    layout->addWidget(PageControl, 1);
    // btnOK is connected on the next line, so this call must have created it.
    addOkCancelRow(this, layout, btnOK, btnCancel, false);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // A single-shot 600 ms timer that un-flattens btnModify. CatalogsChange flattens the button
    // and starts the timer, which gives one short blink.
    m_blink = new QTimer(this);
    m_blink->setSingleShot(true);
    m_blink->setInterval(600);
    connect(m_blink, &QTimer::timeout, this, [this] { btnModify->setFlat(false); });
    // Must come after all four pages are built, because it writes to every control and then runs
    // updateEnables.
    showValues();
}

QWidget* TUpdateSettingsForm::makeDataPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(
        QStringLiteral("Check all data sources you wish to subscribe to.  The first checked data source will open by "
                       "default when the application starts up. Use the Up/Down buttons or drag-n-drop to arrange "
                       "the order. To adjust subscription settings, select the data source you want to configure and "
                       "then click the \"File Subscriptions...\" button."),
        page);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* label = new QLabel(QStringLiteral("&Data Sources:"), page);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    // The widget shows the model's own tree, so the callbacks set below act directly on the
    // model's data.
    TQueltTree& list = m_model.Catalogs();
    Catalogs = new TDCTreeWidget(&list, page);
    Catalogs->setObjectName(QStringLiteral("Catalogs"));
    label->setBuddy(Catalogs);
    list.AutomaticDrag = true;
    list.SetCheckBoxesType(ctCustom);
    list.FullExpand();
    // A null node is always allowed, which lets the selection be cleared. Any other node can be
    // selected only if the model's canSelect accepts it.
    list.OnChanging = [](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        allow = !node || UpdateSettingsModel::canSelect(node);
    };
    // Collapsing is always refused, so the tree stays fully expanded after FullExpand.
    list.OnCollapsing = [](TDCCustomTreeView*, TDCTreeNode*, bool& allow) { allow = false; };
    list.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) { CatalogsChange(node); };
    list.OnCheckClick = [this](TDCCustomTreeView*, TDCTreeNode* node) {
        // Check clicks are ignored while showValues is filling the controls.
        if (m_filling)
            return;
        // Selects the clicked node first, so that the model's check handling and the button
        // refresh both act on that node.
        m_model.Catalogs().SetSelected(node);
        m_model.CatalogsCheckClick(node);
        CatalogsChange(node);
    };
    // A drop is accepted only onto a different, selectable node that has the same parent as the
    // dragged one, so dragging only reorders siblings.
    list.OnDragOver = [](TDCCustomTreeView* tree, int x, int y, bool& accept) {
        TDCTreeNode* target = tree->GetNodeAt(x, y);
        TDCTreeNode* dragged = tree->GetSelected();
        accept = target && dragged && target != dragged && UpdateSettingsModel::canSelect(target) &&
                 target->Parent() == dragged->Parent();
    };
    list.OnDragDrop = [this](TDCCustomTreeView* tree, int x, int y) {
        // The buttons are refreshed for the dragged (still selected) node only when dropOnto
        // reports a change.
        if (m_model.dropOnto(tree->GetSelected(), tree->GetNodeAt(x, y)))
            CatalogsChange(tree->GetSelected());
    };
    // Lets eventFilter keep the focus on the list while no source is checked.
    Catalogs->installEventFilter(this);
    row->addWidget(Catalogs, 1);
    auto* moves = new QVBoxLayout;
    btnMoveUp = new QPushButton(QStringLiteral("Move Up"), page);
    btnMoveDown = new QPushButton(QStringLiteral("Move Down"), page);
    moves->addWidget(btnMoveUp);
    moves->addWidget(btnMoveDown);
    moves->addStretch();
    row->addLayout(moves);
    layout->addLayout(row, 1);
    // The button is parented to the list's viewport, so it floats over the rows. It stays hidden
    // until CatalogsChange positions and shows it.
    btnModify = new QPushButton(QStringLiteral("File Subscriptions..."), Catalogs->viewport());
    btnModify->setToolTip(QStringLiteral("Adjust File Subscription Settings"));
    btnModify->adjustSize();
    btnModify->hide();
    connect(btnModify, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    // After a move the node may now be first or last, so CatalogsChange recomputes the up and down
    // enables.
    connect(btnMoveUp, &QPushButton::clicked, this, [this] {
        TDCTreeNode* node = m_model.Catalogs().GetSelected();
        m_model.moveUp(node);
        CatalogsChange(node);
    });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] {
        TDCTreeNode* node = m_model.Catalogs().GetSelected();
        m_model.moveDown(node);
        CatalogsChange(node);
    });
    return page;
}

QWidget* TUpdateSettingsForm::makeConnectionPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* from = new QGroupBox(QStringLiteral(" Retrieve Updates From "), page);
    auto* fromLayout = new QGridLayout(from);
    rbInternet = new QRadioButton(QStringLiteral("The Internet"), from);
    rbAlternate = new QRadioButton(QStringLiteral("Alternate File Location"), from);
    edtAlternate = new QLineEdit(from);
    edtAlternate->setObjectName(QStringLiteral("edtAlternate"));
    btnBrowse = new QPushButton(QStringLiteral("..."), from);
    btnBrowse->setFixedWidth(30);
    fromLayout->addWidget(rbInternet, 0, 0, 1, 3);
    fromLayout->addWidget(rbAlternate, 1, 0, 1, 3);
    fromLayout->addWidget(edtAlternate, 2, 0, 1, 2);
    fromLayout->addWidget(btnBrowse, 2, 2);
    layout->addWidget(from);
    // makeProxyGroup builds the proxy box from these six captions, and its widgets are then kept
    // in the members below.
    const ProxyGroup proxy = makeProxyGroup(
        page, {QStringLiteral("Auto Configure"), QStringLiteral("User Defined Proxy:"), QStringLiteral("Server"),
               QStringLiteral("Port"), QStringLiteral("Save User Name and Password..."), QStringLiteral("Test...")});
    rbAutoConfigure = proxy.autoConfigure;
    rbUserProxy = proxy.manual;
    edtServer = proxy.server;
    edtServer->setObjectName(QStringLiteral("edtServer"));
    edtPort = proxy.port;
    btnCredentials = proxy.credentials;
    btnTest = proxy.test;
    layout->addWidget(proxy.box);
    layout->addStretch();
    connect(rbInternet, &QRadioButton::clicked, this, [this] { ModeClick(); });
    connect(rbAlternate, &QRadioButton::clicked, this, [this] { ModeClick(); });
    connect(rbAutoConfigure, &QRadioButton::clicked, this, [this] { btnAutoConfigureClick(); });
    connect(rbUserProxy, &QRadioButton::clicked, this, [this] { ProxyClick(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(edtAlternate, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires on Enter or on leaving the field without any typing.
        // isModified limits the location check to real edits, and clearing the flag stops a second
        // warning for the same text.
        if (edtAlternate->isModified())
            AlternateExit();
        edtAlternate->setModified(false);
    });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(btnCredentials, &QPushButton::clicked, this, [this] { btnCredentialsClick(); });
    return page;
}

QWidget* TUpdateSettingsForm::makeSchedulePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* at = new QHBoxLayout;
    auto* atLabel = new QLabel(QStringLiteral("&Update At or After:"), page);
    UpdateTime = new QTimeEdit(page);
    UpdateTime->setDisplayFormat(QStringLiteral("h:mm AP"));
    atLabel->setBuddy(UpdateTime);
    at->addWidget(atLabel);
    at->addWidget(UpdateTime);
    at->addStretch();
    layout->addLayout(at);
    auto* days = new QGroupBox(QStringLiteral("Update On:"), page);
    auto* daysLayout = new QGridLayout(days);
    // Grid position is row i % 4 and column i / 4, so captions 0 to 3 fill the first column and 4
    // to 6 the second. For example, i = 5 goes to row 1, column 1.
    for (int i = 0; i < 7; ++i) {
        Weekdays[i] = new QCheckBox(QString::fromLatin1(kWeekdayCaptions[i]), days);
        daysLayout->addWidget(Weekdays[i], i % 4, i / 4);
    }
    layout->addWidget(days);
    auto* last = new QGroupBox(QStringLiteral(" Last Update Performed "), page);
    auto* lastLayout = new QVBoxLayout(last);
    LastUpdate = new QLabel(last);
    lastLayout->addWidget(LastUpdate);
    layout->addWidget(last);
    cbPromptFirst = new QCheckBox(QStringLiteral("Prompt before starting Update"), page);
    layout->addWidget(cbPromptFirst);
    layout->addStretch();
    return page;
}

QWidget* TUpdateSettingsForm::makeReleasePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    cbReleaseCandidate =
        new QCheckBox(QStringLiteral("Keep me on the latest Release Candidate version of the Quelt Varnex"), page);
    layout->addWidget(cbReleaseCandidate);
    layout->addStretch();
    return page;
}

void TUpdateSettingsForm::showValues() {
    // Set while filling, so the tree's check callback ignores any change made here. It is cleared
    // before updateEnables.
    m_filling = true;
    const UpdateSettingsValues& v = m_model.values;
    rbInternet->setChecked(v.internetUpdate);
    // Both radios of each pair are set explicitly, because setChecked(false) on one exclusive
    // radio does not check the other one.
    rbAlternate->setChecked(!v.internetUpdate);
    edtAlternate->setText(v.alternateLocation);
    rbAutoConfigure->setChecked(v.autoConfigure);
    rbUserProxy->setChecked(!v.autoConfigure);
    edtServer->setText(v.proxyServer);
    edtPort->setText(v.proxyPort);
    UpdateTime->setTime(toQTime(v.updateTime));
    for (int i = 0; i < 7; ++i)
        Weekdays[i]->setChecked(v.weekdays[i]);
    LastUpdate->setText(v.lastUpdateText);
    cbPromptFirst->setChecked(v.promptFirst);
    cbReleaseCandidate->setChecked(v.releaseCandidate);
    m_filling = false;
    updateEnables();
}

// Writes back every editable value. lastUpdateText is only displayed, so it is never read back.
void TUpdateSettingsForm::takeValues() {
    UpdateSettingsValues& v = m_model.values;
    v.internetUpdate = rbInternet->isChecked();
    v.alternateLocation = edtAlternate->text();
    v.autoConfigure = rbAutoConfigure->isChecked();
    v.proxyServer = edtServer->text();
    v.proxyPort = edtPort->text();
    v.updateTime = fromQTime(UpdateTime->time());
    for (int i = 0; i < 7; ++i)
        v.weekdays[i] = Weekdays[i]->isChecked();
    v.promptFirst = cbPromptFirst->isChecked();
    v.releaseCandidate = cbReleaseCandidate->isChecked();
}

// Alternate location chosen: the path and browse are enabled, and all proxy controls and
// credentials are disabled. Internet with Auto Configure: credentials are enabled, while server,
// port and Test stay disabled.
void TUpdateSettingsForm::updateEnables() {
    const bool internet = rbInternet->isChecked();
    edtAlternate->setEnabled(!internet);
    btnBrowse->setEnabled(!internet);
    rbAutoConfigure->setEnabled(internet);
    rbUserProxy->setEnabled(internet);
    const bool manual = internet && rbUserProxy->isChecked();
    edtServer->setEnabled(manual);
    edtPort->setEnabled(manual);
    btnTest->setEnabled(manual);
    btnCredentials->setEnabled(internet);
}

// Indices 1 and 2 are the connection and schedule tabs because of the addTab order in the
// constructor. btnOKClick and openOnProxyPage rely on the same order.
void TUpdateSettingsForm::hideConnectionPages() {
    PageControl->setTabVisible(1, false);
    PageControl->setTabVisible(2, false);
}

void TUpdateSettingsForm::openOnProxyPage() {
    PageControl->setCurrentIndex(1);
    rbInternet->setChecked(true);
    rbUserProxy->setChecked(true);
    updateEnables();
    // Deferred for 500 ms because ShowUpdateSettings calls this before exec shows the dialog. If
    // the dialog has closed in the meantime, the prompt is dropped.
    QTimer::singleShot(500, this, [this] {
        if (!isVisible())
            return;
        if (MessageBoxes* boxes = m_model.context().messages)
            boxes->Show(kSettingsCaption,
                        QStringLiteral("Enter your proxy information and click \"Test\" to verify the connection."),
                        MsgType::Information, mbOK);
        edtServer->setFocus();
    });
}

void TUpdateSettingsForm::selectSource(int absoluteIndex) {
    TQueltTree& list = m_model.Catalogs();
    // An index outside the range 0 to GetCount() - 1 is ignored and leaves the selection as it is.
    if (absoluteIndex < 0 || absoluteIndex >= list.GetCount())
        return;
    list.SetSelected(list.Items().GetItem(absoluteIndex));
}

void TUpdateSettingsForm::CatalogsChange(TDCTreeNode* node) {
    btnMoveUp->setEnabled(UpdateSettingsModel::canMoveUp(node));
    btnMoveDown->setEnabled(UpdateSettingsModel::canMoveDown(node));
    // The subscriptions button is shown only when the list is enabled and the model allows it for
    // this node.
    const bool shown = Catalogs->isEnabled() && m_model.showSubscriptionsButton(node);
    if (!shown) {
        btnModify->hide();
        return;
    }
    // The blink happens only when the button appears, not each time it moves between nodes while
    // already showing.
    const bool wasShown = btnModify->isVisible();
    placeModifyButton();
    btnModify->show();
    if (!wasShown) {
        // One blink on arrival.
        btnModify->setFlat(true);
        m_blink->start();
    }
}

void TUpdateSettingsForm::placeModifyButton() {
    TDCTreeNode* node = m_model.Catalogs().GetSelected();
    if (!node)
        return;
    TQueltTree& list = m_model.Catalogs();
    const int top = list.RowTop(node);
    // A top below -1000000 is taken as no usable position, and the button is left where it was.
    if (top < -1000000)
        return;
    const QRect text = list.RowGeometry(node, top).label;
    // Places the button 10 pixels to the right of the row's label text, at the row's top.
    btnModify->move(text.right() + 10, top);
}

void TUpdateSettingsForm::btnModifyClick() {
    TDCTreeNode* node = m_model.Catalogs().GetSelected();
    if (!node)
        return;
    // largerFonts is passed on, so the subscriptions dialog gets the same scaling as this one.
    EditSubscriptions(this, m_model, node, largerFonts);
}

void TUpdateSettingsForm::ModeClick() {
    updateEnables();
}

void TUpdateSettingsForm::ProxyClick() {
    updateEnables();
}

void TUpdateSettingsForm::btnBrowseClick() {
    const QString folder = BrowseForFolder(QStringLiteral("Alternate File Location"), edtAlternate->text(), false);
    // An empty result leaves the field and the model untouched.
    if (folder.isEmpty())
        return;
    // Adds a trailing '/' unless the path already ends in '/' or '\\'; for example, "d:/data"
    // becomes "d:/data/".
    edtAlternate->setText(
        folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('/'));
    // Checks the location at once, because setText does not mark the field as modified, so the
    // editingFinished handler would skip it.
    AlternateExit();
}

void TUpdateSettingsForm::AlternateExit() {
    m_model.warnInvalidLocation(edtAlternate->text());
}

void TUpdateSettingsForm::btnTestClick() {
    m_model.connectionTest(edtServer->text(), edtPort->text());
}

void TUpdateSettingsForm::btnAutoConfigureClick() {
    updateEnables();
    m_model.autoConfigureTest();
}

void TUpdateSettingsForm::btnCredentialsClick() {
    TProxyForm form(this);
    form.setCredentials(m_model.storedCredentials());
    if (form.exec() == QDialog::Accepted)
        m_model.saveCredentials(form.credentials());
}

void TUpdateSettingsForm::btnOKClick() {
    // Copies the controls into the model first, so that okCheck judges what is on screen. On
    // failure the dialog stays open, showing the tab and control at fault.
    takeValues();
    switch (m_model.okCheck()) {
    case UpdateSettingsModel::OkCheck::BadAlternateLocation:
        PageControl->setCurrentIndex(1);
        edtAlternate->setFocus();
        return;
    case UpdateSettingsModel::OkCheck::NoSourceChecked:
        PageControl->setCurrentIndex(0);
        Catalogs->setFocus();
        return;
    case UpdateSettingsModel::OkCheck::Ok:
        accept();
        return;
    }
}

void TUpdateSettingsForm::keyPressEvent(QKeyEvent* event) {
    // F1 opens the host's help topic. Every other key goes to QDialog's default handling.
    if (event->key() == Qt::Key_F1) {
        m_host->showHelpTopic(QStringLiteral("Update Settings"));
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TUpdateSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the list with nothing checked: the list keeps the focus.
    if (watched == Catalogs && event->type() == QEvent::FocusOut && !m_model.anyChecked() && isVisible() &&
        QApplication::activeModalWidget() == this) {
        // Deferred with a zero timer, so the focus is taken back only after the current focus
        // change has finished.
        QTimer::singleShot(0, this, [this] {
            Catalogs->setFocus();
            if (MessageBoxes* boxes = m_model.context().messages)
                boxes->Show(kSettingsCaption, UpdateSettingsModel::kNoSourceMessage, MsgType::Warning, mbOK);
        });
    }
    // The event is always passed on and never consumed here.
    return QDialog::eventFilter(watched, event);
}

bool ShowUpdateSettings(QWidget* parent, const SettingsDialogInputs& inputs, SettingsDialogHost* host, bool proxyPage) {
    SettingsDialogHost defaultHost;
    SettingsDialogHost& h = host ? *host : defaultHost;
    // The scheduler is stopped first, and the selected source id is read before the indexer stops.
    // On every path, the focus call and the scheduler restart run at the end.
    h.stopScheduler();
    const QString selectedId = h.selectedSourceId();
    h.stopIndexer();
    SettingsDialogContext context = inputs.context;
    // Used only when the inputs supply no message boxes. It lives until return, which outlasts the
    // model and form that point to it.
    WidgetMessageBoxes boxes;
    boxes.owner = parent;
    if (!context.messages)
        context.messages = &boxes;
    UpdateSettingsModel model(context);
    const bool loaded = model.load();
    bool accepted = false;
    // If loading fails, no dialog is shown and the function returns false, but the host is still
    // refocused and restarted.
    if (loaded) {
        TUpdateSettingsForm form(model, &h, parent);
        if (context.networkData)
            form.hideConnectionPages();
        form.largerFonts = inputs.largerFonts;
        if (inputs.largerFonts)
            ScaleForm(&form, 125);
        // Selects each source whose Record_ID equals the main window's selection. If several
        // match, the last one wins.
        for (int i = 0; i < model.Catalogs().GetCount(); ++i)
            if (const TQueltTreeNode* q = model.Catalogs().GetItem(i); q && q->Record_ID == selectedId)
                form.selectSource(i);
        if (proxyPage)
            form.openOnProxyPage();
        accepted = form.exec() == QDialog::Accepted;
        if (accepted) {
            model.accept(Now());
            // With no settings store, updates count as shown. Otherwise they are shown unless
            // "Network Stored Data" is true.
            h.setUpdatesShown(
                !context.settings ||
                !context.settings->readBool(QStringLiteral("Update"), QStringLiteral("Network Stored Data"), false));
            // Data sources are reloaded only when subscriptions changed, passing the previously
            // selected id.
            if (model.subscriptionsChanged)
                h.reloadDataSources(selectedId);
        } else {
            // Any close other than OK rolls the model back with cancel.
            model.cancel();
        }
    }
    h.focusCatalogue();
    h.startScheduler();
    return accepted;
}

} // namespace vx::viewer
