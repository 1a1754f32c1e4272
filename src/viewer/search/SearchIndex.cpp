#include "SearchIndex.h"

#include "catalog/QueltTree.h"
#include "common/HtmlBytesToText.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/PlainZip.h"
#include "platform/ZipArchive.h"
#include "update/FolderListing.h"
#include "update/UpdateEngine.h"
#include "viewer/search/Log.h"
#include "viewer/search/ReadAhead.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::viewer {

namespace {

const QString kIndexFolder = QStringLiteral("Search Indexes");
const QString kTreeComment = QStringLiteral("1.0");
// Packages up to this size are read whole for the plain reader (documents are a few KB).
constexpr qint64 kPlainPackageBytes = 4 * 1024 * 1024;

// The package name with its extension replaced ("1001_div.KV" -> "1001_div" + ext).
QString changeExtension(const QString& fileName, const QString& ext) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? fileName.left(dot) : fileName) + ext;
}

// First node of each Record_ID (exact case), as the index keeps them.
QHash<QString, TQueltTreeNode*> firstById(TQueltTree& tree) {
    QHash<QString, TQueltTreeNode*> map;
    map.reserve(tree.GetCount());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (auto* q = AsQuelt(n))
            if (!map.contains(q->Record_ID))
                map.insert(q->Record_ID, q);
    }
    return map;
}

} // namespace

QString formatIndexStamp(TDateTime fileTime) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(fileTime, y, mo, d);
    DecodeTime(fileTime, h, mi, s, ms);
    const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (y < 0 || y > 9999 || !twoDigits(mo) || !twoDigits(d) || !twoDigits(h) || !twoDigits(mi) || !twoDigits(s))
        return QString::asprintf("%02d %02d, %04d, %02d:%02d:%02d", mo, d, y, h, mi, s);
    // The same written by hand: the index stamps every package it reads.
    char16_t text[kIndexStampLength + 1] = u"00 00, 0000, 00:00:00";
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, mo, 2);
    put(3, d, 2);
    put(7, y, 4);
    put(13, h, 2);
    put(16, mi, 2);
    put(19, s, 2);
    return QString(reinterpret_cast<const QChar*>(text), kIndexStampLength);
}

namespace {

// Lower case of text whose characters all lie below U+0100, where it is one character for one
// (QChar's): A-Z and U+00C0-U+00DE but the multiplication sign move up by 0x20. Eight characters a
// step where SSE2 is there (the index lower-cases every document).
void lowerLatin1(const char16_t* in, char16_t* out, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i beforeA = _mm_set1_epi16(0x40), afterZ = _mm_set1_epi16(0x5B);
    const __m128i beforeAGrave = _mm_set1_epi16(0xBF), afterThorn = _mm_set1_epi16(0xDF);
    const __m128i times = _mm_set1_epi16(0xD7), step = _mm_set1_epi16(0x20);
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(c, beforeA), _mm_cmplt_epi16(c, afterZ));
        const __m128i latin = _mm_andnot_si128(
            _mm_cmpeq_epi16(c, times), _mm_and_si128(_mm_cmpgt_epi16(c, beforeAGrave), _mm_cmplt_epi16(c, afterThorn)));
        const __m128i up = _mm_and_si128(_mm_or_si128(ascii, latin), step);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(c, up));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = in[i];
        const bool upper = char16_t(c - u'A') < 26 || (char16_t(c - 0xC0) < 31 && c != 0xD7);
        out[i] = char16_t(c + (upper ? 0x20 : 0));
    }
}

// Every character of the text lies below U+0100.
bool latin1Only(const char16_t* in, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    // A character from U+0100 on has a high byte.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(any, 8), _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    char16_t all = 0;
    for (; i < n; ++i)
        all |= in[i];
    return all < 256;
}

} // namespace

QString indexAction(const QString& stamp, const QString& text) {
    // Documents are Windows-1252, whose characters all lie below U+0100: the action is written in
    // one piece. Anything else (numeric references) takes QString's full mapping.
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    if (!latin1Only(in, n))
        return stamp + QLatin1Char('|') + text.toLower();
    QString action(stamp.size() + 1 + n, Qt::Uninitialized);
    QChar* out = action.data();
    std::copy(stamp.cbegin(), stamp.cend(), out);
    out += stamp.size();
    *out++ = QLatin1Char('|');
    lowerLatin1(in, reinterpret_cast<char16_t*>(out), n);
    return action;
}

QString indexText(const QString& action) {
    return action.mid(kIndexStampLength + 1);
}

std::optional<QString> searchIndexPath(const QString& appDataDir, const QString& sourceName) {
    const auto folder = checkedJoin(appDataDir, kIndexFolder);
    if (!folder || !isSafeName(sourceName))
        return std::nullopt;
    return checkedJoin(*folder, sourceName + QStringLiteral(".idx"));
}

std::optional<QString> legacySearchIndexPath(const QString& appDataDir, const QString& sourceName) {
    const auto folder = checkedJoin(appDataDir, kIndexFolder);
    if (!folder || !isSafeName(sourceName))
        return std::nullopt;
    return checkedJoin(*folder, sourceName + QStringLiteral(".dat"));
}

bool markIndexStale(const QString& indexPath, const QString& manifestPath) {
    return SetFileDate(indexPath, GetFileDate(manifestPath) - 1.0) == 0;
}

bool indexIsCurrent(const QString& indexPath, const QString& manifestPath) {
    return GetFileDate(indexPath) >= GetFileDate(manifestPath);
}

namespace {

// A thread's buffers for reading packages, kept from one package to the next: fresh ones for
// each of thousands of documents cost more in page faults than reading them. Buffers grown by a
// huge member are let go.
struct ReadBuffers {
    QByteArray archive;
    QByteArray member;
    QString text;
    void trim() {
        constexpr qsizetype kKept = 4 * 1024 * 1024;
        if (archive.capacity() > kKept)
            archive = QByteArray();
        if (member.capacity() > kKept)
            member = QByteArray();
        if (text.capacity() > kKept)
            text = QString();
    }
};

ReadBuffers& readBuffers() {
    thread_local ReadBuffers buffers;
    return buffers;
}

// The bytes of the package's first member whose lower-cased name is member (at most
// kIndexMemberBytes of them, memberCut set when there were more); false when there is none or it
// does not read. A small plain archive is read by the plain reader: libzip's open costs more than
// inflating the member. Whatever that reader refuses goes to the zip layer, with the same result.
bool readIndexMember(const QString& packagePath, const QString& member, QByteArray& bytes, bool& memberCut,
                     QString& name) {
    memberCut = false;
    QFile file(toNativePath(packagePath));
    // Unbuffered: read straight into the kept buffer, not through a fresh one of the file's own.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    ZipReader zip;
    const qint64 size = file.size();
    if (size <= kPlainPackageBytes) {
        QByteArray& archive = readBuffers().archive;
        archive.resize(size);
        const qint64 got = file.read(archive.data(), size);
        if (got < 0)
            return false;
        archive.truncate(got);
        if (!file.atEnd())
            archive += file.readAll(); // grew since its size was taken
        PlainZip plain;
        if (plain.parse(archive)) {
            const QList<PlainZip::Entry>& entries = plain.entries();
            int i = 0;
            while (i < entries.size() && entries[i].name.toLower() != member)
                ++i;
            if (i == entries.size())
                return false;
            if (entries[i].size <= kIndexMemberBytes && plain.readInto(i, bytes)) {
                name = entries[i].name;
                return true;
            }
        }
        if (!zip.openData(archive))
            return false;
    } else {
        file.close();
        if (!zip.open(packagePath))
            return false;
    }
    const QStringList names = zip.names();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].toLower() != member)
            continue;
        name = names[i];
        return zip.readStart(i, kIndexMemberBytes, bytes, &memberCut);
    }
    return false;
}

// readIndexText into text (its room reused); false when the package has no such member.
bool readIndexTextInto(const QString& packagePath, const QString& fileName, bool dataSheetSource, bool dataSheetCaption,
                       QString& text) {
    const QString member = changeExtension(fileName, dataSheetSource || dataSheetCaption ? QStringLiteral(".idx")
                                                                                         : QStringLiteral(".html"))
                               .toLower();
    QByteArray& bytes = readBuffers().member;
    bool memberCut = false;
    QString name;
    if (!readIndexMember(packagePath, member, bytes, memberCut, name))
        return false;
    if (dataSheetSource) {
        text.resize(bytes.size());
        QChar* o = text.data();
        for (const char c : std::as_const(bytes))
            *o++ = cp1252ToChar(uchar(c));
    } else {
        HtmlBytesToText(bytes, text);
    }
    const bool textCut = text.size() > kIndexTextLength;
    if (textCut)
        text.truncate(kIndexTextLength);
    if (memberCut || textCut)
        qCInfo(lcSearch) << "search text cut to its start:" << packagePath << name;
    return true;
}

} // namespace

std::optional<QString> readIndexText(const QString& packagePath, const QString& fileName, bool dataSheetSource,
                                     bool dataSheetCaption) {
    QString& text = readBuffers().text;
    const bool read = readIndexTextInto(packagePath, fileName, dataSheetSource, dataSheetCaption, text);
    std::optional<QString> result;
    if (read)
        result = QString(text.constData(), text.size());
    readBuffers().trim();
    return result;
}

namespace {

// Local date-time of a file's last write, as GetFileDate gives it, from the look the folder
// listing took when it found the package: a second look would cost a system call per package.
TDateTime writeTimeOf(const struct stat& st) {
    struct tm local {};
    const time_t secs = st.st_mtim.tv_sec;
    if (!::localtime_r(&secs, &local))
        return 0;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          qMin(local.tm_sec, 59), int(st.st_mtim.tv_nsec / 1000000));
}

// The index's stamp list: a file beside the index ("NAME.stamps") that holds, per node of the
// index in order, its Record_ID and its stamp, and the texts read since the index file was last
// written whole. A run over an unchanged catalogue decides from it without inflating every text;
// a run that read a few packages writes their texts here instead of the whole index. It belongs
// to one state of the index file (size, time and inode): any other writer of the index makes it
// void, and the index file alone stays a complete index for every reader.
enum class StampKind : quint8 {
    None = 0,    // not indexed
    InIndex = 1, // the index file holds the text; value: the stamp
    Beside = 2,  // value: the whole `Action`, newer than the index file's
};

struct StampEntry {
    QStringView id;
    StampKind kind = StampKind::None;
    QStringView value;
};

// The entries point into the bytes of the list file, which the list keeps.
struct StampList {
    QByteArray bytes;
    std::vector<StampEntry> entries;
};

struct FileIdentity {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The list file: magic, version, the index file's identity and the count, then per entry its
// kind, the lengths of id and value in UTF-16 units, and the units themselves, padded to four
// bytes; all numbers in the machine's order (the file never leaves it).
constexpr quint32 kStampsMagic = 0x56585354; // "VXST"
constexpr quint32 kStampsVersion = 2;
struct StampsHeader {
    quint32 magic = kStampsMagic;
    quint32 version = kStampsVersion;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint32 count = 0;
    quint32 reserved = 0;
};
struct StampHead {
    quint32 kind = 0;
    quint32 idLength = 0;
    quint32 valueLength = 0;
};

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        quint64(st.st_ino)};
}

QString stampsPathOf(const QString& indexPath) {
    const QString ext = QStringLiteral(".idx");
    return (indexPath.endsWith(ext, Qt::CaseInsensitive) ? indexPath.chopped(ext.size()) : indexPath) +
           QStringLiteral(".stamps");
}

constexpr qsizetype padded(qsizetype bytes) {
    return (bytes + 3) & ~qsizetype(3);
}

// The stamp list of the index as it is on disk now; nothing when there is none, it is damaged or
// it belongs to another state of the index file.
std::optional<StampList> readStamps(const QString& indexPath) {
    const auto identity = identityOf(indexPath);
    QFile f(stampsPathOf(indexPath));
    if (!identity || !f.open(QIODevice::ReadOnly) || f.size() > (qint64(1) << 30))
        return std::nullopt;
    StampList list;
    list.bytes = f.readAll();
    const char* const data = list.bytes.constData();
    const qsizetype size = list.bytes.size();
    StampsHeader h;
    if (size < qsizetype(sizeof h))
        return std::nullopt;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != kStampsMagic || h.version != kStampsVersion ||
        !(FileIdentity{h.size, h.mtimeNs, h.inode} == *identity) || h.count > size / qsizetype(sizeof(StampHead)))
        return std::nullopt;
    list.entries.resize(h.count);
    qsizetype at = sizeof h;
    for (StampEntry& e : list.entries) {
        StampHead head;
        if (size - at < qsizetype(sizeof head))
            return std::nullopt;
        std::memcpy(&head, data + at, sizeof head);
        at += sizeof head;
        const qsizetype units = qsizetype(head.idLength) + qsizetype(head.valueLength);
        if (head.kind > quint32(StampKind::Beside) || units > (size - at) / 2)
            return std::nullopt;
        const auto* chars = reinterpret_cast<const char16_t*>(data + at);
        e.kind = StampKind(head.kind);
        e.id = QStringView(chars, head.idLength);
        e.value = QStringView(chars + head.idLength, head.valueLength);
        at += padded(units * 2);
    }
    return list;
}

// Writes the stamp list of the tree for the index file as it is on disk now. held: per node in
// order, the stamp of a text that the index file holds and the run has not read (the node's
// `Action` is empty meanwhile), or a null view; every other text is the index file's too when
// allInIndex, else it is kept beside. A list that cannot be written is removed: the next run
// reads the index whole.
void writeStamps(const QString& indexPath, const TQueltTree& tree, const std::vector<QStringView>& held,
                 bool allInIndex) {
    const QString path = stampsPathOf(indexPath);
    const auto identity = identityOf(indexPath);
    QByteArray bytes;
    if (identity) {
        StampsHeader h;
        h.size = identity->size;
        h.mtimeNs = identity->mtimeNs;
        h.inode = identity->inode;
        h.count = quint32(tree.GetCount());
        bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
        size_t i = 0;
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext(), ++i) {
            const auto* q = AsQuelt(n);
            const QString none;
            const QString& id = q ? q->Record_ID : none;
            const QString& action = q ? q->Action : none;
            StampKind kind = StampKind::None;
            QStringView value = action;
            if (i < held.size() && !held[i].isNull()) {
                kind = StampKind::InIndex;
                value = held[i];
            } else if (!action.isEmpty()) {
                kind = allInIndex ? StampKind::InIndex : StampKind::Beside;
                if (allInIndex)
                    value = value.left(kIndexStampLength);
            }
            const StampHead head{quint32(kind), quint32(id.size()), quint32(value.size())};
            bytes.append(reinterpret_cast<const char*>(&head), sizeof head);
            bytes.append(reinterpret_cast<const char*>(id.constData()), id.size() * 2);
            bytes.append(reinterpret_cast<const char*>(value.data()), value.size() * 2);
            bytes.append(padded(bytes.size()) - bytes.size(), '\0');
        }
    }
    QSaveFile f(path);
    if (identity && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return;
    qCInfo(lcSearch) << "stamp list not written:" << path;
    QFile::remove(path);
}

// One package of the re-index pass. The run looks it up and compares its stamp, in node order on
// its own thread (a system call each: handing that to another thread costs more); only a package
// whose stamp differs is opened, on whichever thread claims it, and the run applies the texts in
// node order, so any number of readers gives the same index.
struct PackageRead {
    TQueltTreeNode* node = nullptr;
    int position = 0; // the node's place in the tree, for the percentage
    QStringView held; // the stamp of the index file's text, when the node's is there
    // The package is in the folder (under that name); the stamp differs from the node's (the
    // package is opened); and the new `Action` when the package held the member.
    bool found = false;
    bool changed = false;
    QString name;
    QString stamp;
    std::optional<QString> action;
};

// The package's stamp against the node's. The stamp is that of the look that found the package:
// a second look would cost a system call per package.
void checkPackage(PackageRead& r, const FolderListing& folder) {
    struct stat st {};
    std::optional<QString> name = folder.find(r.node->Filename, &st);
    if (!name)
        return;
    r.found = true;
    QString stamp = formatIndexStamp(writeTimeOf(st));
    const QStringView old = r.held.isNull() ? QStringView(r.node->Action) : r.held;
    if (QStringView(old).first(std::min(old.size(), qsizetype(kIndexStampLength))) == stamp)
        return;
    r.changed = true;
    r.name = std::move(*name);
    r.stamp = std::move(stamp);
}

// The text of a changed package. Only this reader touches the node until the run has taken it.
void readPackage(PackageRead& r, bool dataSheetSource, const QString& folder) {
    ReadBuffers& buffers = readBuffers();
    const bool dataSheetCaption = r.node->Text().contains(QLatin1String("(Data Sheet)"));
    if (readIndexTextInto(folder + r.name, r.node->Filename, dataSheetSource, dataSheetCaption, buffers.text))
        r.action = indexAction(r.stamp, buffers.text);
    buffers.trim();
}

} // namespace

IndexRunResult runIndex(const IndexSnapshot& snap, const std::atomic<bool>& stop, const IndexRunHooks& hooks) {
    IndexRunResult result;
    // Milliseconds of the run's steps, for the debug log: load and reshape, re-index, copy, save.
    std::array<qint64, 4> steps{};
    QElapsedTimer clock;
    clock.start();
    const auto lap = [&](size_t step) { steps[step] = clock.restart(); };
    result.treeGeneration = snap.treeGeneration;
    int lastPercent = -1;
    auto status = [&](const QString& format, int percent) {
        if (hooks.status)
            hooks.status(format, percent);
        if (hooks.progress) {
            hooks.progress->setText(formatIndexerStatus(format, percent));
            hooks.progress->setPosition(percent);
        }
    };
    auto pause = [&](int ms) {
        if (hooks.sleep)
            hooks.sleep(ms);
        else
            QThread::msleep(ulong(ms));
    };
    auto stopRequested = [&] { return stop.load(std::memory_order_relaxed); };

    status(IndexTexts::Loading, 0);
    if (hooks.progress)
        hooks.progress->setTotal(100);

    // An index that holds no texts is no larger than the manifest: dated stale.
    if (GetFileSize64(snap.manifestPath) >= GetFileSize64(snap.indexPath))
        markIndexStale(snap.indexPath, snap.manifestPath);

    // The stamp list tells the run what the index holds without inflating its texts; without a
    // valid one the index is loaded whole, as any writer may have left it.
    const std::optional<StampList> stamps = readStamps(snap.indexPath);
    // Always into an empty tree: a failed load must not leave another source's texts behind.
    TQueltTree index;
    bool indexLoaded = false;
    const auto loadIndex = [&] {
        const TreeFileResult loaded = index.LoadFromFile(snap.indexPath);
        if (loaded.ok()) {
            indexLoaded = true;
            return true;
        }
        result.loadFailed = true;
        result.error = QStringLiteral("index did not load: ") + loaded.error;
        // Replaced atomically by the manifest, so the path never lacks a file.
        if (CopyFileOverwrite(snap.manifestPath, snap.indexPath)) {
            pause(100);
            markIndexStale(snap.indexPath, snap.manifestPath);
            pause(100);
        }
        return false;
    };
    if (!stamps && !loadIndex())
        return result;
    bool dirty = false;

    if (snap.sourceId.isEmpty() || snap.sourceId == QLatin1String(kPhotoSourceId)) {
        result.verified = true;
        return result;
    }
    const bool dataSheetSource = snap.sourceId == QLatin1String(kDataSheetSourceId);

    // A loaded index gives its texts by id (first wins) and goes before the manifest is loaded:
    // the catalogue is not held in three trees at once. An index that holds no text (a first or
    // rebuilt one) gives none.
    QHash<QString, QString> oldTexts;
    if (indexLoaded) {
        bool indexHoldsTexts = false;
        for (TDCTreeNode* n = index.Items().GetFirstNode(); n && !indexHoldsTexts; n = n->GetNext())
            if (const auto* q = AsQuelt(n))
                indexHoldsTexts = !q->Action.isEmpty();
        if (indexHoldsTexts) {
            oldTexts.reserve(index.GetCount());
            for (TDCTreeNode* n = index.Items().GetFirstNode(); n; n = n->GetNext())
                if (const auto* q = AsQuelt(n); q && !oldTexts.contains(q->Record_ID))
                    oldTexts.insert(q->Record_ID, q->Action);
        }
        index.Items().Clear();
        indexLoaded = false;
    }

    // Reshape: the manifest's nodes, in its order, with the texts the index held for their ids.
    TQueltTree shaped;
    const TreeFileResult manifest = shaped.LoadFromFile(snap.manifestPath);
    if (!manifest.ok()) {
        result.error = QStringLiteral("manifest did not load: ") + manifest.error;
        return result;
    }
    // Per node in order: the stamp of a text that the index file holds and the run has not read;
    // the node's `Action` stays empty until the texts are wanted.
    const int nodeCount = shaped.GetCount();
    std::vector<QStringView> held(static_cast<size_t>(nodeCount));
    qsizetype heldCount = 0;
    if (stamps) {
        QHash<QStringView, const StampEntry*> first;
        first.reserve(qsizetype(stamps->entries.size()));
        for (const StampEntry& e : stamps->entries)
            if (!first.contains(e.id))
                first.insert(e.id, &e);
        size_t i = 0;
        for (TDCTreeNode* n = shaped.Items().GetFirstNode(); n && !stopRequested(); n = n->GetNext(), ++i) {
            auto* q = AsQuelt(n);
            if (!q)
                continue;
            q->Action.clear();
            const auto it = first.constFind(q->Record_ID);
            if (it == first.cend() || it.value()->kind == StampKind::None)
                continue;
            if (it.value()->kind == StampKind::Beside) {
                q->Action = it.value()->value.toString();
            } else {
                held[i] = it.value()->value;
                ++heldCount;
            }
        }
    } else {
        for (TDCTreeNode* n = shaped.Items().GetFirstNode(); n && !stopRequested(); n = n->GetNext()) {
            auto* q = AsQuelt(n);
            if (!q)
                continue;
            const auto it = oldTexts.constFind(q->Record_ID);
            q->Action = it != oldTexts.cend() ? it.value() : QString();
        }
        oldTexts.clear();
    }
    TQueltTree& tree = shaped;
    lap(0);

    // Re-index pass: only when the manifest is newer than the index.
    int readNow = 0; // texts read by this run
    if (!stopRequested() && !indexIsCurrent(snap.indexPath, snap.manifestPath)) {
        // Package names may differ in case from the manifest: the folder is listed once.
        const FolderListing packages(snap.sourceDir);
        std::vector<PackageRead> reads;
        std::vector<size_t> changed; // reads whose package is opened
        int i = 0;
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext(), ++i) {
            auto* q = AsQuelt(n);
            if (!q || q->Filename.isEmpty())
                continue;
            reads.push_back({q, i, held[size_t(i)]});
            checkPackage(reads.back(), packages);
            if (reads.back().changed)
                changed.push_back(reads.size() - 1);
        }
        ReadAhead readers(
            changed.size(), [&](size_t k) { readPackage(reads[changed[k]], dataSheetSource, packages.folder()); }, stop,
            hooks.readers);
        int counted = 0;
        size_t next = 0; // the next of changed
        for (PackageRead& r : reads) {
            if (stopRequested() || (r.changed && !readers.take(next++))) {
                result.stopped = true;
                break;
            }
            if (!r.found)
                continue;
            if (r.changed) {
                dirty = true;
                ++result.packagesOpened;
                if (hooks.opened)
                    ++*hooks.opened;
                if (r.action) {
                    r.node->Action = std::move(*r.action);
                    if (!held[size_t(r.position)].isNull()) {
                        held[size_t(r.position)] = QStringView();
                        --heldCount;
                    }
                    ++result.reindexed;
                    ++readNow;
                }
            }
            if (++counted > 10) {
                status(IndexTexts::Updating, int(qint64(r.position + 1) * 100 / (nodeCount + 1)));
                counted = 0;
            }
        }
    } else if (stopRequested()) {
        result.stopped = true;
    }

    // The texts the index file holds are inflated only when wanted: by the caller (a search is
    // coming), or to write the index whole once many new texts wait beside it.
    qsizetype besideChars = 0;
    int beside = 0;
    if (heldCount > 0)
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
            if (const auto* q = AsQuelt(n); q && !q->Action.isEmpty()) {
                ++beside;
                besideChars += q->Action.size();
            }
    const bool writeWhole = dirty && !result.stopped && heldCount > 0 &&
                            (beside > std::max(64, nodeCount / 16) || besideChars > kIndexTextLength);
    if (heldCount > 0 && ((snap.wantTexts && !result.stopped) || writeWhole)) {
        if (!indexLoaded && !loadIndex())
            return result;
        const QHash<QString, TQueltTreeNode*> texts = firstById(index);
        size_t i = 0;
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext(), ++i) {
            auto* q = AsQuelt(n);
            if (!q || held[i].isNull())
                continue;
            const auto it = texts.constFind(q->Record_ID);
            // The list and the file belong together; a node the file lacks is indexed again.
            q->Action = it != texts.cend() ? it.value()->Action : QString();
            if (it == texts.cend())
                dirty = true;
            held[i] = QStringView();
        }
        heldCount = 0;
    }

    lap(1);
    // Copy pass: the texts for the catalogue tree's nodes, by Record_ID. Texts left in the index
    // file are copied by a later run that wants them.
    if (!result.stopped && heldCount > 0) {
        result.textsDeferred = true;
        result.verified = true;
    } else if (!result.stopped) {
        const QHash<QString, TQueltTreeNode*> byId = firstById(tree);
        const int count = int(snap.treeIds.size());
        result.texts.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            if (stopRequested()) {
                result.stopped = true;
                break;
            }
            const auto it = byId.constFind(snap.treeIds[i]);
            if (it == byId.cend())
                continue;
            const int percent = int(qint64(i + 1) * 100 / (count + 1));
            if (percent != lastPercent) {
                status(IndexTexts::Verifying, percent);
                lastPercent = percent;
            }
            result.texts[size_t(i)] = it.value()->Action;
        }
        if (!result.stopped)
            result.verified = true;
    }

    lap(2);
    const bool discard = hooks.discardChanges && hooks.discardChanges->load();
    if (dirty && !discard && heldCount > 0) {
        // A few new texts: kept beside the index, which keeps its older ones (their stamps differ
        // from the packages', so any reader of the index alone reads those packages again).
        if (readNow > 0)
            writeStamps(snap.indexPath, tree, held, false);
    } else if (dirty && !discard) {
        status(IndexTexts::Saving, lastPercent < 0 ? 0 : lastPercent);
        if (hooks.saving)
            hooks.saving();
        QString error;
        // Written beside the file and renamed over it: a stop or a crash mid-save keeps the old one.
        if (!tree.SaveToFile(snap.indexPath, kTreeComment, &error)) {
            result.error = QStringLiteral("index not saved: ") + error;
            return result;
        }
        result.saved = true;
        lap(3);
        if (result.stopped)
            markIndexStale(snap.indexPath, snap.manifestPath);
        writeStamps(snap.indexPath, tree, held, true);
    } else if (!stamps && !result.stopped) {
        // The index as another writer (or an earlier version) left it: its list for the next run.
        writeStamps(snap.indexPath, tree, held, true);
    }
    qCDebug(lcSearch).nospace() << "index run of " << snap.indexPath << ": load " << steps[0] << " ms, re-index "
                                << steps[1] << " ms (" << result.packagesOpened << " packages), copy " << steps[2]
                                << " ms, save " << steps[3] << " ms";
    return result;
}

QStringList treeRecordIds(const TQueltTree& tree) {
    QStringList ids;
    ids.reserve(tree.GetCount());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        const auto* q = AsQuelt(n);
        ids << (q ? q->Record_ID : QString());
    }
    return ids;
}

bool applyIndexTexts(TQueltTree& tree, const IndexSnapshot& snapshot, const IndexRunResult& result) {
    if (tree.GetCount() != snapshot.treeIds.size())
        return false;
    int i = 0;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext(), ++i) {
        const auto* q = AsQuelt(n);
        if (!q || q->Record_ID != snapshot.treeIds[i])
            return false;
    }
    i = 0;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext(), ++i) {
        if (size_t(i) < result.texts.size() && result.texts[size_t(i)])
            AsQuelt(n)->Action = *result.texts[size_t(i)];
    }
    return true;
}

bool createSearchIndexIfMissing(TQueltTree& tree, const QString& indexPath, const QString& manifestPath) {
    if (QFileInfo::exists(indexPath))
        return true;
    if (!QDir().mkpath(QFileInfo(indexPath).absolutePath()))
        return false;
    if (!tree.SaveToFile(indexPath, kTreeComment))
        return false;
    return markIndexStale(indexPath, manifestPath);
}

bool removeLegacySearchIndex(const QString& legacyPath) {
    if (!QFileInfo::exists(legacyPath))
        return false;
    QFile::remove(legacyPath);
    return true;
}

bool rebuildSearchIndexFile(const QString& manifestPath, const QString& indexPath) {
    TQueltTree tree;
    if (!loadCatalogueForSearch(manifestPath, tree))
        return false;
    QDir().mkpath(QFileInfo(indexPath).absolutePath());
    if (!tree.SaveToFile(indexPath, kTreeComment))
        return false;
    QThread::msleep(10);
    return markIndexStale(indexPath, manifestPath);
}

std::optional<CatalogSource> findCatalogSource(const QString& dataSourcesDir, const QString& nameOrId) {
    const auto listPath = findInFolder(dataSourcesDir, QStringLiteral("Catalogs.dat"));
    TQueltTree list;
    if (!listPath || !list.LoadFromFile(*listPath).ok())
        return std::nullopt;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const auto* q = AsQuelt(n);
        if (!q || n->GetCount() > 0 || q->Filename.isEmpty())
            continue;
        const CatalogSource s{q->Record_ID, StripTrailingBackslash(q->Filename), q->Text()};
        if (s.id == nameOrId || s.folder.compare(nameOrId, Qt::CaseInsensitive) == 0 ||
            s.caption.compare(nameOrId, Qt::CaseInsensitive) == 0)
            return s;
    }
    return std::nullopt;
}

bool loadCatalogueForSearch(const QString& manifestPath, TQueltTree& tree) {
    if (!tree.LoadFromFile(manifestPath).ok())
        return false;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (auto* q = AsQuelt(n))
            q->Action.clear();
    }
    return true;
}

QString formatIndexerStatus(const QString& format, int percent) {
    QString text = format;
    text.replace(QLatin1String("%d"), QString::number(percent));
    text.replace(QLatin1String("%%"), QLatin1String("%"));
    return text;
}

QString rebuildMenuHint(const QString& indexPath) {
    return QStringLiteral("| The Index was last updated ") +
           FormatDateText(QStringLiteral("mmm d^, yyyy \"at\" h:nn am/pm"), true, GetFileDate(indexPath)) +
           QStringLiteral(" and the index size is ") + FormatFileSize(GetFileSize64(indexPath));
}

QString rebuildWhileRunningQuestion(const QString& sourceName) {
    return QStringLiteral("The indexing service is in the process of updating the index.\nWould you cancel and "
                          "rebuild the \"") +
           sourceName + QStringLiteral("\" Search Index?");
}

QString rebuildQuestion(const QString& sourceName) {
    return QStringLiteral("Rebuild the Search Index for \"") + sourceName + QStringLiteral("\"?");
}

QString rebuildFailedMessage(const QString& sourceName) {
    return QStringLiteral("An error occurred while indexing the ") + sourceName +
           QStringLiteral(".\nRebuilding the search index is recommended before searching.");
}

QString legacyIndexNotice(const QString& sourceName) {
    return QStringLiteral("The search engine is converting the ") + sourceName +
           QStringLiteral(" search index to a new structure.\n\nThis process may take 1 minute or longer to complete. "
                          "You may continue to work as usual,\nbut searching is disabled while the index is being "
                          "rebuilt.");
}

} // namespace vx::viewer
