/*
 * Matches typed words against catalogue node captions and builds the display form of each hit,
 * with its matched words marked.
 */
#include "Lookup.h"

namespace vx::viewer {

QString LookupLine::text() const {
    QString out;
    int from = 0;
    for (const auto& [start, length] : marks) {
        // Example: caption "Red Pump" with marks {(4,4)} and index 3 gives "Red |Pump|=3"; the
        // marks must ascend without overlap, as runLookup makes them.
        out += caption.mid(from, start - from) + QLatin1Char('|') + caption.mid(start, length) + QLatin1Char('|');
        from = start + length;
    }
    return out + caption.mid(from) + QLatin1Char('=') + QString::number(nodeIndex);
}

QList<LookupLine> runLookup(const TQueltTree& tree, const QString& lookupText) {
    // Only spaces separate words, and empty pieces are dropped, so an empty or all-space text
    // returns no lines.
    const QStringList words = lookupText.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<LookupLine> out;
    if (words.isEmpty())
        return out;
    for (int i = 0; i < tree.GetCount(); ++i) {
        const TQueltTreeNode* n = tree.GetItem(i);
        if (!n)
            continue;
        const QString caption = n->Text();
        LookupLine line{caption, i, {}};
        qsizetype from = 0;
        bool all = true;
        for (const QString& w : words) {
            const qsizetype at = caption.indexOf(w, from, Qt::CaseInsensitive);
            if (at < 0) {
                all = false;
                break;
            }
            line.marks.append({int(at), int(w.size())});
            // Each word is searched only after the end of the previous match, so words must appear
            // in typed order and cannot share characters.
            from = at + w.size();
        }
        if (all)
            out.append(line);
    }
    // Runs only when no caption matched: it compares each lowercased Record_ID with the first word
    // alone, and these lines carry no marks.
    if (out.isEmpty()) {
        for (int i = 0; i < tree.GetCount(); ++i) {
            const TQueltTreeNode* n = tree.GetItem(i);
            if (n && n->Record_ID.toLower() == words.first())
                out.append(LookupLine{n->Text(), i, {}});
        }
    }
    return out;
}

} // namespace vx::viewer
