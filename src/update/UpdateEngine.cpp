#include "UpdateEngine.h"
#include "update/Log.h"

#include "DataSources.h"
#include "LogNodes.h"
#include "UpdateRunFiles.h"
#include "UpdateSettingNames.h"

#include "BuildSettings.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/KVCipher.h"
#include "common/KVIniFiles.h"
#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/EventWait.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"
#include "platform/PlainZip.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

const QString kErrConnectionLost = QStringLiteral("  (Error - Connection Lost!)");
const QString kErrHostUnavailable = QStringLiteral("  (Error - Host Unavailable!)");
const QString kErrConnectionTimeout = QStringLiteral("  (Error - Connection Timeout!)");
const QString kErrSourceMissing = QStringLiteral("  (Error - Unable to copy file. Source File Missing!");
const QString kErrCopyFailed = QStringLiteral("  (Error - Unable to copy file!");
const QString kErrNotFetched = QStringLiteral("  (Error - Not fetched, the update server cannot be reached!)");
const QString kErrNotAnswered = QStringLiteral("  (Error - Not fetched, the update server does not answer!)");

QString httpErrorText(int status) {
    return QStringLiteral("  (Error - HTTP Error #") + QString::number(status) + QLatin1Char(')');
}

QString localWriteErrorText(const QString& systemMessage) {
    return QStringLiteral("  (Error - ") + systemMessage + QLatin1Char(')');
}

QString tooLargeErrorText(qint64 limit) {
    return QStringLiteral("  (Error - File too large, more than ") + FormatThousands(limit) +
           QStringLiteral(" bytes!)");
}

void pumpingWait(int ms, const std::function<bool()>& stop) {
    waitForEvents(ms, stop);
}

QString FormUpdateUrl(const QString& source) {
    QString url = source.toLower();
    url.replace(QLatin1Char('\\'), QLatin1Char('/'));
    url.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The path starts after the authority; the scheme and host stay as they are.
    qsizetype pathStart = 0;
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        pathStart = url.indexOf(QLatin1Char('/'), scheme + 3);
        if (pathStart < 0)
            return url;
    }
    const auto escaped = [](QChar c) {
        return c == QLatin1Char('%') || c == QLatin1Char('#') || c == QLatin1Char('?');
    };
    // Most paths hold nothing to escape and are returned as they are.
    qsizetype first = pathStart;
    while (first < url.size() && !escaped(url[first]))
        ++first;
    if (first == url.size())
        return url;
    QString out = url.left(first);
    out.reserve(url.size() + 8);
    for (qsizetype i = first; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('#'))
            out += QStringLiteral("%23");
        else if (c == QLatin1Char('?'))
            out += QStringLiteral("%3F");
        else
            out += c;
    }
    return out;
}

namespace {

void readProgramVersionInfo(TProjInfo& info) {
    info.setEXEName(QCoreApplication::applicationFilePath());
    info.Refresh();
}

} // namespace

QString programFileVersion() {
    TProjInfo info;
    readProgramVersionInfo(info);
    return info.FileVersion();
}

QString programProductVersion() {
    TProjInfo info;
    readProgramVersionInfo(info);
    return info.ProductVersion();
}

namespace {

// A package fetched into a file up to this size is tested from the bytes kept in the transfer.
constexpr qint64 kWholePackageTest = 4 * 1024 * 1024;

QString extensionOf(const QString& source) {
    QString name = source;
    const qsizetype q = name.indexOf(QLatin1Char('?'));
    if (q >= 0 && name.contains(QStringLiteral("://")))
        name.truncate(q);
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// "html>" in any letter case (ASCII letters only, as QByteArray::toLower does).
bool isHtmlTail(const char* p) {
    static constexpr char kTail[] = "html>";
    for (int i = 0; i < 5; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kTail[i])
            return false;
    }
    return true;
}

// Whether a '<' in [p, last) starts "<html>" in any letter case; end bounds the bytes.
bool findHtmlTag(const char* p, const char* last, const char* end) {
    constexpr qsizetype kTail = 5;
    while (p < last && (p = static_cast<const char*>(std::memchr(p, '<', size_t(last - p))))) {
        if (end - p > kTail && isHtmlTail(p + 1))
            return true;
        ++p;
    }
    return false;
}

// A server error page in place of the file, in bytes held in memory.
bool containsHtmlTagData(const QByteArray& bytes) {
    const char* p = bytes.constData();
    return findHtmlTag(p, p + bytes.size(), p + bytes.size());
}

// A server error page saved in place of the file: "<html>" in any letter case. Searched in blocks
// without a lower-cased copy of each; an unreadable file counts as one.
bool containsHtmlTag(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    constexpr qsizetype kTail = 5; // "html>" after a '<'
    constexpr qsizetype kBlock = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBlock + kTail]);
    qsizetype carried = 0; // bytes of the last block's end kept before the next
    bool found = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get() + carried, size_t(kBlock));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            found = true;
            break;
        }
        const qsizetype size = carried + n;
        const char* p = buffer.get();
        const char* end = p + size;
        // A '<' whose tail lies beyond this block is looked at again with the next one.
        found = findHtmlTag(p, n == 0 ? end : end - kTail, end);
        if (found || n == 0)
            break;
        carried = qMin(size, kTail);
        std::memmove(buffer.get(), end - carried, size_t(carried));
    }
    ::close(fd);
    return found;
}

} // namespace

bool CheckFetchedFile(const QString& path, const QString& sourceName, UpdateProfile::Program program,
                      TQueltTree* loaded) {
    const QString ext = extensionOf(sourceName);
    // A package may hold an HTML member stored uncompressed: only the archive test judges it.
    if (ext == QLatin1String(".kv"))
        return testZipFile(path);
    if (ext == QLatin1String(".tavro") && program == UpdateProfile::Program::Gateway) {
        // An information file that reads as one passes, whatever else it holds.
        TKVIniFile ini(path);
        return ini.SectionExists(QStringLiteral("Application"));
    }
    if (containsHtmlTag(path))
        return false;
    if (ext == QLatin1String(".tavro")) {
        TKVIniFile ini(path);
        const QString version =
            ini.ReadString(QStringLiteral("Application"), QStringLiteral("Varnex"), QStringLiteral("1.0"));
        try {
            // 2: the first is the older one.
            return CompareVersions(version, QStringLiteral("5.0")) != 2;
        } catch (const std::exception& e) {
            qCWarning(lcUpdate) << "unreadable version in" << path << e.what();
            return false;
        }
    }
    if (ext == QLatin1String(".dat") || ext == QLatin1String(".man")) {
        // A zip that fails its test would load as an empty tree the user can never repair: it fails.
        TQueltTree tree;
        return (loaded ? *loaded : tree).LoadFromFile(path).ok();
    }
    return true;
}

namespace {

bool isTreeFile(const QString& ext) {
    return ext == QLatin1String(".dat") || ext == QLatin1String(".man");
}

} // namespace

bool CheckFetchedTreeData(const QByteArray& bytes, TQueltTree* loaded) {
    if (containsHtmlTagData(bytes))
        return false;
    QByteArray stream;
    TQueltTree tree;
    return readTreeDataBytes(bytes, stream).ok() && (loaded ? *loaded : tree).LoadFromStream(stream).ok;
}

TUpdateEngine::TUpdateEngine(const UpdateContext& context, const UpdateProfile& profile, QObject* parent)
    : QObject(parent), m_context(context), m_tempDir(toNativeFolder(context.tempDir)), m_profile(profile),
      m_http(new THttpClient(this)) {
    m_waiter = pumpingWait;
    m_http->setAgent(m_profile.agent);
    m_http->onError = [this](HttpEvent event, int status) { onHttpError(event, status); };
    m_http->onProxyChallenge = [this](const ProxyCredentials& refused) { return onProxyChallenge(refused); };
    RestoreHttpHandlers();
}

namespace {

qint64 percentOf(qint64 received, qint64 total) {
    return total > 0 ? qBound(qint64(0), received * 100 / total, qint64(100)) : 0;
}

QString downloadedText(qint64 received, qint64 total) {
    return QStringLiteral("Downloaded ") + FormatThousands(received) + QStringLiteral(" of ") +
           FormatThousands(qMax<qint64>(total, 0)) + QStringLiteral(" bytes (") +
           QString::number(percentOf(received, total)) + QStringLiteral("%)");
}

} // namespace

void TUpdateEngine::RestoreHttpHandlers() {
    m_http->onProgress = [this](qint64 received, qint64 total) { acHTTPProgress(received, total); };
    m_hostUnreachable = [this] { acHTTPHostUnreachable(); };
    m_http->onDone = nullptr;
}

void TUpdateEngine::acHTTPProgress(qint64 received, qint64 total) {
    if (m_log && m_logStatus)
        m_logStatus->setText(downloadedText(received, total));
}

void TUpdateEngine::acHTTPProgress2(ProgressSink* window, qint64 received, qint64 total) {
    if (!window)
        return;
    window->setText(downloadedText(received, total));
    window->setTotal(100);
    window->setPosition(percentOf(received, total));
}

void TUpdateEngine::acHTTPProgress3(ProgressSink* packager, const std::function<bool()>& cancelled, qint64 received,
                                    qint64 total) {
    acHTTPProgress2(packager, received, total);
    if (cancelled && cancelled())
        m_http->abort();
}

void TUpdateEngine::acHTTPHostUnreachable() {
    MarkCurrentNode(kErrHostUnavailable);
}

void TUpdateEngine::acHTTPHostUnreachable2() {
    if (showMessage)
        showMessage(QStringLiteral("Unabled to connect to remote assistance.\r\n\r\nCheck your connection settings or "
                                   "ask your network\r\nto verify your connection to the internet."));
}

void TUpdateEngine::acHTTPDone(const HttpResult& reply) {
    FHttpReplyText = fromCp1252(reply.body);
}

double ParseServerTime(const QByteArray& reply) {
    QString line = fromCp1252(reply);
    const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (end >= 0)
        line.truncate(end);
    line = line.trimmed();
    // The server writes "." as decimal point; the number is read the locale's way.
    const QChar separator = localeValues().decimalSeparator;
    const qsizetype dot = line.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        line[dot] = separator;
    bool ok = separator == QLatin1Char('.') || !line.contains(QLatin1Char('.'));
    if (separator != QLatin1Char('.'))
        line.replace(separator, QLatin1Char('.'));
    const double value = ok ? line.toDouble(&ok) : 0;
    return ok && std::isfinite(value) ? value : 0;
}

void TUpdateEngine::acHTTPDTDone(const HttpResult& reply) {
    serverTime = ParseServerTime(reply.body);
}

TUpdateEngine::~TUpdateEngine() = default;

void TUpdateEngine::BeginRun() {
    m_bytes = 0;
    m_cancel = false;
    m_proxyCredentialsTried = false;
    m_serverFolder.clear();
    m_currentNode = nullptr;
    m_lastError.clear();
    m_connectionFailures = 0;
    m_unreachable = false;
    m_silent = false;
    m_silentFiles = 0;
    m_lastRefusal.clear();
    m_runWriteError.clear();
    listChanged = false;
    updaterFetched = false;
}

QString TUpdateEngine::ownVersion() const {
    if (m_ownVersion.isEmpty())
        m_ownVersion = m_context.ownVersion.isEmpty() ? programFileVersion() : m_context.ownVersion;
    return m_ownVersion;
}

void TUpdateEngine::ConfigureUpdateLocation() {
    UpdateSettings* s = m_context.settings;
    using namespace updatesettings;
    const QString section = kSection;
    m_internet = m_profile.gateway() || !s || s->readBool(section, kInternetUpdate.name, kInternetUpdate.fallback);
    if (m_internet) {
        m_location = m_context.updateBaseUrl;
        if (m_profile.gateway() && s)
            m_location = s->readString(section, kInternetPath.name, m_context.updateBaseUrl).toLower();
        HttpProxySetting proxy;
        if (!s || s->readBool(section, kAutoConfigure.name, kAutoConfigure.fallback)) {
            proxy.mode = HttpProxySetting::Preconfigured;
        } else {
            proxy.mode = HttpProxySetting::Manual;
            proxy.server = s->readString(section, kProxyServer.name, QString());
            proxy.port = s->readInteger(section, kProxyPort.name, kProxyPort.fallback);
        }
        m_http->setProxy(proxy);
    } else {
        m_location = s ? s->readString(section, kAlternateFileLocation.name, QString()) : QString();
    }
}

void TUpdateEngine::setLocation(const QString& location, bool internet) {
    m_location = location;
    m_internet = internet;
}

void TUpdateEngine::Cancel() {
    m_cancel = true;
    m_http->abort();
}

void TUpdateEngine::Wait(int ms) {
    if (m_waiter)
        m_waiter(ms, [this] { return m_cancel; });
}

void TUpdateEngine::ProcessMessages() {
    QCoreApplication::processEvents();
}

std::optional<QString> TUpdateEngine::JoinServerName(const QString& folder, const QString& name) {
    return checkedJoin(folder, name);
}

ProxyCredentials TUpdateEngine::storedProxyCredentials() const {
    ProxyCredentials stored;
    if (!m_context.settings)
        return stored;
    auto decipher = [](const QString& text) -> QString {
        if (text.isEmpty())
            return QString();
        try {
            return DecryptText(QString::fromLatin1(TextKeyString) + text);
        } catch (const std::exception&) {
            // The text is a credential: only that it failed is logged.
            qCWarning(lcUpdate) << "stored proxy credentials could not be deciphered";
            return QString();
        }
    };
    stored.user = decipher(
        m_context.settings->readString(updatesettings::kSection, updatesettings::kProxyUserName.name, QString()));
    stored.password = decipher(
        m_context.settings->readString(updatesettings::kSection, updatesettings::kProxyPassword.name, QString()));
    return stored;
}

std::optional<ProxyCredentials> TUpdateEngine::onProxyChallenge(const ProxyCredentials& refused) {
    const ProxyCredentials stored = storedProxyCredentials();
    // First challenge of a run: the stored credentials, without asking. Without stored ones the
    // proxy would refuse the empty answer at once, so the dialog comes straight away.
    if (!m_proxyCredentialsTried && refused.isEmpty()) {
        m_proxyCredentialsTried = true;
        if (!stored.isEmpty())
            return stored;
    }
    // Without a prompt (the Gateway's daemon, a command-line run) there is nobody to ask: the
    // transfer fails with the proxy's refusal.
    std::optional<ProxyCredentials> typed;
    if (credentialsPrompt)
        typed = credentialsPrompt(stored);
    if (typed)
        typed->transferOnly = true;
    return typed;
}

QString TUpdateEngine::lastFailure() const {
    return m_lastError.isEmpty() ? kLogCheckFailed : m_lastError;
}

std::unique_ptr<THttpClient> TUpdateEngine::sideClient() {
    auto client = std::make_unique<THttpClient>();
    client->setAgent(m_http->agent());
    client->setProxy(m_http->proxy());
    client->setTimeout(m_http->timeout());
    // The stored credentials once; nobody is asked on behalf of the statistics.
    client->onProxyChallenge = [stored = storedProxyCredentials(),
                                tried = false](const ProxyCredentials& refused) mutable {
        std::optional<ProxyCredentials> answer;
        if (!tried && refused.isEmpty() && !stored.isEmpty())
            answer = stored;
        tried = true;
        return answer;
    };
    return client;
}

bool TUpdateEngine::countedAttempt(const std::function<bool()>& attempt) {
    m_attemptUnreached = false;
    m_attemptSilent = false;
    const bool result = attempt();
    if (m_attemptUnreached)
        m_fileUnreached = true;
    else
        m_fileReached = true;
    if (m_attemptSilent)
        m_fileSilent = true;
    else if (!m_attemptUnreached)
        m_fileAnswered = true;
    return result;
}

void TUpdateEngine::beginCountedFile() {
    m_fileReached = false;
    m_fileUnreached = false;
    m_fileAnswered = false;
    m_fileSilent = false;
}

bool TUpdateEngine::notRetriedWhileGone() const {
    // The file before reached no server either: this one is tried once, so that a server that
    // went away costs one file's retries, not five.
    return m_connectionFailures > 0 && m_fileUnreached && !m_fileReached;
}

void TUpdateEngine::endCountedFile() {
    // A file that got no byte before its time-out: a stall of that file alone, or a server that
    // froze; a few in a row stop the run. Any answer ends such a run.
    if (m_fileAnswered)
        m_silentFiles = 0;
    else if (m_fileSilent && ++m_silentFiles >= m_profile.maxSilentFiles && !m_unreachable) {
        m_unreachable = true;
        m_silent = true;
        qCWarning(lcUpdate) << m_silentFiles << "files in a row got no answer; the run stops fetching";
    }
    // Any answer of the server ends a run of failures; a file counts once, however often it was
    // tried.
    if (m_fileReached) {
        m_connectionFailures = 0;
        return;
    }
    if (!m_fileUnreached)
        return;
    if (++m_connectionFailures >= m_profile.maxConnectionFailures && !m_unreachable) {
        m_unreachable = true;
        qCWarning(lcUpdate) << m_connectionFailures << "files in a row reached no server; the run stops fetching";
    }
}

void TUpdateEngine::onHttpError(HttpEvent event, int status) {
    switch (event) {
    case HttpEvent::ConnectionLost:
        m_lastError = kErrConnectionLost;
        break;
    case HttpEvent::HostUnreachable:
        m_lastError = kErrHostUnavailable;
        break;
    case HttpEvent::HttpError:
        m_lastError = httpErrorText(status);
        break;
    case HttpEvent::WaitTimeout:
        m_lastError = kErrConnectionTimeout;
        break;
    }
    // Only a request that could not connect says the server may be gone; a stall after the
    // server took the connection fails this file alone.
    if (isConnectionFailure(event) && !m_http->lastReachedServer())
        m_attemptUnreached = true;
    // Not even a status line before the time-out.
    if (event == HttpEvent::WaitTimeout && status == 0)
        m_attemptSilent = true;
    switch (event) {
    case HttpEvent::ConnectionLost:
        MarkCurrentNode(kErrConnectionLost);
        break;
    case HttpEvent::HostUnreachable:
        if (m_hostUnreachable)
            m_hostUnreachable();
        break;
    case HttpEvent::HttpError:
        MarkCurrentNode(httpErrorText(status));
        break;
    case HttpEvent::WaitTimeout:
        MarkCurrentNode(kErrConnectionTimeout);
        break;
    }
}

void TUpdateEngine::MarkCurrentNode(const QString& errorText) {
    if (!m_log || !m_currentNode)
        return;
    markLogNodeFailed(m_currentNode, errorText);
}

void TUpdateEngine::clearCurrentNodeError() {
    if (!m_log || !m_currentNode)
        return;
    clearLogNodeFailure(m_currentNode, m_profile.gateway() ? LogMarkClear::Plain : LogMarkClear::KeepBold);
}

namespace {

// A failure of one file must not end the run's other downloads.
bool guarded(const QString& url, const std::function<bool()>& attempt) {
    try {
        return attempt();
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "download of" << url << "failed:" << e.what();
        return false;
    } catch (...) {
        qCWarning(lcUpdate) << "download of" << url << "failed";
        return false;
    }
}

} // namespace

bool TUpdateEngine::guardedDownload(const QString& url, const QString& destination, ProgressSink* label) {
    return countedAttempt([&] { return guarded(url, [&] { return DownloadCheckedFile(url, destination, label); }); });
}

bool TUpdateEngine::withRetries(const std::function<bool()>& attempt, const std::function<void()>& discard,
                                const std::function<bool()>& giveUp) {
    bool result = attempt();
    for (int n = 1; !result && n <= m_profile.retries && !m_cancel && !m_unreachable && !(giveUp && giveUp()); ++n) {
        discard();
        if (m_profile.gateway()) {
            result = attempt();
            Wait(m_profile.retryWaitMs);
            continue;
        }
        Wait(m_profile.retryWaitMs * n);
        if (m_cancel || m_unreachable)
            break;
        result = attempt();
    }
    // A failed last attempt leaves nothing behind that a later step could install.
    if (!result)
        discard();
    else
        clearCurrentNodeError();
    return result;
}

bool TUpdateEngine::FetchFile(const QString& source, const QString& destination, ProgressSink* label) {
    Q_ASSERT(isNativePath(destination));
    m_checkedTreeLoaded = false;
    if (m_cancel)
        return false;
    // A run that reaches no server any more fetches nothing; the cause stays the last failure's.
    if (m_unreachable)
        return false;
    m_lastError.clear();
    m_lastRefusal.clear();
    // Every file has a bound; a package's was set by FetchPackage.
    const bool bounded = m_fileLimit >= 0;
    if (!bounded) {
        m_fileLimit = fileBound(source);
        m_packageLimit = false;
    }
    bool result = false;
    if (m_internet) {
        // Only the URL is lower-cased; local names keep their case.
        const QString url = FormUpdateUrl(source);
        Checkpoint(QStringLiteral("download-start"));
        // A file that grew beyond its bound is not asked for again.
        m_fileTooLarge = false;
        m_localWriteFailed = false;
        beginCountedFile();
        result =
            withRetries([&] { return guardedDownload(url, destination, label); }, [&] { QFile::remove(destination); },
                        [&] { return m_fileTooLarge || m_localWriteFailed || notRetriedWhileGone(); });
        endCountedFile();
        Checkpoint(QStringLiteral("download-end"));
    } else {
        Checkpoint(QStringLiteral("download-start"));
        result = copyFromShare(source, destination, label);
        Checkpoint(QStringLiteral("download-end"));
    }
    if (!bounded)
        m_fileLimit = -1;
    ProcessMessages();
    return result;
}

qint64 TUpdateEngine::fileBound(const QString& source) const {
    const QString ext = extensionOf(source);
    if (isTreeFile(ext))
        return kMaxTreeFileBytes;
    if (ext == QLatin1String(".tavro"))
        return kMaxInfoFileBytes;
    return m_profile.maxPackageBytes;
}

void TUpdateEngine::refusedTooLarge(qint64 limit) {
    // A package larger than it may be is no whole package; any other file says it was too large.
    if (m_packageLimit) {
        m_lastError = kLogCheckFailed;
        return;
    }
    m_lastError = tooLargeErrorText(limit);
    m_lastRefusal = m_lastError;
}

bool TUpdateEngine::FetchTreeFile(const QString& source, const QString& destination, TQueltTree& tree, bool* loaded) {
    setCheckedTree(&tree);
    const bool fetched = FetchFile(source, destination);
    *loaded = fetched && m_checkedTreeLoaded;
    setCheckedTree(nullptr);
    if (fetched && !*loaded) {
        tree.Items().Clear();
        *loaded = loadTree(tree, destination);
    }
    return fetched;
}

namespace {

// Packages up to this size are fetched, checked and prepared in memory.
constexpr qint64 kMemoryPackageLimit = 64 * 1024 * 1024;

QString systemMessage() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Plain system calls: QFile asks for the file's kind before its first write.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = systemMessage();
        return false;
    }
    bool written = writeAll(fd, bytes.constData(), bytes.size());
    if (!written)
        *error = systemMessage();
    if (::close(fd) != 0 && written) {
        *error = systemMessage();
        written = false;
    }
    if (written)
        return true;
    ::unlink(name.constData());
    return false;
}

// The package goes under its staged name in one step, never in pieces. A name that cannot be
// taken (a folder in the way) fails the package alone.
bool moveToStaged(const QString& download, const QString& staged) {
    QString error;
    if (atomicReplace(download, staged, &error))
        return true;
    qCWarning(lcUpdate) << "cannot stage" << staged << error;
    QFile::remove(download);
    return false;
}

} // namespace

bool isNativePath(const QString& path) {
    return !path.contains(QLatin1Char('\\'));
}

bool PlaceFetchedPackage(QByteArray bytes, const QString& download, const QString& staged,
                         const std::function<bool(QByteArray&)>& prepare, QString* writeError) {
    Q_ASSERT(isNativePath(download) && isNativePath(staged));
    if (prepare && !prepare(bytes))
        return false;
    QString error;
    if (!writeWholeFile(download, bytes, &error)) {
        qCWarning(lcUpdate) << "cannot write" << download << ":" << error;
        if (writeError)
            *writeError = error;
        return false;
    }
    return moveToStaged(download, staged);
}

std::optional<bool> TUpdateEngine::FetchTreeData(const QString& source, TQueltTree& tree, bool* viaFile) {
    m_checkedTreeLoaded = false;
    return FetchCheckedData(
        source,
        [&](const QByteArray& bytes) {
            tree.Items().Clear();
            return CheckFetchedTreeData(bytes, &tree);
        },
        [&] { tree.Items().Clear(); }, viaFile);
}

std::optional<bool> TUpdateEngine::FetchCheckedData(const QString& source,
                                                    const std::function<bool(const QByteArray&)>& check,
                                                    const std::function<void()>& discard, bool* viaFile) {
    *viaFile = false;
    if (!m_internet) {
        *viaFile = true;
        return std::nullopt;
    }
    if (m_cancel || m_unreachable)
        return false;
    m_lastError.clear();
    m_lastRefusal.clear();
    const QString url = FormUpdateUrl(source);
    // Held in memory up to the file's bound: a larger answer is refused, not written.
    const qint64 bound = fileBound(source);
    const qint64 held = qMin(bound, kMemoryPackageLimit);
    bool tooLarge = false;
    Checkpoint(QStringLiteral("download-start"));
    m_fileTooLarge = false;
    m_localWriteFailed = false;
    beginCountedFile();
    const bool fetched = withRetries(
        [&] {
            ProcessMessages();
            if (m_cancel || tooLarge)
                return false;
            return countedAttempt([&] {
                return guarded(url, [&] {
                    const HttpResult reply = m_http->getData(QUrl(url), held);
                    tooLarge = reply.tooLarge;
                    if (!reply.ok)
                        return false;
                    m_bytes += reply.body.size();
                    return check(reply.body);
                });
            });
        },
        discard, [&] { return tooLarge || notRetriedWhileGone(); });
    endCountedFile();
    Checkpoint(QStringLiteral("download-end"));
    ProcessMessages();
    if (tooLarge && !m_cancel && held < bound) {
        *viaFile = true;
        return std::nullopt;
    }
    if (tooLarge && !m_cancel) {
        qCWarning(lcUpdate) << url << "grew beyond" << bound << "bytes; refused";
        m_packageLimit = false;
        refusedTooLarge(bound);
    }
    return fetched;
}

std::optional<QByteArray> TUpdateEngine::FetchPackageData(const QString& source, ProgressSink* label, bool* viaFile,
                                                          bool tested) {
    *viaFile = false;
    if (m_cancel || m_unreachable)
        return std::nullopt;
    if (!m_internet || extensionOf(source) != QLatin1String(".kv")) {
        *viaFile = true;
        return std::nullopt;
    }
    const QString url = FormUpdateUrl(source);
    QByteArray bytes;
    bool tooLarge = false;
    m_lastError.clear();
    Checkpoint(QStringLiteral("download-start"));
    beginCountedFile();
    const bool fetched = withRetries(
        [&] {
            if (label)
                label->setText(QString());
            ProcessMessages();
            if (m_cancel || tooLarge)
                return false;
            return countedAttempt([&] {
                return guarded(url, [&] {
                    const HttpResult reply = m_http->getData(QUrl(url), kMemoryPackageLimit);
                    tooLarge = reply.tooLarge;
                    if (!reply.ok)
                        return false;
                    bytes = reply.body;
                    m_bytes += bytes.size();
                    // The check of CheckFetchedFile for a package: the archive test alone.
                    return !tested || testZipData(bytes);
                });
            });
        },
        [&] { bytes.clear(); }, [&] { return tooLarge || notRetriedWhileGone(); });
    endCountedFile();
    Checkpoint(QStringLiteral("download-end"));
    ProcessMessages();
    if (tooLarge && !m_cancel)
        *viaFile = true;
    if (!fetched)
        return std::nullopt;
    return bytes;
}

bool TUpdateEngine::FetchPackage(const QString& source, const QString& download, const QString& staged,
                                 ProgressSink* label, const std::function<bool(QByteArray&)>& prepare,
                                 qint64 maxBytes) {
    Q_ASSERT(isNativePath(download) && isNativePath(staged));
    bool viaFile = false;
    if (std::optional<QByteArray> bytes = FetchPackageData(source, label, &viaFile)) {
        QString error;
        const bool placed = PlaceFetchedPackage(*bytes, download, staged, prepare, &error);
        if (!error.isEmpty())
            localWriteFailed(error);
        return placed;
    }
    if (!viaFile)
        return false;
    // Through a file: the share, other kinds of file, and packages too large to hold in memory.
    // A sender that never stops is cut off at the size the package may have. A Gateway adds its
    // index member to each package it mirrors, so on a share the manifest's size is no bound.
    m_fileLimit = m_internet && maxBytes > 0 ? maxBytes : m_profile.maxPackageBytes;
    m_packageLimit = true;
    const bool fetched = FetchFile(source, download, label);
    m_fileLimit = -1;
    m_packageLimit = false;
    if (!fetched)
        return false;
    QByteArray bytes;
    if (prepare) {
        QFile file(download);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        if (file.error() != QFileDevice::NoError) {
            QFile::remove(download);
            return false;
        }
        QString error;
        const bool placed = PlaceFetchedPackage(bytes, download, staged, prepare, &error);
        if (!error.isEmpty())
            localWriteFailed(error);
        return placed;
    }
    return moveToStaged(download, staged);
}

void TUpdateEngine::localWriteFailed(const QString& systemMessage) {
    m_localWriteFailed = true;
    m_lastError = localWriteErrorText(systemMessage);
    m_lastRefusal = m_lastError;
    NoteLocalWriteError(systemMessage);
    MarkCurrentNode(m_lastError);
}

void TUpdateEngine::NoteLocalWriteError(const QString& systemMessage) {
    if (m_runWriteError.isEmpty())
        m_runWriteError = systemMessage;
}

bool TUpdateEngine::copyFromShare(const QString& source, const QString& destination, ProgressSink* label) {
    const QString& target = destination;
    // Files placed by others are found without regard to letter case; the source is a path of
    // the share in the system's form.
    const std::optional<QString> found = resolveCaseInsensitive(source);
    if (!found || !QFileInfo::exists(*found)) {
        m_lastError = kErrSourceMissing;
        MarkCurrentNode(kErrSourceMissing);
        QFile::remove(target);
        return false;
    }
    // Only a regular file is copied, and the one looked at is the one read: a link on the share
    // could name any file of this computer.
    QFile in;
    const int fd = ::open(QFile::encodeName(*found).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool copied = false;
    QString writeError;
    // Every copied file has its bound: a huge file in its place is refused before it fills the
    // disk.
    if (regular && m_fileLimit >= 0 && qint64(st.st_size) > m_fileLimit) {
        ::close(fd);
        qCWarning(lcUpdate) << "refused" << *found << "on the share:" << qint64(st.st_size) << "bytes, more than"
                            << m_fileLimit;
        refusedTooLarge(m_fileLimit);
        if (!m_packageLimit)
            MarkCurrentNode(m_lastError);
        QFile::remove(target);
        return false;
    }
    if (regular && in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        try {
            copied = copyOpened(in, destination, label, &writeError);
        } catch (const std::exception& e) {
            qCWarning(lcUpdate) << "copy of" << *found << "failed:" << e.what();
            copied = false;
        } catch (...) {
            qCWarning(lcUpdate) << "copy of" << *found << "failed";
            copied = false;
        }
        in.close();
    } else {
        if (fd >= 0)
            ::close(fd);
        qCWarning(lcUpdate) << "refused" << *found << "on the share: not a regular file";
    }
    if (!copied && !writeError.isEmpty()) {
        qCWarning(lcUpdate) << "cannot write" << target << ":" << writeError;
        localWriteFailed(writeError);
        QFile::remove(target);
        return false;
    }
    if (!copied) {
        m_lastError = kErrCopyFailed;
        MarkCurrentNode(kErrCopyFailed);
        QFile::remove(target);
        return false;
    }
    m_bytes += QFileInfo(target).size();
    // A copied file passes the checks a downloaded one passes: a cut-short package or a page in
    // its place would otherwise be installed over a whole one.
    const bool tree = isTreeFile(extensionOf(source));
    const bool passed = CheckFetchedFile(target, source, m_profile.program, m_checkedTree);
    m_checkedTreeLoaded = passed && m_checkedTree && tree;
    if (!passed) {
        qCWarning(lcUpdate) << "the copy of" << *found << "fails its check";
        m_lastError = kLogCheckFailed;
        QFile::remove(target);
    }
    return passed;
}

bool TUpdateEngine::DownloadCheckedFile(const QString& source, const QString& destination, ProgressSink* label) {
    if (label)
        label->setText(QString());
    ProcessMessages();
    if (m_cancel)
        return false;
    Q_ASSERT(isNativePath(destination));
    const QString& target = destination;
    // A failed transfer leaves whatever lay at the destination before; that is no answer to
    // this request and must not pass the checks as if it had just arrived.
    const QString ext = extensionOf(source);
    // A package or tree file is checked from the bytes just written instead of reading the file
    // again (the archive test of a file reads a package of this size whole as well, and the check
    // of a tree file loads it).
    const bool package = ext == QLatin1String(".kv");
    const bool tree = isTreeFile(ext);
    const HttpResult reply = package || tree || m_fileLimit >= 0
                                 ? m_http->getKeeping(QUrl(source), target, kWholePackageTest, m_fileLimit)
                                 : m_http->get(QUrl(source), target);
    if (reply.tooLarge) {
        qCWarning(lcUpdate) << source << "grew beyond" << m_fileLimit << "bytes; refused";
        refusedTooLarge(m_fileLimit);
        m_fileTooLarge = true;
    }
    // A file this computer could not write is no fault of the server, and says so.
    if (!reply.ok && !reply.writeError.isEmpty()) {
        qCWarning(lcUpdate) << "cannot write" << target << ":" << reply.writeError;
        localWriteFailed(reply.writeError);
    }
    if (!reply.ok)
        return false;
    // A complete answer lies under the destination now, and its body is the file.
    m_bytes += reply.bytes;
    bool passed = false;
    if (package && reply.fileBody)
        passed = testZipData(*reply.fileBody);
    else if (tree && reply.fileBody)
        passed = CheckFetchedTreeData(*reply.fileBody, m_checkedTree);
    else
        passed = CheckFetchedFile(target, source, m_profile.program, m_checkedTree);
    m_checkedTreeLoaded = passed && m_checkedTree && tree;
    return passed;
}

bool TUpdateEngine::CopyFileWithProgress(const QString& source, const QString& destination, ProgressSink* label) {
    Q_ASSERT(isNativePath(source) && isNativePath(destination));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return copyOpened(in, destination, label);
}

bool TUpdateEngine::copyOpened(QFile& in, const QString& destination, ProgressSink* label, QString* writeError) {
    StagedFile out(destination);
    // The cause is read before anything else can change it.
    const auto failedHere = [&] {
        if (writeError)
            *writeError = out.error();
        return false;
    };
    if (!out.open())
        return failedHere();
    const qint64 size = in.size();
    if (label) {
        label->setText(QStringLiteral("Copied 0 of ") + FormatThousands(size) + QStringLiteral(" bytes (0%)"));
        label->setPosition(0);
        label->setTotal(size);
    }
    qint64 done = 0;
    QByteArray block(16385, Qt::Uninitialized);
    // The caller's sink may stop the copy as well as Cancel.
    while (done < size && !m_cancel && !(label && label->cancelled())) {
        const qint64 n = in.read(block.data(), qMin<qint64>(block.size(), size - done));
        // A source that yields less than its size ends the copy instead of waiting for more.
        if (n <= 0)
            break;
        if (!out.write(block.constData(), n))
            return failedHere();
        done += n;
        if (label) {
            label->setText(QStringLiteral("Copied ") + FormatThousands(done) + QStringLiteral(" of ") +
                           FormatThousands(size) + QStringLiteral(" bytes (") + QString::number(done * 100 / size) +
                           QStringLiteral("%)"));
            label->setPosition(done);
        }
        if (m_log && m_logVisible)
            Wait(150);
    }
    if (label)
        label->setBarVisible(false);
    if (done < size) {
        out.cancel();
        return false;
    }
    if (!out.commit())
        return failedHere();
    return true;
}

bool TUpdateEngine::FetchAndPlace(const QString& serverName, const QString& finalPath, ProgressSink* label) {
    Q_ASSERT(isNativePath(finalPath));
    const QString staged = m_tempDir + QFileInfo(finalPath).fileName();
    if (!FetchFile(m_location + serverName, staged, label))
        return false;
    QString error;
    if (!atomicReplace(staged, finalPath, &error)) {
        qCWarning(lcUpdate) << "cannot place" << finalPath << error;
        QFile::remove(staged);
        return false;
    }
    return true;
}

bool TUpdateEngine::FetchSourceManifest(const QString& localFolder) {
    ConfigureUpdateLocation();
    QString folderName = localFolder;
    while (folderName.endsWith(QLatin1Char('\\')) || folderName.endsWith(QLatin1Char('/')))
        folderName.chop(1);
    const std::optional<QString> folder = JoinServerName(m_context.dataSourcesDir, folderName);
    if (!folder)
        return false;
    const std::optional<QString> target = JoinServerName(*folder, QStringLiteral("Catalog.man"));
    QDir().mkpath(*folder);
    QString serverFolder;
    if (m_internet)
        serverFolder = serverFolderByLocalFolder(localFolder).value_or(m_profile.gateway() ? localFolder : QString());
    else
        serverFolder = folderName + QLatin1Char('\\');
    return FetchFile(m_location + serverFolder + QStringLiteral("Catalog.man"), *target);
}

} // namespace vx
