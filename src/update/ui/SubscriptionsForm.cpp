/*
 * Provides two dialogs over a product manifest tree and the function that runs the subscription
 * edit. TAutoSubsribeForm picks a "retired on or after" date, which SubscriptionRules keeps
 * between kEarliestRetiredDate and the day given at construction. TSubscriptionsForm is built in
 * one of two variants. RetiredByDate shows a tree with hover hints and a by-date picker.
 * KeepRetired shows a read-only tree with a keep or do-not-keep choice whose radio buttons follow
 * the tree's ticks. EditFileSubscriptions loads a copy of the caller's tree into the form, runs
 * it, and on OK copies each node's Subscribe_To back before returning the choice.
 */
#include "SubscriptionsForm.h"

#include "DialogButtons.h"
#include "catalog/ui/dcTreeWidget.h"

#include <QDateEdit>
#include <QEvent>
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

namespace vx {

// m_today is fixed here, so the date range and every later clamp use the same day for the dialog's
// whole life.
TAutoSubsribeForm::TAutoSubsribeForm(TDateTime today, QWidget* parent) : QDialog(parent), m_today(today) {
    setWindowTitle(QStringLiteral("Select Retired Products by Date"));
    setObjectName(QStringLiteral("AutoSubsribeForm"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Retired On or After:"), this));
    edtKeepRetiredAfter = new QDateEdit(this);
    edtKeepRetiredAfter->setCalendarPopup(true);
    edtKeepRetiredAfter->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    edtKeepRetiredAfter->setMinimumDate(toQDate(kEarliestRetiredDate));
    // The maximum is the clamped value of today, so the calendar cannot offer a date that date()
    // would change.
    edtKeepRetiredAfter->setMaximumDate(toQDate(SubscriptionRules::clampRetiredDate(today, today)));
    row->addWidget(edtKeepRetiredAfter, 1);
    layout->addLayout(row);
    InstructionMsg = new QLabel(this);
    InstructionMsg->setWordWrap(true);
    InstructionMsg->setMinimumWidth(320);
    layout->addWidget(InstructionMsg);
    addOkCancelRow(this, layout, btnOK, btnCancel, true);
    // The connection is made last, so setting up the range does not refresh the message; setDate
    // refreshes it explicitly.
    connect(edtKeepRetiredAfter, &QDateEdit::dateChanged, this, [this] { edtKeepRetiredAfterChange(); });
}

void TAutoSubsribeForm::setDate(TDateTime date) {
    // The refresh is called directly because dateChanged fires only when the date actually
    // differs. Without it, a start date equal to the editor's current date would leave the message
    // empty.
    edtKeepRetiredAfter->setDate(toQDate(SubscriptionRules::clampRetiredDate(date, m_today)));
    edtKeepRetiredAfterChange();
}

TDateTime TAutoSubsribeForm::date() const {
    return SubscriptionRules::clampRetiredDate(fromQDate(edtKeepRetiredAfter->date()), m_today);
}

void TAutoSubsribeForm::edtKeepRetiredAfterChange() {
    InstructionMsg->setText(SubscriptionRules::instructionText(date()));
}

TSubscriptionsForm::~TSubscriptionsForm() {
    // The view goes before the manifest it shows, and its viewport stops reporting to a form that
    // is going.
    Tree->viewport()->removeEventFilter(this);
    delete Tree;
    Tree = nullptr;
}

TSubscriptionsForm::TSubscriptionsForm(Variant variant, QWidget* parent) : QDialog(parent), m_variant(variant) {
    // The wait cursor is set and restored under the same condition, so the cursor stack stays
    // balanced.
    if (variant == Variant::KeepRetired)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(QStringLiteral("File Subscription..."));
    setObjectName(QStringLiteral("SubscriptionsForm"));
    if (variant == Variant::KeepRetired)
        buildKeepRetired();
    else
        buildRetiredByDate();
    // Both builders create these two buttons and can reach OnExpanded, so these hooks are shared
    // by both variants.
    connect(CheckAllBtn, &QPushButton::clicked, this, [this] { CheckAllBtnClick(); });
    connect(UncheckAllBtn, &QPushButton::clicked, this, [this] { UncheckAllBtnClick(); });
    Manifest.OnExpanded = [this](TDCCustomTreeView*, TDCTreeNode* node) { TreeExpanded(node); };
    if (variant == Variant::KeepRetired)
        QGuiApplication::restoreOverrideCursor();
}

// The tree above its buttons; the by-date button beside select and deselect.
void TSubscriptionsForm::buildRetiredByDate() {
    setSizeGripEnabled(true);
    resize(420, 520);
    auto* layout = new QVBoxLayout(this);
    Tree = new TDCTreeWidget(&Manifest, this);
    Tree->setObjectName(QStringLiteral("Tree"));
    // The viewport's mouse moves reach eventFilter, which drives the retired-date tooltips.
    Tree->viewport()->installEventFilter(this);
    layout->addWidget(Tree, 1);
    auto* row = new QHBoxLayout;
    CheckAllBtn = new QPushButton(QStringLiteral("Select &All"), this);
    UncheckAllBtn = new QPushButton(QStringLiteral("De&select All"), this);
    btnByDate = new QPushButton(QStringLiteral("Select Retired Products by &Date..."), this);
    row->addWidget(CheckAllBtn);
    row->addWidget(UncheckAllBtn);
    row->addWidget(btnByDate);
    row->addStretch();
    layout->addLayout(row);
    addOkCancelRow(this, layout, OKBtn, CancelBtn, true);
    connect(btnByDate, &QPushButton::clicked, this, [this] { btnByDateClick(); });
    // today and askDate are set only in this variant, so btnByDateClick does nothing in the other.
    today = [] { return Today(); };
    askDate = [this](TDateTime start) -> std::optional<TDateTime> {
        // The picker is built with the current today() at the moment of each click.
        TAutoSubsribeForm form(today(), this);
        form.setDate(start);
        if (form.exec() != QDialog::Accepted)
            return std::nullopt;
        return form.date();
    };
}

// Flat select and deselect above a read-only tree; the keep-retired choice below it; the sizing
// corner beside OK and Cancel.
void TSubscriptionsForm::buildKeepRetired() {
    // Only the title, system menu and close hints are listed, so the title bar shows no other
    // buttons.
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
        // Without focus, clicking these buttons leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    // The tree cannot be edited, and its selection stays drawn when it loses focus.
    Manifest.SetReadOnly(true);
    Manifest.SetHideSelection(false);
    Tree = new TDCTreeWidget(&Manifest, this);
    Tree->setObjectName(QStringLiteral("Tree"));
    layout->addWidget(Tree, 1);

    auto* retired = new QGridLayout;
    chkDoKeepRetiredProducts =
        new QRadioButton(QStringLiteral("Keep only products that have been retired since:"), this);
    chkDoKeepRetiredProducts->setObjectName(QStringLiteral("chkDoKeepRetiredProducts"));
    edtKeepRetiredAfter = new QDateEdit(this);
    edtKeepRetiredAfter->setObjectName(QStringLiteral("edtKeepRetiredAfter"));
    edtKeepRetiredAfter->setCalendarPopup(true);
    edtKeepRetiredAfter->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    edtKeepRetiredAfter->setMinimumDate(toQDate(kEarliestRetiredDate));
    // The editor starts at the earliest date; setChoice replaces it with the caller's date.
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

    QHBoxLayout* row = addOkCancelRow(this, layout, OKBtn, CancelBtn, true);
    // The corner drags the dialog's size.
    SizingCorner = new QSizeGrip(this);
    SizingCorner->setFixedSize(13, 13);
    // The grip sits at the far right of the OK and Cancel row, on its bottom edge.
    row->addWidget(SizingCorner, 0, Qt::AlignBottom | Qt::AlignRight);

    connect(chkDoKeepRetiredProducts, &QRadioButton::clicked, this, [this] { chkDoKeepRetiredProductsClick(); });
    connect(chkDoNotKeepRetiredProducts, &QRadioButton::clicked, this, [this] { chkDoNotKeepRetiredProductsClick(); });
    // While setChoice is filling the form, the date change does not re-tick the tree; setChoice
    // then does that once itself, and only when keeping.
    connect(edtKeepRetiredAfter, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling)
            edtKeepRetiredAfterChange();
    });
    // Only this variant reacts to tick clicks, so that the radio buttons follow the tree.
    Manifest.OnCheckClick = [this](TDCCustomTreeView*, TDCTreeNode* node) { TreeCheckClick(node); };
}

void TSubscriptionsForm::selectKeep(bool keep) {
    // Only the buttons: their click actions (the picker, the ticks) do not run.
    if (m_variant != Variant::KeepRetired)
        return;
    // Checking the other button is what clears this one: a checked auto-exclusive radio button
    // ignores setChecked(false).
    chkDoKeepRetiredProducts->setChecked(keep);
    chkDoNotKeepRetiredProducts->setChecked(!keep);
}

void TSubscriptionsForm::setChoice(const SubscriptionChoice& choice) {
    if (m_variant != Variant::KeepRetired)
        return;
    m_filling = true;
    selectKeep(choice.keepRetired);
    // The date editor is usable only while "keep" is chosen.
    edtKeepRetiredAfter->setEnabled(choice.keepRetired);
    edtKeepRetiredAfter->setDate(toQDate(KeepRetiredRules::clampKeepSince(choice.keepSince)));
    m_filling = false;
    // When not keeping, the ticks already set on the tree stay as they are.
    if (choice.keepRetired)
        edtKeepRetiredAfterChange();
}

SubscriptionChoice TSubscriptionsForm::choice() const {
    // The RetiredByDate variant has no choice widgets, so it returns a default choice.
    if (m_variant != Variant::KeepRetired)
        return {};
    return SubscriptionChoice{chkDoKeepRetiredProducts->isChecked(), fromQDate(edtKeepRetiredAfter->date())};
}

void TSubscriptionsForm::CheckAllBtnClick() {
    SubscriptionRules::selectAll(Manifest);
    // In the RetiredByDate variant, selectKeep returns at once, so only the ticks change.
    selectKeep(true);
}

void TSubscriptionsForm::UncheckAllBtnClick() {
    SubscriptionRules::deselectAll(Manifest);
    selectKeep(false);
}

void TSubscriptionsForm::btnByDateClick() {
    if (!askDate || !today)
        return;
    // The picker opens at a date derived from the manifest, and the chosen date is clamped again
    // against today before ticking.
    const TDateTime start = SubscriptionRules::retiredStartDate(Manifest, today());
    if (const auto chosen = askDate(start))
        SubscriptionRules::tickRetiredSince(Manifest, SubscriptionRules::clampRetiredDate(*chosen, today()));
}

void TSubscriptionsForm::chkDoNotKeepRetiredProductsClick() {
    selectKeep(false);
    edtKeepRetiredAfter->setEnabled(false);
    KeepRetiredRules::dropRetired(Manifest);
}

void TSubscriptionsForm::chkDoKeepRetiredProductsClick() {
    selectKeep(true);
    edtKeepRetiredAfter->setEnabled(true);
    edtKeepRetiredAfterChange();
}

void TSubscriptionsForm::edtKeepRetiredAfterChange() {
    // No clamp is applied here; the editor's minimum date keeps the value in range.
    SubscriptionRules::tickRetiredSince(Manifest, fromQDate(edtKeepRetiredAfter->date()));
}

void TSubscriptionsForm::TreeCheckClick(TDCTreeNode* node) {
    // A nullopt result leaves the radio buttons as they are; any value selects "keep" or "do not
    // keep".
    if (const std::optional<bool> keep = KeepRetiredRules::afterCheckClick(node))
        selectKeep(*keep);
}

void TSubscriptionsForm::TreeExpanded(TDCTreeNode* node) {
    // The viewport height divided by 16 goes to keepBranchInView; for example, a 320-pixel
    // viewport passes 20.
    SubscriptionRules::keepBranchInView(Manifest, node, Tree->viewport()->height() / 16);
}

void TSubscriptionsForm::TreeMouseOver(TDCTreeNode* node) {
    // Repeated moves over the same node skip resetting the tooltip; a null node is tracked too, so
    // leaving the nodes clears the tooltip only once.
    if (node == m_hintNode)
        return;
    m_hintNode = node;
    Tree->setToolTip(SubscriptionRules::retiredHint(node));
}

bool TSubscriptionsForm::eventFilter(QObject* watched, QEvent* event) {
    if (m_variant == Variant::RetiredByDate && watched == Tree->viewport() && event->type() == QEvent::MouseMove) {
        // The pointer position is re-read and mapped into viewport coordinates, because GetNodeAt
        // expects those coordinates.
        const QPoint at = Tree->viewport()->mapFromGlobal(QCursor::pos());
        TreeMouseOver(Manifest.GetNodeAt(at.x(), at.y()));
    }
    // The filter never consumes an event, so the tree still handles every mouse move itself.
    return QDialog::eventFilter(watched, event);
}

void TSubscriptionsForm::keyReleaseEvent(QKeyEvent* event) {
    // Escape cancels this variant when the key is released; the other variant leaves Escape to
    // QDialog.
    if (m_variant == Variant::KeepRetired && event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

std::optional<SubscriptionChoice> EditFileSubscriptions(QWidget* parent, const QString& caption, TQueltTree& manifest,
                                                        const SubscriptionChoice& start,
                                                        const SubscriptionFormOptions& options) {
    // Always the KeepRetired variant, whatever the caller's tree holds.
    TSubscriptionsForm form(TSubscriptionsForm::Variant::KeepRetired, parent);
    form.setWindowTitle(caption);
    // The dialog works on a copy: whatever happens before OK, the caller's tree stays as it was.
    if (manifest.GetCount() > 0 && !form.Manifest.LoadFromStream(manifest.SaveToStream()).ok)
        return std::nullopt;
    // The copy is collapsed before the ticks are set, either by the caller's hook or by takeTicks.
    form.Manifest.FullCollapse();
    if (options.tick)
        options.tick(form.Manifest);
    else
        SubscriptionRules::takeTicks(form.Manifest);
    form.setChoice(start);
    // Without a parent, or when not asked to centre on it, the form is centred on the primary
    // screen's available area; otherwise Qt places it over its parent.
    if (!options.centreOnParent || !parent) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            form.move(screen->availableGeometry().center() - form.rect().center());
    }
    // The prepare hook runs last before exec, so it sees the fully filled form.
    if (options.prepare)
        options.prepare(form);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    SubscriptionRules::giveTicks(form.Manifest);
    TDCTreeNode* to = manifest.Items().GetFirstNode();
    // Nodes are paired by walking both trees in GetNext order in step, which works because the
    // copy was loaded from the caller's stream. The walk stops at the end of the shorter tree,
    // only Subscribe_To is copied, and pairs that are not both quelt nodes are skipped.
    for (TDCTreeNode* from = form.Manifest.Items().GetFirstNode(); from && to;
         from = from->GetNext(), to = to->GetNext())
        if (TQueltTreeNode* target = AsQuelt(to); target && AsQuelt(from))
            target->Subscribe_To = AsQuelt(from)->Subscribe_To;
    manifest.FullCollapse();
    // The choice is read after exec while the form still exists, and only when OK was pressed.
    return form.choice();
}

} // namespace vx
