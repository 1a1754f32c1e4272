/*
 * The installer wizard window: a stack of nine pages over an InstallerModel that holds the
 * wizard's state and decides navigation. Widget signals write straight into model fields or call
 * its handlers, and syncFromModel copies the whole model back into the widgets; m_syncing keeps
 * those copies from feeding back into the model. The window is handed to the model as its host and
 * answers its messages, waits, focus requests and progress. An interactive run starts the
 * installation once the Installing page is shown. An unattended run is driven by a
 * SilentInstallRun ticked by a one-second timer, with the window disabled and moved aside; closing
 * while files are written counts as a cancel.
 */
#include "fInstaller.h"

#include "setup/Log.h"
#include "setup/NewerInstaller.h"
#include "setup/PerformInstall.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vx::setup {

namespace {

// Used both as the window title and as the caption of every message box.
const QString kCaption = QStringLiteral("Quelt Varnex Installer");

// Bold, at 1.3 times the label's default size, e.g. 9 pt becomes 11.7 pt.
QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    label->setFont(f);
    return label;
}

// The page gets a white banner with the title and an optional subtitle. body receives the content
// layout, which has stretch 1 so it takes all the height left below the banner; callers add their
// widgets to it.
QWidget* page(const QString& title, const QString& subtitle, QVBoxLayout*& body) {
    auto* w = new QWidget;
    auto* outer = new QVBoxLayout(w);
    auto* banner = new QWidget;
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xff, 0xff));
    banner->setPalette(pal);
    auto* bl = new QVBoxLayout(banner);
    bl->addWidget(heading(title));
    if (!subtitle.isEmpty())
        bl->addWidget(new QLabel(subtitle));
    outer->addWidget(banner);
    body = new QVBoxLayout;
    body->setContentsMargins(24, 8, 24, 8);
    outer->addLayout(body, 1);
    return w;
}

// The picture of the welcome page: drawn, the product version over it.
QLabel* welcomePicture() {
    // The picture is 180 by 430 pixels. Five translucent circles shrink up the picture: i = 0 is
    // centred at (40, 330) with radius 70, and i = 4 at (140, 170) with radius 34.
    QPixmap pix(180, 430);
    pix.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 430);
    g.setColorAt(0, QColor(0x2d, 0x6c, 0xa8));
    g.setColorAt(1, QColor(0x10, 0x24, 0x40));
    p.fillRect(pix.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPoint(40 + i * 25, 330 - i * 40), 70 - i * 9, 70 - i * 9);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(16);
    p.setFont(f);
    p.drawText(QRect(0, 30, 180, 40), Qt::AlignCenter, QStringLiteral("Quelt Varnex"));
    p.end();
    auto* label = new QLabel;
    label->setPixmap(pix);
    return label;
}

const char* kLicense =
    "END-USER LICENCE AGREEMENT\n\n"
    "This software, its catalogue data and its documentation are licensed, not sold, to you for use by "
    "the sales staff of Quelt and its authorised resellers.\n\n"
    "1. You may install the software on the computers you use for your work and keep the catalogue data "
    "current through its update service.\n"
    "2. You may not copy, distribute or publish the catalogue data, prices or documents outside your "
    "organisation.\n"
    "3. The software collects usage information as described in the installer and sends it to Quelt to "
    "improve the catalogue.\n"
    "4. The software is provided as is, without warranty of any kind. Quelt is not liable for any damage "
    "arising from its use.\n\n"
    "By choosing \"I accept the license agreement\" you agree to these terms.";

} // namespace

TfrmInstaller::TfrmInstaller(InstallerContext context, MessageBoxes* boxes, QWidget* parent)
    : QDialog(parent), m_boxes(boxes) {
    setObjectName(QStringLiteral("frmInstaller"));
    setWindowTitle(kCaption);
    // The model must exist before build(), because buildOptions reads its catalogue tree to make
    // the tree items.
    m_model = std::make_unique<InstallerModel>(std::move(context), this);
    newerCheck.serverBase = catalogueServerBase();
    newerCheck.workFolder = m_model->context().workFolder;
    newerCheck.fileVersion = m_model->context().fileVersion;
    build();
    m_newInstallerTimer = new QTimer(this);
    m_newInstallerTimer->setSingleShot(true);
    m_newInstallerTimer->setInterval(1000);
    // Both timers are single-shot with a one-second delay, and showEvent starts them; the handlers
    // re-arm or disconnect them.
    connect(m_newInstallerTimer, &QTimer::timeout, this, &TfrmInstaller::NewInstallerTimerTimer);
    m_silentTimer = new QTimer(this);
    m_silentTimer->setSingleShot(true);
    m_silentTimer->setInterval(1000);
    connect(m_silentTimer, &QTimer::timeout, this, &TfrmInstaller::SilentInstallerTimerTimer);
    m_model->FormCreate();
    if (m_model->unattended()) {
        // Only an unattended model gets a SilentInstallRun, and exitCode relies on that. Its
        // install step runs PerformInstall on the same model.
        m_silent = std::make_unique<SilentInstallRun>(*m_model, [this] { return PerformInstall(*m_model); });
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // The first sync fills every widget from the model's initial state.
    syncFromModel();
}

TfrmInstaller::~TfrmInstaller() = default;

void TfrmInstaller::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    nbMain = new QStackedWidget;
    // The stack index is the model's page number: page() is passed to setCurrentIndex and compared
    // with pgInstalling, so this order must match the model's page values.
    nbMain->addWidget(buildWelcome());
    nbMain->addWidget(buildLicense());
    nbMain->addWidget(buildInstallType());
    nbMain->addWidget(buildDataRetrieval());
    nbMain->addWidget(buildOptions());
    nbMain->addWidget(buildLocation());
    nbMain->addWidget(buildShortcuts());
    nbMain->addWidget(buildInstalling());
    nbMain->addWidget(buildFinished());
    for (int i = 0; i < nbMain->count(); ++i)
        nbMain->widget(i)->setObjectName(pageName(i));
    root->addWidget(nbMain, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 6, 12, 12);
    buttons->addStretch(1);
    btnBack = new QPushButton(QStringLiteral("&Back"));
    btnNext = new QPushButton(QStringLiteral("&Next"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    connect(btnBack, &QPushButton::clicked, this, &TfrmInstaller::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmInstaller::btnNextClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInstaller::btnCancelClick);
    resize(640, 480);
}

QWidget* TfrmInstaller::buildWelcome() {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* pictureBox = new QWidget;
    auto* pl = new QVBoxLayout(pictureBox);
    pl->setContentsMargins(0, 0, 0, 0);
    auto* picture = welcomePicture();
    pl->addWidget(picture);
    // The label is a child of the picture rather than part of a layout, so its fixed geometry puts
    // it near the bottom of the 430-pixel image.
    lblVersion = new QLabel(picture);
    lblVersion->setStyleSheet(QStringLiteral("color: white;"));
    lblVersion->setGeometry(10, 395, 160, 20);
    lblVersion->setAlignment(Qt::AlignCenter);
    pl->addStretch(1);
    h->addWidget(pictureBox);
    auto* v = new QVBoxLayout;
    v->setContentsMargins(16, 24, 24, 16);
    auto* title = heading(QStringLiteral("Welcome to the Quelt Varnex Installation Wizard"));
    title->setWordWrap(true);
    v->addWidget(title);
    v->addSpacing(16);
    v->addWidget(new QLabel(QStringLiteral("Click Cancel to exit the setup program.")));
    v->addWidget(new QLabel(QStringLiteral("Click Next to continue the installation.")));
    v->addStretch(1);
    auto* warning = new QLabel(QStringLiteral(
        "WARNING: This program is protected by copyright law and international treaties. Unauthorized reproduction "
        "or distribution of this program, or any portion of it, may result in severe civil and criminal penalties."));
    warning->setWordWrap(true);
    v->addWidget(warning);
    h->addLayout(v, 1);
    return w;
}

QWidget* TfrmInstaller::buildLicense() {
    QVBoxLayout* body;
    QWidget* w = page(QStringLiteral("License Agreement"),
                      QStringLiteral("You must agree with the license agreement below to proceed."), body);
    memLicense = new QPlainTextEdit(QString::fromUtf8(kLicense));
    memLicense->setReadOnly(true);
    body->addWidget(memLicense, 1);
    rdoAccept = new QRadioButton(QStringLiteral("I accept the license agreement"));
    rdoDoNotAccept = new QRadioButton(QStringLiteral("I do not accept the license agreement"));
    body->addWidget(rdoAccept);
    body->addWidget(rdoDoNotAccept);
    // Only the model changes; the next sync sets both radios from licenseAccepted.
    connect(rdoAccept, &QRadioButton::clicked, this, [this] { m_model->rdoAcceptClick(); });
    connect(rdoDoNotAccept, &QRadioButton::clicked, this, [this] { m_model->rdoDoNotAcceptClick(); });
    return w;
}

QWidget* TfrmInstaller::buildInstallType() {
    QVBoxLayout* body;
    QWidget* w = page(QStringLiteral("Installation Type"), QString(), body);
    rdoViewer = new QRadioButton(QStringLiteral("Quelt Varnex (desktop program)"));
    rdoGateway = new QRadioButton(QStringLiteral("Quelt Varnex Gateway (mirrors the catalogue for a network)"));
    body->addWidget(rdoViewer);
    body->addWidget(rdoGateway);
    connect(rdoViewer, &QRadioButton::clicked, this, [this] { m_model->rdoViewerClick(); });
    connect(rdoGateway, &QRadioButton::clicked, this, [this] { m_model->rdoGatewayClick(); });
    // Each path edit is limited to 255 characters. The window filters its focus events, so
    // eventFilter expands the path on entry and normalises it on exit.
    auto addPath = [&](const QString& label, QLineEdit*& edit) {
        auto* l = new QLabel(label);
        edit = new QLineEdit;
        edit->setMaxLength(255);
        edit->setToolTip(QStringLiteral("Requires Read and Write Access"));
        l->setBuddy(edit);
        edit->installEventFilter(this);
        body->addWidget(l);
        body->addWidget(edit);
    };
    addPath(QStringLiteral("Directory to store the &executable file:"), edtInstallPath);
    addPath(QStringLiteral("Directory to store the &application data files: "), edtApplicationDataPath);
    addPath(QStringLiteral("Directory to store the &data files: "), edtDataPath);
    // textEdited fires only on user edits, so the setText calls in syncFromModel never write back
    // into the model.
    connect(edtInstallPath, &QLineEdit::textEdited, this, [this](const QString& t) { m_model->installPath = t; });
    connect(edtApplicationDataPath, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model->appDataPath = t; });
    connect(edtDataPath, &QLineEdit::textEdited, this, [this](const QString& t) { m_model->dataPath = t; });
    pnlSilentInstall = new QWidget;
    auto* sl = new QVBoxLayout(pnlSilentInstall);
    sl->setContentsMargins(0, 8, 0, 0);
    SilentInstallCB = new QCheckBox(QStringLiteral("Create a &Silent Install"));
    edtSilentInstallPath = new QLineEdit;
    edtSilentInstallPath->setMaxLength(255);
    sl->addWidget(SilentInstallCB);
    sl->addWidget(edtSilentInstallPath);
    body->addWidget(pnlSilentInstall);
    body->addStretch(1);
    connect(SilentInstallCB, &QCheckBox::clicked, this, [this](bool on) { m_model->SilentInstallCBClick(on); });
    connect(edtSilentInstallPath, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model->silentFolder = t; });
    return w;
}

QWidget* TfrmInstaller::buildDataRetrieval() {
    QVBoxLayout* body;
    QWidget* w =
        page(QStringLiteral("Data File Retrieval"), QStringLiteral("Retrieve new and updated data files from:"), body);
    rdoInternet = new QRadioButton(QStringLiteral("The Quelt Varnex update server over the &Internet"));
    rdoAlternate = new QRadioButton(QStringLiteral("The following &Alternate File Storage Location"));
    body->addWidget(rdoInternet);
    pnlProxy = new QWidget;
    auto* pg = new QGridLayout(pnlProxy);
    pg->setContentsMargins(24, 0, 0, 0);
    rdoAutoConfigure = new QRadioButton(QStringLiteral("Auto Configure"));
    rdoUserDefined = new QRadioButton(QStringLiteral("User Defined Proxy:"));
    edtProxyServer = new QLineEdit;
    edtProxyPort = new QLineEdit;
    edtProxyPort->setMaxLength(5);
    // Accepts whole numbers from 0 to 99999, five digits at most.
    edtProxyPort->setValidator(new QIntValidator(0, 99999, edtProxyPort));
    pg->addWidget(rdoAutoConfigure, 0, 0, 1, 4);
    pg->addWidget(rdoUserDefined, 1, 0, 1, 4);
    pg->addWidget(new QLabel(QStringLiteral("Server")), 2, 0);
    pg->addWidget(edtProxyServer, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("Port")), 2, 2);
    pg->addWidget(edtProxyPort, 2, 3);
    pg->setColumnStretch(1, 1);
    // Explicit groups keep the proxy choice exclusive within itself, apart from the
    // Internet/Alternate choice below.
    auto* proxyGroup = new QButtonGroup(pnlProxy);
    proxyGroup->addButton(rdoAutoConfigure);
    proxyGroup->addButton(rdoUserDefined);
    body->addWidget(pnlProxy);
    body->addWidget(rdoAlternate);
    pnlAlternate = new QWidget;
    auto* al = new QVBoxLayout(pnlAlternate);
    al->setContentsMargins(24, 0, 0, 0);
    editAlternateStorageLocation = new QLineEdit;
    // Only focus-out matters for this edit: eventFilter then lets the model normalise the folder.
    editAlternateStorageLocation->installEventFilter(this);
    lblGatewayNote1 = new QLabel(QStringLiteral(
        "Note: The alternate location is usually the data folder of a Quelt Varnex Gateway on your network."));
    lblGatewayNote2 = new QLabel(QStringLiteral(
        "Note: The folder must hold \"Catalogs.dat\"; ask the administrator of the Gateway for its path."));
    lblGatewayNote1->setWordWrap(true);
    lblGatewayNote2->setWordWrap(true);
    al->addWidget(editAlternateStorageLocation);
    al->addWidget(lblGatewayNote1);
    al->addWidget(lblGatewayNote2);
    body->addWidget(pnlAlternate);
    body->addStretch(1);
    auto* sourceGroup = new QButtonGroup(w);
    sourceGroup->addButton(rdoInternet);
    sourceGroup->addButton(rdoAlternate);
    connect(rdoInternet, &QRadioButton::clicked, this, [this] { m_model->rdoInternetClick(); });
    connect(rdoAlternate, &QRadioButton::clicked, this, [this] { m_model->rdoAlternateClick(); });
    connect(rdoAutoConfigure, &QRadioButton::clicked, this, [this] { m_model->autoConfigure = true; });
    connect(rdoUserDefined, &QRadioButton::clicked, this, [this] { m_model->autoConfigure = false; });
    connect(edtProxyServer, &QLineEdit::textEdited, this, [this](const QString& t) { m_model->proxyServer = t; });
    connect(edtProxyPort, &QLineEdit::textEdited, this, [this](const QString& t) { m_model->proxyPort = t; });
    connect(editAlternateStorageLocation, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model->editAlternateStorageLocationChange(t); });
    return w;
}

QWidget* TfrmInstaller::buildOptions() {
    QVBoxLayout* body;
    QWidget* w = page(QStringLiteral("Install Options"), QStringLiteral("Choose the files to install."), body);
    Catalogs = new QTreeWidget;
    Catalogs->setHeaderHidden(true);
    Catalogs->setItemsExpandable(false);
    Catalogs->setRootIsDecorated(false);
    QTreeWidgetItem* group = nullptr;
    // The catalogue tree is a flat list. A node with an empty Filename becomes a bold top-level
    // group. Any other node becomes a checkable child of the last group seen.
    const TQueltTree& tree = m_model->Catalogs();
    for (int i = 0; i < tree.GetCount(); ++i) {
        const TQueltTreeNode* node = tree.GetItem(i);
        const bool isGroup = node->Filename.isEmpty();
        auto* item = isGroup ? new QTreeWidgetItem(Catalogs) : new QTreeWidgetItem(group);
        item->setText(0, node->Text());
        if (isGroup) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
            group = item;
        } else {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        // m_items holds one item per node at the node's own index, so nodeIndex maps an item back
        // to its model node.
        m_items << item;
    }
    Catalogs->expandAll();
    body->addWidget(Catalogs, 1);
    btnModify = new QPushButton(QStringLiteral("Configure..."));
    btnModify->setToolTip(QStringLiteral("Configure settings for which files to subscribe to"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnModify);
    body->addLayout(row);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("<b>Required Space</b>")), 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("<b>Available Space</b>")), 0, 2, Qt::AlignRight);
    const QString rows[3] = {QStringLiteral("Application Files"), QStringLiteral("Application Data Files"),
                             QStringLiteral("Data Files")};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(rows[i]), i + 1, 0);
        lblRequired[i] = new QLabel;
        lblAvailable[i] = new QLabel;
        grid->addWidget(lblRequired[i], i + 1, 1, Qt::AlignRight);
        grid->addWidget(lblAvailable[i], i + 1, 2, Qt::AlignRight);
    }
    grid->setColumnStretch(0, 1);
    body->addLayout(grid);
    // The m_syncing guard stops setCurrentItem in syncFromModel from being reported to the model
    // as a user's choice.
    connect(Catalogs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && item)
            m_model->CatalogsChange(nodeIndex(item));
    });
    // itemChanged also fires for the setCheckState calls in syncFromModel, hence the same guard. A
    // user's tick reaches the model as CatalogsMouseDown.
    connect(Catalogs, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing)
            m_model->CatalogsMouseDown(nodeIndex(item));
    });
    // Any collapse is undone at once, so groups stay open.
    connect(Catalogs, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) { item->setExpanded(true); });
    connect(btnModify, &QPushButton::clicked, this, [this] { m_model->btnModifyClick(); });
    return w;
}

QWidget* TfrmInstaller::buildLocation() {
    QVBoxLayout* body;
    QWidget* w = page(QStringLiteral("Location"),
                      QStringLiteral("Please provide the  city and country that you are located in."), body);
    auto* text = new QLabel(QStringLiteral(
        "Quelt Varnex collects usage information: which catalogues and documents are viewed, searches, quotes and "
        "the region they come from. It helps Quelt to keep the catalogue useful for your region. No personal "
        "documents or quotes are sent."));
    text->setWordWrap(true);
    body->addWidget(text);
    body->addSpacing(12);
    auto* label = new QLabel(QStringLiteral("Location (City, State/Provence, Country or Postal/Zip Code)"));
    edtLocation = new QLineEdit;
    label->setBuddy(edtLocation);
    body->addWidget(label);
    body->addWidget(edtLocation);
    body->addStretch(1);
    connect(edtLocation, &QLineEdit::textEdited, this, [this](const QString& t) { m_model->location = t; });
    return w;
}

QWidget* TfrmInstaller::buildShortcuts() {
    QVBoxLayout* body;
    QWidget* w = page(QStringLiteral("Shortcuts"), QStringLiteral("Choose which shortcuts to create."), body);
    chkStartMenu = new QCheckBox(QStringLiteral("Start Menu"));
    chkDesktop = new QCheckBox(QStringLiteral("Desktop"));
    chkQuickLaunch = new QCheckBox(QStringLiteral("Quick Launch Bar"));
    body->addWidget(chkStartMenu);
    body->addWidget(chkDesktop);
    body->addWidget(chkQuickLaunch);
    body->addStretch(1);
    connect(chkStartMenu, &QCheckBox::clicked, this, [this](bool on) { m_model->startMenu = on; });
    connect(chkDesktop, &QCheckBox::clicked, this, [this](bool on) { m_model->desktop = on; });
    connect(chkQuickLaunch, &QCheckBox::clicked, this, [this](bool on) { m_model->quickLaunch = on; });
    return w;
}

// This page builds its own banner, because its heading and sub-heading come from the model on each
// sync rather than being fixed.
QWidget* TfrmInstaller::buildInstalling() {
    auto* w = new QWidget;
    auto* outer = new QVBoxLayout(w);
    auto* banner = new QWidget;
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, Qt::white);
    banner->setPalette(pal);
    auto* bl = new QVBoxLayout(banner);
    lblInstallHeading = heading(QString());
    lblInstallSub = new QLabel;
    bl->addWidget(lblInstallHeading);
    bl->addWidget(lblInstallSub);
    outer->addWidget(banner);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 8);
    lblCopying = new QLabel;
    lblFile = new QLabel;
    pbInstall = new QProgressBar;
    lblProcess = new QLabel;
    body->addWidget(lblCopying);
    body->addWidget(lblFile);
    body->addWidget(pbInstall);
    body->addWidget(lblProcess);
    body->addStretch(1);
    outer->addLayout(body, 1);
    return w;
}

QWidget* TfrmInstaller::buildFinished() {
    QVBoxLayout* body;
    QWidget* w = page(QStringLiteral("Installation Complete"),
                      QStringLiteral("Please click Finish to exit the installer."), body);
    auto* done = new QLabel(QStringLiteral("The install completed successfully.  Click Finish to exit the installer."));
    done->setWordWrap(true);
    body->addWidget(done);
    body->addSpacing(12);
    lblNoData =
        new QLabel(QStringLiteral("Note:  No data files were installed.  Data files will be downloaded when the "
                                  "first update is performed."));
    lblNoData->setWordWrap(true);
    body->addWidget(lblNoData);
    body->addStretch(1);
    // The text is set by each sync from launchCaption().
    chkLaunch = new QCheckBox;
    body->addWidget(chkLaunch);
    connect(chkLaunch, &QCheckBox::clicked, this, [this](bool on) { m_model->launchChecked = on; });
    return w;
}

// An item not built by buildOptions yields -1.
int TfrmInstaller::nodeIndex(QTreeWidgetItem* item) const {
    return m_items.indexOf(item);
}

void TfrmInstaller::syncFromModel() {
    // Does nothing until build() has made the stack.
    if (!nbMain)
        return;
    m_syncing = true;
    InstallerModel& m = *m_model;
    // The blocker silences only this dialog's own signals, not those of its child widgets, so the
    // tree handlers rely on m_syncing instead.
    const QSignalBlocker block(this);
    nbMain->setCurrentIndex(m.page());
    lblVersion->setText(m.productVersionLabel);
    btnBack->setEnabled(m.backEnabled);
    btnNext->setEnabled(m.nextEnabled);
    // Next hides when the model hides it or moves the buttons out of sight; Back hides only in the
    // second case.
    btnNext->setVisible(m.nextVisible && !m.buttonsOutOfSight);
    btnBack->setVisible(!m.buttonsOutOfSight);
    btnNext->setText(m.nextCaption);
    btnCancel->setText(m.cancelCaption);
    // An unattended run offers no Cancel.
    btnCancel->setVisible(!(m.unattended()));
    rdoAccept->setChecked(m.licenseAccepted);
    rdoDoNotAccept->setChecked(!m.licenseAccepted);
    rdoViewer->setChecked(m.product == Product::Client);
    rdoGateway->setChecked(m.product == Product::Gateway);
    // A focused edit is left alone so the user's typing is not overwritten. Equal text is left
    // alone so the cursor does not jump.
    auto setText = [](QLineEdit* edit, const QString& text) {
        if (!edit->hasFocus() && edit->text() != text)
            edit->setText(text);
    };
    setText(edtInstallPath, m.installPath);
    setText(edtApplicationDataPath, m.appDataPath);
    setText(edtDataPath, m.dataPath);
    pnlSilentInstall->setVisible(m.silentPanelVisible);
    SilentInstallCB->setChecked(m.silentInstall);
    edtSilentInstallPath->setEnabled(m.silentInstall);
    setText(edtSilentInstallPath, m.silentFolder);
    rdoInternet->setChecked(m.internet);
    rdoAlternate->setChecked(!m.internet);
    pnlProxy->setEnabled(m.internet);
    rdoAutoConfigure->setChecked(m.autoConfigure);
    rdoUserDefined->setChecked(!m.autoConfigure);
    edtProxyServer->setEnabled(!m.autoConfigure);
    edtProxyPort->setEnabled(!m.autoConfigure);
    setText(edtProxyServer, m.proxyServer);
    setText(edtProxyPort, m.proxyPort);
    pnlAlternate->setEnabled(m.alternateEnabled);
    setText(editAlternateStorageLocation, m.alternateFolder);
    const TQueltTree& tree = m.Catalogs();
    // Both sizes bound the loop. Group items have no check box and are skipped.
    for (int i = 0; i < m_items.size() && i < tree.GetCount(); ++i) {
        const TQueltTreeNode* node = tree.GetItem(i);
        if (!node->Filename.isEmpty())
            m_items[i]->setCheckState(0, node->GetChecked() ? Qt::Checked : Qt::Unchecked);
    }
    // A selectedNode of -1 or out of range leaves the current item as it is.
    if (m.selectedNode() >= 0 && m.selectedNode() < m_items.size())
        Catalogs->setCurrentItem(m_items[m.selectedNode()]);
    btnModify->setEnabled(m.configureEnabled);
    const QList<SpaceNeed> space = m.spaceNeeds();
    for (int i = 0; i < 3 && i < space.size(); ++i) {
        // Only the third row (Data Files) shows a zero need literally as "0 MB"; every other value
        // goes through FormatFileSize.
        lblRequired[i]->setText(i == 2 && space[i].need == 0 ? QStringLiteral("0 MB") : FormatFileSize(space[i].need));
        lblAvailable[i]->setText(FormatFileSize(space[i].available));
    }
    setText(edtLocation, m.location);
    chkStartMenu->setChecked(m.startMenu);
    chkDesktop->setChecked(m.desktop);
    chkQuickLaunch->setChecked(m.quickLaunch);
    lblInstallHeading->setText(m.heading);
    lblInstallSub->setText(m.subHeading);
    lblCopying->setText(m.copyingLine);
    lblFile->setText(m.fileLine);
    lblProcess->setText(m.processLine);
    lblNoData->setVisible(m.noDataNoteVisible);
    chkLaunch->setText(m.launchCaption());
    chkLaunch->setChecked(m.launchChecked);
    chkLaunch->setVisible(m.launchVisible);
    m_syncing = false;
    // Running after every sync means the Installing page starts the installation however it was
    // reached.
    pageMaybeInstall();
}

void TfrmInstaller::pageMaybeInstall() {
    // The installation starts at most once per window and never in an unattended run, where
    // SilentInstallRun calls PerformInstall itself.
    if (m_model->page() != pgInstalling || m_model->unattended() || m_installStarted)
        return;
    m_installStarted = true;
    // The 10 ms delay lets the page be shown and painted before the blocking installation runs.
    QTimer::singleShot(10, this, &TfrmInstaller::runInstallation);
}

void TfrmInstaller::runInstallation() {
    InstallerModel& m = *m_model;
    // A Client with silent install ticked only writes the silent-install folder. The launch option
    // is cleared and hidden, since nothing is installed here.
    if (m.product == Product::Client && m.silentInstall) {
        m.launchChecked = false;
        m.launchVisible = false;
        syncFromModel();
        // While m_installRunning is set, Cancel or closing the window asks and then stops the run
        // instead of closing plainly.
        m_installRunning = true;
        const Result made = CreateSilentInstall(m);
        if (made.status == Result::Status::Failed)
            qCWarning(lcSetup).noquote() << "the silent installation folder was not made:" << made.error;
        m_installRunning = false;
        closeWindow();
        return;
    }
    m_installRunning = true;
    const Result result = PerformInstall(m);
    m_installRunning = false;
    // After a success the window stays open, and the model's pages lead to Finished.
    if (!result.ok())
        closeWindow();
}

int TfrmInstaller::exitCode() const {
    if (m_silent)
        return m_silent->exitCode();
    // An interactive run always reports 0.
    return 0;
}

int TfrmInstaller::message(const QString& text, MsgType type, int buttons, int defaultButton) {
    // An unattended run never shows a box: the text goes to the run's log and the default button
    // is the answer.
    if (m_model && m_model->unattended()) {
        m_model->logMessage(text);
        return defaultButton;
    }
    if (!m_boxes)
        return defaultButton;
    return m_boxes->Show(kCaption, text, type, buttons, defaultButton);
}

void TfrmInstaller::wait(int ms) {
    // The delay is scaled by waitFactor and truncated, e.g. 500 ms at 0.5 gives 250 ms. A result
    // of 0 or less, e.g. 1 ms at 0.5, skips the delay.
    const int scaled = int(ms * waitFactor);
    if (scaled > 0)
        Delay(scaled);
}

void TfrmInstaller::focus(const QString& control) {
    // Requests are ignored while the window is hidden or the run is unattended. An unknown control
    // name leaves target null and does nothing.
    if (!isVisible() || (m_model && m_model->unattended()))
        return;
    QWidget* target = nullptr;
    if (control == QLatin1String("Next"))
        target = btnNext;
    else if (control == QLatin1String("License"))
        target = memLicense;
    else if (control == QLatin1String("Viewer"))
        target = rdoViewer;
    else if (control == QLatin1String("Internet"))
        target = rdoInternet;
    else if (control == QLatin1String("AlternateFolder"))
        target = editAlternateStorageLocation;
    else if (control == QLatin1String("Catalogs"))
        target = Catalogs;
    else if (control == QLatin1String("Location"))
        target = edtLocation;
    else if (control == QLatin1String("StartMenu"))
        target = chkStartMenu;
    else if (control == QLatin1String("SilentFolder"))
        target = edtSilentInstallPath;
    if (target)
        target->setFocus();
}

void TfrmInstaller::setProgress(int position, int maximum) {
    // The maximum is set first; QProgressBar ignores a value outside its current range.
    pbInstall->setMaximum(maximum);
    pbInstall->setValue(position);
}

void TfrmInstaller::closeWindow() {
    // The close is queued with a zero timer, so it happens after the current call chain, such as
    // PerformInstall, has returned. Once closeEvent has set m_closing, no further close is queued.
    if (!m_closing)
        QTimer::singleShot(0, this, [this] { close(); });
}

void TfrmInstaller::btnNextClick() {
    // The model decides the next page; the new page reaches the widgets when the model asks its
    // host to sync.
    m_model->btnNextClick();
}

void TfrmInstaller::btnBackClick() {
    m_model->btnBackClick();
}

void TfrmInstaller::btnCancelClick() {
    // While files are written the close asks (installation or packaging) and stops the run.
    if (m_installRunning || m_model->btnCancelClick())
        close();
}

bool TfrmInstaller::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only the four path edits install this filter, so the last branch of the chain below is
    // edtDataPath.
    if (edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool enter = event->type() == QEvent::FocusIn;
        if (edit == editAlternateStorageLocation) {
            // On leaving the alternate folder, its text is stored and normalised by the model. The
            // result is shown back in the edit; entering the edit changes nothing.
            if (!enter) {
                m_model->alternateFolder = edit->text();
                m_model->editAlternateStorageLocationExit();
                edit->setText(m_model->alternateFolder);
            }
        } else {
            QString* value = edit == edtInstallPath           ? &m_model->installPath
                             : edit == edtApplicationDataPath ? &m_model->appDataPath
                                                              : &m_model->dataPath;
            *value = enter ? ExpandPathPlaceholders(edit->text()) : InstallerModel::edtPathExit(edit->text());
            edit->setText(*value);
        }
    }
    // The event is never consumed, so the edit still gets its normal focus handling.
    return QDialog::eventFilter(watched, event);
}

void TfrmInstaller::keyPressEvent(QKeyEvent* event) {
    // Escape is Cancel (asking first); an unattended run takes no keys at all.
    if (event->key() == Qt::Key_Escape) {
        if (!m_model->unattended())
            btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmInstaller::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts anything; later shows, e.g. after a restore, do not restart the
    // timers.
    if (m_activated)
        return;
    m_activated = true;
    if (m_model->unattended()) {
        // Disabled, the window takes no input during an unattended run.
        setEnabled(false);
        m_silentTimer->start();
    } else if (newerCheckEnabled) {
        // The check for a newer installer starts one second after the window first appears, and
        // only when newerCheckEnabled is set.
        m_newInstallerTimer->start();
    }
}

void TfrmInstaller::NewInstallerTimerTimer() {
    m_newInstallerTimer->stop();
    // Disconnecting makes the check run at most once even if the timer were started again.
    disconnect(m_newInstallerTimer, nullptr, this, nullptr);
    CheckForNewerInstaller(newerCheck, *this);
}

void TfrmInstaller::SilentInstallerTimerTimer() {
    // Out of sight: nobody is to click in an unattended run.
    move(2700, y());
    m_silentTimer->stop();
    // After each tick that reports more work, the timer is armed for another second; otherwise the
    // window closes.
    if (m_silent && m_silent->tick())
        m_silentTimer->start();
    else
        closeWindow();
}

void TfrmInstaller::closeEvent(QCloseEvent* event) {
    InstallerModel& m = *m_model;
    // Closing the window while files are written is a cancel: asked, and then the run stops.
    if (m_installRunning && !m.cancelFlag) {
        // During packaging the window asks its own question, which defaults to No. Otherwise the
        // model's cancel prompt decides.
        const bool stop = m.packaging ? message(QStringLiteral("Cancel the packaging of the data files and Exit?"),
                                                MsgType::Confirmation, mbYes | mbNo, mbNo) == mbYes
                                      : m.btnCancelClick();
        if (!stop) {
            // Refusing keeps the window open and the run going.
            event->ignore();
            return;
        }
        m.cancelFlag = true;
    }
    // From here closeWindow queues no further closes.
    m_closing = true;
    // Only a completed installation starts the program it installed.
    if (m.launchChecked && m.installed && !m.unattended())
        LaunchInstalledProgram(m.programFile(), m.context().publicKeyHex, *this);
    QDialog::closeEvent(event);
}

} // namespace vx::setup
