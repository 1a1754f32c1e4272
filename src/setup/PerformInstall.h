#pragma once
// The installation the wizard collected: folders with their rights, the program and its first
// data from the installer's resources, settings, the Gateway's information file, shortcuts, the
// uninstall entry, the data-source list and one manifest (and data package) per ticked source.
// Nothing is rolled back; every file takes its place complete (temporary name, then rename).
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace vx::setup {

class InstallerModel;

// The Gateway keeps its settings and data in the machine folder: the text to show when this
// account cannot write it (empty when it can).
QString machineFolderProblem();

// A ".desktop" file's Exec value for a program and its arguments (each quoted as needed).
QString desktopExec(const QString& program, const QStringList& arguments = {});
// The shortcut's text: "Name", "Exec" (quoted) and an "Uninstall" action.
QByteArray desktopEntry(const QString& name, const QString& program, const QString& uninstallArgument);

// Creates a folder of the installation with any missing parent. Only a folder made here gets
// mode (parents the default one); an existing folder is used as it is when this account can write
// it. why: the folder that failed and the reason.
bool makeInstallFolder(const QString& native, unsigned mode, QString* why);

// Runs the installation for what the model holds. A failure has been shown (or logged) already.
Result PerformInstall(InstallerModel& model);

// Unpacks the data package of one source ("Catalogs\" + folder + ".zip" beside the installer)
// into the data folder (nothing to do when there is none). A package that cannot be opened or an
// entry that cannot be written fails with the reason; an entry with an unsafe name is skipped and
// logged.
Result InstallDataSource(InstallerModel& model, const QString& sourceFolder);

} // namespace vx::setup
