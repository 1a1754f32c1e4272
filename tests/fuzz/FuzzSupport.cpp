/*
 * Holds the run-wide state behind the shared fuzz helpers: initialize creates the sandbox and the
 * Qt application once, and sandbox() and writeScratch() dereference that sandbox afterwards, so
 * initialize must run first. When VARNEX_FUZZ_SEEDS is set, initialize writes every seed into that
 * folder and ends the process with status 0, or with status 1 when a seed cannot be written.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vxfuzz {

namespace {
// Kept for the whole run and never destroyed before exit: the sandbox removes its folder then.
std::unique_ptr<vxtest::Sandbox> g_sandbox;
QCoreApplication* g_app = nullptr;
// Qt keeps references to argc and argv, so this fixed one-name argument list lives for the whole
// run.
int g_argc = 1;
char g_name[] = "varnex-fuzz";
char* g_argv[] = {g_name, nullptr};
} // namespace

void initialize(int* argc, char*** argv, const std::function<Seeds()>& seeds, const MakeApplication& makeApp) {
    (void)argc;
    (void)argv;
    g_sandbox = std::make_unique<vxtest::Sandbox>();
    // libFuzzer's own options stay away from Qt's parser.
    g_app = makeApp ? makeApp(g_argc, g_argv) : new QCoreApplication(g_argc, g_argv);
    QCoreApplication::setOrganizationName("Quelt Varnex Fuzz");
    QCoreApplication::setApplicationName("varnex-fuzz");

    const QByteArray folder = qgetenv("VARNEX_FUZZ_SEEDS");
    if (folder.isEmpty())
        return;
    const QString dir = QFile::decodeName(folder);
    QDir().mkpath(dir);
    int written = 0;
    // seeds() is called only in this seed-writing mode, so a target builds its seed bytes only
    // when they are asked for.
    for (const auto& [name, bytes] : seeds()) {
        QFile f(dir + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write seed %s\n", qPrintable(f.fileName()));
            std::exit(1);
        }
        ++written;
    }
    std::fprintf(stderr, "wrote %d seeds to %s\n", written, folder.constData());
    // Resetting here removes the sandbox's folder before the process exits.
    g_sandbox.reset();
    std::exit(0);
}

const vxtest::Sandbox& sandbox() {
    return *g_sandbox;
}

QByteArray input(const uint8_t* data, size_t size) {
    // The copy gives the bytes an owner of their own, apart from libFuzzer's buffer.
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString writeScratch(const QString& relative, const QByteArray& data) {
    return g_sandbox->writeFile(relative, data);
}

void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

} // namespace vxfuzz
