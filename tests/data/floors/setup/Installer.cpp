// Mentions another program only in a comment and a string: nothing to report.
// #include "gateway/ui/SubscriptionsForm.h" was here once.
#include "setup/Installer.h"
static const char* kNote = "#include \"viewer/main/ViewerSession.h\"";
