#pragma once
// Around the wizard: the check for a newer installer on the catalogue server, and the start of
// the installed program when the window closes.
#include <QString>
#include <QUrl>

namespace vx::setup {

class InstallerHost;

// "http://" + the catalogue host build setting + "/products/tessels/".
QString catalogueServerBase();

struct NewerCheck {
    QString serverBase;  // ends with "/"; the information file is "tavro_catalogs/info.tavro" below it
    QString workFolder;  // native, trailing "/"
    QString fileVersion; // the installer's own
};
enum class NewerCheckOutcome { NoFile, NotNewer, Declined, Opened, OpenFailed };
NewerCheckOutcome CheckForNewerInstaller(const NewerCheck& check, InstallerHost& host);

enum class LaunchOutcome { Missing, Refused, Started, Failed };
// Starts the installed program detached with "-silent" once its signature verifies against the
// key (empty: the built-in one); says why not otherwise.
LaunchOutcome LaunchInstalledProgram(const QString& programFile, const QString& publicKeyHex, InstallerHost& host);

} // namespace vx::setup
