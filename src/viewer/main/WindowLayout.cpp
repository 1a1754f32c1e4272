/*
 * Reads "Extended Borders" from the application settings section, keeping the setting's fallback
 * value whenever the read fails.
 */
#include "WindowLayout.h"

#include "viewer/main/Log.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "platform/Result.h"

namespace vx::viewer {

bool extendedBordersSetting() {
    namespace vs = viewersettings;
    // Preset so that a read failing before it assigns leaves the fallback.
    bool on = vs::kExtendedBorders.fallback;
    bestEffort(lcViewer(), "reading the extended borders",
               [&] { on = ReadRegBool(vs::kAppSection, vs::kExtendedBorders.name, vs::kExtendedBorders.fallback); });
    return on;
}

} // namespace vx::viewer
