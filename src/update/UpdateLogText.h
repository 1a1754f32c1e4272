#pragma once
// An update log as indented text, one node a line: its caption, its status in brackets, a mark
// for its colour ({active}, {failed}, {silver}) and its image. The command-line drivers print it
// and the tests compare it.
#include <QString>

namespace vx {

class TQueltTree;
class TDCTreeNode;

QString UpdateLogLine(const TDCTreeNode* node);
QString UpdateLogText(const TQueltTree& log);

} // namespace vx
