#pragma once
// Stand-ins for system tools (systemctl, loginctl) in a sandbox folder put first on PATH (or as
// the only folder on it, so a missing stand-in is missing for good): each
// appends its name and its arguments in brackets, one call a line, to a log, and fails with exit
// code 3 and a message when its arguments, joined by blanks, equal `failOn`.
#include "Sandbox.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace vxtest {

class FakeTools {
public:
    explicit FakeTools(Sandbox* box, bool only = false)
        : m_box(box), m_log(box->path("calls.log")), m_oldPath(qgetenv("PATH")) {
        const QByteArray bin = QFile::encodeName(m_box->path("bin"));
        qputenv("PATH", only ? bin : bin + ":" + m_oldPath);
    }
    ~FakeTools() { qputenv("PATH", m_oldPath); }
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    void tool(const QString& name, const QString& failOn = {}) const {
        const QString script = QStringLiteral("#!/bin/sh\n"
                                              "{ printf '%s' \"%1\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                                              "echo; } >> '%2'\n"
                                              "[ \"$*\" = \"%3\" ] && { echo 'Failed to do it'; exit 3; }\n"
                                              "exit 0\n")
                                   .arg(name, m_log, failOn);
        const QString path = m_box->writeFile("bin/" + name, script.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList calls() const {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void clear() const { QFile::remove(m_log); }

private:
    Sandbox* m_box;
    QString m_log;
    QByteArray m_oldPath;
};

} // namespace vxtest
