#include "ZipArchive.h"

#include "AtomicFile.h"
#include "Cp1252.h"
#include "Paths.h"
#include "PlainZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

#include <libdeflate.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace vx {

namespace {

// Archives up to this size are opened from memory.
constexpr qint64 kZipWholeReadLimit = 4 * 1024 * 1024;

QString zipErrorText(zip_error_t* e) {
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

QString zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    QString s = zipErrorText(&e);
    zip_error_fini(&e);
    return s;
}

// Raw bytes of a name or comment: UTF-8 when the archive says so, otherwise Windows-1252.
QString decodeZipText(const char* raw, const char* strict) {
    if (!raw)
        return QString();
    const QByteArray r(raw);
    if (strict && r == QByteArray(strict))
        return QString::fromUtf8(r); // ASCII or flagged UTF-8: libzip did not convert it
    return fromCp1252(r);
}

QByteArray encodeZipText(const QString& text) {
    return toCp1252(text);
}

// Up to length bytes of an open file from offset into out; fewer at its end or on an error.
qsizetype readFileInto(int fd, qint64 offset, char* out, qsizetype length) {
    qsizetype got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

QByteArray readFileAt(int fd, qint64 offset, qint64 length) {
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    bytes.truncate(readFileInto(fd, offset, bytes.data(), bytes.size()));
    return bytes;
}

} // namespace

struct ZipReader::Impl {
    zip_t* archive = nullptr;
    QByteArray data; // backing store for archives opened from memory
    QStringList names;

    ~Impl() { reset(); }
    void reset() {
        if (archive)
            zip_discard(archive);
        archive = nullptr;
        data.clear();
        names.clear();
    }
    void loadNames() {
        names.clear();
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n; ++i)
            names << decodeZipText(zip_get_name(archive, i, ZIP_FL_ENC_RAW),
                                   zip_get_name(archive, i, ZIP_FL_ENC_STRICT));
    }
};

ZipReader::ZipReader() : d(std::make_unique<Impl>()) {}
ZipReader::~ZipReader() = default;

bool ZipReader::open(const QString& path) {
    close();
    int code = 0;
    const QByteArray p = QFile::encodeName(toNativePath(path));
    // Through one open file, not the name: libzip would take the size from the name and the bytes
    // from a second open, and a file renamed over the name in between reads as damaged.
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    // A small archive is read in one piece: libzip's many small seeks and reads on a file cost
    // more than the whole file.
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kZipWholeReadLimit) {
        const QByteArray bytes = readFileAt(fd, 0, info.st_size);
        ::close(fd);
        return openData(bytes);
    }
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        m_error = zipErrorText(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN);
        return false;
    }
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_filep_create(file, 0, -1, &err);
    if (!src) {
        std::fclose(file);
        m_error = zipErrorText(&err);
        zip_error_fini(&err);
        return false;
    }
    d->archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!d->archive) {
        code = zip_error_code_zip(&err);
        zip_source_free(src); // closes the file
        zip_error_fini(&err);
        m_error = zipErrorText(code);
        return false;
    }
    zip_error_fini(&err);
    d->loadNames();
    return true;
}

bool ZipReader::openData(const QByteArray& data) {
    close();
    d->data = data;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(d->data.constData(), d->data.size(), 0, &err);
    if (!src) {
        m_error = zipErrorText(&err);
        zip_error_fini(&err);
        return false;
    }
    d->archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!d->archive) {
        m_error = zipErrorText(&err);
        zip_source_free(src);
        zip_error_fini(&err);
        d->data.clear();
        return false;
    }
    zip_error_fini(&err);
    d->loadNames();
    return true;
}

void ZipReader::close() {
    d->reset();
    m_error.clear();
}

bool ZipReader::isOpen() const {
    return d->archive != nullptr;
}

QString ZipReader::comment() const {
    if (!d->archive)
        return QString();
    int len = 0;
    const char* raw = zip_get_archive_comment(d->archive, &len, ZIP_FL_ENC_RAW);
    if (!raw || len <= 0)
        return QString();
    return fromCp1252(QByteArray(raw, len));
}

int ZipReader::count() const {
    return static_cast<int>(d->names.size());
}

QStringList ZipReader::names() const {
    return d->names;
}

QList<ZipEntryInfo> ZipReader::entries() const {
    QList<ZipEntryInfo> out;
    for (int i = 0; i < count(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->archive, i, 0, &st) != 0)
            continue;
        ZipEntryInfo e;
        e.name = d->names[i];
        e.size = static_cast<qint64>(st.size);
        e.compressedSize = static_cast<qint64>(st.comp_size);
        e.crc = st.crc;
        e.stored = st.comp_method == ZIP_CM_STORE;
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        out << e;
    }
    return out;
}

int ZipReader::indexOf(const QString& name) const {
    const int exact = static_cast<int>(d->names.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < count(); ++i) {
        if (d->names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

// Entries up to this size are tested in one piece: the whole compressed entry is inflated at once
// (several times faster than zlib's stream) and its CRC compared. Larger ones, and other methods,
// stream through libzip.
constexpr zip_uint64_t kWholeEntryLimit = 8 * 1024 * 1024;
// The entry's stat, which must tell its size.
bool statWithSize(zip_t* archive, int index, zip_stat_t& st, QString& error) {
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("cannot read entry");
        return false;
    }
    return true;
}

// A member read into memory is inflated in one piece up to this size: its bytes are held anyway.
constexpr zip_uint64_t kWholeReadLimit = 256 * 1024 * 1024;
constexpr int kStreamInstead = -1;

// Inflates a deflated entry in one piece into plain (exactly its size) and compares its CRC.
// ZIP_ER_OK when it is sound, a libzip error code when not, kStreamInstead when the entry must take
// the streaming path (another method, encryption, above limit).
int inflateWholeEntry(zip_t* archive, int index, const zip_stat_t& st, zip_uint64_t limit, QByteArray& packed,
                      QByteArray& plain) {
    const zip_uint64_t need =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & need) != need || st.encryption_method != ZIP_EM_NONE || st.comp_method != ZIP_CM_DEFLATE ||
        st.size > limit || st.comp_size > limit)
        return kStreamInstead;
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return kStreamInstead;
    zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(index), ZIP_FL_COMPRESSED);
    if (!f)
        return zip_error_code_zip(zip_get_error(archive));
    packed.truncate(0); // both buffers may be reused: nothing is copied should they grow
    packed.resize(qsizetype(st.comp_size));
    const zip_int64_t got = st.comp_size ? zip_fread(f, packed.data(), st.comp_size) : 0;
    zip_fclose(f);
    if (got < 0 || zip_uint64_t(got) != st.comp_size)
        return ZIP_ER_READ;
    // One byte more than declared, so an entry that inflates to more than its size is caught.
    plain.truncate(0);
    plain.resize(qsizetype(st.size) + 1);
    size_t produced = 0;
    if (libdeflate_deflate_decompress(inflater.get(), packed.constData(), size_t(packed.size()), plain.data(),
                                      size_t(plain.size()), &produced) != LIBDEFLATE_SUCCESS ||
        produced != st.size)
        return ZIP_ER_COMPRESSED_DATA;
    plain.truncate(qsizetype(produced));
    return libdeflate_crc32(0, plain.constData(), produced) == st.crc ? ZIP_ER_OK : ZIP_ER_CRC;
}

} // namespace

std::optional<QByteArray> ZipReader::read(const QString& name, qint64 maxSize) const {
    const int i = indexOf(name);
    if (i < 0) {
        m_error = QStringLiteral("member not found: ") + name;
        return std::nullopt;
    }
    return readAt(i, maxSize);
}

std::optional<QByteArray> ZipReader::readAt(int index, qint64 maxSize) const {
    QByteArray out;
    if (!readInto(index, out, maxSize))
        return std::nullopt;
    return out;
}

bool ZipReader::readInto(int index, QByteArray& out, qint64 maxSize) const {
    out.truncate(0); // keeps the buffer, and nothing is copied should it grow
    if (!d->archive || index < 0 || index >= count())
        return false;
    zip_stat_t st;
    if (!statWithSize(d->archive, index, st, m_error))
        return false;
    if (st.size > static_cast<zip_uint64_t>(maxSize)) {
        m_error = QStringLiteral("entry too large");
        return false;
    }
    QByteArray packed;
    const int whole = inflateWholeEntry(d->archive, index, st, kWholeReadLimit, packed, out);
    if (whole != kStreamInstead) {
        if (whole == ZIP_ER_OK)
            return true;
        out.truncate(0);
        m_error = zipErrorText(whole);
        return false;
    }
    zip_file_t* f = zip_fopen_index(d->archive, index, 0);
    if (!f) {
        m_error = zipErrorText(zip_get_error(d->archive));
        return false;
    }
    out.resize(static_cast<qsizetype>(st.size));
    zip_int64_t got = 0;
    while (got < static_cast<zip_int64_t>(st.size)) {
        const zip_int64_t n = zip_fread(f, out.data() + got, st.size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // One more read shows a CRC error at the end and data beyond the declared size.
    char extra = 0;
    const zip_int64_t tail = zip_fread(f, &extra, 1);
    const bool ok = got == static_cast<zip_int64_t>(st.size) && tail == 0;
    if (!ok) {
        m_error = zipErrorText(zip_file_get_error(f));
        out.truncate(0);
    }
    zip_fclose(f);
    return ok;
}

bool ZipReader::readStart(int index, qint64 maxBytes, QByteArray& out, bool* cut) const {
    if (cut)
        *cut = false;
    out.truncate(0);
    if (!d->archive || index < 0 || index >= count() || maxBytes < 0)
        return false;
    zip_stat_t st;
    if (!statWithSize(d->archive, index, st, m_error))
        return false;
    if (st.size <= static_cast<zip_uint64_t>(maxBytes))
        return readInto(index, out, maxBytes);
    // Only the start is inflated: the CRC over the whole member cannot be checked.
    zip_file_t* f = zip_fopen_index(d->archive, index, 0);
    if (!f) {
        m_error = zipErrorText(zip_get_error(d->archive));
        return false;
    }
    out.resize(static_cast<qsizetype>(maxBytes));
    zip_int64_t got = 0;
    while (got < maxBytes) {
        const zip_int64_t n = zip_fread(f, out.data() + got, zip_uint64_t(maxBytes - got));
        if (n <= 0)
            break;
        got += n;
    }
    const bool ok = got == maxBytes;
    if (ok) {
        if (cut)
            *cut = true;
    } else {
        m_error = zipErrorText(zip_file_get_error(f));
        out.truncate(0);
    }
    zip_fclose(f);
    return ok;
}

bool ZipReader::test(qint64 maxTotal, int skipIndex) const {
    if (!d->archive || count() < 1)
        return false;
    qint64 total = 0;
    QByteArray buf(65536, Qt::Uninitialized);
    QByteArray packed, plain;
    for (int i = 0; i < count(); ++i) {
        if (i == skipIndex)
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size <= kWholeEntryLimit && total + qint64(st.size) <= maxTotal) {
            const int whole = inflateWholeEntry(d->archive, i, st, kWholeEntryLimit, packed, plain);
            if (whole != kStreamInstead) {
                if (whole != ZIP_ER_OK)
                    return false;
                total += qint64(st.size);
                continue;
            }
        }
        zip_file_t* f = zip_fopen_index(d->archive, i, 0);
        if (!f)
            return false;
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += n;
            if (total > maxTotal) {
                ok = false;
                break;
            }
        }
        zip_fclose(f);
        if (!ok)
            return false;
    }
    return true;
}

bool ZipReader::extractAll(const QString& folder, qint64 maxMemberSize) const {
    bool ok = isOpen() && QDir().mkpath(toNativePath(folder));
    for (int i = 0; i < count() && ok; ++i) {
        const QString& name = d->names[i];
        if (name.endsWith(QLatin1Char('/')))
            continue; // folder entries carry nothing
        auto target = checkedJoin(folder, name);
        auto data = target ? readAt(i, maxMemberSize) : std::nullopt;
        if (!target || !data || !atomicWriteFile(*target, *data)) {
            m_error = QStringLiteral("cannot extract ") + name;
            ok = false;
        }
    }
    return ok;
}

bool writeZipFile(const QString& path, const QList<ZipMember>& members, const QString& comment, QString* error) {
    // Built in memory and written beside the target, then renamed over it: a failure leaves the old
    // file as it was, and an archive without members is still written (libzip would drop it).
    const QByteArray data = writeZipData(members, comment, error);
    if (data.isEmpty())
        return false;
    return atomicWriteFile(path, data, -1, error);
}

namespace {

// An archive in memory with one change, keeping the bytes of every entry the change leaves alone
// (nothing is compressed again); empty on failure.
QByteArray rewriteZipData(const QByteArray& original, const std::function<bool(zip_t*)>& change, QString* error) {
    ZipReader r;
    if (!r.openData(original)) {
        if (error)
            *error = r.errorString();
        return {};
    }
    zip_error_t err;
    zip_error_init(&err);
    // libzip's buffer source gives the original bytes away (frees them) when it writes the new
    // archive, so it gets a copy of its own.
    void* copy = std::malloc(size_t(original.size()));
    if (!copy)
        return {};
    std::memcpy(copy, original.constData(), size_t(original.size()));
    zip_source_t* buffer = zip_source_buffer_create(copy, zip_uint64_t(original.size()), 1, &err);
    zip_error_fini(&err);
    if (!buffer) {
        std::free(copy);
        return {};
    }
    zip_source_keep(buffer);
    zip_t* za = zip_open_from_source(buffer, 0, nullptr);
    if (!za) {
        zip_source_free(buffer);
        return {};
    }
    const bool ok = change(za) && zip_close(za) == 0;
    if (!ok) {
        if (error)
            *error = zipErrorText(zip_get_error(za));
        zip_discard(za);
        zip_source_free(buffer);
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        out.resize(static_cast<qsizetype>(st.size));
        if (zip_source_read(buffer, out.data(), st.size) != static_cast<zip_int64_t>(st.size))
            out.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// The same for a file, written back atomically.
bool rewriteZipFile(const QString& path, const std::function<bool(zip_t*)>& change, QString* error) {
    QFile f(toNativePath(path));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray out = rewriteZipData(f.readAll(), change, error);
    return !out.isEmpty() && atomicWriteFile(path, out, -1, error);
}

// Adds or replaces one member.
std::function<bool(zip_t*)> addMember(const ZipMember& member) {
    return [&member](zip_t* za) {
        zip_source_t* src = zip_source_buffer(za, member.data.constData(), member.data.size(), 0);
        const QByteArray name = encodeZipText(member.name);
        // Members are found without regard to case: one of the same name in another case goes.
        const zip_int64_t existing = zip_name_locate(za, name.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
        if (existing >= 0)
            zip_delete(za, zip_uint64_t(existing));
        const zip_int64_t idx = src ? zip_file_add(za, name.constData(), src, ZIP_FL_ENC_CP437) : -1;
        if (idx < 0) {
            if (src)
                zip_source_free(src);
            return false;
        }
        zip_set_file_compression(za, idx, member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, member.stored ? 0 : 9);
        const QDateTime when = member.modified.isValid() ? member.modified : QDateTime::currentDateTime();
        zip_file_set_mtime(za, idx, static_cast<time_t>(when.toSecsSinceEpoch()), 0);
        return true;
    };
}

} // namespace

bool setZipComment(const QString& path, const QString& comment, QString* error) {
    const QByteArray c = encodeZipText(comment);
    return rewriteZipFile(
        path,
        [&c](zip_t* za) {
            return zip_set_archive_comment(za, c.isEmpty() ? nullptr : c.constData(),
                                           static_cast<zip_uint16_t>(c.size())) == 0;
        },
        error);
}

bool addZipMember(const QString& path, const ZipMember& member, QString* error) {
    return rewriteZipFile(path, addMember(member), error);
}

namespace {

quint32 le32(QByteArrayView b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.data() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 le16(QByteArrayView b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.data() + at);
    return quint16(p[0] | (p[1] << 8));
}

void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

// The end record of a plain archive (one disk, no zip64, the central directory right before its
// end record) in `tail`, the last bytes of a file of `fileSize` bytes: the last signature whose
// comment reaches exactly to the end. -1 when the archive is not of that plain kind.
struct PlainEnd {
    qsizetype at = -1; // in tail
    quint16 entries = 0;
    quint32 cdSize = 0;
    quint32 cdOffset = 0; // in the file
};

constexpr qsizetype kEndSize = 22;

PlainEnd findPlainEnd(QByteArrayView tail, qint64 fileSize) {
    PlainEnd e;
    if (tail.size() < kEndSize || fileSize > 0x7FFFFFFF)
        return e;
    for (qsizetype at = tail.size() - kEndSize; at >= 0 && at >= tail.size() - kEndSize - 0xFFFF; --at) {
        if (le32(tail, at) == 0x06054b50 && at + kEndSize + le16(tail, at + 20) == tail.size()) {
            e.at = at;
            break;
        }
    }
    if (e.at < 0)
        return e;
    e.entries = le16(tail, e.at + 10);
    e.cdSize = le32(tail, e.at + 12);
    e.cdOffset = le32(tail, e.at + 16);
    const qint64 endInFile = fileSize - tail.size() + e.at;
    if (le16(tail, e.at + 4) != 0 || le16(tail, e.at + 6) != 0 || e.entries != le16(tail, e.at + 8) ||
        e.entries == 0xFFFF || qint64(e.cdOffset) + e.cdSize != endInFile)
        e.at = -1;
    return e;
}

// Walks the central directory `cd` (exactly `entries` records filling it); calls `each` with a
// record's name bytes until it returns false. False when the directory does not read.
template <typename Each> bool walkCentralDirectory(QByteArrayView cd, int entries, Each each) {
    qsizetype at = 0;
    for (int i = 0; i < entries; ++i) {
        if (at + 46 > cd.size() || le32(cd, at) != 0x02014b50)
            return false;
        const qsizetype nameLength = le16(cd, at + 28);
        const qsizetype next = at + 46 + nameLength + le16(cd, at + 30) + le16(cd, at + 32);
        if (next > cd.size())
            return false;
        if (!each(cd.sliced(at + 46, nameLength)))
            return false;
        at = next;
    }
    return at == cd.size();
}

// A member ready to be written: its name and data as stored, and what both headers say of it.
struct PackedEntry {
    QByteArray name;
    QByteArray data;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 size = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
};

// libdeflate's level whose output is as small as zlib's level 9 (within half a percent on manifests,
// logs and documents): its levels 8 and 9 switch to a near-optimal parse that squeezes out 2% more
// at 4 to 6 times the time, and tree files are written at every run. Small members, where that
// parse costs under a millisecond, still get it.
constexpr int kDeflateLevel = 7;
constexpr qsizetype kSmallMember = 64 * 1024;

libdeflate_compressor* deflaterFor(qsizetype size) {
    using Deflater = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;
    thread_local const Deflater small(libdeflate_alloc_compressor(9), libdeflate_free_compressor);
    thread_local const Deflater large(libdeflate_alloc_compressor(kDeflateLevel), libdeflate_free_compressor);
    return size <= kSmallMember ? small.get() : large.get();
}

// Deflated (libdeflate) unless stored is asked for or deflating does not make it smaller.
std::optional<PackedEntry> packEntry(const ZipMember& member) {
    PackedEntry e;
    e.name = encodeZipText(member.name);
    if (e.name.size() > 0xFFFF || member.data.size() > 0x7FFFFFFF)
        return std::nullopt;
    e.data = member.data;
    e.size = quint32(member.data.size());
    e.crc = quint32(libdeflate_crc32(0, member.data.constData(), size_t(member.data.size())));
    if (!member.stored && !member.data.isEmpty()) {
        libdeflate_compressor* deflater = deflaterFor(member.data.size());
        if (!deflater)
            return std::nullopt;
        QByteArray packed(qsizetype(libdeflate_deflate_compress_bound(deflater, size_t(member.data.size()))),
                          Qt::Uninitialized);
        const size_t n = libdeflate_deflate_compress(deflater, member.data.constData(), size_t(member.data.size()),
                                                     packed.data(), size_t(packed.size()));
        if (n > 0 && qsizetype(n) < member.data.size()) {
            packed.truncate(qsizetype(n));
            e.data = packed;
            e.method = 8;
        }
    }
    const QDateTime when = (member.modified.isValid() ? member.modified : QDateTime::currentDateTime()).toLocalTime();
    const QDate day = when.date();
    const QTime time = when.time();
    e.dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    e.dosDate = quint16(((qBound(1980, day.year(), 2107) - 1980) << 9) | (day.month() << 5) | day.day());
    return e;
}

QByteArray entryHeader(const PackedEntry& e, bool central, quint32 localOffset) {
    return zipEntryHeader(central, e.name, e.method, e.dosTime, e.dosDate, e.crc, quint32(e.data.size()), e.size,
                          localOffset);
}

// A new member appended to a plain archive without taking the archive apart: its entries keep
// their bytes and the new one goes between them and the central directory. Empty when the
// archive is not of that plain kind or already holds a member of the name; the caller then
// rewrites it.
QByteArray appendZipMember(const QByteArray& archive, const ZipMember& member) {
    const PlainEnd plain = findPlainEnd(archive, archive.size());
    if (plain.at < 0)
        return {};
    const qsizetype end = plain.at;
    const quint16 entries = plain.entries;
    const quint32 cdOffset = plain.cdOffset;
    const quint32 cdSize = plain.cdSize;
    // Every central entry read through: the count holds and no name is the new one's.
    const QByteArray name = encodeZipText(member.name);
    const QString folded = member.name.toCaseFolded();
    const bool read = walkCentralDirectory(QByteArrayView(archive).sliced(cdOffset, end - cdOffset), entries,
                                           [&folded](QByteArrayView raw) {
                                               return fromCp1252(raw.data(), raw.size()).toCaseFolded() != folded &&
                                                      QString::fromUtf8(raw).toCaseFolded() != folded;
                                           });
    if (!read || name.size() > 0xFFFF || entries >= 0xFFFE)
        return {};

    const std::optional<PackedEntry> packed = packEntry(member);
    if (!packed ||
        qint64(cdOffset) + 30 + 2 * name.size() + packed->data.size() + cdSize + 46 + archive.size() - end > 0x7FFFFFFF)
        return {};
    const QByteArray local = entryHeader(*packed, false, 0);
    const QByteArray central = entryHeader(*packed, true, cdOffset);
    QByteArray out;
    out.reserve(archive.size() + local.size() + packed->data.size() + central.size());
    out.append(archive.constData(), cdOffset);
    out += local;
    out += packed->data;
    out.append(archive.constData() + cdOffset, cdSize);
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries + 1));
    put16(out, quint16(entries + 1));
    put32(out, quint32(cdSize + central.size()));
    put32(out, quint32(cdOffset + local.size() + packed->data.size()));
    out.append(archive.constData() + end + 20, archive.size() - end - 20); // comment length and comment
    return out;
}

} // namespace

QByteArray zipDataWithMember(const QByteArray& archive, const ZipMember& member, QString* error) {
    // The appended archive must open with the archive checks; anything unusual goes the long way.
    const QByteArray out = appendZipMember(archive, member);
    if (!out.isEmpty()) {
        ZipReader check;
        if (check.openData(out))
            return out;
    }
    return rewriteZipData(archive, addMember(member), error);
}

QByteArray writeZipData(const QList<ZipMember>& members, const QString& comment, QString* error) {
    // Built by hand: libdeflate packs several times faster than zlib at the same level, and
    // manifests and logs are written at every run.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    const QByteArray c = encodeZipText(comment);
    if (c.size() > 0xFFFF)
        return fail(QStringLiteral("the archive comment is too long"));
    if (members.size() >= 0xFFFF)
        return fail(QStringLiteral("too many members for one archive"));
    QByteArray out;
    QByteArray central;
    QSet<QByteArray> names;
    for (const ZipMember& m : members) {
        const std::optional<PackedEntry> e = packEntry(m);
        if (!e)
            return fail(QStringLiteral("cannot pack ") + m.name);
        if (names.contains(e->name))
            return fail(QStringLiteral("the archive already holds ") + m.name);
        names.insert(e->name);
        if (out.size() + 30 + e->name.size() + e->data.size() > 0x7FFFFFFF)
            return fail(QStringLiteral("the archive would be too large"));
        central += entryHeader(*e, true, quint32(out.size()));
        out += entryHeader(*e, false, 0);
        out += e->data;
    }
    if (out.size() + central.size() + kEndSize + c.size() > 0x7FFFFFFF)
        return fail(QStringLiteral("the archive would be too large"));
    const quint32 cdOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, quint32(central.size()));
    put32(out, cdOffset);
    put16(out, quint16(c.size()));
    out += c;
    return out;
}

bool testZipFile(const QString& path) {
    // A package is read whole and tested by the plain reader, which falls back to libzip for
    // anything it does not take; larger archives stream through libzip.
    const QByteArray name = QFile::encodeName(toNativePath(path));
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kZipWholeReadLimit) {
        const QByteArray bytes = readFileAt(fd, 0, info.st_size);
        ::close(fd);
        return testZipData(bytes);
    }
    if (fd >= 0)
        ::close(fd);
    ZipReader r;
    return r.open(path) && r.test();
}

} // namespace vx

namespace vx {

namespace {

struct ZipWriteState {
    ProgressSink* progress = nullptr;
};

void zipWriteProgress(zip_t*, double done, void* state) {
    auto* s = static_cast<ZipWriteState*>(state);
    if (s->progress)
        s->progress->setPosition(qint64(done * 1000));
}

int zipWriteCancelled(zip_t*, void* state) {
    auto* s = static_cast<ZipWriteState*>(state);
    return s->progress && s->progress->cancelled() ? 1 : 0;
}

} // namespace

bool updateZipFromFiles(const QString& path, const QList<ZipFileMember>& members, ProgressSink* progress,
                        QString* error) {
    const QByteArray native = QFile::encodeName(toNativePath(path));
    int code = 0;
    // libzip writes the whole archive beside the old one and renames it over it on close, so the
    // old archive stays until the new one is complete, and a discard leaves nothing half-written.
    zip_t* za = zip_open(native.constData(), ZIP_CREATE, &code);
    if (!za) {
        if (error) {
            zip_error_t err;
            zip_error_init_with_code(&err, code);
            *error = QString::fromUtf8(zip_error_strerror(&err));
            zip_error_fini(&err);
        }
        return false;
    }
    auto fail = [&](const QString& text) {
        if (error)
            *error = text.isEmpty() ? QString::fromUtf8(zip_strerror(za)) : text;
        zip_discard(za);
        return false;
    };
    for (const ZipFileMember& member : members) {
        if (progress && progress->cancelled())
            return fail(QStringLiteral("cancelled"));
        const QByteArray source = QFile::encodeName(toNativePath(member.sourcePath));
        zip_source_t* src = zip_source_file(za, source.constData(), 0, -1);
        if (!src)
            return fail(QString());
        const QByteArray name = encodeZipText(member.name);
        const zip_int64_t existing = zip_name_locate(za, name.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
        if (existing >= 0)
            zip_delete(za, zip_uint64_t(existing));
        const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_CP437);
        if (idx < 0) {
            zip_source_free(src);
            return fail(QString());
        }
        zip_set_file_compression(za, zip_uint64_t(idx), member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 member.stored ? 0 : 9);
        const QDateTime when = QFileInfo(toNativePath(member.sourcePath)).lastModified();
        zip_file_set_mtime(za, zip_uint64_t(idx), static_cast<time_t>(when.toSecsSinceEpoch()), 0);
    }
    ZipWriteState state{progress};
    if (progress)
        progress->setTotal(1000);
    zip_register_progress_callback_with_state(za, 0.001, zipWriteProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za, zipWriteCancelled, nullptr, &state);
    if (zip_close(za) != 0)
        return fail(progress && progress->cancelled() ? QStringLiteral("cancelled") : QString());
    return true;
}

// Reads only the end record and the central directory: comparing the comments of a few thousand
// packages is a run's common case, and a full open decodes every entry's time.
QString readZipComment(const QString& path) {
    const QByteArray name = QFile::encodeName(toNativePath(path));
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    struct stat info {};
    const qint64 size = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
    // A package's comment is a few bytes: the last 4 KB hold the end record and, mostly, the
    // central directory, read into a buffer on the stack; a longer comment takes the largest tail
    // an end record can need.
    char near[4096];
    QByteArray far; // only for a long comment or a directory beyond the last 4 KB
    QByteArrayView tail;
    qint64 tailStart = 0;
    PlainEnd plain;
    for (const qint64 want : {qint64(sizeof near), qint64(kEndSize + 0xFFFF)}) {
        if (size < 0)
            break;
        const qint64 tailSize = qMin(size, want);
        tailStart = size - tailSize;
        char* buffer = near;
        if (tailSize > qint64(sizeof near)) {
            far.resize(qsizetype(tailSize));
            buffer = far.data();
        }
        tail = QByteArrayView(buffer, readFileInto(fd, tailStart, buffer, qsizetype(tailSize)));
        plain = tail.size() == tailSize ? findPlainEnd(tail, size) : PlainEnd();
        if (plain.at >= 0 || tailSize == size)
            break;
    }
    if (plain.at < 0) {
        ::close(fd);
        // Anything unusual (zip64, several disks, damage) takes the full reader's verdict.
        ZipReader r;
        return r.open(path) ? r.comment() : QString();
    }
    const qint64 cdInTail = qint64(plain.cdOffset) - tailStart;
    QByteArray cdBytes; // the directory when the tail does not hold it
    QByteArrayView cd;
    if (cdInTail >= 0) {
        cd = tail.sliced(qsizetype(cdInTail), qsizetype(plain.cdSize));
    } else {
        cdBytes = readFileAt(fd, plain.cdOffset, plain.cdSize);
        cd = cdBytes;
    }
    ::close(fd);
    if (cd.size() != qsizetype(plain.cdSize) ||
        !walkCentralDirectory(cd, plain.entries, [](QByteArrayView) { return true; }))
        return QString();
    const QByteArrayView comment = tail.sliced(plain.at + kEndSize);
    return comment.isEmpty() ? QString() : fromCp1252(comment.data(), comment.size());
}

QByteArray zipEntryHeader(bool central, const QByteArray& name, quint16 method, quint16 dosTime, quint16 dosDate,
                          quint32 crc, quint32 compressed, quint32 size, quint32 localOffset) {
    QByteArray h;
    h.reserve(46 + name.size());
    put32(h, central ? 0x02014b50 : 0x04034b50);
    if (central)
        put16(h, 20); // made by
    put16(h, 20);     // needed to extract
    put16(h, 0);      // flags
    put16(h, method);
    put16(h, dosTime);
    put16(h, dosDate);
    put32(h, crc);
    put32(h, compressed);
    put32(h, size);
    put16(h, quint16(name.size()));
    put16(h, 0); // extra field
    if (central) {
        put16(h, 0); // comment
        put16(h, 0); // disk
        put16(h, 0); // internal attributes
        put32(h, 0); // external attributes
        put32(h, localOffset);
    }
    return h + name;
}

} // namespace vx
