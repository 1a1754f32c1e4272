#pragma once
// Names and defaults of the settings the pages keep below "\Software\Quelt Varnex\": the help
// window's, the photo saving's and the places of the image window, the pop-outs and the
// favourites. The program-wide names are in common/ViewerSettingNames.h.
#include "common/SettingName.h"
#include "common/ViewerSettingNames.h"

#include <QLatin1String>

namespace vx::pagesettings {

// Under "App Settings" (viewersettings::kAppSection).
inline constexpr BoolSetting kForceArial{QLatin1String("Force Arial"), false};
inline constexpr TextSetting kHelpVersion{QLatin1String("Help Version")};
inline constexpr TextSetting kSavePhotosDirectory{QLatin1String("Save Photos Directory")};
inline constexpr IntegerSetting kSavePhotosFilter{QLatin1String("Save Photos Filter"), 1};

// A window's place, each under the window's own section.
inline constexpr QLatin1String kImageViewerSection("Image Viewer");
inline constexpr QLatin1String kPopoutSection("Popout");
inline constexpr QLatin1String kFavoritesSection("Favorites");
inline constexpr IntegerSetting kLeft{QLatin1String("Left"), 0};
inline constexpr IntegerSetting kTop{QLatin1String("Top"), 0};
inline constexpr IntegerSetting kWidth{QLatin1String("Width"), 800};
inline constexpr IntegerSetting kHeight{QLatin1String("Height"), 600};
// "Favorites" only: whether the window is docked in the main window.
inline constexpr BoolSetting kDocked{QLatin1String("Docked"), false};

// The finds of the help window, counted like the document page's ("Stats\Finds").
inline constexpr QLatin1String kHelpFindsSection("Stats\\Help Finds");

} // namespace vx::pagesettings
