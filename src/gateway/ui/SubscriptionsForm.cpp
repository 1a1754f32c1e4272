/*
 * Builds the subscription dialog: a select/deselect row, a tree view over the form's own Manifest,
 * two radio buttons with a date picker for retired products, and OK and Cancel with a size grip.
 * Clicks on the tree, the buttons and the picker change Manifest's ticks through SubscriptionRules
 * and GatewaySubscriptionRules, while selectKeep moves the radio buttons to match without running
 * their handlers. EditFileSubscriptions drives the form: it loads a copy of the caller's manifest,
 * gives it starting ticks, sets the choice and runs the dialog modally. Only on OK does it copy
 * each node's Subscribe_To back, walking both trees in step.
 */
#include "SubscriptionsForm.h"

#include "catalog/ui/dcTreeWidget.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace vx::gateway {

TSubscriptionsForm::TSubscriptionsForm(QWidget* parent) : QDialog(parent) {
    // The wait cursor is restored at the end of the constructor, and nothing in between returns
    // early, so the override stays balanced.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(QStringLiteral("File Subscription..."));
    setObjectName(QStringLiteral("SubscriptionsForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(412, 433);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    CheckAllBtn = new QPushButton(QStringLiteral("Select &All"), this);
    UncheckAllBtn = new QPushButton(QStringLiteral("De&select All"), this);
    CheckAllBtn->setObjectName(QStringLiteral("CheckAllBtn"));
    UncheckAllBtn->setObjectName(QStringLiteral("UncheckAllBtn"));
    for (QPushButton* b : {CheckAllBtn, UncheckAllBtn}) {
        b->setFlat(true);
        // Without focus, clicking these buttons does not take keyboard focus from the tree or the
        // default OK button.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    Manifest.SetReadOnly(true);
    Manifest.SetHideSelection(false);
    Tree = new TDCTreeWidget(&Manifest, this);
    Tree->setObjectName(QStringLiteral("Tree"));
    // Stretch 1 gives the tree all extra height when the dialog is resized.
    layout->addWidget(Tree, 1);

    auto* retired = new QGridLayout;
    chkDoKeepRetiredProducts =
        new QRadioButton(QStringLiteral("Keep only products that have been retired since:"), this);
    chkDoKeepRetiredProducts->setObjectName(QStringLiteral("chkDoKeepRetiredProducts"));
    edtKeepRetiredAfter = new QDateEdit(this);
    edtKeepRetiredAfter->setObjectName(QStringLiteral("edtKeepRetiredAfter"));
    edtKeepRetiredAfter->setCalendarPopup(true);
    edtKeepRetiredAfter->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    // The minimum and the starting date are the same, so the picker can never go below
    // kEarliestRetiredDate.
    edtKeepRetiredAfter->setMinimumDate(toQDate(kEarliestRetiredDate));
    edtKeepRetiredAfter->setDate(toQDate(kEarliestRetiredDate));
    Label3 = new QLabel(QStringLiteral("Valid dates range from January 1, 1999 through today"), this);
    Label3->setStyleSheet(QStringLiteral("color: navy;"));
    chkDoNotKeepRetiredProducts = new QRadioButton(QStringLiteral("Do Not Keep Any Retired Product Information"), this);
    chkDoNotKeepRetiredProducts->setObjectName(QStringLiteral("chkDoNotKeepRetiredProducts"));
    retired->addWidget(chkDoKeepRetiredProducts, 0, 0);
    retired->addWidget(edtKeepRetiredAfter, 0, 1);
    retired->addWidget(Label3, 1, 0, 1, 2);
    retired->addWidget(chkDoNotKeepRetiredProducts, 2, 0, 1, 2);
    retired->setColumnStretch(0, 1);
    layout->addLayout(retired);

    auto* row = new QHBoxLayout;
    row->addStretch();
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    OKBtn->setDefault(true);
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    // The corner drags the dialog's size.
    SizingCorner = new QSizeGrip(this);
    SizingCorner->setFixedSize(13, 13);
    row->addWidget(SizingCorner, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(row);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckAllBtn, &QPushButton::clicked, this, [this] { CheckAllBtnClick(); });
    connect(UncheckAllBtn, &QPushButton::clicked, this, [this] { UncheckAllBtnClick(); });
    connect(chkDoKeepRetiredProducts, &QRadioButton::clicked, this, [this] { chkDoKeepRetiredProductsClick(); });
    connect(chkDoNotKeepRetiredProducts, &QRadioButton::clicked, this, [this] { chkDoNotKeepRetiredProductsClick(); });
    // Changes made while m_filling is set by setChoice are ignored here; setChoice then applies
    // the date to the ticks itself, exactly once.
    connect(edtKeepRetiredAfter, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling)
            edtKeepRetiredAfterChange();
    });
    // The tree's check and expand events arrive through callbacks on Manifest, not through Qt
    // signals.
    Manifest.OnCheckClick = [this](TDCCustomTreeView*, TDCTreeNode* node) { TreeCheckClick(node); };
    Manifest.OnExpanded = [this](TDCCustomTreeView*, TDCTreeNode* node) { TreeExpanded(node); };
    QGuiApplication::restoreOverrideCursor();
}

void TSubscriptionsForm::selectKeep(bool keep) {
    // Only the buttons: their click actions (the picker, the ticks) do not run.
    chkDoKeepRetiredProducts->setChecked(keep);
    chkDoNotKeepRetiredProducts->setChecked(!keep);
}

// The date is clamped by clampKeepSince before it is shown. If retired products are not kept, the
// tree's ticks are left as they are and dropRetired is not called.
void TSubscriptionsForm::setChoice(const SubscriptionChoice& choice) {
    m_filling = true;
    selectKeep(choice.keepRetired);
    edtKeepRetiredAfter->setEnabled(choice.keepRetired);
    edtKeepRetiredAfter->setDate(toQDate(GatewaySubscriptionRules::clampKeepSince(choice.keepSince)));
    m_filling = false;
    if (choice.keepRetired)
        edtKeepRetiredAfterChange();
}

// The picker's date is returned even when "Do Not Keep" is selected.
SubscriptionChoice TSubscriptionsForm::choice() const {
    return SubscriptionChoice{chkDoKeepRetiredProducts->isChecked(), fromQDate(edtKeepRetiredAfter->date())};
}

// Select All also selects the Keep button, but it neither enables the picker nor applies its date
// to the ticks.
void TSubscriptionsForm::CheckAllBtnClick() {
    SubscriptionRules::selectAll(Manifest);
    selectKeep(true);
}

void TSubscriptionsForm::UncheckAllBtnClick() {
    SubscriptionRules::deselectAll(Manifest);
    selectKeep(false);
}

// Also removes the retired products' ticks from Manifest and disables the picker.
void TSubscriptionsForm::chkDoNotKeepRetiredProductsClick() {
    selectKeep(false);
    edtKeepRetiredAfter->setEnabled(false);
    GatewaySubscriptionRules::dropRetired(Manifest);
}

// Re-enables the picker and ticks the products retired since its current date again.
void TSubscriptionsForm::chkDoKeepRetiredProductsClick() {
    selectKeep(true);
    edtKeepRetiredAfter->setEnabled(true);
    edtKeepRetiredAfterChange();
}

void TSubscriptionsForm::edtKeepRetiredAfterChange() {
    SubscriptionRules::tickRetiredSince(Manifest, fromQDate(edtKeepRetiredAfter->date()));
}

// An empty answer from afterCheckClick leaves both radio buttons as they are.
void TSubscriptionsForm::TreeCheckClick(TDCTreeNode* node) {
    if (const std::optional<bool> keep = GatewaySubscriptionRules::afterCheckClick(node))
        selectKeep(*keep);
}

void TSubscriptionsForm::TreeExpanded(TDCTreeNode* node) {
    // The number of rows in view is estimated at 16 pixels each, so a 320-pixel viewport gives 20
    // rows.
    SubscriptionRules::keepBranchInView(Manifest, node, Tree->viewport()->height() / 16);
}

void TSubscriptionsForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

std::optional<SubscriptionChoice> EditFileSubscriptions(QWidget* parent, const QString& caption, TQueltTree& manifest,
                                                        const SubscriptionChoice& start,
                                                        const SubscriptionFormOptions& options) {
    TSubscriptionsForm form(parent);
    form.setWindowTitle(caption);
    // The dialog works on a copy: whatever happens before OK, the caller's tree stays as it was.
    if (manifest.GetCount() > 0 && !form.Manifest.LoadFromStream(manifest.SaveToStream()).ok)
        return std::nullopt;
    form.Manifest.FullCollapse();
    // A caller's tick function replaces the Gateway's default ticks entirely.
    if (options.tick)
        options.tick(form.Manifest);
    else
        GatewaySubscriptionRules::gatewayTicks(form.Manifest);
    // The choice is set after the ticks, so its tickRetiredSince works on the ticked tree.
    form.setChoice(start);
    // With centreOnParent set and a parent given, the dialog keeps Qt's placement over that
    // parent.
    if (!options.centreOnParent || !parent) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            form.move(screen->availableGeometry().center() - form.rect().center());
    }
    // prepare runs last, so it sees the dialog exactly as it will be shown.
    if (options.prepare)
        options.prepare(form);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    // giveTicks runs on the copy only; the loop below then carries each Subscribe_To value over.
    SubscriptionRules::giveTicks(form.Manifest);
    // Both trees are walked in step with GetNext and stop at the shorter one. This relies on the
    // copy having the caller's node order, and pairs where either node is not a TQueltTreeNode are
    // skipped.
    TDCTreeNode* to = manifest.Items().GetFirstNode();
    for (TDCTreeNode* from = form.Manifest.Items().GetFirstNode(); from && to;
         from = from->GetNext(), to = to->GetNext())
        if (TQueltTreeNode* target = AsQuelt(to); target && AsQuelt(from))
            target->Subscribe_To = AsQuelt(from)->Subscribe_To;
    // The caller's tree is collapsed too, but only on OK.
    manifest.FullCollapse();
    return form.choice();
}

} // namespace vx::gateway
