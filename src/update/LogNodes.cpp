#include "LogNodes.h"

#include "UpdateEngine.h"

#include "catalog/dcTreeNodes.h"

namespace vx {

QString logNodeAction(const TDCTreeNode* node) {
    (void)node;
    return QString();
}

void setLogNodeAction(TDCTreeNode* node, const QString& action) {
    (void)node;
    (void)action;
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
    setLogNodeAction(node, logNodeAction(node) + errorText);
}

void clearLogNodeFailure(TDCTreeNode* node) {
    if (!node || !node->HasOwnFont() || node->GetFont().Color != kLogErrorColor)
        return;
    TDCFont font = node->GetFont();
    font.Color = kLogActiveColor;
    font.Styles |= TDCFont::fsBold;
    node->SetFont(font);
    node->SetImageIndex(kLogErrorImage);
    node->SetSelectedIndex(kLogErrorImage);
    QString action = logNodeAction(node);
    const qsizetype at = action.indexOf(QStringLiteral("  (Error"));
    if (at >= 0)
        action.truncate(at);
    setLogNodeAction(node, action);
}

void markLogNodeActive(TDCTreeNode* node) {
    if (node)
        node->SetFontColor(kLogActiveColor);
}

} // namespace vx
