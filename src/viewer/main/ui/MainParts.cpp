/*
 * Defines the parts' constructor and destructor here, where every part's type is complete, as
 * std::unique_ptr needs in order to delete them. The members then go in reverse of declaration:
 * commands first, treeSwitches last.
 */
#include "MainParts.h"
#include "viewer/main/ui/MainCommands.h"
#include "viewer/main/ui/MainHistory.h"
#include "viewer/main/ui/MainLayout.h"
#include "viewer/main/ui/MainLookup.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/MainPageRoad.h"
#include "viewer/main/ui/MainPopouts.h"
#include "viewer/main/ui/MainPrint.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSearch.h"
#include "viewer/main/ui/MainSettings.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/MainSources.h"
#include "viewer/main/ui/MainTrees.h"
#include "viewer/main/ui/MainUpdate.h"

namespace vx::viewer {

MainParts::MainParts() = default;
MainParts::~MainParts() = default;

} // namespace vx::viewer
