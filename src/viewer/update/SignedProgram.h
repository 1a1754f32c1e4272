#pragma once
// Programs fetched or copied from elsewhere (the updater, the installer): they take their place
// only complete and with a ".sig" of the publisher's key beside them, and start without a shell.
#include <QString>
#include <QStringList>

#include <functional>

namespace vx::viewer {

// The key downloaded programs must be signed with: keyHex, or the built-in one when empty.
QString programKeyHex(const QString& keyHex);

// Verifies `staged` against its ".sig" and moves both over `target` and its ".sig" (signature
// first, after the old program went, so a program never stands beside a signature not its own).
// A staged program that does not verify is deleted with its ".sig". Executable bits are set only
// after the check when `executable`.
bool placeSignedProgram(const QString& staged, const QString& target, const QString& keyHex, bool executable = true);

// Starts a program detached, without a shell, with these arguments; false when it did not start.
bool startDetachedProgram(const QString& path, const QStringList& arguments);

// Removes "TavroUpdater.exe" and its ".sig" from each folder; while the program is still there
// (a running updater) waits in steps of 250 ms through `wait`, at most 11 times.
void DeleteLeftoverUpdater(const QStringList& folders, const std::function<void(int ms)>& wait = {});

} // namespace vx::viewer
