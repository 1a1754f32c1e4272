#pragma once
// The archive comment of a document package: the catalogue record's date as "mmddyyyy", a point
// and its version.
#include "platform/DateTime.h"

#include <QString>

namespace vx {

QString packageCommentText(TDateTime date, int version);

} // namespace vx
