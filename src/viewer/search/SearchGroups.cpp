/*
 * Builds the check-box group tree from the catalogue's root and folder nodes and turns its checks
 * into the catalogue's Search flags. buildGroupTree unchecks the ids found in the comma-separated
 * "Do Not Search" text, which doNotSearchText writes back. checkedGroupIds feeds
 * markNodesToSearch. groupButtonCaption and applyQuickGroups classify groups by image index, and
 * the date helpers compute quick ranges and keep from no later than to.
 */
#include "SearchGroups.h"

#include "catalog/QueltTree.h"

#include <QHash>

namespace vx::viewer {

QSet<QString> parseDoNotSearch(const QString& stored) {
    QSet<QString> ids;
    // Empty parts are skipped and duplicates collapse, e.g. ",7,12" gives {7, 12}.
    for (const QString& id : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.insert(id);
    return ids;
}

void buildGroupTree(const TQueltTree& catalogue, TQueltTree& groups, const QString& doNotSearch) {
    const QSet<QString> left = parseDoNotSearch(doNotSearch);
    // Auto-check is off while the states are set, so each state stays as given without cascading;
    // it is turned back on at the end.
    groups.SetAutoCheck(false);
    groups.SetCheckBoxesType(ctAll);
    {
        TTreeUpdate update(groups.Items());
        groups.Items().Clear();
        // A folder's ancestors are folders too, so each group hangs under its catalogue parent's group.
        QHash<const TDCTreeNode*, TDCTreeNode*> groupOf;
        for (TDCTreeNode* n = catalogue.Items().GetFirstNode(); n; n = n->GetNext()) {
            // Leaves below the root are skipped, so the groups are the roots (leaf or not) and the
            // nodes with children.
            if (n->Parent() && n->GetCount() == 0)
                continue;
            const auto* src = AsQuelt(n);
            // When the parent has no group in groupOf, value returns nullptr and the group becomes
            // top-level.
            TQueltTreeNode* g = groups.AddChild(n->Parent() ? groupOf.value(n->Parent()) : nullptr, n->Text());
            g->Record_ID = src ? src->Record_ID : QString();
            g->SetImageIndex(n->ImageIndex());
            g->SetSelectedIndex(n->SelectedIndex());
            g->SetNodeType(ntCheckBox);
            // A group is checked unless its id is listed in doNotSearch; a node without an id gets
            // an empty one.
            g->SetState(left.contains(g->Record_ID) ? cbUnchecked : cbChecked);
            groupOf.insert(n, g);
        }
    }
    groups.SetAutoCheck(true);
}

QString doNotSearchText(const TQueltTree& groups) {
    QString text;
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNext()) {
        // Each unchecked id is written with a leading comma, e.g. ",7,12"; grayed groups are not
        // listed.
        if (n->State() == cbUnchecked)
            text += QLatin1Char(',') + AsQuelt(n)->Record_ID;
    }
    return text;
}

QSet<QString> checkedGroupIds(const TQueltTree& groups) {
    QSet<QString> ids;
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNext()) {
        // Only fully checked groups count; grayed ones are left out.
        if (n->State() == cbChecked)
            ids.insert(AsQuelt(n)->Record_ID);
    }
    return ids;
}

bool anyGroupChecked(const TQueltTree& groups) {
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (n->State() == cbChecked)
            return true;
    }
    return false;
}

QString groupButtonCaption(const TQueltTree& groups) {
    QStringList all, checked, active, retired;
    bool mixed = false;
    // Only the top-level groups are read, in tree order, and the lists are compared in that order.
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNextSibling()) {
        const QString id = AsQuelt(n)->Record_ID;
        all << id;
        (n->ImageIndex() < 2 ? active : retired) << id;
        if (n->State() == cbChecked)
            checked << id;
        mixed = mixed || n->State() == cbGrayed;
    }
    // A partly checked group is neither all, nor one of the fixed selections, nor none.
    if (mixed)
        return GroupCaptions::Custom;
    // Nothing checked is none, also when the catalogue has no retired (or no active) groups,
    // whose empty list would otherwise match first.
    if (checked.isEmpty())
        return GroupCaptions::None;
    if (checked == all)
        return GroupCaptions::All;
    if (checked == active)
        return GroupCaptions::Active;
    if (checked == retired)
        return GroupCaptions::Retired;
    return GroupCaptions::Custom;
}

void applyQuickGroups(TQueltTree& groups, QuickGroups which) {
    // Exactly the named nodes: no cascade while setting them, parents follow afterwards.
    const bool autoCheck = groups.AutoCheck();
    groups.SetAutoCheck(false);
    for (TDCTreeNode* n = groups.Items().GetFirstNode(); n; n = n->GetNext()) {
        bool on = false;
        switch (which) {
        case QuickGroups::All:
            on = true;
            break;
        case QuickGroups::None:
            on = false;
            break;
        case QuickGroups::ActiveOnly:
            // Indexes above 2 are neither active nor retired here, so both of these choices
            // uncheck them.
            on = n->ImageIndex() < 2;
            break;
        case QuickGroups::RetiredOnly:
            on = n->ImageIndex() == 2;
            break;
        }
        n->SetState(on ? cbChecked : cbUnchecked);
    }
    // The caller's auto-check setting is restored, not forced on.
    groups.SetAutoCheck(autoCheck);
}

void markNodesToSearch(TQueltTree& catalogue, const QSet<QString>& checkedGroups) {
    TTreeUpdate update(catalogue.Items());
    for (TDCTreeNode* n = catalogue.Items().GetFirstNode(); n; n = n->GetNext()) {
        auto* q = AsQuelt(n);
        if (!q)
            continue;
        // Only nodes with a font of their own can carry a mark; the others show the tree's font.
        if (n->HasOwnFont()) {
            // The style and colour are reset to plain black, which removes the previous search's
            // bold marks.
            TDCFont font = n->GetFont();
            font.Styles = 0;
            font.Color = 0; // black
            n->SetFont(font);
        }
        q->Search_Match = false;
        const auto* parent = AsQuelt(n->Parent());
        // A node is searched when its own group or its direct parent's group is checked; a
        // grandparent's group does not count.
        q->Search = checkedGroups.contains(q->Record_ID) || (parent && checkedGroups.contains(parent->Record_ID));
    }
}

DateRange quickDateRange(QuickDate which, int tag, const QDate& today) {
    auto capped = [&today](const QDate& from, const QDate& end) { return DateRange{from, end > today ? today : end}; };
    switch (which) {
    case QuickDate::Today:
        return {today, today};
    case QuickDate::Last7Days:
        // The range is from seven days back to today, so eight days inclusive; the 14- and 30-day
        // choices follow the same pattern.
        return {today.addDays(-7), today};
    case QuickDate::Last14Days:
        return {today.addDays(-14), today};
    case QuickDate::Last30Days:
        return {today.addDays(-30), today};
    case QuickDate::CurrentMonth:
        return {QDate(today.year(), today.month(), 1), today};
    case QuickDate::Month: {
        const int month = qBound(1, tag, 12);
        // A month later in the year than the current one means last year's, e.g. in March tag 5
        // gives last May; tag 3 gives the 1st of March to today, through the cap.
        const QDate from(month > today.month() ? today.year() - 1 : today.year(), month, 1);
        return capped(from, from.addMonths(1).addDays(-1));
    }
    case QuickDate::Quarter: {
        const int quarter = qBound(0, tag, 3);
        const int current = (today.month() - 1) / 3;
        // In February (quarter 0), tag 2 gives the 1st of July to the 30th of September of last
        // year; the current quarter ends at today.
        const QDate from(quarter > current ? today.year() - 1 : today.year(), quarter * 3 + 1, 1);
        return capped(from, from.addMonths(3).addDays(-1));
    }
    case QuickDate::ThisYear:
        return {QDate(today.year(), 1, 1), today};
    }
    // Reached only for a value outside the listed cases.
    return {today, today};
}

DateRange fromDateChanged(DateRange range) {
    // A from date moved past to drags to along with it.
    if (range.from > range.to)
        range.to = range.from;
    return range;
}

DateRange toDateChanged(DateRange range, const QDate& today) {
    // A to date moved before from drags from along with it; to is then capped at today.
    if (range.to < range.from)
        range.from = range.to;
    if (range.to > today)
        range.to = today;
    return range;
}

} // namespace vx::viewer
