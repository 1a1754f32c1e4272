#pragma once
// What the command-line update drivers share: the profile folder, the public key an updater must
// be signed with, and the test hooks that cancel a run after N staged packages or kill the
// process at the N-th report of a checkpoint.
#include "platform/Signature.h"
#include "update/UpdateEngine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace vx::tools {

inline QString withSlash(QString path) {
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

// Creates the profile's folders (settings, machine settings, application data, data, temporary)
// and points the settings stores into it, never at the user's or the machine's own.
inline bool prepareProfile(const QString& profile, QString* error) {
    for (const char* sub : {"config", "machine", "appdata", "data", "temp"}) {
        if (!QDir().mkpath(profile + QLatin1String(sub))) {
            *error = "cannot create " + profile + QLatin1String(sub);
            return false;
        }
    }
    setenv("XDG_CONFIG_HOME", QFile::encodeName(profile + "config").constData(), 1);
    setenv("VARNEX_MACHINE_DIR", QFile::encodeName(profile + "machine").constData(), 1);
    return true;
}

// The key file's hex text; nothing when it is no Ed25519 public key.
inline std::optional<QString> readPublicKeyHex(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.readAll().trimmed();
    if (!parseHexBytes(text, kEd25519KeySize))
        return std::nullopt;
    return QString::fromLatin1(text);
}

// The options both drivers take, beside their own.
struct CommonRunOptions {
    QCommandLineOption stats{"stats", "The statistics script (default: /tavro/tavrou.dll on the base's host).", "URL"};
    QCommandLineOption cancelAfter{"cancel-after", "Cancel after N packages were staged.", "N"};
    QCommandLineOption dieAt{"die-at", "Kill the process (SIGKILL) at the N-th report of a checkpoint (N default 1).",
                             "POINT[:N]"};
    QCommandLineOption updaterKey{"updater-key", "Public key (hex file) updaters must be signed with.", "FILE"};
    QCommandLineOption timeout{"timeout", "Transfer time-out in ms (default 20000).", "MS"};
    QCommandLineOption quick{"quick", "No pauses between steps and retries."};
    QList<QCommandLineOption> all() const { return {stats, cancelAfter, dieAt, updaterKey, timeout, quick}; }
};

struct RunHooks {
    int cancelAfter = -1; // staged packages before the cancel; -1: none
    QString diePoint;     // empty: none
    int dieCount = 1;
};

// "--cancel-after N" and "--die-at POINT[:N]"; false with a reason on bad values.
inline bool parseRunHooks(const QString& cancelAfter, const QString& dieAt, RunHooks& hooks, QString* error) {
    if (!cancelAfter.isEmpty()) {
        bool ok = false;
        hooks.cancelAfter = cancelAfter.toInt(&ok);
        if (!ok || hooks.cancelAfter < 1) {
            *error = "bad --cancel-after";
            return false;
        }
    }
    if (!dieAt.isEmpty()) {
        const QStringList parts = dieAt.split(':');
        hooks.diePoint = parts[0];
        bool ok = true;
        if (parts.size() > 1)
            hooks.dieCount = parts[1].toInt(&ok);
        if (hooks.diePoint.isEmpty() || parts.size() > 2 || !ok || hooks.dieCount < 1) {
            *error = "bad --die-at";
            return false;
        }
    }
    return true;
}

// The checkpoint observer of the hooks: cancel() at the cancelAfter-th stagedPoint, SIGKILL at
// the dieCount-th report of diePoint.
inline std::function<void(const QString&)> runHookObserver(const RunHooks& hooks, const QString& stagedPoint,
                                                           std::function<void()> cancel) {
    auto staged = std::make_shared<int>(0);
    auto seen = std::make_shared<int>(0);
    return [=](const QString& point) {
        if (point == stagedPoint && ++*staged == hooks.cancelAfter)
            cancel();
        if (point == hooks.diePoint && ++*seen == hooks.dieCount) {
            std::fflush(nullptr);
            std::raise(SIGKILL);
        }
    };
}

// The values of the common options.
struct CommonRunValues {
    std::optional<QString> updaterKeyHex;
    RunHooks hooks;
    int timeoutMs = 0; // 0: the client's own
    bool quick = false;
};

// Reads the common options; false with a reason on bad values.
inline bool readCommonRunOptions(const QCommandLineParser& parser, const CommonRunOptions& options,
                                 CommonRunValues& values, QString* error) {
    if (parser.isSet(options.updaterKey)) {
        values.updaterKeyHex = readPublicKeyHex(parser.value(options.updaterKey));
        if (!values.updaterKeyHex) {
            *error = "not a public key: " + parser.value(options.updaterKey);
            return false;
        }
    }
    if (!parseRunHooks(parser.value(options.cancelAfter), parser.value(options.dieAt), values.hooks, error))
        return false;
    if (parser.isSet(options.timeout)) {
        bool ok = false;
        values.timeoutMs = parser.value(options.timeout).toInt(&ok);
        if (!ok || values.timeoutMs <= 0) {
            *error = "bad --timeout";
            return false;
        }
    }
    values.quick = parser.isSet(options.quick);
    return true;
}

// The time-out and the pauses of the values on a run's engine.
inline void applyCommonRunValues(const CommonRunValues& values, TUpdateEngine& engine) {
    if (values.timeoutMs > 0)
        engine.http().setTimeout(values.timeoutMs);
    if (values.quick)
        engine.setWaiter([](int, const std::function<bool()>&) {});
}

} // namespace vx::tools
