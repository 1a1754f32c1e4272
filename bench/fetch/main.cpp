// Fetches 1,000 generated document packages from nginx on 127.0.0.1 through the update engine
// (GET into a staged file, zip test, bytes counter), through its in-memory road (the Gateway's),
// through the bare HTTP client both ways, and with curl on one keep-alive connection, and prints
// the times (the best of several alternating rounds) and their ratios.
//   fetch_bench [COUNT]      (FETCH_BENCH_ROUNDS: rounds per side, default 5)
#include "platform/PlainZip.h"
#include "platform/ZipArchive.h"
#include "update/UpdateEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <random>

using namespace vx;

namespace {

// Defaults everywhere, direct connections: the benchmark leaves the user's settings alone.
class BenchSettings : public UpdateSettings {
public:
    bool readBool(const QString&, const QString& name, bool fallback) const override {
        return name == QLatin1String("Auto Configure") ? false : fallback;
    }
    qint32 readInteger(const QString&, const QString&, qint32 fallback) const override { return fallback; }
    QString readString(const QString&, const QString&, const QString& fallback) const override { return fallback; }
    void writeBool(const QString&, const QString&, bool) override {}
    void writeString(const QString&, const QString&, const QString&) override {}
};

QString packageName(int i) {
    return QStringLiteral("P%1.KV").arg(i, 4, 10, QLatin1Char('0'));
}

// A package like the catalogue's: an HTML document of 8 to 60 KB, deflated, with the date comment.
QByteArray makePackage(std::mt19937& random, int i) {
    static const char* words[] = {"notebook", "processor", "memory",  "display", "warranty", "battery", "chassis",
                                  "storage",  "graphics",  "network", "<b>",     "</b>",     "<br>"};
    std::uniform_int_distribution<int> size(8000, 60000), word(0, 12);
    QByteArray html = "<html><head><title>Datasheet " + QByteArray::number(i) + "</title></head><body>";
    const int target = size(random);
    while (html.size() < target) {
        html += words[word(random)];
        html += ' ';
        if (word(random) == 0)
            html += QByteArray::number(random() % 100000) + ' ';
    }
    html += "</body></html>";
    ZipMember member;
    member.name = QStringLiteral("P%1.htm").arg(i);
    member.data = html;
    return writeZipData({member}, QStringLiteral("05042009.%1").arg(i % 7 + 1));
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool sameFiles(const QString& served, const QString& fetched, int count) {
    for (int i = 0; i < count; ++i) {
        QFile a(served + packageName(i).toLower()), b(fetched + packageName(i));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            return false;
    }
    return true;
}

// Wall time and this thread's processor time of one side's round; the processor time swings less
// when other work shares the machine.
class Stopwatch {
public:
    void restart() {
        m_wall.restart();
        m_cpu = threadCpuNs();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return double(threadCpuNs() - m_cpu) / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
};

// The best round of one side.
struct Timing {
    double wall = 1e300;
    double cpu = 1e300;
    void take(const Stopwatch& watch) {
        wall = qMin(wall, watch.wallMs());
        cpu = qMin(cpu, watch.cpuMs());
    }
};

void emptyFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qMax(1, atoi(argv[1])) : 1000;
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString root = work.filePath(QStringLiteral("www"));
    const QString served = root + QStringLiteral("/products/tessels/tavro_catalogs/worldwide_tessels/");
    QDir().mkpath(served);
    std::mt19937 random(20090504);
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray package = makePackage(random, i);
        QFile file(served + packageName(i).toLower());
        if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size()) {
            std::fprintf(stderr, "cannot write the packages\n");
            return 1;
        }
        total += package.size();
    }

    const quint16 port = freePort();
    QProcess nginx;
    nginx.start(QStringLiteral("bash"), {QStringLiteral(VARNEX_NGINX_SERVE), root, QString::number(port)});
    if (!nginx.waitForFinished(20000) || nginx.exitCode() != 0) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.readAllStandardError().constData());
        return 1;
    }
    const QString state = QString::fromUtf8(nginx.readAllStandardOutput()).trimmed();
    const QString base = QStringLiteral("http://127.0.0.1:%1/products/tessels/tavro_catalogs/").arg(port);
    int status = 0;

    // The engine.
    const QString engineDir = work.filePath(QStringLiteral("engine")) + QLatin1Char('/');
    QDir().mkpath(engineDir);
    BenchSettings settings;
    UpdateContext context;
    context.dataSourcesDir = engineDir;
    context.tempDir = work.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    context.updateBaseUrl = base;
    context.settings = &settings;
    TUpdateEngine engine(context);
    engine.BeginRun();
    engine.ConfigureUpdateLocation();
    const QString bareDir = work.filePath(QStringLiteral("bare")) + QLatin1Char('/');
    QDir().mkpath(bareDir);
    const QString curlDir = work.filePath(QStringLiteral("curl")) + QLatin1Char('/');
    QDir().mkpath(curlDir);
    QFile config(work.filePath(QStringLiteral("curl.cfg")));
    if (config.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < count; ++i) {
            config.write("url = \"" +
                         (base + QStringLiteral("worldwide_tessels/") + packageName(i).toLower()).toUtf8() + "\"\n");
            config.write("output = \"" + (curlDir + packageName(i)).toUtf8() + "\"\n");
        }
        config.close();
    }

    // The machine may be busy with other work: the sides take turns, and each keeps its best round.
    const int rounds = qMax(1, qEnvironmentVariableIntValue("FETCH_BENCH_ROUNDS") > 0
                                   ? qEnvironmentVariableIntValue("FETCH_BENCH_ROUNDS")
                                   : 5);
    Timing engineT, checkT, bareT, memoryT, memoryCheckT, bareMemoryT, curlT;
    int failed = 0, memoryFailed = 0;
    bool curlOk = true;
    // The packages as served, for the archive test alone; the fetched ones are dropped as a run
    // drops them once placed, and only their digests kept for the comparison.
    QList<QByteArray> packages;
    for (int i = 0; i < count; ++i) {
        QFile file(served + packageName(i).toLower());
        packages << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QList<size_t> digests(count);
    Stopwatch clock;
    for (int round = 0; round < rounds; ++round) {
        // Every side writes into an empty folder, as a run does into its emptied temporary folder:
        // replacing last round's files would measure the file system's handling of replaced files.
        emptyFolder(engineDir);
        failed = 0;
        engine.BeginRun();
        clock.restart();
        for (int i = 0; i < count; ++i) {
            if (!engine.FetchFile(engine.location() + QStringLiteral("Worldwide Tessels\\") + packageName(i),
                                  engineDir + packageName(i)))
                ++failed;
        }
        engineT.take(clock);

        // Where the engine's time goes: the checks alone, and the bare transport without checks.
        clock.restart();
        for (int i = 0; i < count; ++i)
            CheckFetchedFile(engineDir + packageName(i), packageName(i));
        checkT.take(clock);
        emptyFolder(bareDir);
        clock.restart();
        for (int i = 0; i < count; ++i)
            engine.http().get(QUrl(base + QStringLiteral("worldwide_tessels/") + packageName(i).toLower()),
                              bareDir + packageName(i));
        bareT.take(clock);

        // The in-memory road of the Gateway's run, against the bare client into memory and the
        // archive test of the bytes.
        memoryFailed = 0;
        clock.restart();
        for (int i = 0; i < count; ++i) {
            bool viaFile = false;
            std::optional<QByteArray> bytes = engine.FetchPackageData(
                engine.location() + QStringLiteral("Worldwide Tessels\\") + packageName(i), nullptr, &viaFile);
            if (bytes)
                digests[i] = qHash(*bytes);
            else
                ++memoryFailed;
        }
        memoryT.take(clock);
        clock.restart();
        for (int i = 0; i < count; ++i)
            testZipData(packages[i]);
        memoryCheckT.take(clock);
        clock.restart();
        for (int i = 0; i < count; ++i)
            engine.http().getData(QUrl(base + QStringLiteral("worldwide_tessels/") + packageName(i).toLower()),
                                  64 * 1024 * 1024);
        bareMemoryT.take(clock);

        // curl, one process and one connection for all files.
        emptyFolder(curlDir);
        QProcess curl;
        clock.restart();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-H"),
                    QStringLiteral("Pragma: no-cache"), QStringLiteral("-K"), config.fileName()});
        curlOk = curlOk && curl.waitForFinished(600000) && curl.exitCode() == 0;
        curlT.take(clock);
    }

    QProcess stop;
    stop.start(QStringLiteral("bash"), {QStringLiteral(VARNEX_NGINX_SERVE), QStringLiteral("stop"), state});
    stop.waitForFinished(20000);

    const bool engineSame = failed == 0 && sameFiles(served, engineDir, count);
    bool memorySame = memoryFailed == 0;
    for (int i = 0; i < count; ++i)
        memorySame = memorySame && digests[i] == qHash(packages[i]);
    const bool curlSame = curlOk && sameFiles(served, curlDir, count);
    std::printf("packages            %d (%.1f MB), best of %d rounds\n", count, double(total) / 1048576.0, rounds);
    std::printf("                        wall ms    cpu ms     files/s\n");
    const auto line = [count](const char* what, const Timing& t, const char* note) {
        std::printf("%-20s %10.1f %9.1f %11.1f  %s\n", what, t.wall, t.cpu, count * 1000.0 / t.wall, note);
    };
    line("engine (zip test)", engineT, engineSame ? "all intact" : "MISMATCH");
    line("file checks alone", checkT, "");
    line("bare HTTP client", bareT, "");
    line("engine in memory", memoryT, memorySame ? "all intact" : "MISMATCH");
    line("memory checks alone", memoryCheckT, "");
    line("bare client, memory", bareMemoryT, "");
    std::printf("%-20s %10.1f %9s %11.1f  %s\n", "curl", curlT.wall, "-", count * 1000.0 / curlT.wall,
                curlSame ? "all intact" : "MISMATCH");
    std::printf("ratio engine/curl                       %6.2f\n", engineT.wall / curlT.wall);
    std::printf("ratio engine/(bare + checks)            %6.2f  cpu %5.2f\n", engineT.wall / (bareT.wall + checkT.wall),
                engineT.cpu / (bareT.cpu + checkT.cpu));
    std::printf("ratio in memory/(bare memory + checks)  %6.2f  cpu %5.2f\n",
                memoryT.wall / (bareMemoryT.wall + memoryCheckT.wall),
                memoryT.cpu / (bareMemoryT.cpu + memoryCheckT.cpu));
    std::printf("engine bytes        %lld\n", static_cast<long long>(engine.bytesTransferred()));
    if (!engineSame || !memorySame || !curlSame)
        status = 1;
    return status;
}
