/*
 * Renders the log tree as text, one line per node in GetNext order, each built by UpdateLogLine
 * and ended by a newline.
 */
#include "UpdateLogText.h"

#include "LogNodes.h"
#include "UpdateEngine.h"
#include "catalog/QueltTree.h"

namespace vx {

QString UpdateLogLine(const TDCTreeNode* node) {
    // Two spaces per level: a level-2 node "Foo" with action "Updated", the error colour and image
    // 3 gives "    Foo [Updated] {failed} #3".
    QString line(node->GetLevel() * 2, QLatin1Char(' '));
    line += node->Text();
    const QString action = logNodeAction(node);
    if (!action.isEmpty())
        line += QStringLiteral(" [") + action + QLatin1Char(']');
    // Only a node's own font is read; any other colour adds no mark.
    if (node->HasOwnFont()) {
        switch (node->GetFont().Color) {
        case kLogActiveColor:
            line += QStringLiteral(" {active}");
            break;
        case kLogErrorColor:
            line += QStringLiteral(" {failed}");
            break;
        case kLogSilverColor:
            line += QStringLiteral(" {silver}");
            break;
        default:
            break;
        }
    }
    if (node->ImageIndex() >= 0)
        line += QStringLiteral(" #") + QString::number(node->ImageIndex());
    return line;
}

QString UpdateLogText(const TQueltTree& log) {
    QString text;
    for (TDCTreeNode* n = log.Items().GetFirstNode(); n; n = n->GetNext())
        text += UpdateLogLine(n) + QLatin1Char('\n');
    return text;
}

} // namespace vx
