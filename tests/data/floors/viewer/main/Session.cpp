// Includes of its own program and of the shared folders only: nothing to report.
#include "catalog/stored/StoredFiles.h"
#include "update/UpdateEngine.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/update/SettingsDialogHost.h"
