#pragma once
// The shell folders of the system, taken from XDG and the environment on every call, so that the
// test sandbox (and a user's own XDG settings) move them.
#include <QString>

namespace vx {

enum class SpecialFolder {
    AppData,       // the user's application data (XDG_DATA_HOME, ~/.local/share)
    Config,        // the user's configuration (XDG_CONFIG_HOME, ~/.config)
    Documents,     // XDG_DOCUMENTS_DIR, ~/Documents
    Desktop,       // XDG_DESKTOP_DIR, ~/Desktop
    Temp,          // TMPDIR, /tmp
    ProgramFolder, // the folder of the running program (VARNEX_PROGRAM_DIR overrides)
    CommonAppData, // the machine-wide folder (VARNEX_MACHINE_DIR, /var/lib/varnex)
    ProgramFiles,  // where per-user installations keep programs (~/.local/opt)
    Applications,  // the user's start-menu entries (XDG_DATA_HOME/applications)
};

// Native path without trailing separator; empty when the folder cannot be determined.
QString specialFolderPath(SpecialFolder folder);

// Windows CSIDL numbers the system passes around, mapped onto the folders above.
enum Csidl : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001a,
    CSIDL_LOCAL_APPDATA = 0x001c,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_PROGRAM_FILES = 0x0026,
    CSIDL_MYDOCUMENTS = CSIDL_PERSONAL,
};

} // namespace vx
