/*
 * Builds the four-tab preferences dialog over a PreferencesModel. After the pages are built,
 * showValues copies the model's values into the widgets while m_filling is set, so the slots that
 * push visual changes to the model straight away (skin, borders, toolbar, large fonts) stay quiet
 * during that fill. All other values reach the model only through takeValues when OK is pressed.
 * The folder boxes go through the model's leave steps when they lose the edit and then refresh
 * their status icons. Location checks go through the model's verify. ShowPreferences stops the
 * scheduler and indexer, runs the dialog modally, then accepts or cancels the model and starts the
 * scheduler again.
 */
#include "PreferencesForm.h"

#include "UpdateSettingsForm.h"

#include "BuildSettings.h"
#include "DialogButtons.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "common/ui/scUtilsGui.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "viewer/main/ViewerSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

struct NamedColor {
    const char* name;
    int value; // $00BBGGRR
};
const NamedColor kColors[] = {
    {"Black", 0x000000},       {"Maroon", 0x000080},   {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},        {"Purple", 0x800080},   {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0x0000FF},      {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},        {"Fuchsia", 0xFF00FF},  {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
};

QColor qColor(int value) {
    // The low byte is red, the next green, the next blue: 0x123456 gives red 0x56, green 0x34,
    // blue 0x12.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QGroupBox* group(const QString& title, QWidget* parent) {
    // The box gets a vertical layout here, which addTo relies on to append widgets.
    auto* box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    return box;
}

void addTo(QGroupBox* box, QWidget* widget) {
    box->layout()->addWidget(widget);
}

} // namespace

// Keeps a reference to the model, so the model must outlive the form.
TPreferencesForm::TPreferencesForm(PreferencesModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Preferences"));
    setObjectName(QStringLiteral("PreferencesForm"));
    resize(560, 500);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->addTab(makeVisualPage(), QStringLiteral("Visual Settings"));
    PageControl->addTab(makeBehaviourPage(), QStringLiteral("Behavioral Settings"));
    PageControl->addTab(makeFolderPage(), QStringLiteral("File Location Settings"));
    PageControl->addTab(makeStatisticsPage(), QStringLiteral("Statistical Information"));
    layout->addWidget(PageControl, 1);
    addOkCancelRow(this, layout, btnOK, btnCancel, false);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Must run after every page exists, because it writes to widgets on all four tabs.
    showValues();
    // The dialog's own hints follow "Display Popup Hints".
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

QWidget* TPreferencesForm::makeVisualPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* skin = group(QStringLiteral("Skinning"), page);
    cbExtendedBorders = new QCheckBox(QStringLiteral("Extended Soft Borders"), skin);
    rbWindowsDrawing = new QRadioButton(QStringLiteral("Windows Default Drawing"), skin);
    rbSkin = new QRadioButton(QStringLiteral("Varnex Skin"), skin);
    addTo(skin, cbExtendedBorders);
    addTo(skin, rbWindowsDrawing);
    addTo(skin, rbSkin);
    auto* toolbar = group(QStringLiteral("Toolbar"), page);
    cbReflection = new QCheckBox(QStringLiteral("Show Images with Reflection"), toolbar);
    cbCaptions = new QCheckBox(QStringLiteral("Show Captions"), toolbar);
    addTo(toolbar, cbReflection);
    addTo(toolbar, cbCaptions);
    auto* size = new QGroupBox(QStringLiteral("Image Size"), toolbar);
    auto* sizeLayout = new QHBoxLayout(size);
    rbAutoSize = new QRadioButton(QStringLiteral("Auto Size"), size);
    rbFixedSize = new QRadioButton(QStringLiteral("Fixed Size"), size);
    edtImageSize = new QSpinBox(size);
    // The spin box keeps any value set on it inside 64–94.
    edtImageSize->setRange(64, 94);
    sizeLayout->addWidget(rbAutoSize);
    sizeLayout->addWidget(rbFixedSize);
    sizeLayout->addWidget(edtImageSize);
    addTo(toolbar, size);
    auto* tree = group(QStringLiteral("Product Tree"), page);
    auto* colorRow = new QWidget(tree);
    auto* colorLayout = new QHBoxLayout(colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    auto* colorLabel = new QLabel(QStringLiteral("&Highlight Color"), colorRow);
    cbHighlightColor = new QComboBox(colorRow);
    for (const NamedColor& c : kColors) {
        QPixmap swatch(14, 14);
        swatch.fill(qColor(c.value));
        // Each item's data is its colour value, which showValues looks up with findData and
        // takeValues reads back.
        cbHighlightColor->addItem(QIcon(swatch), QString::fromLatin1(c.name), c.value);
    }
    colorLabel->setBuddy(cbHighlightColor);
    colorLayout->addWidget(colorLabel);
    colorLayout->addWidget(cbHighlightColor, 1);
    addTo(tree, colorRow);
    cbHighlightUpdated = new QCheckBox(QStringLiteral("Highlight Updated Files"), tree);
    cbHighlightUpdated->setToolTip(QStringLiteral("Highlight files downloaded in the last update and/or last search"));
    cbKeepHighlighted = new QCheckBox(QStringLiteral("Keep Files Highlighted"), tree);
    addTo(tree, cbHighlightUpdated);
    addTo(tree, cbKeepHighlighted);
    auto* hints = group(QStringLiteral("Hints"), page);
    cbPopupHints = new QCheckBox(QStringLiteral("Display Popup Hints"), hints);
    addTo(hints, cbPopupHints);
    auto* fonts = group(QStringLiteral("Large Fonts"), page);
    cbLargeFonts = new QCheckBox(QStringLiteral("Use Large Screen Fonts"), fonts);
    addTo(fonts, cbLargeFonts);
    auto* transitions = group(QStringLiteral("Form Transitions"), page);
    cbTransitions = new QCheckBox(QStringLiteral("Display Form Transitions"), transitions);
    addTo(transitions, cbTransitions);
    grid->addWidget(skin, 0, 0);
    grid->addWidget(toolbar, 1, 0, 2, 1);
    grid->addWidget(tree, 0, 1);
    grid->addWidget(hints, 1, 1);
    grid->addWidget(fonts, 2, 1);
    grid->addWidget(transitions, 3, 1);
    grid->setRowStretch(4, 1);

    // Only rbSkin is connected: rbWindowsDrawing shares its parent and is auto-exclusive with it,
    // so choosing either one toggles rbSkin.
    connect(rbSkin, &QRadioButton::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        m_model.setSkinApp(on);
        updateEnables();
    });
    connect(cbExtendedBorders, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_model.setExtendedBorders(on);
    });
    // Listening to rbAutoSize also covers rbFixedSize, the other exclusive button in the same box.
    // Every change pushes the whole toolbar layout through toolbarChanged.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(cbReflection), static_cast<QAbstractButton*>(cbCaptions),
                               static_cast<QAbstractButton*>(rbAutoSize)})
        connect(b, &QAbstractButton::toggled, this, [this] { toolbarChanged(); });
    connect(edtImageSize, &QSpinBox::valueChanged, this, [this] { toolbarChanged(); });
    connect(cbLargeFonts, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_model.setLargeFonts(on);
    });
    return page;
}

QWidget* TPreferencesForm::makeBehaviourPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* quote = group(QStringLiteral("Add To Quote"), page);
    cbAutoIncrement = new QCheckBox(QStringLiteral("Auto Increment Existing Items"), quote);
    addTo(quote, cbAutoIncrement);
    auto* log = new QGroupBox(QStringLiteral("Log Errors"), page);
    auto* logLayout = new QGridLayout(log);
    cbLogErrors = new QCheckBox(QStringLiteral("Log and Send Error Reports"), log);
    cbSendingOption = new QComboBox(log);
    // The item's position is what errorSending stores, so the order of these four entries defines
    // the stored values 0–3.
    cbSendingOption->addItems({QStringLiteral("Save to my Error Log Files directory"),
                               QStringLiteral("Send Using My Email Client"), QStringLiteral("Send Via SMTP Client"),
                               QStringLiteral("Send Via SMTP Server")});
    edtSmtpHost = new QLineEdit(log);
    edtSmtpPort = new QLineEdit(log);
    edtUserName = new QLineEdit(log);
    edtPassword = new QLineEdit(log);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtFrom = new QLineEdit(log);
    logLayout->addWidget(cbLogErrors, 0, 0, 1, 2);
    logLayout->addWidget(new QLabel(QStringLiteral("Error Report Sending Option"), log), 1, 0, 1, 2);
    logLayout->addWidget(cbSendingOption, 2, 0, 1, 2);
    const QList<QPair<QString, QLineEdit*>> rows = {{QStringLiteral("&SMTP Host Address"), edtSmtpHost},
                                                    {QStringLiteral("&Port"), edtSmtpPort},
                                                    {QStringLiteral("&User Name"), edtUserName},
                                                    {QStringLiteral("P&assword"), edtPassword},
                                                    {QStringLiteral("&From:"), edtFrom}};
    // Rows 0–2 hold the checkbox, its label and the combo box, so the edit rows start at 3.
    int r = 3;
    for (const auto& [caption, edit] : rows) {
        auto* label = new QLabel(caption, log);
        label->setBuddy(edit);
        logLayout->addWidget(label, r, 0);
        logLayout->addWidget(edit, r++, 1);
    }
    logLayout->setRowStretch(r, 1);
    auto* font = group(QStringLiteral("Tessel Font"), page);
    cbForceArial = new QCheckBox(QStringLiteral("Use Screen Friendly Font"), font);
    cbForceArial->setToolTip(QStringLiteral("Font used in displaying a Tessel"));
    addTo(font, cbForceArial);
    auto* threshold = group(QStringLiteral("Progress Bar Display Threshold"), page);
    auto* thresholdText =
        new QLabel(QStringLiteral("Time threshold for display progress bar when opening documents."), threshold);
    thresholdText->setWordWrap(true);
    addTo(threshold, thresholdText);
    tbThreshold = new QSlider(Qt::Horizontal, threshold);
    // Positions run from 0 to 65; sliderHint turns each position into the hint text.
    tbThreshold->setRange(0, 65);
    tbThreshold->setTickInterval(5);
    tbThreshold->setTickPosition(QSlider::TicksBelow);
    addTo(threshold, tbThreshold);
    auto* splash = group(QStringLiteral("Splash Screen"), page);
    cbSplash = new QCheckBox(QStringLiteral("Display the Splash Screen on Startup"), splash);
    addTo(splash, cbSplash);
    grid->addWidget(quote, 0, 0);
    grid->addWidget(log, 1, 0, 3, 1);
    grid->addWidget(font, 0, 1);
    grid->addWidget(threshold, 1, 1);
    grid->addWidget(splash, 2, 1);
    grid->setRowStretch(3, 1);
    connect(cbLogErrors, &QCheckBox::toggled, this, [this] { updateEnables(); });
    connect(cbSendingOption, &QComboBox::currentIndexChanged, this, [this] { updateEnables(); });
    connect(tbThreshold, &QSlider::valueChanged, this,
            [this](int position) { tbThreshold->setToolTip(PreferencesModel::sliderHint(position)); });
    return page;
}

// edit is a pointer reference, so the caller's member is assigned. A null browse or status pointer
// means that button is not created.
QWidget* TPreferencesForm::folderRow(QLineEdit*& edit, QPushButton** browse, QToolButton** status,
                                     const QString& title) {
    auto* box = new QWidget;
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, box);
    edit = new QLineEdit(box);
    label->setBuddy(edit);
    layout->addWidget(label, 0, 0, 1, 3);
    layout->addWidget(edit, 1, 0);
    if (browse) {
        *browse = new QPushButton(QStringLiteral("..."), box);
        (*browse)->setFixedWidth(30);
        layout->addWidget(*browse, 1, 1);
    }
    if (status) {
        *status = new QToolButton(box);
        layout->addWidget(*status, 1, 2);
    }
    QLineEdit* e = edit;
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    // The box's context menu opens the typed folder in the desktop's file browser.
    connect(e, &QLineEdit::customContextMenuRequested, this, [e](const QPoint& at) {
        QMenu menu;
        QAction* browseTo = menu.addAction(QStringLiteral("Browse to this location"));
        if (menu.exec(e->mapToGlobal(at)) == browseTo)
            QDesktopServices::openUrl(QUrl::fromLocalFile(toNativePath(e->text())));
    });
    return box;
}

QWidget* TPreferencesForm::makeFolderPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(folderRow(edtAppDir, nullptr, nullptr, QStringLiteral("&Application Directory")));
    edtAppDir->setReadOnly(true);
    layout->addWidget(
        folderRow(edtAppFilesDir, &btnBrowseAppFiles, &btnAppFilesStatus,
                  QStringLiteral(
                      "&Application Files Storage Directory  (Log Files, Configuration Files, Search Indexes etc.) ")));
    layout->addWidget(folderRow(edtDataDir, &btnBrowseData, &btnDataStatus,
                                QStringLiteral("&Data Storage Directory  (Tessels, Data Sheets, Product Photos)")));
    layout->addStretch();
    const QString common = toNativeFolder(specialFolderPath(SpecialFolder::CommonAppData));
    connect(btnBrowseAppFiles, &QPushButton::clicked, this, [this, common] {
        // An empty box starts the browser in a subfolder of the common application data folder.
        // The data browser below always starts in its fixed subfolder, whatever the box holds.
        const QString start =
            edtAppFilesDir->text().isEmpty() ? common + QStringLiteral("Quelt Varnex/") : edtAppFilesDir->text();
        const QString folder =
            BrowseForFolder(QStringLiteral("Quelt Varnex Application Files Storage Directory"), start, true);
        if (!folder.isEmpty()) {
            edtAppFilesDir->setText(folder);
            // A picked folder goes through the same exit step as a typed one.
            AppFilesExit();
        }
    });
    connect(btnBrowseData, &QPushButton::clicked, this, [this, common] {
        const QString folder = BrowseForFolder(QStringLiteral("Quelt Varnex Data Storage Directory"),
                                               common + QStringLiteral("Quelt Varnex/Catalogs"), true);
        if (!folder.isEmpty()) {
            edtDataDir->setText(folder);
            DataExit();
        }
    });
    connect(edtAppFilesDir, &QLineEdit::editingFinished, this, [this] { AppFilesExit(); });
    connect(edtDataDir, &QLineEdit::editingFinished, this, [this] {
        // Only an edited data box runs DataExit. Clearing the flag stops a second editingFinished,
        // such as focus loss after Enter, from running it again.
        if (edtDataDir->isModified())
            DataExit();
        edtDataDir->setModified(false);
    });
    return page;
}

QWidget* TPreferencesForm::makeStatisticsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* notice = new QLabel(
        QStringLiteral("In order for Quelt to provide the best tools available we need to know a little information "
                       "about their usage.\n\n"
                       "  \u2022 A unique identifier for this installation\n"
                       "  \u2022 The average daily time of use\n"
                       "  \u2022 The items viewed, printed and saved\n"
                       "  \u2022 The search terms used\n"
                       "  \u2022 The number of quotes created\n\n"
                       "Please fill in the field below so that we can determine where the tool is used."),
        page);
    notice->setWordWrap(true);
    layout->addWidget(notice);
    layout->addWidget(new QLabel(QStringLiteral("Location (City, State/Provence, Country or Postal/Zip Code)"), page));
    auto* row = new QHBoxLayout;
    edtLocation = new QLineEdit(page);
    edtLocation->setObjectName(QStringLiteral("edtLocation"));
    btn_Verify = new QPushButton(QStringLiteral("Verify"), page);
    row->addWidget(edtLocation, 1);
    row->addWidget(btn_Verify);
    layout->addLayout(row);
    lblStatus = new QLabel(page);
    lblStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(lblStatus);
    layout->addStretch();
    // textEdited fires only on user typing, not on setText, so filling the box never reaches the
    // model. Verify becomes the default so Enter checks the location.
    connect(edtLocation, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.locationEdited(text);
        showLocation();
        btn_Verify->setDefault(true);
    });
    connect(btn_Verify, &QPushButton::clicked, this, [this] { btn_VerifyClick(); });
    return page;
}

void TPreferencesForm::showValues() {
    // Stops the live slots from pushing each value back to the model while the widgets are filled.
    m_filling = true;
    const PreferencesValues& v = m_model.values;
    rbSkin->setChecked(v.skinApp);
    rbWindowsDrawing->setChecked(!v.skinApp);
    cbExtendedBorders->setChecked(v.extendedBorders);
    cbReflection->setChecked(v.reflectedToolbar);
    cbCaptions->setChecked(v.toolbarCaptions);
    rbAutoSize->setChecked(v.autoSizeToolbar);
    rbFixedSize->setChecked(!v.autoSizeToolbar);
    edtImageSize->setValue(v.toolbarImageSize);
    int colorIndex = cbHighlightColor->findData(v.highlightColor);
    // A colour not in the list is added as a "Custom" item, so takeValues returns the same value
    // on OK.
    if (colorIndex < 0) {
        QPixmap swatch(14, 14);
        swatch.fill(qColor(v.highlightColor));
        cbHighlightColor->addItem(QIcon(swatch), QStringLiteral("Custom"), v.highlightColor);
        colorIndex = cbHighlightColor->count() - 1;
    }
    cbHighlightColor->setCurrentIndex(colorIndex);
    cbHighlightUpdated->setChecked(v.highlightUpdated);
    cbKeepHighlighted->setChecked(v.keepHighlighted);
    cbPopupHints->setChecked(v.popupHints);
    cbLargeFonts->setChecked(v.largerFonts);
    cbTransitions->setChecked(v.formTransitions);
    cbAutoIncrement->setChecked(v.autoIncQuoteItems);
    cbLogErrors->setChecked(v.logErrors);
    cbSendingOption->setCurrentIndex(v.errorSending);
    edtSmtpHost->setText(v.smtpHost);
    edtSmtpPort->setText(v.smtpPort);
    edtUserName->setText(v.userName);
    edtPassword->setText(v.password);
    edtFrom->setText(v.from);
    cbForceArial->setChecked(v.forceArial);
    tbThreshold->setValue(v.progressThreshold);
    tbThreshold->setToolTip(PreferencesModel::sliderHint(v.progressThreshold));
    cbSplash->setChecked(v.splashScreen);
    edtAppDir->setText(v.appDir);
    edtAppFilesDir->setText(v.appFilesDir);
    edtDataDir->setText(v.dataDir);
    edtLocation->setText(v.location);
    m_filling = false;
    // Enable states are worked out only after every box holds its value.
    updateEnables();
    updateStatusButtons();
    showLocation();
}

// Skin, borders, toolbar, large fonts and location are not read here: they reach the model through
// the live slots, locationEdited and btn_VerifyClick.
void TPreferencesForm::takeValues() {
    PreferencesValues& v = m_model.values;
    v.highlightColor = cbHighlightColor->currentData().toInt();
    v.highlightUpdated = cbHighlightUpdated->isChecked();
    v.keepHighlighted = cbKeepHighlighted->isChecked();
    v.popupHints = cbPopupHints->isChecked();
    v.formTransitions = cbTransitions->isChecked();
    v.autoIncQuoteItems = cbAutoIncrement->isChecked();
    v.logErrors = cbLogErrors->isChecked();
    v.errorSending = cbSendingOption->currentIndex();
    v.smtpHost = edtSmtpHost->text();
    v.smtpPort = edtSmtpPort->text();
    v.userName = edtUserName->text();
    v.password = edtPassword->text();
    v.from = edtFrom->text();
    v.forceArial = cbForceArial->isChecked();
    v.progressThreshold = tbThreshold->value();
    v.splashScreen = cbSplash->isChecked();
    v.appFilesDir = edtAppFilesDir->text();
    v.dataDir = edtDataDir->text();
}

void TPreferencesForm::updateEnables() {
    cbExtendedBorders->setEnabled(rbSkin->isChecked());
    edtImageSize->setEnabled(rbFixedSize->isChecked());
    // smtpEnabled reads m_model.values. The form's unsaved checkbox and combo states are placed
    // there only for this call, and the saved values are restored so a later cancel still sees the
    // model's own values.
    PreferencesValues probe = m_model.values;
    probe.logErrors = cbLogErrors->isChecked();
    probe.errorSending = cbSendingOption->currentIndex();
    const PreferencesValues saved = m_model.values;
    m_model.values = probe;
    const PreferencesModel::SmtpEnabled e = m_model.smtpEnabled();
    m_model.values = saved;
    cbSendingOption->setEnabled(e.option);
    edtSmtpHost->setEnabled(e.host);
    edtSmtpPort->setEnabled(e.port);
    edtUserName->setEnabled(e.user);
    edtPassword->setEnabled(e.password);
    edtFrom->setEnabled(e.from);
}

void TPreferencesForm::updateStatusButtons() {
    const auto mark = [this](QToolButton* button, bool valid) {
        button->setIcon(style()->standardIcon(valid ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical));
        button->setToolTip(PreferencesModel::validityHint(valid));
    };
    mark(btnAppFilesStatus, PreferencesModel::appFilesFolderValid(edtAppFilesDir->text()));
    mark(btnDataStatus, PreferencesModel::dataFolderValid(edtDataDir->text()));
}

void TPreferencesForm::toolbarChanged() {
    if (m_filling)
        return;
    edtImageSize->setEnabled(rbFixedSize->isChecked());
    m_model.setToolbar(cbCaptions->isChecked(), cbReflection->isChecked(), rbAutoSize->isChecked(),
                       edtImageSize->value());
}

void TPreferencesForm::showLocation() {
    const PreferencesModel::Location& l = m_model.location;
    lblStatus->setText(l.status);
    btn_Verify->setText(l.buttonText);
    btn_Verify->setEnabled(l.buttonEnabled && !l.running);
    // The model may rewrite the location during an edit or a check. The box is updated under a
    // signal blocker and only when its text differs.
    if (edtLocation->text() != m_model.values.location) {
        const QSignalBlocker block(edtLocation);
        edtLocation->setText(m_model.values.location);
    }
}

void TPreferencesForm::btn_VerifyClick() {
    // Whether Ctrl is held while clicking is passed on to verify.
    const bool ctrl = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    m_model.values.location = edtLocation->text();
    // The model's state decides whether showLocation enables the button again.
    btn_Verify->setEnabled(false); // one check at a time
    m_model.verify(ctrl, geocoderHost, geocoderKey);
    showLocation();
    btn_Verify->setDefault(false);
    btnOK->setDefault(true);
    switch (m_model.location.focus) {
    case PreferencesModel::Location::LocationBox:
        edtLocation->setFocus();
        break;
    case PreferencesModel::Location::OkButton:
        btnOK->setFocus();
        break;
    case PreferencesModel::Location::None:
        break;
    }
}

void TPreferencesForm::AppFilesExit() {
    edtAppFilesDir->setText(m_model.leaveAppFilesBox(edtAppFilesDir->text()));
    updateStatusButtons();
}

void TPreferencesForm::DataExit() {
    edtDataDir->setText(m_model.leaveDataBox(edtDataDir->text()));
    updateStatusButtons();
}

void TPreferencesForm::activate(bool internetMode) {
    // Tab 3 is the statistics page, shown only in internet mode. An empty location there opens the
    // page, focuses the box and shows the prompt.
    PageControl->setTabVisible(3, internetMode);
    if (internetMode && m_model.values.location.isEmpty()) {
        PageControl->setCurrentIndex(3);
        edtLocation->setFocus();
        if (MessageBoxes* boxes = m_model.context().messages)
            boxes->Show(kSettingsCaption, PreferencesModel::kLocationPrompt, MsgType::Information, mbOK);
    }
}

void TPreferencesForm::btnOKClick() {
    // The application-files box is always run through the model's leave step on OK. The data box
    // runs its exit step again only when it is blank; otherwise its value from the last exit
    // stands.
    edtAppFilesDir->setText(m_model.leaveAppFilesBox(edtAppFilesDir->text()));
    if (edtDataDir->text().trimmed().isEmpty())
        DataExit();
    takeValues();
    accept();
}

bool TPreferencesForm::eventFilter(QObject* watched, QEvent* event) {
    // Reads the checkbox rather than the model, so turning hints off silences tooltips in the
    // dialog at once.
    if (event->type() == QEvent::ToolTip && !cbPopupHints->isChecked())
        return true;
    return QDialog::eventFilter(watched, event);
}

void TPreferencesForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        // Without a host, F1 does nothing.
        if (m_host)
            m_host->showHelpTopic(QStringLiteral("Preferences"));
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowPreferences(QWidget* parent, ViewerSession& session, SettingsDialogHost* host, int page) {
    SettingsDialogHost defaultHost;
    // A null host falls back to a default SettingsDialogHost that lives for this call.
    SettingsDialogHost& h = host ? *host : defaultHost;
    h.stopScheduler();
    h.stopIndexer();
    SettingsDialogContext context = settingsDialogContext(session);
    WidgetMessageBoxes boxes;
    boxes.owner = parent;
    // The fallback message boxes live on this function's stack and are owned by parent.
    if (!context.messages)
        context.messages = &boxes;
    // The location check's proxy question opens the update settings on their proxy page.
    struct Host : PreferencesHost {
        SettingsDialogHost* main;
        QWidget* parent;
        ViewerSession* session;
        void setSkin(bool on) override { main->setSkin(on); }
        void setExtendedBorders(bool on) override { main->setExtendedBorders(on); }
        void applyToolbarLayout(bool captions, bool reflection, bool autoSize, int size) override {
            main->applyToolbarLayout(captions, reflection, autoSize, size);
        }
        void setLargeFonts(bool on) override { main->setLargeFonts(on); }
        void openProxySettings() override { ShowUpdateSettings(parent, *session, main, true); }
    } forward;
    forward.main = &h;
    forward.parent = parent;
    forward.session = &session;
    // The model also gets the crash reports' current error-logging flag.
    PreferencesModel model(context, &forward, session.crashReports().logErrors);
    model.load();
    TPreferencesForm form(model, parent);
    form.setHost(&h);
    form.geocoderHost = QString::fromUtf8(GeocoderHost);
    form.geocoderKey = QString::fromUtf8(GeocoderKey);
    // The page is clamped, so 7 opens tab 3 and -1 opens tab 0.
    form.PageControl->setCurrentIndex(qBound(0, page, 3));
    if (session.display().FLargerFonts) {
        ScaleForm(&form, 125);
        // m_filling is already false here, so if this changes the box's state, the slot also calls
        // m_model.setLargeFonts(true).
        form.cbLargeFonts->setChecked(true);
    }
    // With no settings store, or no stored value, internet mode is assumed.
    const bool internet = !context.settings ||
                          context.settings->readBool(QStringLiteral("Update"), QStringLiteral("Internet Update"), true);
    // Queued, so activate runs only after exec has shown the dialog and its prompt box appears
    // over it.
    QMetaObject::invokeMethod(
        &form, [&form, internet] { form.activate(internet); }, Qt::QueuedConnection);
    const bool accepted = form.exec() == QDialog::Accepted;
    if (accepted) {
        // On OK the model commits first; then the session applies fonts and threshold and the host
        // receives the final values. On cancel the session's larger-fonts setting is set from the
        // model after cancel.
        const PreferencesModel::Accepted what = model.accept();
        session.applyPreferences(model.values.largerFonts, model.values.progressThreshold);
        h.preferencesApplied(model.values, what);
    } else {
        model.cancel();
        session.setLargerFonts(model.values.largerFonts);
    }
    // The scheduler is restarted whether the dialog was accepted or cancelled.
    h.startScheduler();
    return accepted;
}

} // namespace vx::viewer
