#pragma once
// The marks an update run puts on the nodes of its log tree.
#include <QString>

namespace vx {

class TDCTreeNode;
class TQueltTree;

// Images of the log tree's nodes.
constexpr int kLogImageCurrent = 1; // "All subscribed to files are current!"
constexpr int kLogImagePriceList = 6;
constexpr int kLogImageRun = 7; // start, end and cancel nodes
constexpr int kLogImageUpdater = 8;
constexpr int kLogImageHelp = 9;
constexpr int kLogImageNotAvailable = 10; // not configured, manifest missing
// The pattern of the run's times in the log ("Monday, July 9th, 2012 at 10:30 am").
extern const QString kLogRunDateFormat;
// A file that arrived but failed its check.
extern const QString kLogCheckFailed;

// The status text of a log node (its record's Action); empty for nodes without a record.
QString logNodeAction(const TDCTreeNode* node);
void setLogNodeAction(TDCTreeNode* node, const QString& action);

// The first node's status at the end of a run: megabytes with two decimals (the locale's
// separator) + " MB of data transferred in this update.".
QString bytesTransferredText(qint64 bytes);

// A failed transfer: font colour $4080FF, bold, image and selected image 4, the text appended.
void markLogNodeFailed(TDCTreeNode* node, const QString& errorText);
// A later success of the same file: colour $2C2C2C, the status cut before the first "  (Error".
// KeepBold (the Viewer): still bold with image 4; Plain (the Gateway): plain style, image and
// selected image its parent's image + 1. Only for nodes that carry the failure colour.
enum class LogMarkClear { KeepBold, Plain };
void clearLogNodeFailure(TDCTreeNode* node, LogMarkClear style = LogMarkClear::KeepBold);
// The node reached by the download step; a node marked failed keeps its mark.
void markLogNodeActive(TDCTreeNode* node);

// Adds a node under parent (null: top level) with its status and image (image and selected image).
TDCTreeNode* addLogNode(TQueltTree& log, TDCTreeNode* parent, const QString& caption, const QString& action, int image);

// Adds a copy of the manifest node (every property and the record) under logParent (null: top
// level), coloured silver, with copies of all its children unless told otherwise; returns the
// copy.
TDCTreeNode* CopyNodeToLog(TQueltTree& log, const TDCTreeNode* node, TDCTreeNode* logParent, bool withChildren = true);
// True when both nodes are roots, or both have parents with equal Record_IDs.
bool HasSameParent(const TDCTreeNode* a, const TDCTreeNode* b);

} // namespace vx
