// A Gateway window that reaches into the Viewer: the floor check must name it.
#include "HelpWindow.h"

#include "catalog/stored/StoredFiles.h"
#include "gateway/GatewaySession.h"
#include "viewer/main/stored/StoredFiles.h"
