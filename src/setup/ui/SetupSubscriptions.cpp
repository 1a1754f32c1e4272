/*
 * Opens the file-subscription dialog over a source's work file and stores the user's choice. The
 * records are first brought into the dialog's ranges. Then the tick hook sets each leaf from
 * Subscribe_To and switches auto-check on. On OK the retired-products choice goes into the source
 * node and the tree is saved back to the same file.
 */
#include "SetupSubscriptions.h"

#include "update/ui/SubscriptionsForm.h"

#include <QDir>

namespace vx::setup {

namespace {

// The earliest retired date the dialog offers (1 January 1999).
constexpr TDateTime kEarliestRetired = 36161;

} // namespace

bool ConfigureSetupSource(QWidget* parent, const QString& workFile, TQueltTreeNode& source) {
    TQueltTree manifest;
    if (!manifest.LoadFromFile(workFile).ok())
        return false;
    // The record fixes come with the ticks, from the last node to the first.
    for (TDCTreeNode* n = manifest.Items().GetLastNode(); n; n = n->GetPrev()) {
        TQueltTreeNode* q = AsQuelt(n);
        if (!q)
            continue;
        // A retired record dated before the earliest offered date is raised to that date, so the
        // dialog never starts outside its own range.
        if (q->Discontinued && q->Discontinued_Date < kEarliestRetired)
            q->Discontinued_Date = kEarliestRetired;
        bool number = false;
        (void)q->Signature.toLongLong(&number);
        // Signature must parse whole as a 64-bit integer. An empty one stays; text such as "12a"
        // is emptied.
        if (!q->Signature.isEmpty() && !number)
            q->Signature.clear();
    }
    SubscriptionFormOptions options;
    options.centreOnParent = true;
    // Leaves first, then the parents follow them.
    options.tick = [](TQueltTree& tree) {
        tree.SetCheckBoxesType(ctAll);
        for (TDCTreeNode* n = tree.Items().GetLastNode(); n; n = n->GetPrev())
            if (const TQueltTreeNode* q = AsQuelt(n); q && n->GetCount() == 0)
                n->SetChecked(q->Subscribe_To);
        tree.SetAutoCheck(true);
        tree.FullExpand();
    };
    SubscriptionChoice start;
    start.keepRetired = source.Discontinued;
    // An earlier date leaves keepSince at its default.
    if (source.Discontinued_Date >= kEarliestRetired)
        start.keepSince = source.Discontinued_Date;
    // Both kinds of slash are stripped, so a Filename of "Parts\" titles the dialog "Parts
    // Subscription Settings".
    const QString folder = QString(source.Filename).remove(QLatin1Char('\\')).remove(QLatin1Char('/'));
    const std::optional<SubscriptionChoice> choice =
        EditFileSubscriptions(parent, folder + QStringLiteral(" Subscription Settings"), manifest, start, options);
    if (!choice)
        return false;
    source.Discontinued = choice->keepRetired;
    // keepSince is copied even when keepRetired is false.
    source.Discontinued_Date = choice->keepSince;
    return manifest.SaveToFile(workFile, QStringLiteral("1.0"));
}

} // namespace vx::setup
