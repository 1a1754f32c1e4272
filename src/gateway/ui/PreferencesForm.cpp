/*
 * Presents the Gateway's settings as a five-tab dialog over a GatewaySettingsModel, which holds
 * the values and does every check and side effect. showValues copies the model's values into the
 * widgets and takeValues copies them back, and the handlers pass clicks, exits and checks on to
 * the model. While the form writes its own widgets, m_filling is set so the handlers that react to
 * edits stay quiet. After the first show, FormActivate opens the location tab when no location is
 * stored. OpenGatewaySettings loads the model, runs the form modally, applies the result on OK and
 * always finishes the model.
 */
#include "PreferencesForm.h"

#include "catalog/ui/dcTreeWidget.h"
#include "common/MessageBoxes.h"
#include "gateway/GatewayDriver.h"
#include "gateway/GatewayRunner.h"
#include "gateway/GatewaySession.h"
#include "platform/Paths.h"
#include "platform/TimeOfDay.h"
#include "update/UpdateEngine.h"
#include "update/ui/DialogButtons.h"
#include "update/ui/ProxyForm.h"
#include "update/ui/SettingsPages.h"
#include "update/ui/SubscriptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace vx::gateway {

namespace {

// Index of the "Statistical Information" tab, which holds the location page. The tabs are added as
// 0 Data Groups, 1 Connection Settings, 2 Update Schedule, 3 this one and 4 Notification, which
// btnOKClick uses as a literal.
constexpr int kLocationPage = 3;

// Runs action when the watched widget gets the event type.
class EventHook : public QObject {
public:
    // Parented to the watched widget, so the hook is deleted with it.
    EventHook(QObject* parent, QEvent::Type type, std::function<void()> action)
        : QObject(parent), m_type(type), m_action(std::move(action)) {}
    // The action runs before the widget gets the event. Returning the base result never swallows
    // the event, so the widget still handles it normally.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_type)
            m_action();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};

// Each call installs its own hook, so several hooks on one widget all run, in reverse order of
// installation as Qt calls filters.
void onEvent(QWidget* widget, QEvent::Type type, std::function<void()> action) {
    widget->installEventFilter(new EventHook(widget, type, std::move(action)));
}

} // namespace

// The pages must be built before showValues, which writes into their widgets. addOkCancelRow fills
// btnOK and btnCancel, which the lines after it use.
TPreferencesForm::TPreferencesForm(GatewaySettingsModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("PreferencesForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->addTab(makeDataPage(), QStringLiteral("Data Groups"));
    pcMain->addTab(makeConnectionPage(), QStringLiteral("Connection Settings"));
    pcMain->addTab(makeSchedulePage(), QStringLiteral("Update Schedule"));
    pcMain->addTab(makeLocationPage(), QStringLiteral("Statistical Information"));
    pcMain->addTab(makeNotificationPage(), QStringLiteral("Notification"));
    layout->addWidget(pcMain, 1);
    addOkCancelRow(this, layout, btnOK, btnCancel, false);
    // Enter cancels here unless the location check hands OK the default.
    btnOK->setDefault(false);
    btnOK->setAutoDefault(false);
    // showValues, called below, ends in ShowLocationState, which sets OK's default to the opposite
    // of the verify button's, so this Cancel default can be replaced there.
    btnCancel->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Each switch to the first tab may select a ticked source (see pcMainChange).
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { pcMainChange(); });
    // Location changes that the model makes itself, such as during verification, are redrawn here.
    connect(&m_model, &GatewaySettingsModel::locationChanged, this, [this] { ShowLocationState(); });

    // The dialogs are kept as callables that btnModifyClick and CredentialsBtnClick call, and
    // ctrlHeld is read by btn_VerifyClick at click time.
    subscriptionDialog = [this](const QString& caption, TQueltTree& manifest, const SubscriptionChoice& start) {
        return EditFileSubscriptions(this, caption, manifest, start);
    };
    credentialsDialog = GatewayProxyPrompt(this);
    ctrlHeld = [] { return QApplication::keyboardModifiers().testFlag(Qt::ControlModifier); };
    showValues();
    // Wide enough for the five tabs side by side.
    resize(700, 400);
}

int TPreferencesForm::message(const QString& text, MsgType type, int buttons) {
    return m_model.showMessage(text, type, buttons);
}

QWidget* TPreferencesForm::makeDataPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("&Select the data sources that you want to subscribe to:"), page);
    layout->addWidget(label);
    // The widget wraps the model's own tree, so ticks and selection live in the model and
    // takeValues need not copy them.
    TQueltTree& list = m_model.Catalogs();
    list.SetCheckBoxesType(ctCustom);
    list.SetReadOnly(true);
    list.ShowRoot = false;
    Catalogs = new TDCTreeWidget(&list, page);
    Catalogs->setObjectName(QStringLiteral("Catalogs"));
    label->setBuddy(Catalogs);
    layout->addWidget(Catalogs, 1);
    // A selection may move only to a node that canSelect approves, or to no node at all.
    list.OnChanging = [](TDCCustomTreeView*, TDCTreeNode* node, bool& allow) {
        allow = !node || GatewaySettingsModel::canSelect(node);
    };
    // Collapsing is always refused, so after FullExpand in showValues the tree stays fully open.
    list.OnCollapsing = [](TDCCustomTreeView*, TDCTreeNode*, bool& allow) { allow = false; };
    list.OnChange = [this](TDCCustomTreeView*, TDCTreeNode* node) { CatalogsChange(node); };
    list.OnCheckClick = [this](TDCCustomTreeView*, TDCTreeNode* node) { CatalogsCheckClick(node); };
    // m_filling blocks re-entry, since moving the tab and the focus can cause another focus-out
    // here. The visibility checks skip the case while the dialog or the tabs are being hidden.
    onEvent(Catalogs, QEvent::FocusOut, [this] {
        // CatalogsExit: the list may not be left without a ticked source.
        if (!m_filling && isVisible() && !m_model.anySourceTicked() && !pcMain->isHidden()) {
            m_filling = true;
            // The model handles the case of no ticked source, then the form returns to the first
            // tab and the list.
            m_model.AtLeastOneDatasourc();
            pcMain->setCurrentIndex(0);
            Catalogs->setFocus();
            m_filling = false;
        }
    });
    // CatalogsMouseDown: a press on a source's label or icon (the box is the tree's own).
    Catalogs->viewport()->installEventFilter(this);
    auto* modifyRow = new QHBoxLayout;
    auto* modifyLabel = new QLabel(QStringLiteral("S&ubscription Settings:"), page);
    modifyRow->addWidget(modifyLabel);
    btnModify = new QPushButton(QStringLiteral("Configure..."), page);
    modifyLabel->setBuddy(btnModify);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    btnModify->setToolTip(QStringLiteral("Configure settings for which files to subscribe to"));
    btnModify->setEnabled(false);
    modifyRow->addWidget(btnModify);
    modifyRow->addStretch();
    layout->addLayout(modifyRow);
    auto* folderLabel = new QLabel(QStringLiteral("&Data Storage Directory"), page);
    layout->addWidget(folderLabel);
    auto* folderRow = new QHBoxLayout;
    DataStorageDirectory = new QLineEdit(page);
    DataStorageDirectory->setObjectName(QStringLiteral("DataStorageDirectory"));
    folderLabel->setBuddy(DataStorageDirectory);
    browseForDataStorageDirectory = new QToolButton(page);
    browseForDataStorageDirectory->setText(QStringLiteral("..."));
    folderRow->addWidget(DataStorageDirectory, 1);
    folderRow->addWidget(browseForDataStorageDirectory);
    layout->addLayout(folderRow);
    // Parented to the edit, so it is deleted with it; its only action is the first one, which
    // DataStoragePopupMenuPopup enables.
    DataStoragePopupMenu = new QMenu(DataStorageDirectory);
    QAction* open = DataStoragePopupMenu->addAction(QStringLiteral("Browse  to the Data Storage Directory..."));
    connect(open, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(toNativePath(DataStorageDirectory->text().trimmed())));
    });
    DataStorageDirectory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DataStorageDirectory, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        // The action's enabled state is refreshed just before each popup, so it follows the
        // current text.
        DataStoragePopupMenuPopup();
        DataStoragePopupMenu->popup(DataStorageDirectory->mapToGlobal(at));
    });
    connect(btnModify, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    // editingFinished fires on Enter or when the focus leaves. The model returns the text to show,
    // which may be normalised.
    connect(DataStorageDirectory, &QLineEdit::editingFinished, this, [this] { DataStorageDirectoryExit(); });
    connect(browseForDataStorageDirectory, &QToolButton::clicked, this,
            [this] { browseForDataStorageDirectoryClick(); });
    return page;
}

QWidget* TPreferencesForm::makeConnectionPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The captions go to the builder in a fixed order; the group's widgets are then taken into
    // this form's members.
    const ProxyGroup proxy =
        makeProxyGroup(page, {QStringLiteral("Auto Configure"), QStringLiteral("Manually Configure"),
                              QStringLiteral("Proxy Server"), QStringLiteral("Proxy Port"),
                              QStringLiteral("User Name and Password..."), QStringLiteral("Test Connection")});
    rdoAutoConfigProxy = proxy.autoConfigure;
    rdoManuallyConfigureProxy = proxy.manual;
    edtProxyServer = proxy.server;
    edtProxyPort = proxy.port;
    btnTestConnection = proxy.test;
    CredentialsBtn = proxy.credentials;
    rdoAutoConfigProxy->setObjectName(QStringLiteral("rdoAutoConfigProxy"));
    rdoManuallyConfigureProxy->setObjectName(QStringLiteral("rdoManuallyConfigureProxy"));
    edtProxyServer->setObjectName(QStringLiteral("edtProxyServer"));
    edtProxyPort->setObjectName(QStringLiteral("edtProxyPort"));
    // The Gateway's tab order: the test before the credentials.
    setTabOrder(edtProxyPort, btnTestConnection);
    setTabOrder(btnTestConnection, CredentialsBtn);
    layout->addWidget(proxy.box);
    // Visibility and enabling come later, in showValues, from serviceAvailable.
    RunAsAService = new QCheckBox(QStringLiteral("Run as a Windows Service"), page);
    RunAsAService->setObjectName(QStringLiteral("RunAsAService"));
    layout->addWidget(RunAsAService);
    layout->addStretch();
    connect(rdoAutoConfigProxy, &QRadioButton::clicked, this, [this] { rdoAutoConfigProxyClick(); });
    // The manual button only refreshes enabled states, while the auto button also tells the model
    // (rdoAutoConfigProxyClick).
    connect(rdoManuallyConfigureProxy, &QRadioButton::clicked, this, [this] { UpdateProxyControls(); });
    connect(btnTestConnection, &QPushButton::clicked, this, [this] { btnTestConnectionClick(); });
    connect(CredentialsBtn, &QPushButton::clicked, this, [this] { CredentialsBtnClick(); });
    connect(RunAsAService, &QCheckBox::clicked, this, [this] { RunAsAServiceClick(); });
    return page;
}

QWidget* TPreferencesForm::makeSchedulePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Update On:"), page));
    auto* days = new QHBoxLayout;
    // Day i is the box's "tag" property, its slot in dayPanels and dayBoxes, and the index into
    // values.weekdays.
    for (int i = 0; i < 7; ++i) {
        auto* panel = new QFrame(page);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setObjectName(QStringLiteral("dayPanel%1").arg(i));
        auto* v = new QVBoxLayout(panel);
        auto* label = new QLabel(QString::fromLatin1(kWeekdayCaptions[i]), panel);
        label->setAlignment(Qt::AlignHCenter);
        auto* box = new QCheckBox(panel);
        box->setProperty("tag", i);
        label->setBuddy(box);
        v->addWidget(label);
        v->addWidget(box, 0, Qt::AlignHCenter);
        days->addWidget(panel);
        dayPanels[size_t(i)] = panel;
        dayBoxes[size_t(i)] = box;
        // A click on the panel focuses the box; one on the label toggles it too.
        onEvent(panel, QEvent::MouseButtonRelease, [box] { box->setFocus(); });
        onEvent(label, QEvent::MouseButtonRelease, [box] {
            box->toggle();
            box->setFocus();
        });
        // The focus shape: the day whose box has the focus is marked.
        onEvent(box, QEvent::FocusIn, [panel] {
            // The selector is scoped to the panel's object name because QLabel is itself a QFrame.
            // A bare QFrame rule would also colour the label inside.
            panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #DCE8F8; }").arg(panel->objectName()));
        });
        // An empty sheet restores the panel's normal look when the box loses the focus.
        onEvent(box, QEvent::FocusOut, [panel] { panel->setStyleSheet(QString()); });
    }
    layout->addLayout(days);
    auto* at = new QHBoxLayout;
    auto* atLabel = new QLabel(QStringLiteral("&Update At or After:"), page);
    dtpUpdateAtOrAfter = new QTimeEdit(page);
    dtpUpdateAtOrAfter->setObjectName(QStringLiteral("dtpUpdateAtOrAfter"));
    // A locale with no AM text gets a 24-hour display such as "14:30"; any other gets "2:30 PM".
    dtpUpdateAtOrAfter->setDisplayFormat(QLocale().amText().isEmpty() ? QStringLiteral("H:mm")
                                                                      : QStringLiteral("h:mm AP"));
    atLabel->setBuddy(dtpUpdateAtOrAfter);
    at->addWidget(atLabel);
    at->addWidget(dtpUpdateAtOrAfter);
    at->addStretch();
    layout->addLayout(at);
    auto* last = new QGroupBox(QStringLiteral(" Last Update Performed "), page);
    auto* lastLayout = new QVBoxLayout(last);
    // Shown only; takeValues never reads this label back.
    lblLastUpdatePerformed = new QLabel(last);
    QFont bold = lblLastUpdatePerformed->font();
    bold.setBold(true);
    lblLastUpdatePerformed->setFont(bold);
    lastLayout->addWidget(lblLastUpdatePerformed);
    layout->addWidget(last);
    layout->addStretch();
    return page;
}

QWidget* TPreferencesForm::makeLocationPage() {
    const LocationPage page = vx::makeLocationPage(
        QStringLiteral("In order for Quelt to provide the best tools available, we need to know a little about how and "
                       "where the Quelt Varnex Gateway is used. The Gateway sends its unique identifier, its "
                       "configuration (operating system, version and the data sources it keeps) and the statistics "
                       "files that its clients leave in the data folder. No personal information is sent."),
        QStringLiteral("&Location (City, State/Provence, Country or Postal/Zip Code)"));
    edit_Location = page.location;
    edit_Location->setObjectName(QStringLiteral("edit_Location"));
    btn_Verify = page.verify;
    btn_Verify->setObjectName(QStringLiteral("btn_Verify"));
    Status = page.status;
    Status->setObjectName(QStringLiteral("Status"));
    // textChanged also fires on setText from showValues and ShowLocationState. m_filling keeps
    // those writes from going back into the model.
    connect(edit_Location, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_filling)
            return;
        m_model.edit_LocationChange(t);
        ShowLocationState();
    });
    connect(btn_Verify, &QPushButton::clicked, this, [this] { btn_VerifyClick(); });
    return page.page;
}

QWidget* TPreferencesForm::makeNotificationPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* status = new QGroupBox(QStringLiteral("Update Status"), page);
    auto* statusLayout = new QVBoxLayout(status);
    TurnOnNotificationsCB = new QCheckBox(QStringLiteral("Turn &On Notifications"), status);
    EachUpdateRB = new QRadioButton(QStringLiteral("Status of &each update"), status);
    OnlyOnErrorsRB = new QRadioButton(QStringLiteral("Only &when an error occurs"), status);
    statusLayout->addWidget(TurnOnNotificationsCB);
    statusLayout->addWidget(EachUpdateRB);
    statusLayout->addWidget(OnlyOnErrorsRB);
    layout->addWidget(status);
    auto* smtp = new QGroupBox(QStringLiteral("SMTP Message Configuration"), page);
    auto* grid = new QGridLayout(smtp);
    // The label goes in the given column and the edit in the next, so host and port share row 0
    // and user and password share row 1. From, To and CA file take rows 2 to 4 on the left, and
    // the test button spans columns 2 and 3 of row 3.
    auto field = [&](const QString& caption, QLineEdit*& edit, const QString& name, int row, int column) {
        auto* label = new QLabel(caption, smtp);
        edit = new QLineEdit(smtp);
        edit->setObjectName(name);
        label->setBuddy(edit);
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
    };
    field(QStringLiteral("&SMTP Host Address"), edit_SMTPHost, QStringLiteral("edit_SMTPHost"), 0, 0);
    field(QStringLiteral("&Port"), edit_SMTPPort, QStringLiteral("edit_SMTPPort"), 0, 2);
    field(QStringLiteral("&User Name"), edit_UserName, QStringLiteral("edit_UserName"), 1, 0);
    field(QStringLiteral("P&assword"), edit_Password, QStringLiteral("edit_Password"), 1, 2);
    field(QStringLiteral("&From:"), edit_From, QStringLiteral("edit_From"), 2, 0);
    field(QStringLiteral("&To:"), edit_To, QStringLiteral("edit_To"), 3, 0);
    field(QStringLiteral("CA F&ile:"), edit_CAFile, QStringLiteral("edit_CAFile"), 4, 0);
    edit_CAFile->setToolTip(QStringLiteral("Certificates (PEM) that a mail server's own certificate is checked "
                                           "against; empty: the system's"));
    edit_Password->setEchoMode(QLineEdit::Password);
    edit_SMTPPort->setMaximumWidth(70);
    grid->setColumnStretch(1, 1);
    SendTestMessageBtn = new QPushButton(QStringLiteral("Send Test Message"), smtp);
    grid->addWidget(SendTestMessageBtn, 3, 2, 1, 2);
    layout->addWidget(smtp);
    layout->addStretch();
    // Each click sets both buttons explicitly, so exactly one of the two is checked afterwards.
    connect(EachUpdateRB, &QRadioButton::clicked, this, [this] {
        OnlyOnErrorsRB->setChecked(false);
        EachUpdateRB->setChecked(true);
    });
    connect(OnlyOnErrorsRB, &QRadioButton::clicked, this, [this] {
        EachUpdateRB->setChecked(false);
        OnlyOnErrorsRB->setChecked(true);
    });
    // Checked on Enter or when the focus leaves; see edit_SMTPPortExit.
    connect(edit_SMTPPort, &QLineEdit::editingFinished, this, [this] { edit_SMTPPortExit(); });
    connect(SendTestMessageBtn, &QPushButton::clicked, this, [this] { SendTestMessageBtnClick(); });
    return page;
}

// m_filling is set for the whole copy, so textChanged and CatalogsCheckClick ignore these writes.
// UpdateProxyControls and ShowLocationState run after it is cleared, since they derive state from
// the filled widgets.
void TPreferencesForm::showValues() {
    m_filling = true;
    const GatewaySettingsValues& v = m_model.values;
    m_model.Catalogs().FullExpand();
    DataStorageDirectory->setText(v.dataFolder);
    rdoAutoConfigProxy->setChecked(v.autoConfigure);
    rdoManuallyConfigureProxy->setChecked(!v.autoConfigure);
    edtProxyServer->setText(v.proxyServer);
    edtProxyPort->setText(v.proxyPort);
    // Without the service the box is hidden and disabled but still shows the stored value.
    const bool service = m_model.serviceAvailable();
    RunAsAService->setVisible(service);
    RunAsAService->setEnabled(service);
    RunAsAService->setChecked(v.runAsService);
    for (int i = 0; i < 7; ++i)
        dayBoxes[size_t(i)]->setChecked(v.weekdays[size_t(i)]);
    dtpUpdateAtOrAfter->setTime(toQTime(v.updateTime));
    lblLastUpdatePerformed->setText(v.lastUpdateText);
    edit_Location->setText(v.location);
    TurnOnNotificationsCB->setChecked(v.sendNotifications);
    EachUpdateRB->setChecked(v.eachUpdate);
    OnlyOnErrorsRB->setChecked(!v.eachUpdate);
    edit_SMTPHost->setText(v.smtpHost);
    edit_SMTPPort->setText(v.smtpPort);
    edit_UserName->setText(v.userName);
    edit_Password->setText(v.password);
    edit_From->setText(v.from);
    edit_To->setText(v.to);
    edit_CAFile->setText(v.caFile);
    m_filling = false;
    UpdateProxyControls();
    ShowLocationState();
}

// Copies the widgets back into the model's values. It does not touch runAsService, which
// RunAsAServiceClick applies at once, or credentials, which CredentialsBtnClick writes. Catalog
// ticks and the last-update text are not copied either.
void TPreferencesForm::takeValues() {
    GatewaySettingsValues& v = m_model.values;
    v.dataFolder = DataStorageDirectory->text();
    v.autoConfigure = rdoAutoConfigProxy->isChecked();
    v.proxyServer = edtProxyServer->text();
    v.proxyPort = edtProxyPort->text();
    for (int i = 0; i < 7; ++i)
        v.weekdays[size_t(i)] = dayBoxes[size_t(i)]->isChecked();
    v.updateTime = fromQTime(dtpUpdateAtOrAfter->time());
    v.location = edit_Location->text();
    v.sendNotifications = TurnOnNotificationsCB->isChecked();
    // "Only on errors" is stored as eachUpdate being false.
    v.eachUpdate = EachUpdateRB->isChecked();
    v.smtpHost = edit_SMTPHost->text();
    v.smtpPort = edit_SMTPPort->text();
    v.userName = edit_UserName->text();
    v.password = edit_Password->text();
    v.from = edit_From->text();
    v.to = edit_To->text();
    v.caFile = edit_CAFile->text();
}

// Acts on the first show only. The zero-delay shot runs FormActivate after the show completes, so
// its message box opens over the visible dialog.
void TPreferencesForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// With a stored location this acts as if the first tab had been chosen; otherwise the location tab
// is opened, a prompt is shown and the edit gets the focus.
void TPreferencesForm::FormActivate() {
    if (!m_model.values.location.isEmpty()) {
        pcMainChange();
        return;
    }
    pcMain->setCurrentIndex(kLocationPage);
    message(GatewaySettingsModel::kLocationPrompt, MsgType::Information);
    edit_Location->setFocus();
}

// Acts only on the first tab and only when nothing is selected. It then selects the first
// selectable, ticked node in GetNext order, which is top to bottom in the expanded tree.
void TPreferencesForm::pcMainChange() {
    if (pcMain->currentIndex() != 0)
        return;
    TQueltTree& list = m_model.Catalogs();
    if (list.GetSelected())
        return;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext())
        if (GatewaySettingsModel::canSelect(n) && n->GetChecked()) {
            list.SetSelected(n);
            break;
        }
    // The list gets the focus even when no node was found to select.
    Catalogs->setFocus();
}

// Hit-testing finds the node under the press. Only a press on a label, icon or state icon, and not
// on a check box, counts as a press on a source. The base result is returned, so the tree still
// handles the press itself.
bool TPreferencesForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Catalogs->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        TDCTreeNode* node = nullptr;
        const THitTests hit = m_model.Catalogs().HitTest(at.x(), at.y(), &node);
        if (node && !(hit & htOnCheckBox) && (hit & (htOnLabel | htOnIcon | htOnStateIcon)))
            CatalogsMouseDown(node);
    }
    return QDialog::eventFilter(watched, event);
}

// This runs from the event filter before the tree handles the press, so GetSelected is still the
// old selection. A press on the selected node toggles its tick, and a press on an unticked node
// ticks it. A press on a ticked but unselected node leaves the tick and only selects it.
void TPreferencesForm::CatalogsMouseDown(TDCTreeNode* node) {
    if (!GatewaySettingsModel::canSelect(node))
        return;
    // A ticked source that is not selected is only selected by the press.
    if (node == m_model.Catalogs().GetSelected() || !node->GetChecked())
        node->SetChecked(!node->GetChecked());
    // Configure is enabled only for a ticked node that the model allows configuring.
    btnModify->setEnabled(node->GetChecked() && GatewaySettingsModel::configureEnabled(node));
}

// On a selection change the Configure state depends on configureEnabled alone.
void TPreferencesForm::CatalogsChange(TDCTreeNode* node) {
    btnModify->setEnabled(GatewaySettingsModel::configureEnabled(node));
}

// Ignored while the form fills itself. Otherwise the button is updated and the click goes to the
// model, which may refuse or adjust it.
void TPreferencesForm::CatalogsCheckClick(TDCTreeNode* node) {
    if (m_filling)
        return;
    btnModify->setEnabled(node && node->GetChecked() && GatewaySettingsModel::configureEnabled(node));
    m_model.CatalogsCheckClick(node);
}

// Configure acts on the selected node; with none selected it does nothing.
void TPreferencesForm::btnModifyClick() {
    TDCTreeNode* source = m_model.Catalogs().GetSelected();
    if (!source)
        return;
    m_model.btnModifyClick(source, subscriptionDialog);
}

void TPreferencesForm::DataStorageDirectoryExit() {
    DataStorageDirectory->setText(m_model.DataStorageDirectoryExit(DataStorageDirectory->text()));
}

// The dialog starts in the current folder only when that folder exists. A cancelled dialog returns
// an empty string and leaves the text alone, and a chosen folder gets exactly one trailing
// separator.
void TPreferencesForm::browseForDataStorageDirectoryClick() {
    const QString current = toNativePath(DataStorageDirectory->text().trimmed());
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Data Storage Directory"),
                                                             QFileInfo(current).isDir() ? current : QString());
    if (!chosen.isEmpty())
        DataStorageDirectory->setText(GatewaySettingsModel::oneTrailingSeparator(chosen));
}

void TPreferencesForm::DataStoragePopupMenuPopup() {
    const QString folder = toNativePath(DataStorageDirectory->text().trimmed());
    // The browse action is enabled only for a non-empty text that names an existing directory.
    DataStoragePopupMenu->actions().first()->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
}

// Auto-configuration disables the server, port and test controls. The credentials button is not
// touched.
void TPreferencesForm::UpdateProxyControls() {
    const bool manual = !rdoAutoConfigProxy->isChecked();
    edtProxyServer->setEnabled(manual);
    edtProxyPort->setEnabled(manual);
    btnTestConnection->setEnabled(manual);
}

void TPreferencesForm::rdoAutoConfigProxyClick() {
    UpdateProxyControls();
    m_model.rdoAutoConfigProxyClick();
}

// The test uses the current edit texts, not the model's stored values.
void TPreferencesForm::btnTestConnectionClick() {
    m_model.btnTestConnectionClick(edtProxyServer->text(), edtProxyPort->text());
}

// An empty optional from the prompt, as on cancel, keeps the old credentials.
void TPreferencesForm::CredentialsBtnClick() {
    if (!credentialsDialog)
        return;
    if (const auto entered = credentialsDialog(m_model.credentials))
        m_model.credentials = *entered;
}

// The form is disabled while the model works, so no other input arrives. When the model reports
// failure, the tick is reverted under a signal blocker so no handler sees the revert.
void TPreferencesForm::RunAsAServiceClick() {
    const bool on = RunAsAService->isChecked();
    setEnabled(false);
    const bool ok = m_model.RunAsAServiceClick(on);
    setEnabled(true);
    if (!ok) {
        const QSignalBlocker block(RunAsAService);
        RunAsAService->setChecked(!on);
    }
}

// The typed text is stored first so the model verifies it. An unset ctrlHeld counts as Ctrl not
// held.
void TPreferencesForm::btn_VerifyClick() {
    m_model.values.location = edit_Location->text();
    m_model.btn_VerifyClick(ctrlHeld && ctrlHeld());
    ShowLocationState();
}

// The edit is synced to the model's location under m_filling, so textChanged does not feed it
// back. The default button moves between verify and OK, and a running verification disables both.
// A focus request is acted on once, then reset to None.
void TPreferencesForm::ShowLocationState() {
    const GatewaySettingsModel::Location& l = m_model.location;
    if (edit_Location->text() != m_model.values.location) {
        m_filling = true;
        edit_Location->setText(m_model.values.location);
        m_filling = false;
    }
    Status->setText(l.status);
    btn_Verify->setText(l.buttonText);
    btn_Verify->setEnabled(l.buttonEnabled && !l.running);
    btn_Verify->setDefault(l.buttonDefault);
    btnOK->setDefault(!l.buttonDefault);
    btnOK->setEnabled(!l.running);
    if (l.focus == GatewaySettingsModel::Location::OkButton)
        btnOK->setFocus();
    else if (l.focus == GatewaySettingsModel::Location::LocationBox)
        edit_Location->setFocus();
    m_model.location.focus = GatewaySettingsModel::Location::None;
}

// Only whether the trimmed text parses as an int is checked. For example, " 587 " passes, while
// "abc" or an empty field becomes 25, takes the focus and gets a warning.
void TPreferencesForm::edit_SMTPPortExit() {
    bool ok = false;
    edit_SMTPPort->text().trimmed().toInt(&ok);
    if (ok)
        return;
    edit_SMTPPort->setText(QStringLiteral("25"));
    edit_SMTPPort->setFocus();
    message(QStringLiteral("Enter a valid Port Number"), MsgType::Warning);
}

// The widgets are copied into the values first, so the test message uses what is on screen.
void TPreferencesForm::SendTestMessageBtnClick() {
    takeValues();
    m_model.SendTestMessageBtnClick();
}

// The model checks the copied values. On Ok, the possibly normalised folder is shown and the
// dialog accepted; any other result opens the tab holding the faulty field (4 is Notification) and
// focuses that field, leaving the dialog open.
void TPreferencesForm::btnOKClick() {
    takeValues();
    switch (m_model.btnOKClick()) {
    case GatewaySettingsModel::OkCheck::Ok:
        DataStorageDirectory->setText(m_model.values.dataFolder);
        accept();
        return;
    case GatewaySettingsModel::OkCheck::SmtpHost:
        pcMain->setCurrentIndex(4);
        edit_SMTPHost->setFocus();
        break;
    case GatewaySettingsModel::OkCheck::SmtpPort:
        pcMain->setCurrentIndex(4);
        edit_SMTPPort->setFocus();
        break;
    case GatewaySettingsModel::OkCheck::SmtpTo:
        pcMain->setCurrentIndex(4);
        edit_To->setFocus();
        break;
    case GatewaySettingsModel::OkCheck::SmtpFrom:
        pcMain->setCurrentIndex(4);
        edit_From->setFocus();
        break;
    case GatewaySettingsModel::OkCheck::SmtpCaFile:
        pcMain->setCurrentIndex(4);
        edit_CAFile->setFocus();
        break;
    case GatewaySettingsModel::OkCheck::Location:
        pcMain->setCurrentIndex(kLocationPage);
        edit_Location->setFocus();
        break;
    case GatewaySettingsModel::OkCheck::DataFolder:
        // The model may have changed the folder text, so it is shown before the field gets the
        // focus.
        DataStorageDirectory->setText(m_model.values.dataFolder);
        pcMain->setCurrentIndex(0);
        DataStorageDirectory->setFocus();
        break;
    }
}

// Escape closes on key release with reject, without passing the key on.
void TPreferencesForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// A close from the title bar tells the model. OpenGatewaySettings also calls FormClose after exec
// returns.
void TPreferencesForm::closeEvent(QCloseEvent* event) {
    m_model.FormClose();
    QDialog::closeEvent(event);
}

// The same proxy credentials prompt as elsewhere, with "OK" as its button caption.
std::function<std::optional<ProxyCredentials>(const ProxyCredentials&)> GatewayProxyPrompt(QWidget* parent) {
    return ProxyFormPrompt(parent, QStringLiteral("OK"));
}

// Returns false without showing anything when the model fails to load. The busy callback sets a
// wait cursor while the model works. The form lives in its own block, so it is destroyed before
// the model is accepted and finished.
bool OpenGatewaySettings(GatewaySession& session, GatewayDriver* driver, MessageBoxes& messages, QWidget* parent,
                         const std::function<void(TPreferencesForm&)>& prepare) {
    GatewaySettingsModel model(session, driver, &messages);
    model.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    if (!model.load())
        return false;
    bool accepted = false;
    {
        TPreferencesForm form(model, parent);
        if (prepare)
            prepare(form);
        accepted = form.exec() == QDialog::Accepted;
        model.FormClose();
    }
    if (accepted)
        model.accept();
    // A new data folder brought a new run: it asks for proxy credentials the same way.
    if (GatewayRunner* runner = session.runner(); runner && !runner->run().engine().credentialsPrompt)
        runner->run().engine().credentialsPrompt = GatewayProxyPrompt();
    // Runs after every successful load, whether the dialog was accepted or not.
    model.finish();
    // The result is whether the dialog ended with OK.
    return accepted;
}

} // namespace vx::gateway
