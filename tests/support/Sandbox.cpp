/*
 * Gives each test a private folder tree and points the home, temporary, XDG and machine variables
 * into it, restoring them when the sandbox ends. Sandboxes form a stack through g_current and
 * Saved::previous, so Sandbox::current answers for the innermost live one. path and writeFile hand
 * out locations inside the root, creating parent folders as needed. runUnprivileged runs a body in
 * a forked child, dropping to nobody when the test runs as root.
 */
#include "Sandbox.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace vxtest {

namespace {
// The innermost live sandbox; the destructor sets it back to the sandbox that was current before.
Sandbox* g_current = nullptr;

// Each name is saved before the constructor overwrites it and restored by the destructor. The
// values table in the constructor sets the same names.
const char* const kVariables[] = {
    "HOME",           "TMPDIR",          "XDG_CONFIG_HOME",   "XDG_DATA_HOME",   "XDG_CACHE_HOME",
    "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "VARNEX_MACHINE_DIR"};

// The base for sandboxes: the real temporary folder as it was when the program started.
QString baseTemp() {
    // Computed once, on the first call, which happens before any sandbox sets TMPDIR. Later
    // sandboxes therefore nest under the real temporary folder rather than under an earlier
    // sandbox's tmp.
    static const QString base = [] {
        const char* t = std::getenv("TMPDIR");
        return QString::fromLocal8Bit(t && *t ? t : "/tmp");
    }();
    return base;
}
} // namespace

// std::nullopt records a variable that was unset, so the destructor unsets it instead of setting
// it to an empty value.
struct Sandbox::Saved {
    std::map<std::string, std::optional<std::string>> values;
    Sandbox* previous = nullptr;
};

Sandbox::Sandbox() : m_saved(new Saved) {
    QString tmpl = baseTemp() + "/varnex-test-XXXXXX";
    QByteArray buf = QFile::encodeName(tmpl);
    // mkdtemp replaces the XXXXXX in buf in place, so buf holds the created folder's name
    // afterwards.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("cannot create test sandbox");
    m_root = QFile::decodeName(buf);

    const QString dirs[] = {"home",    "home/.config",   "home/.local/share", "home/.cache", "home/.local/state",
                            "runtime", "home/Documents", "home/Desktop",      "tmp",         "machine"};
    for (const QString& d : dirs)
        QDir().mkpath(m_root + "/" + d);
    // The runtime folder is owner-only (0700).
    QFile::setPermissions(m_root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const std::pair<const char*, QString> values[] = {
        {"HOME", home()},
        {"TMPDIR", temp()},
        {"XDG_CONFIG_HOME", home() + "/.config"},
        {"XDG_DATA_HOME", home() + "/.local/share"},
        {"XDG_CACHE_HOME", home() + "/.cache"},
        {"XDG_STATE_HOME", home() + "/.local/state"},
        {"XDG_RUNTIME_DIR", m_root + "/runtime"},
        {"XDG_DOCUMENTS_DIR", home() + "/Documents"},
        {"XDG_DESKTOP_DIR", home() + "/Desktop"},
        {"VARNEX_MACHINE_DIR", machine()},
    };
    // Old values are read before any setenv below, so they are the caller's values, not this
    // sandbox's.
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        m_saved->values[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    for (const auto& [name, value] : values)
        setenv(name, QFile::encodeName(value).constData(), 1);
    m_saved->previous = g_current;
    g_current = this;
}

Sandbox::~Sandbox() {
    // Values a test's windows left for a later write belong to this sandbox, not the next one.
    vx::writeDeferredSettings();
    for (const auto& [name, value] : m_saved->values) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // Only the current sandbox pops the stack; if sandboxes end out of order, g_current is left as
    // it is.
    if (g_current == this)
        g_current = m_saved->previous;
    delete m_saved;
    // Tests may leave read-only folders behind; make them writable first (links are not followed).
    QDirIterator it(m_root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    // Entries inside a folder without write permission cannot be removed, so every folder is made
    // owner-writable before removal.
    while (it.hasNext())
        QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // removeRecursively does not follow symbolic links to folders.
    QDir(m_root).removeRecursively();
}

// Creates the parent folders as a side effect but not the file, so the returned path is ready to
// be written.
QString Sandbox::path(const QString& relative) const {
    QString p = m_root + "/" + relative;
    QDir().mkpath(QFileInfo(p).absolutePath());
    return p;
}

// Throws on a failed open or a short write, so a fixture is never left half written without
// notice.
QString Sandbox::writeFile(const QString& relative, const QByteArray& data) const {
    QString p = path(relative);
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write fixture " + p.toStdString());
    return p;
}

// 0711 lets other users pass through the root without listing it.
void Sandbox::openToOthers() const {
    ::chmod(QFile::encodeName(m_root).constData(), 0711);
}

// Returns -1 when fork or waitpid fails, or when the child ends by a signal. A child that cannot
// drop to nobody exits with 125. Otherwise the result is the body's value as an exit status, so
// only its low 8 bits survive.
int runUnprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::geteuid() == 0) {
            // Supplementary groups and the group are dropped before setuid, since an unprivileged
            // process can no longer change them.
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(125);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

Sandbox* Sandbox::current() {
    return g_current;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace vxtest
