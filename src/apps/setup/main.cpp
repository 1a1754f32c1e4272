// varnex-setup: installs the Viewer or the Gateway for the account that runs it, or prepares a
// folder for unattended installations. With "Install.cfg" beside the installer the run is
// unattended (without a display it uses the offscreen platform). Exit codes: 0 installed (or the
// wizard closed), 1 an unattended run stopped (its log saved) or its "Install.cfg" cannot be used,
// 2 the installer is damaged.
#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "platform/MessageLog.h"
#include "platform/SpecialFolders.h"
#include "platform/WorkFolders.h"
#include "platform/ui/Skin.h"
#include "setup/InstallerPayload.h"
#include "setup/ui/SetupSubscriptions.h"
#include "setup/ui/fInstaller.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using namespace vx;
using namespace vx::setup;

namespace {

QString ownFile(const char* argv0) {
    // The program reads its own file for its resources: /proc names it even when argv[0] does not.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    return target.isEmpty() ? QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath() : target;
}

bool haveDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    // The installer has no folder of its own yet: its log goes to the user's application data.
    installMessageLog(QStringLiteral("varnex-setup.log"));
    const QString appData = specialFolderPath(SpecialFolder::AppData);
    setMessageLogFolder({appData.isEmpty() ? QString() : appData + QStringLiteral("/Quelt Varnex Installer")});
    const QString installerFile = ownFile(argv[0]);
    // "Install.cfg" belongs to the installer's folder, not to whatever folder it was started from.
    QString configProblem;
    std::optional<InstallConfig> config = InstallConfig::load(QFileInfo(installerFile).absolutePath(), &configProblem);
    // An answer file that is there but cannot be used must not turn into a wizard nobody sees.
    if (!configProblem.isEmpty()) {
        std::fprintf(stderr, "varnex-setup: cannot use %s\n", qPrintable(configProblem));
        return 1;
    }
    if (config && !haveDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelt Varnex Installer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quelt Varnex Installer"));

    const bool noSkin =
        (config &&
         config->value(QStringLiteral("Skinning")).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) ||
        IsCtrlDown() || IsRunningOnWine();
    SkinManager::SetActive(!noSkin);

    WidgetMessageBoxes boxes;
    InstallerPayload payload;
    if (!payload.open(installerFile)) {
        const QString text = damagedPayloadMessage(payload.errorString());
        std::fprintf(stderr, "varnex-setup: %s\n",
                     qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
        if (!config)
            boxes.Show(QStringLiteral("Quelt Varnex Installer"), text, MsgType::Error, mbOK, mbOK);
        return 2;
    }

    // Work folders of runs that were killed; this run's goes at its end.
    WorkFolder::removeAbandoned(QStringLiteral("Tavro"));
    WorkFolder work(QStringLiteral("Tavro"));
    work.create();
    work.empty();

    InstallerContext context;
    context.installerFile = installerFile;
    context.workFolder = work.path();
    context.payload = &payload;
    context.config = config;
    TProjInfo info;
    info.setEXEName(installerFile);
    info.Refresh();
    if (!info.ProductVersion().isEmpty())
        context.productVersion = info.ProductVersion();
    if (!info.FileVersion().isEmpty())
        context.fileVersion = info.FileVersion();

    // The form's address is known before the dialog can be asked for.
    TfrmInstaller* window = nullptr;
    context.configureSource = [&window](const QString& workFile, TQueltTreeNode& source) {
        return ConfigureSetupSource(window, workFile, source);
    };
    TfrmInstaller form(context, &boxes);
    window = &form;
    boxes.owner = &form;
    form.show();
    app.exec();
    const int code = config && form.silentRun() && !form.silentRun()->finished() ? 1 : form.exitCode();
    work.remove();
    // The log of a stopped run also goes to standard error: its folder may be the one that failed.
    if (config && code != 0)
        for (const QString& line : form.model().logLines())
            std::fprintf(stderr, "%s\n", qPrintable(line));
    return code;
}
