#pragma once
// Every test runs with HOME, the XDG folders, TMPDIR and the machine-wide folder pointed into a
// fresh temporary folder that is removed afterwards. The test main installs it for every test;
// tests ask it for paths and may write fixtures below root().
#include <QString>

#include <functional>

namespace vxtest {

class Sandbox {
public:
    // Creates a fresh sandbox and points the environment into it.
    Sandbox();
    // Restores the environment and removes the folder.
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString root() const { return m_root; } // native path, no trailing "/"
    QString home() const { return m_root + "/home"; }
    QString temp() const { return m_root + "/tmp"; }
    QString machine() const { return m_root + "/machine"; }
    // A path below the sandbox root; creates the parent folders.
    QString path(const QString& relative) const;
    // Writes a file below the sandbox root and returns its native path.
    QString writeFile(const QString& relative, const QByteArray& data) const;
    // Lets other users pass through the sandbox root to what lies below it.
    void openToOthers() const;

    // The sandbox of the running test (null outside a test).
    static Sandbox* current();

private:
    QString m_root;
    struct Saved;
    Saved* m_saved;
};

// Reads a whole file; empty on failure.
QByteArray readFile(const QString& path);

// Runs body in a forked child as an unprivileged user ("nobody" when the tests run as root, the
// current user otherwise) and returns its exit code; -1 when the child could not be started or did
// not end normally. Paths the child uses must be reachable by others (see Sandbox::openToOthers).
int runUnprivileged(const std::function<int()>& body);

} // namespace vxtest
