#pragma once
// One instance of a program per user: the first start listens on a local socket in the user's
// runtime folder; a later start finds it answering there. Listening is the lock, so of two starts
// at once only one wins.
#include <QObject>
#include <QString>

class QLocalServer;

namespace vx {

// The socket named `name` of this user: in XDG_RUNTIME_DIR, or when that is unset in a folder of
// mode 0700 under the temporary folder that belongs to the user. Empty (with the reason) when no
// safe folder can be had.
QString instanceSocketPath(const QString& name, QString* error = nullptr);

enum class SocketProbe { Answers, Refused, Missing, Other };
SocketProbe probeInstanceSocket(const QString& socketPath);

class InstanceLock : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,   // this process listens now
        Running, // another instance answers (or won the race)
        Failed,  // no socket could be set up; the program may run without the lock
    };

    explicit InstanceLock(QString socketPath, QObject* parent = nullptr);
    ~InstanceLock() override;

    QString socketPath() const { return m_path; }
    static bool instanceAnswers(const QString& socketPath);

    // Look for a running instance, and once more after lookDelayMs (events keep running); when none
    // answers, take the socket under a lock file. A socket left by a killed instance (connection
    // refused) is removed first.
    Claim claim(int lookDelayMs = 250);
    bool listening() const;
    // The listening server after a First claim (connections are the owner's to take).
    QLocalServer* server() const { return m_server; }

private:
    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace vx
