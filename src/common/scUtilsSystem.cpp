// Versions and system information.
#include "scUtils.h"

#include "Log.h"

#include "platform/EventWait.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace vx {

// Returns 0 when the versions are equal, 1 when a is the higher and 2 when b is. For example,
// "1.10" against "1.9" gives 1, because the second parts compare as 10 against 9. "2.x" against
// "2" gives 0, because "x" counts as 0.
int CompareVersions(const QString& a, const QString& b) {
    // Part by part: the first part must be a number (an empty one counts as 0), the others count as
    // 0 when they are not; missing parts are 0 and parts after the fourth are ignored.
    auto parts = [](const QString& v) {
        QStringList list;
        // An empty version splits into a single empty part, so it compares as 0.0.0.0.
        SplitText(v, QStringLiteral("."), list);
        std::array<qint64, 4> out{};
        for (int i = 0; i < 4 && i < list.size(); ++i) {
            bool ok = false;
            const QString p = list[i];
            qint64 n = p.toLongLong(&ok);
            if (!ok) {
                if (i == 0 && !p.isEmpty())
                    throw EConvertError("'" + v.toStdString() + "' is not a valid version");
                n = 0;
            }
            out[i] = n;
        }
        return out;
    };
    const auto pa = parts(a), pb = parts(b);
    for (int i = 0; i < 4; ++i) {
        if (pa[i] != pb[i])
            return pa[i] > pb[i] ? 1 : 2;
    }
    return 0;
}

// Maps a version number onto the codes that WindowsVersionName names. Codes are not in release
// order: 5.1 gives 8 but 5.2 gives 7. NT versions 6.1 through 6.100, and also 7.0, all give 10.
// Any pair not listed gives 0.
int WindowsVersionCode(bool ntFamily, int major, int minor) {
    if (!ntFamily) {
        if (major == 4 && minor == 0)
            return 1;
        if (major == 4 && minor == 10)
            return 2;
        if (major == 4 && minor == 90)
            return 5;
        return 0;
    }
    if (major == 4 && minor == 0)
        return 4;
    if (major == 5 && minor == 0)
        return 6;
    if (major == 5 && minor == 1)
        return 8;
    if (major == 5 && minor == 2)
        return 7;
    if (major == 6 && minor == 0)
        return 9;
    if (major == 6 && minor >= 1 && minor <= 100)
        return 10;
    if (major == 7 && minor == 0)
        return 10;
    return 0;
}

// Codes 0 and 3, and every other code not listed, give "Unknown".
QString WindowsVersionName(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("Win95");
    case 2:
        return QStringLiteral("Win98");
    case 4:
        return QStringLiteral("WinNT");
    case 5:
        return QStringLiteral("WinME");
    case 6:
        return QStringLiteral("Win2000");
    case 7:
        return QStringLiteral("WinServer2003");
    case 8:
        return QStringLiteral("WinXP");
    case 9:
        return QStringLiteral("Vista");
    case 10:
        return QStringLiteral("Windows 7");
    default:
        return QStringLiteral("Unknown");
    }
}

// Linux is none of the listed Windows versions.
int GetWindowsVersion() {
    return 0;
}
QString GetWindowsVersionName() {
    return WindowsVersionName(GetWindowsVersion());
}
bool IsRunningOnWine() {
    return false;
}

// Does nothing until an application object exists.
void ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Swallows every exception, so the caller never sees one; it is only logged.
void Delay(int milliseconds) {
    try {
        // Events are handled as they come and the wait itself costs no processor time.
        vx::waitForEvents(milliseconds);
    } catch (const std::exception& e) {
        // An error raised by an event handler ends the wait; the caller only waits.
        qCWarning(lcCommon) << "a wait ended early on an error:" << e.what();
    } catch (...) {
        qCWarning(lcCommon) << "a wait ended early on an error";
    }
}

// Each system folder constant is mapped onto a platform folder. Desktop and desktop directory
// share one folder, and so do roaming and local application data. Any other constant gives an
// empty string.
QString GetSpecialFolder(int csidl) {
    SpecialFolder f;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        f = SpecialFolder::Desktop;
        break;
    case CSIDL_PERSONAL:
        f = SpecialFolder::Documents;
        break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        f = SpecialFolder::AppData;
        break;
    case CSIDL_COMMON_APPDATA:
        f = SpecialFolder::CommonAppData;
        break;
    case CSIDL_PROGRAM_FILES:
        f = SpecialFolder::ProgramFolder;
        break;
    default:
        return QString();
    }
    const QString p = specialFolderPath(f);
    // A non-empty path comes back in system form without a trailing backslash; an empty path is
    // returned unchanged.
    return p.isEmpty() ? p : StripTrailingBackslash(toSystemPath(p));
}

bool IsTaskbarAutoHide() {
    return false;
}

QString GetWindowsUserName() {
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    // The lookup is for the effective user. A failed call, a missing entry, or an empty name all
    // give "Unknown".
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) != 0 || !result || !pw.pw_name || !*pw.pw_name)
        return QStringLiteral("Unknown");
    // The name is cut to 254 characters.
    return QString::fromLocal8Bit(pw.pw_name).left(254);
}

// Builds 25 characters, each drawn uniformly from the 62 letters and digits by the system random
// generator.
QString NewInstallationID() {
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890");
    QString id;
    id.reserve(25);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < 25; ++i)
        id += alphabet[static_cast<int>(rng->bounded(static_cast<quint32>(alphabet.size())))];
    return id;
}

void WriteInstallationID(const QString& keyName) {
    Registry reg(KEY_ALL_ACCESS);
    // One particular key name is written under the current user; every other name goes under the
    // local machine.
    reg.SetRootKey(keyName == QLatin1String("Quelt Varnex") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    try {
        if (reg.OpenKey(QStringLiteral("\\SOFTWARE\\") + keyName, true))
            reg.WriteString(QStringLiteral("ID"), NewInstallationID());
        else
            qCWarning(lcCommon) << "cannot open" << keyName << "to write the installation identifier";
    } catch (const std::exception& e) {
        // The caller learns of it only by its next read.
        qCWarning(lcCommon) << "cannot write the installation identifier of" << keyName << ":" << e.what();
    }
    // Runs both after a success and after a std::exception has been caught and logged.
    reg.CloseKey();
}

// Asks the system for the state of the keys now, rather than reading it from the last event
// handled.
bool IsCtrlDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}
bool IsShiftDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}
bool IsAltDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

} // namespace vx
