#pragma once
// An ISO 9660 image of a folder with Rock Ridge and Joliet names (libarchive's writer), to burn or
// mount. Written under a temporary name beside the target and renamed when complete; a cancel or
// a failure leaves no image behind. Symbolic links are stored as links, never followed.
#include "Progress.h"
#include "Result.h"

#include <QString>

namespace vx {

// "QUELT_VARNEX_" + version in ISO 9660 d-characters (upper-case letters, digits, "_"), at most
// 32 characters.
QString isoVolumeId(const QString& prefix, const QString& version);

Result writeIsoImage(const QString& folder, const QString& imagePath, const QString& volumeId,
                     ProgressSink* progress = nullptr);

} // namespace vx
