#pragma once
// The floor for the benchmarks against nginx: the same paths fetched inside this process through
// one libcurl handle on a kept connection, each into a file of its own, so that the curl process's
// start-up (most of a short list's reference time) is not part of the comparison. The files can
// also be kept in memory, where a run keeps what it only reads.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QThreadPool>

#include <curl/curl.h>

#include <cstdio>
#include <deque>
#include <future>
#include <memory>

namespace vx {

class CurlFloor {
public:
    CurlFloor() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_curl = curl_easy_init();
        m_headers = curl_slist_append(nullptr, "Pragma: no-cache");
        if (m_curl) {
            curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
            curl_easy_setopt(m_curl, CURLOPT_FAILONERROR, 1L);
        }
    }
    ~CurlFloor() {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_curl);
    }
    CurlFloor(const CurlFloor&) = delete;
    CurlFloor& operator=(const CurlFloor&) = delete;

    // Fetches base + paths[i] into files[i]; the time in ms, negative on any failure. The files'
    // folders are made before the clock starts. The handle (and its connection) is kept from one
    // call to the next, as a warm client keeps it.
    double fetch(const QString& base, const QStringList& paths, const QStringList& files) {
        if (!m_curl || files.size() != paths.size())
            return -1;
        for (const QString& file : files)
            if (!QDir().mkpath(QFileInfo(file).path()))
                return -1;
        QElapsedTimer clock;
        clock.start();
        int i = 0;
        for (const QString& path : paths) {
            const QByteArray file = QFile::encodeName(files[i++]);
            std::FILE* out = std::fopen(file.constData(), "wb");
            if (!out)
                return -1;
            const QByteArray url = (base + path).toUtf8();
            curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, out); // libcurl's own writer: fwrite
            const CURLcode result = curl_easy_perform(m_curl);
            const bool closed = std::fclose(out) == 0;
            if (result != CURLE_OK || !closed)
                return -1;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // fetch() for files that replace others: each is written to written[i] and, once all are in,
    // renamed over targets[i] where that differs (a new inode made where written[i] lies, the
    // replaced one let go). Renamed one by one as each arrives, over files just written, ext4
    // would flush each new file's data first: a run stages what it fetches and installs it after.
    double fetchReplacing(const QString& base, const QStringList& paths, const QStringList& written,
                          const QStringList& targets) {
        if (!m_curl || written.size() != paths.size() || targets.size() != paths.size())
            return -1;
        for (const QString& file : written)
            if (!QDir().mkpath(QFileInfo(file).path()))
                return -1;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < paths.size(); ++i) {
            const QByteArray file = QFile::encodeName(written[i]);
            std::FILE* out = std::fopen(file.constData(), "wb");
            if (!out)
                return -1;
            const QByteArray url = (base + paths[i]).toUtf8();
            curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, out);
            const CURLcode result = curl_easy_perform(m_curl);
            const bool closed = std::fclose(out) == 0;
            if (result != CURLE_OK || !closed)
                return -1;
        }
        for (int i = 0; i < paths.size(); ++i)
            if (targets[i] != written[i] &&
                std::rename(QFile::encodeName(written[i]).constData(), QFile::encodeName(targets[i]).constData()) != 0)
                return -1;
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // Fetches base + paths[i] into memory, passes the bytes through prepare(i, bytes) (false fails)
    // and writes them to files[i]: a run that changes what it fetches before writing it (the
    // Gateway adds an index member to each package). The preparing and writing go to `workers`
    // threads while the next file is in transfer, as many as the run's own; none: on this thread.
    // The time in ms, negative on any failure.
    template <typename Prepare>
    double fetchPrepared(const QString& base, const QStringList& paths, const QStringList& files, Prepare prepare,
                         int workers = 0) {
        if (!m_curl || files.size() != paths.size())
            return -1;
        for (const QString& file : files)
            if (!QDir().mkpath(QFileInfo(file).path()))
                return -1;
        auto place = [&](int i, QByteArray body) {
            if (!prepare(i, body))
                return false;
            std::FILE* out = std::fopen(QFile::encodeName(files[i]).constData(), "wb");
            if (!out)
                return false;
            const bool written = std::fwrite(body.constData(), 1, size_t(body.size()), out) == size_t(body.size());
            return std::fclose(out) == 0 && written;
        };
        // Threads kept for the whole fetch, as a run keeps its placer's (each new thread would
        // set up its own compressor).
        QThreadPool pool;
        pool.setMaxThreadCount(qMax(1, workers));
        QElapsedTimer clock;
        clock.start();
        std::deque<std::future<bool>> inFlight;
        bool ok = true;
        for (int i = 0; i < paths.size() && ok; ++i) {
            QByteArray body;
            const QByteArray url = (base + paths[i]).toUtf8();
            curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlFloor::append);
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &body);
            const CURLcode result = curl_easy_perform(m_curl);
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, nullptr);
            if (result != CURLE_OK) {
                ok = false;
                break;
            }
            if (workers <= 0) {
                ok = place(i, std::move(body));
                continue;
            }
            while (int(inFlight.size()) >= workers) {
                ok = inFlight.front().get() && ok;
                inFlight.pop_front();
            }
            auto done = std::make_shared<std::promise<bool>>();
            inFlight.push_back(done->get_future());
            pool.start(
                [done, &place, i, body = std::move(body)]() mutable { done->set_value(place(i, std::move(body))); });
        }
        for (std::future<bool>& f : inFlight)
            ok = f.get() && ok;
        return ok ? double(clock.nsecsElapsed()) / 1e6 : -1;
    }

    // Fetches base + paths[i] into bodies[i] in memory; the time in ms, negative on any failure.
    double fetchToMemory(const QString& base, const QStringList& paths, QList<QByteArray>& bodies) {
        bodies.clear();
        if (!m_curl)
            return -1;
        QElapsedTimer clock;
        clock.start();
        for (const QString& path : paths) {
            QByteArray& body = bodies.emplace_back();
            const QByteArray url = (base + path).toUtf8();
            curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlFloor::append);
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &body);
            const CURLcode result = curl_easy_perform(m_curl);
            // Back to libcurl's own writer for fetch().
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, nullptr);
            if (result != CURLE_OK)
                return -1;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    }

private:
    static size_t append(char* data, size_t size, size_t count, void* body) {
        static_cast<QByteArray*>(body)->append(data, qsizetype(size * count));
        return size * count;
    }

    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
};

} // namespace vx
