#include "platform/MessageLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// Lines kept while the folder is not known yet; a start that never names it loses no more.
constexpr qsizetype kWaitingBound = 64 * 1024;

struct LogState {
    std::recursive_mutex mutex;
    bool installed = false;
    QtMessageHandler previous = nullptr;
    QString fileName;
    MessageLogFolder folder;
    bool folderSet = false;
    QByteArray waiting;
    QString rules; // QT_LOGGING_RULES at installation
    int fd = -1;
};

LogState& state() {
    static LogState s;
    return s;
}

thread_local bool t_inHandler = false;

QString pathOf(const LogState& s) {
    if (!s.folderSet || s.folder.folder.isEmpty() || s.fileName.isEmpty())
        return QString();
    return QDir(s.folder.folder).filePath(s.fileName);
}

void closeFile(LogState& s) {
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

bool openFile(LogState& s) {
    if (s.fd >= 0)
        return true;
    const QString path = pathOf(s);
    if (path.isEmpty() || !QDir().mkpath(s.folder.folder))
        return false;
    s.fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return s.fd >= 0;
}

// Appends bytes, first moving a file they would take over the bound aside.
void append(LogState& s, const QByteArray& bytes) {
    if (!openFile(s))
        return;
    struct stat st {};
    if (::fstat(s.fd, &st) == 0 && st.st_size > 0 && st.st_size + bytes.size() > s.folder.maxBytes) {
        closeFile(s);
        const QByteArray path = QFile::encodeName(pathOf(s));
        // rename replaces the earlier ".1" in one step; another process's handle keeps writing to it.
        ::rename(path.constData(), (path + ".1").constData());
        if (!openFile(s))
            return;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(s.fd, data, size_t(left));
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

const char* typeName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

bool wanted(const LogState& s, QtMsgType type, const char* category) {
    const QLatin1String name(category ? category : "");
    if (!name.startsWith(QLatin1String("vx.")))
        return false;
    if (type != QtDebugMsg)
        return true;
    return s.folder.debug || (!s.rules.isEmpty() && rulesAskForDebug(s.rules, name));
}

QByteArray lineOf(QtMsgType type, const char* category, const QString& text) {
    QString body = withoutCredentials(text);
    body.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8() + " [" +
           QByteArray::number(qint64(::getpid())) + "] " + typeName(type) + ' ' + category + ": " + body.toUtf8() +
           '\n';
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    LogState& s = state();
    // A message raised while a line is written (by the file calls below) only goes on.
    if (!t_inHandler) {
        t_inHandler = true;
        {
            std::lock_guard lock(s.mutex);
            if (wanted(s, type, context.category)) {
                const QByteArray line = lineOf(type, context.category, text);
                if (s.folderSet)
                    append(s, line);
                else if (s.waiting.size() + line.size() <= kWaitingBound)
                    s.waiting += line;
            }
        }
        t_inHandler = false;
    }
    if (s.previous)
        s.previous(type, context, text);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, text) + QLatin1Char('\n')), stderr);
}

// One rule of the QT_LOGGING_RULES form: a category pattern with a leading and/or trailing "*".
struct Rule {
    QString pattern;
    bool leading = false, trailing = false;
    bool anyType = true;
    bool enabled = false;

    bool matches(const QString& category) const {
        if (leading && trailing)
            return category.contains(pattern);
        if (leading)
            return category.endsWith(pattern);
        if (trailing)
            return category.startsWith(pattern);
        return category == pattern;
    }
};

} // namespace

bool rulesAskForDebug(const QString& rules, const QString& category) {
    static const QRegularExpression separators(QStringLiteral("[;\\n]"));
    bool asked = false;
    for (const QString& entry : rules.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString value = entry.mid(equals + 1).trimmed();
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            continue;
        Rule rule;
        rule.enabled = value == QLatin1String("true");
        QString pattern = entry.left(equals).trimmed();
        bool otherType = false;
        for (const char* type : {".debug", ".info", ".warning", ".critical"}) {
            if (pattern.endsWith(QLatin1String(type))) {
                rule.anyType = false;
                otherType = qstrcmp(type, ".debug") != 0;
                pattern.chop(qsizetype(qstrlen(type)));
                break;
            }
        }
        if (otherType || pattern.isEmpty())
            continue;
        rule.leading = pattern.startsWith(QLatin1Char('*'));
        if (rule.leading)
            pattern.remove(0, 1);
        rule.trailing = pattern.endsWith(QLatin1Char('*'));
        if (rule.trailing)
            pattern.chop(1);
        if (pattern.contains(QLatin1Char('*')))
            continue; // the toolkit ignores such a rule as well
        rule.pattern = pattern;
        if (rule.matches(category))
            asked = rule.enabled; // the last rule that matches decides
    }
    return asked;
}

QString withoutCredentials(const QString& text) {
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/\\s:@]*):[^/\\s@]*@"));
    QString masked = text;
    masked.replace(userInfo, QStringLiteral("\\1:***@"));
    return masked;
}

void installMessageLog(const QString& fileName) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.fileName = fileName;
    if (s.installed)
        return;
    s.rules = qEnvironmentVariable("QT_LOGGING_RULES");
    s.installed = true;
    s.previous = qInstallMessageHandler(handler);
}

void setMessageLogFolder(const MessageLogFolder& folder) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    closeFile(s);
    s.folder = folder;
    s.folderSet = true;
    if (!s.waiting.isEmpty())
        append(s, s.waiting);
    s.waiting.clear();
}

void removeMessageLog() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.installed)
        qInstallMessageHandler(s.previous);
    closeFile(s);
    s.installed = false;
    s.previous = nullptr;
    s.folderSet = false;
    s.folder = MessageLogFolder();
    s.waiting.clear();
}

QString messageLogPath() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return pathOf(s);
}

} // namespace vx
