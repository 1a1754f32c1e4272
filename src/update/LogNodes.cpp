/*
 * Sets the status text, colour, boldness and images of log-tree nodes during an update run. A
 * failure mark (error colour, bold, error image, appended text) is undone only for nodes that
 * still carry the error colour. The download step's active colour also leaves such nodes alone.
 * Copies of manifest nodes enter the log silver-coloured, with their whole subtree unless
 * withChildren is false.
 */
#include "LogNodes.h"

#include "UpdateEngine.h"

#include "catalog/QueltTree.h"
#include "platform/LocaleSource.h"

namespace vx {

const QString kLogRunDateFormat = QStringLiteral("dddd, mmmm d^, yyyy \"at\" h:nn am/pm");
const QString kLogCheckFailed = QStringLiteral("  (Error - File check failed!)");

QString logNodeAction(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    return q ? q->Action : QString();
}

void setLogNodeAction(TDCTreeNode* node, const QString& action) {
    if (TQueltTreeNode* q = AsQuelt(node))
        q->Action = action;
}

QString bytesTransferredText(qint64 bytes) {
    // The number is formatted with '.' and then given the locale's separator. For example, 1572864
    // bytes / 1048576 gives "1.50", which shows as "1,50" where the separator is a comma.
    QString text = QString::number(double(bytes) / 1048576.0, 'f', 2);
    text.replace(QLatin1Char('.'), localeValues().decimalSeparator);
    return text + QStringLiteral(" MB of data transferred in this update.");
}

void markLogNodeFailed(TDCTreeNode* node, const QString& errorText) {
    if (!node)
        return;
    TDCFont font = node->GetFont();
    font.Color = kLogErrorColor;
    font.Styles |= TDCFont::fsBold;
    node->SetFont(font);
    node->SetImageIndex(kLogErrorImage);
    node->SetSelectedIndex(kLogErrorImage);
    // The error text is appended to whatever status is already there. clearLogNodeFailure later
    // cuts everything from the first "  (Error", which removes kLogCheckFailed too.
    setLogNodeAction(node, logNodeAction(node) + errorText);
}

void clearLogNodeFailure(TDCTreeNode* node, LogMarkClear style) {
    // A node whose colour is only inherited is left untouched, even if that colour equals the
    // error colour.
    if (!node || !node->HasOwnFont() || node->GetFont().Color != kLogErrorColor)
        return;
    TDCFont font = node->GetFont();
    font.Color = kLogActiveColor;
    int image = kLogErrorImage;
    if (style == LogMarkClear::Plain) {
        font.Styles = quint8(font.Styles & ~TDCFont::fsBold);
        // A root node has no parent, so it gets -1 + 1 = 0.
        image = (node->Parent() ? node->Parent()->ImageIndex() : -1) + 1;
    } else {
        font.Styles |= TDCFont::fsBold;
    }
    node->SetFont(font);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    QString action = logNodeAction(node);
    const qsizetype at = action.indexOf(QStringLiteral("  (Error"));
    if (at >= 0)
        action.truncate(at);
    setLogNodeAction(node, action);
}

namespace {

void setFontColor(TDCTreeNode* node, qint32 color) {
    TDCFont font = node->GetFont();
    font.Color = color;
    node->SetFont(font);
}

} // namespace

void markLogNodeActive(TDCTreeNode* node) {
    // A node marked failed before the download step reached it (the list step's) keeps its mark.
    if (node && !(node->HasOwnFont() && node->GetFont().Color == kLogErrorColor))
        setFontColor(node, kLogActiveColor);
}

TDCTreeNode* addLogNode(TQueltTree& log, TDCTreeNode* parent, const QString& caption, const QString& action,
                        int image) {
    TQueltTreeNode* node = log.AddChild(parent, caption);
    node->Action = action;
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    return node;
}

TDCTreeNode* CopyNodeToLog(TQueltTree& log, const TDCTreeNode* node, TDCTreeNode* logParent, bool withChildren) {
    if (!node)
        return nullptr;
    // Assign copies every property of the source node. The silver colour is set after it, so the
    // copy's own colour never survives.
    TQueltTreeNode* copy = log.AddChild(logParent, node->Text());
    copy->Assign(*node);
    setFontColor(copy, kLogSilverColor);
    if (!withChildren)
        return copy;
    for (TDCTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        CopyNodeToLog(log, child, copy);
    return copy;
}

bool HasSameParent(const TDCTreeNode* a, const TDCTreeNode* b) {
    const TDCTreeNode* pa = a ? a->Parent() : nullptr;
    const TDCTreeNode* pb = b ? b->Parent() : nullptr;
    // Two null nodes, or two roots, count as siblings.
    if (!pa && !pb)
        return true;
    if (!pa || !pb)
        return false;
    const TQueltTreeNode* qa = AsQuelt(pa);
    const TQueltTreeNode* qb = AsQuelt(pb);
    // Parents without a record compare as empty ids, so any two such parents match.
    return (qa ? qa->Record_ID : QString()) == (qb ? qb->Record_ID : QString());
}

} // namespace vx
