/*
 * Builds two dialogs that leave every decision to SubscriptionRules. The subscriptions dialog
 * shows one source's manifest as a tree of ticks, and the small date dialog picks the date from
 * which retired products get ticked. EditSubscriptions drives the whole path: it asks the model
 * for the source's manifest, loads it into the form's Manifest, runs the dialog and writes the
 * ticks back only on OK. The by-date button reaches the date dialog through the replaceable today
 * and askDate members, and each date is clamped with clampRetiredDate on the way in and on the way
 * out.
 */
#include "SubscriptionsForm.h"

#include "DialogButtons.h"
#include "catalog/ui/dcTreeWidget.h"
#include "common/ui/scUtilsGui.h"
#include "update/SubscriptionRules.h"
#include "viewer/update/UpdateSettingsModel.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace vx::viewer {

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
    // The upper bound is today passed through the same clamp that setDate and date() apply, with
    // today as the limit.
    edtKeepRetiredAfter->setMaximumDate(toQDate(SubscriptionRules::clampRetiredDate(today, today)));
    row->addWidget(edtKeepRetiredAfter, 1);
    layout->addLayout(row);
    InstructionMsg = new QLabel(this);
    InstructionMsg->setWordWrap(true);
    InstructionMsg->setMinimumWidth(320);
    layout->addWidget(InstructionMsg);
    addOkCancelRow(this, layout, btnOK, btnCancel, true);
    // Each change of date rewrites the instruction text. setDate also calls the handler itself,
    // because setting the date the editor already shows emits no dateChanged.
    connect(edtKeepRetiredAfter, &QDateEdit::dateChanged, this, [this] { edtKeepRetiredAfterChange(); });
}

void TAutoSubsribeForm::setDate(TDateTime date) {
    // The incoming date is clamped against the today given to the constructor before it reaches
    // the editor.
    edtKeepRetiredAfter->setDate(toQDate(SubscriptionRules::clampRetiredDate(date, m_today)));
    edtKeepRetiredAfterChange();
}

TDateTime TAutoSubsribeForm::date() const {
    // The result is clamped again on the way out, so the caller never gets the editor's raw date.
    return SubscriptionRules::clampRetiredDate(fromQDate(edtKeepRetiredAfter->date()), m_today);
}

void TAutoSubsribeForm::edtKeepRetiredAfterChange() {
    InstructionMsg->setText(SubscriptionRules::instructionText(date()));
}

TSubscriptionsForm::TSubscriptionsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("File Subscription..."));
    setObjectName(QStringLiteral("SubscriptionsForm"));
    setSizeGripEnabled(true);
    resize(420, 520);
    auto* layout = new QVBoxLayout(this);
    // The tree widget shows Manifest. The filter on its viewport turns mouse moves into
    // TreeMouseOver calls.
    Tree = new TDCTreeWidget(&Manifest, this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->viewport()->installEventFilter(this);
    layout->addWidget(Tree, 1);
    auto* row = new QHBoxLayout;
    btnSelectAll = new QPushButton(QStringLiteral("Select &All"), this);
    btnDeselectAll = new QPushButton(QStringLiteral("De&select All"), this);
    btnByDate = new QPushButton(QStringLiteral("Select Retired Products by &Date..."), this);
    row->addWidget(btnSelectAll);
    row->addWidget(btnDeselectAll);
    row->addWidget(btnByDate);
    row->addStretch();
    layout->addLayout(row);
    addOkCancelRow(this, layout, btnOK, btnCancel, true);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnDeselectAll, &QPushButton::clicked, this, [this] { btnDeselectAllClick(); });
    connect(btnByDate, &QPushButton::clicked, this, [this] { btnByDateClick(); });
    // Manifest reports each expansion through OnExpanded, and the handler passes the node on to
    // TreeExpanded.
    Manifest.OnExpanded = [this](TDCCustomTreeView*, TDCTreeNode* node) { TreeExpanded(node); };
    today = [] { return Today(); };
    // Each call builds a new modal date dialog, limited by the current today() and primed with the
    // start date. On OK it returns the dialog's clamped date().
    askDate = [this](TDateTime start) -> std::optional<TDateTime> {
        TAutoSubsribeForm form(today(), this);
        form.setDate(start);
        if (form.exec() != QDialog::Accepted)
            return std::nullopt;
        return form.date();
    };
}

void TSubscriptionsForm::btnSelectAllClick() {
    SubscriptionRules::selectAll(Manifest);
}

void TSubscriptionsForm::btnDeselectAllClick() {
    SubscriptionRules::deselectAll(Manifest);
}

void TSubscriptionsForm::btnByDateClick() {
    // The date dialog opens on a start date that SubscriptionRules derives from the manifest and
    // today. The answer is clamped again because askDate can be replaced and may return any date.
    const TDateTime start = SubscriptionRules::retiredStartDate(Manifest, today());
    if (const auto chosen = askDate(start))
        SubscriptionRules::tickRetiredSince(Manifest, SubscriptionRules::clampRetiredDate(*chosen, today()));
}

void TSubscriptionsForm::TreeExpanded(TDCTreeNode* node) {
    // Passes the viewport height divided by 16 with integer division, so a height of 400 gives 25
    // and a height of 410 also gives 25.
    SubscriptionRules::keepBranchInView(Manifest, node, Tree->viewport()->height() / 16);
}

void TSubscriptionsForm::TreeMouseOver(TDCTreeNode* node) {
    // The tooltip changes only when the node changes, so moving within one node does not reset it
    // on every move.
    if (node == m_hintNode)
        return;
    m_hintNode = node;
    Tree->setToolTip(SubscriptionRules::retiredHint(node));
}

bool TSubscriptionsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Tree->viewport() && event->type() == QEvent::MouseMove) {
        // Reads the current cursor position and maps it into viewport coordinates, the space that
        // GetNodeAt is called with.
        const QPoint at = Tree->viewport()->mapFromGlobal(QCursor::pos());
        TreeMouseOver(Manifest.GetNodeAt(at.x(), at.y()));
    }
    // The event always goes on to the base handler, so the viewport still gets the move.
    return QDialog::eventFilter(watched, event);
}

bool EditSubscriptions(QWidget* parent, UpdateSettingsModel& model, TDCTreeNode* source, bool largerFonts,
                       const std::function<void(TSubscriptionsForm&)>& prepare) {
    // With no manifest for this source there is nothing to edit, and the call returns false before
    // any dialog is built.
    const std::optional<QString> manifest = model.subscriptionManifest(source);
    if (!manifest)
        return false;
    TSubscriptionsForm form(parent);
    form.btnByDate->setEnabled(UpdateSettingsModel::retiredByDateAllowed(source));
    form.setWindowTitle(model.subscriptionsCaption(source));
    if (largerFonts)
        ScaleForm(&form, 125);
    // A failed load returns false without showing the dialog. prepare runs only after a successful
    // load, so it sees the loaded ticks.
    if (!model.loadSubscriptions(form.Manifest, *manifest))
        return false;
    if (prepare)
        prepare(form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Saving happens only on OK, under the same manifest string that the model returned. Cancel
    // leaves the model untouched.
    model.saveSubscriptions(form.Manifest, *manifest);
    return true;
}

} // namespace vx::viewer
