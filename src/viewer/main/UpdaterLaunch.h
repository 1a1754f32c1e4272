#pragma once
// The updater program "TavroUpdater.exe" in the application data folder: started as the main
// window closes when it is newer than this program and signed with the built-in key.
#include <QString>

namespace vx::viewer {

extern const QString kUpdaterFileName; // "TavroUpdater.exe"

enum class UpdaterDecision {
    None,         // missing, not newer, or its version unreadable: the close goes on
    Start,        // newer and signed
    BadSignature, // newer but its ".sig" does not verify: warn, never run it
};

struct UpdaterCheck {
    UpdaterDecision decision = UpdaterDecision::None;
    QString path; // native path of the updater
};

// ownVersion: this program's file version; publicKeyHex: the signing key (build setting).
UpdaterCheck checkUpdaterOnClose(const QString& appDataDir, const QString& ownVersion, const QString& publicKeyHex);

// Sets the execute bit and starts the program detached with the single argument "-silent" (no
// shell). False when it could not be started.
bool startUpdater(const QString& path);

// Copies a file and its ".sig" into the folder under the same names, each through a temporary
// file renamed over the old one, so that a half-copied updater is never found.
bool copyWithSignature(const QString& source, const QString& targetFolder);

} // namespace vx::viewer
