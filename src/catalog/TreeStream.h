#pragma once
// The tree stream, the stored form of every catalogue file ("Catalogs.dat", "Catalog.man", ".idx",
// ".pbl", ".man"): a header, nested levels of node entries (children before the node's own
// property records), the node class's data block, and an end byte.
//
// This layer reads and writes the stream as a plain model (TreeStreamNode) without touching a tree
// control: a bad stream leaves a tree as it was (the whole stream is checked before a tree is
// changed, or, for an empty tree nobody watches, built as it is checked and emptied again), a load
// can run in a worker thread, and tools can show the records exactly as stored. Reading is
// bounded: every count and length is checked against the bytes left, and nesting is capped.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

class QJsonValue;
class QJsonArray;

namespace vx {

// Little-endian bounded reader: every read fails instead of passing the end. The small reads are
// inline: a catalogue of 100,000 nodes is some 1.5 million of them.
class ByteReader {
public:
    // data must stay unchanged while the reader reads it.
    explicit ByteReader(const QByteArray& data, qsizetype pos = 0)
        : m_data(data), m_bytes(data.constData()), m_size(data.size()), m_pos(pos) {}
    qsizetype pos() const { return m_pos; }
    qsizetype left() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    bool readByte(quint8& out) {
        if (left() < 1)
            return false;
        out = static_cast<quint8>(m_bytes[m_pos++]);
        return true;
    }
    bool readInt16(qint16& out);
    bool readInt32(qint32& out) {
        if (left() < 4)
            return false;
        out = int32At(m_pos);
        m_pos += 4;
        return true;
    }
    bool readBytes(qsizetype n, QByteArray& out);
    // Length byte 0..254, or 255 followed by an int32 length.
    bool readShortString(QByteArray& out);
    // int32 length and the bytes.
    bool readLongString(QByteArray& out);
    // The same, decoded from Windows-1252 straight out of the buffer.
    bool readShortText(QString& out);
    bool readLongText(QString& out);
    // Steps over a short or long string; False when it does not fit.
    bool skipShortString() {
        QByteArrayView v;
        return readShortView(v);
    }
    bool skipLongString() {
        QByteArrayView v;
        return readLongView(v);
    }
    // The bytes of a short string in place (valid while the buffer lives).
    bool readShortView(QByteArrayView& out) {
        quint8 len = 0;
        if (!readByte(len))
            return false;
        qint32 n = len;
        if (len == 255 && !readInt32(n))
            return false;
        return viewOf(n, out);
    }
    bool readLongView(QByteArrayView& out) {
        // One unsigned comparison covers a negative length and one past the end.
        if (left() < 4)
            return false;
        const quint32 n = quint32(int32At(m_pos));
        if (n > quint64(left() - 4))
            return false;
        out = QByteArrayView(m_bytes + m_pos + 4, qsizetype(n));
        m_pos += 4 + qsizetype(n);
        return true;
    }

    // count long strings, each as readLongView reads it; false at the first that does not fit
    // (the position is then left where it was).
    bool readAllLongViews(QByteArrayView* out, int count) {
        qsizetype pos = m_pos;
        for (int i = 0; i < count; ++i) {
            if (m_size - pos < 4)
                return false;
            const quint32 n = quint32(int32At(pos));
            if (n > quint64(m_size - pos - 4))
                return false;
            out[i] = QByteArrayView(m_bytes + pos + 4, qsizetype(n));
            pos += 4 + qsizetype(n);
        }
        m_pos = pos;
        return true;
    }
    // count long strings in turn, as readLongView reads each: one that does not fit is left
    // empty and the next is read from the same place.
    void readLongViews(QByteArrayView* out, int count) {
        qsizetype pos = m_pos;
        const qsizetype size = m_size;
        for (int i = 0; i < count; ++i) {
            out[i] = QByteArrayView();
            if (size - pos < 4)
                continue;
            const quint32 n = quint32(int32At(pos));
            if (n > quint64(size - pos - 4))
                continue;
            out[i] = QByteArrayView(m_bytes + pos + 4, qsizetype(n));
            pos += 4 + qsizetype(n);
        }
        m_pos = pos;
    }

private:
    qint32 int32At(qsizetype at) const {
        quint32 v;
        std::memcpy(&v, m_bytes + at, sizeof v);
        return static_cast<qint32>(qFromLittleEndian(v));
    }
    bool viewOf(qint32 n, QByteArrayView& out) {
        if (n < 0 || n > left())
            return false;
        out = QByteArrayView(m_bytes + m_pos, n);
        m_pos += n;
        return true;
    }
    const QByteArray& m_data;
    const char* m_bytes;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

#if defined(__SSE2__)
// Widens the 16 bytes at in to UTF-16 at out when none is 0x80 or above; false, with out
// untouched, otherwise.
inline bool widenChunk16(const void* in, char16_t* out) {
    const __m128i b = _mm_loadu_si128(static_cast<const __m128i*>(in));
    if (_mm_movemask_epi8(b) != 0)
        return false;
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(b, zero));
    return true;
}
#endif

// Texts decoded from Windows-1252 into shared blocks: each text is a QString on a slice of a
// block (ended by a null character, as every QString is), so that loading 100,000 nodes makes a
// heap block per few hundred texts instead of one per text. A text changed later detaches as
// any shared QString does; a text kept after its tree is gone holds one small block.
class TextArena {
public:
    TextArena() = default;
    // source: the bytes the texts are cut from. Texts that lie inside it with 16 bytes or more
    // after their start are widened sixteen bytes at a time, reading past their end within it.
    explicit TextArena(const QByteArray& source)
        : m_sourceBegin(quintptr(source.constData())), m_sourceEnd(quintptr(source.constData() + source.size())) {}
    ~TextArena() { closeBlock(); }
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    // Inline for the usual short text that fits the block: a load makes hundreds of thousands.
    QString text(QByteArrayView cp1252) {
        // One object returned on every path, so that it is built in place.
        QString result;
        if (cp1252.isEmpty())
            result = m_empty;
        else if (!fits(cp1252.size()))
            result = textElsewhere(cp1252);
        else
            slice(result.data_ptr(), cp1252);
        return result;
    }
    // target = text(cp1252), set straight into a null target (a field of a node just made).
    void assign(QString& target, QByteArrayView cp1252) {
        QString::DataPointer& d = target.data_ptr();
        if (d.d || d.ptr || !fits(cp1252.size()))
            target = text(cp1252);
        else
            slice(d, cp1252);
    }

private:
    static constexpr qsizetype kChunk = 16;
    // Whether a text of n bytes is made in the current block: room for whole chunks of 16
    // characters and its terminator. An empty text is set to m_empty's characters where it holds
    // no block.
    bool fits(qsizetype n) const { return n == 0 ? m_emptyRaw : n + kChunk <= m_room && n <= kLongText; }
    // Sets the null pointer d to the text as a slice of the block, which holds one of the
    // references taken for it.
    void slice(QString::DataPointer& d, QByteArrayView cp1252) {
        const qsizetype n = cp1252.size();
        if (n == 0) {
            d.ptr = m_emptyChars;
            return;
        }
        char16_t* out = m_next;
        if (!widenInSource(cp1252.data(), n, out))
            decode(cp1252, out);
        out[n] = 0;
        m_next += n + 1;
        m_room -= n + 1;
        --m_refsLeft; // a text takes at least two characters: the references last as long as the room
        d.d = m_data;
        d.ptr = out;
        d.size = n;
    }
    // ASCII bytes of the source widened in whole chunks (the last one reaching past the text, inside
    // the source and inside the block's room); false when the text lies elsewhere or is not ASCII.
    bool widenInSource(const char* in, qsizetype n, char16_t* out) const {
#if defined(__SSE2__)
        const auto address = quintptr(in);
        if (address < m_sourceBegin || address > m_sourceEnd ||
            m_sourceEnd - address < quintptr((n + kChunk - 1) & ~(kChunk - 1)))
            return false;
        for (qsizetype at = 0; at < n; at += kChunk)
            if (!widenChunk16(in + at, out + at))
                return false;
        return true;
#else
        Q_UNUSED(in);
        Q_UNUSED(n);
        Q_UNUSED(out);
        return false;
#endif
    }
    QString textElsewhere(QByteArrayView cp1252);
    static void decode(QByteArrayView cp1252, char16_t* out);
    void closeBlock();
    static constexpr qsizetype kBlockChars = 2048;
    static constexpr qsizetype kLongText = 256; // longer texts get a block of their own
    // The most texts a block holds: each takes at least a character and its terminator.
    static constexpr int kBlockTexts = int(kBlockChars / 2);
    quintptr m_sourceBegin = 0;
    quintptr m_sourceEnd = 0;
    const QString m_empty = QString(0, Qt::Uninitialized); // empty, not null, as fromCp1252 gives it
    // Its characters when it holds no block (copies then take no reference).
    const bool m_emptyRaw = m_empty.data_ptr().d == nullptr;
    char16_t* const m_emptyChars = const_cast<char16_t*>(m_empty.data_ptr().ptr);
    QString m_block;
    QTypedArrayData<char16_t>* m_data = nullptr;
    char16_t* m_next = nullptr;
    qsizetype m_room = 0; // characters left in the block
    int m_refsLeft = 0;   // references taken for texts not made yet
};

// Little-endian writer. Each field reserves its room once and is written through a pointer: a
// catalogue of 100,000 nodes is some 17 MB of small fields.
class ByteWriter {
public:
    ByteWriter() = default;
    // Writes into buffer from its start, reusing its room.
    explicit ByteWriter(QByteArray buffer) : m_data(std::move(buffer)) { m_data.truncate(0); }
    QByteArray& data() { return m_data; }
    void writeByte(quint8 v) { *room(1) = char(v); }
    void writeInt16(qint16 v);
    void writeInt32(qint32 v);
    void writeShortString(QByteArrayView s);
    void writeLongString(QByteArrayView s);
    // The same for a text, encoded to Windows-1252 as toCp1252 does, without a copy in between.
    void writeShortText(const QString& s);
    void writeLongText(const QString& s);
    // A long string holding the decimal text of v (as QString::number writes it).
    void writeLongNumber(qint32 v);

private:
    // n bytes more at the end, to be written in place.
    char* room(qsizetype n);
    QByteArray m_data;
    QByteArray m_scratch;
};

// Type bytes of property records.
enum TreeValueType : quint8 {
    tvInteger = 1,
    tvEnum = 3,
    tvStringOld = 5, // accepted on reading, written as tvString
    tvSet = 6,
    tvObject = 7,
    tvString = 10,
    tvBoolean = 255,
};

struct TreeValue {
    // Defined where TreeValue is complete: the members' pairs hold TreeValues themselves.
    TreeValue();
    quint8 type = tvString;
    bool boolean = false;
    qint32 integer = 0;
    QString text;                                       // string, or enumeration name
    QStringList set;                                    // set members in stored order
    std::vector<std::pair<QString, TreeValue>> members; // object members in stored order

    static TreeValue ofBool(bool v);
    static TreeValue ofInt(qint32 v);
    static TreeValue ofEnum(const QString& name);
    static TreeValue ofString(const QString& s);
    static TreeValue ofSet(const QStringList& members);
    bool operator==(const TreeValue& o) const;
};

// The fixed property index table.
enum TreePropertyIndex : quint8 {
    tpAllowGrayed = 0,
    tpExpanded = 1,
    tpFont = 2,
    tpHasChildren = 3,
    tpImageIndex = 4,
    tpNodeType = 5,
    tpOverlayIndex = 6,
    tpParentFont = 7,
    tpReadOnly = 8,
    tpSelectedIndex = 9,
    tpState = 10,
    tpStateIndex = 11,
    tpText = 12,
    tpRightClickSelect = 13,
    tpColor = 14,
    tpParentColor = 15,
    tpCount = 16,
};
// "AllowGrayed" ... "ParentColor"; empty for 16 and above.
QString treePropertyName(int index);
int treePropertyIndex(const QString& name);

struct TreeProperty {
    quint8 index = 0;
    TreeValue value;
};

struct TreeStreamNode {
    QString className; // empty: the base node class
    std::vector<TreeStreamNode> children;
    std::vector<TreeProperty> properties; // in stream order
    // The data block of a catalogue node ("TQueltTreeNode"): 14 texts as stored; empty otherwise.
    std::optional<QStringList> record;

    const TreeProperty* property(int index) const;
    QString text() const; // the Text record, empty when missing
};

struct TreeStream {
    std::vector<TreeStreamNode> nodes; // the top level
};

// Class names whose data block is the 14 record strings.
bool treeClassHasRecord(const QString& className);
constexpr int kRecordFieldCount = 14;

// Which class names exist. The reader fails on any other name, as the program would.
using TreeClassCheck = bool (*)(const QString& className);
bool defaultTreeClassCheck(const QString& className);

// A catalogue has thousands to tens of thousands of nodes; a million is far beyond any real one and
// still loads in reasonable memory.
struct TreeStreamLimits {
    int maxDepth = 256;
    qint64 maxNodes = 1'000'000;
};

// What a tree (a tree control, or a tool's model of a whole stream) takes: every node costs a few
// hundred bytes there, and a program may hold the same catalogue in three trees at once (the
// index run), so a stream of more nodes than this is refused ("Too many nodes") before it costs
// hundreds of megabytes. Twice the largest catalogue shape (100,000 nodes).
inline constexpr qint64 kTreeMaxNodes = 200'000;
inline constexpr TreeStreamLimits kTreeLimits{256, kTreeMaxNodes};

struct TreeStreamResult {
    bool ok = false;
    QString error; // "Invalid property type", "Class TFoo not found", "Stream read error", ...
};

// A checked tree stream in compact form: the stream bytes and one entry per node in stream order
// (each node before its subtree), so that a tree can be built from it without a model per node.
struct TreeStreamEntry {
    qint32 classIndex = 0;  // into TreeStreamIndex::classes
    qint32 descendants = 0; // entries of its subtree, which follow it
    qint32 properties = 0;  // offset of its first property record
    qint32 data = -1;       // offset of its 14 record texts; -1 for classes without them
};
struct TreeStreamIndex {
    QByteArray bytes;
    QStringList classes; // the class names met, each once
    std::vector<TreeStreamEntry> entries;
};

// Checks a whole tree stream and indexes it. Memory grows with the nodes actually read, never
// with a count a stream claims. typedProperties: a record of a named property must carry that
// property's value type ("Invalid property type" otherwise), as a tree applying it needs.
TreeStreamResult scanTreeStream(const QByteArray& bytes, TreeStreamIndex& out,
                                TreeClassCheck classCheck = defaultTreeClassCheck, const TreeStreamLimits& limits = {},
                                bool typedProperties = false);
// Told of each node of a stream as the stream is checked, in stream order: a node begins, its
// children follow, then its property records and its record texts, then it ends. What it was told
// before a failure stands: the sink undoes it itself.
class TreeStreamSink {
public:
    virtual ~TreeStreamSink() = default;
    // className: the name as stored (classes[classIndex] of an index).
    virtual void beginNode(int classIndex, const QString& className) = 0;
    // A property record whose value, which fits, starts at r.
    virtual void property(quint8 index, quint8 type, ByteReader& r) = 0;
    // The 14 texts of a node whose class has them.
    virtual void record(const QByteArrayView* fields) = 0;
    virtual void endNode() = 0;
};
// Checks a whole tree stream as the other form does, telling sink of every node; nothing is
// indexed, so that the stream is read once.
TreeStreamResult scanTreeStream(const QByteArray& bytes, TreeStreamSink& sink,
                                TreeClassCheck classCheck = defaultTreeClassCheck, const TreeStreamLimits& limits = {},
                                bool typedProperties = false);
// Reads or steps over one value of a checked stream; writes one (without its type byte).
bool readTreeValue(ByteReader& r, quint8 type, TreeValue& v);
void writeTreeValue(ByteWriter& w, const TreeValue& v);
bool skipTreeValue(ByteReader& r, quint8 type);

// Reads a whole tree stream. An empty byte array is an empty tree.
TreeStreamResult readTreeStream(const QByteArray& bytes, TreeStream& out,
                                TreeClassCheck classCheck = defaultTreeClassCheck, const TreeStreamLimits& limits = {});
// The same one top-level node (with its subtree) at a time, for a tool that shows a large stream
// without holding the model of all of it; nothing is handed over from a stream that fails.
TreeStreamResult readTreeStreamTops(const QByteArray& bytes, const std::function<void(const TreeStream&)>& eachTop,
                                    TreeClassCheck classCheck = defaultTreeClassCheck,
                                    const TreeStreamLimits& limits = {});
QByteArray writeTreeStream(const TreeStream& stream);

// The file forms: a zip (first two bytes "PK" in any case) holding the stream as its first entry,
// or a bare stream. The zip must pass the archive test.
enum class TreeFileStatus { Ok, OpenFailed, ZipTestFailed, StreamError };
struct TreeFileResult {
    TreeFileStatus status = TreeFileStatus::OpenFailed;
    QString error;
    bool ok() const { return status == TreeFileStatus::Ok; }
};
// stream: its buffer is reused when it is large enough; empty on failure.
TreeFileResult readTreeFileBytes(const QString& path, QByteArray& stream);
// The same for a file's bytes held in memory (a fetched file).
TreeFileResult readTreeDataBytes(const QByteArray& file, QByteArray& stream);
// Writes the stream as a zip holding one deflated entry named like the file, with the comment;
// atomically (a failed save leaves the old file).
// modified: the entry's date (invalid: now).
bool writeTreeFileBytes(const QString& path, const QByteArray& stream, const QString& comment, QString* error = nullptr,
                        const QDateTime& modified = QDateTime());
// writeTreeFileBytes for what the program saves: a stream that deflates so far that the reader
// would take it for filler ("Stream too large") is stored undeflated instead, so that every file
// the program writes reads back.
bool writeTreeFileAccepted(const QString& path, const QByteArray& stream, const QString& comment,
                           QString* error = nullptr);

// JSON form for tools: [{"class", "text", "props", "record", "children"}].
QJsonArray treeStreamToJson(const TreeStream& stream);
bool treeStreamFromJson(const QJsonArray& json, TreeStream& out, QString* error = nullptr);

} // namespace vx
