#include "TreeStream.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/PlainZip.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <functional>

namespace vx {

// ---------------------------------------------------------------------------------------------
// Bytes

bool ByteReader::readInt16(qint16& out) {
    if (left() < 2)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_pos);
    out = static_cast<qint16>(p[0] | (p[1] << 8));
    m_pos += 2;
    return true;
}

bool ByteReader::readBytes(qsizetype n, QByteArray& out) {
    if (n < 0 || n > left())
        return false;
    out = m_data.mid(m_pos, n);
    m_pos += n;
    return true;
}

bool ByteReader::readShortString(QByteArray& out) {
    quint8 len = 0;
    if (!readByte(len))
        return false;
    if (len < 255)
        return readBytes(len, out);
    qint32 n = 0;
    return readInt32(n) && readBytes(n, out);
}

bool ByteReader::readLongString(QByteArray& out) {
    qint32 n = 0;
    return readInt32(n) && readBytes(n, out);
}

bool ByteReader::readShortText(QString& out) {
    QByteArrayView v;
    if (!readShortView(v))
        return false;
    out = fromCp1252(v.data(), v.size());
    return true;
}

bool ByteReader::readLongText(QString& out) {
    QByteArrayView v;
    if (!readLongView(v))
        return false;
    out = fromCp1252(v.data(), v.size());
    return true;
}

namespace {

// Widens the n bytes at in to UTF-16 at out when none is 0x80 or above, as texts mostly are; false
// otherwise (out is then partly written). Chunks of 16 or 8 bytes, the last one overlapping the one
// before, so that no byte is read or written outside the text.
bool widenAscii(const unsigned char* in, qsizetype n, char16_t* out) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (n >= 16) {
        auto chunk = [&](qsizetype at) { return widenChunk16(in + at, out + at); };
        qsizetype i = 0;
        for (; i + 16 <= n; i += 16)
            if (!chunk(i))
                return false;
        return i == n || chunk(n - 16);
    }
    if (n >= 8) {
        auto half = [&](qsizetype at) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
            if (_mm_movemask_epi8(b) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(b, zero));
            return true;
        };
        return half(0) && half(n - 8);
    }
#endif
    unsigned char any = 0;
    for (qsizetype i = 0; i < n; ++i) {
        any |= in[i];
        out[i] = in[i];
    }
    return any < 0x80;
}

} // namespace

void TextArena::decode(QByteArrayView v, char16_t* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(v.data());
    if (widenAscii(in, v.size(), out))
        return;
    for (qsizetype i = 0; i < v.size(); ++i)
        out[i] = in[i] < 0x80 ? char16_t(in[i]) : cp1252ToChar(in[i]).unicode();
}

QString TextArena::textElsewhere(QByteArrayView v) {
    if (v.size() > kLongText)
        return fromCp1252(v.data(), v.size());
    closeBlock();
    m_block = QString(kBlockChars, Qt::Uninitialized);
    m_next = reinterpret_cast<char16_t*>(m_block.data()); // written only where no text lies yet
    m_data = m_block.data_ptr().d_ptr();
    m_room = kBlockChars;
    // The references of every text the block can hold are taken at once, so that a text costs no
    // atomic operation of its own; closeBlock gives back those not used. The count never falls
    // below the texts alive, whoever frees them.
    m_data->ref_.fetchAndAddOrdered(kBlockTexts);
    m_refsLeft = kBlockTexts;
    return text(v);
}

void TextArena::closeBlock() {
    // The block itself still holds a reference, so this never frees it.
    if (m_data && m_refsLeft > 0)
        m_data->ref_.fetchAndSubOrdered(m_refsLeft);
    m_refsLeft = 0;
}

namespace {

void putInt32(char* p, qint32 v) {
    const quint32 u = static_cast<quint32>(v);
    p[0] = char(u & 0xFF);
    p[1] = char((u >> 8) & 0xFF);
    p[2] = char((u >> 16) & 0xFF);
    p[3] = char((u >> 24) & 0xFF);
}

// Encodes n UTF-16 units to Windows-1252 into out (room for n bytes); returns the bytes written.
// Texts are mostly ASCII with a few other letters in long documents: ASCII goes eight units a step,
// and only the units around another letter go one at a time.
qsizetype encodeCp1252(const QChar* d, qsizetype n, char* out) {
    const auto* u = reinterpret_cast<const char16_t*>(d);
    constexpr quint64 kHigh = 0xFF80FF80FF80FF80ull;
    qsizetype i = 0;
    qsizetype w = 0;
    while (i < n) {
        while (i + 8 <= n) {
            quint64 a = 0;
            quint64 b = 0;
            std::memcpy(&a, u + i, 8);
            std::memcpy(&b, u + i + 4, 8);
            if ((a | b) & kHigh)
                break;
            for (int k = 0; k < 8; ++k)
                out[w + k] = char(u[i + k]);
            i += 8;
            w += 8;
        }
        const qsizetype stop = std::min(n, i + 8);
        for (; i < stop; ++i) {
            const QChar ch = d[i];
            if (ch.unicode() < 0x80) {
                out[w++] = char(ch.unicode());
                continue;
            }
            // A surrogate pair is one character without a byte: one "?".
            if (ch.isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
                ++i;
            out[w++] = charToCp1252(ch);
        }
    }
    return w;
}

} // namespace

char* ByteWriter::room(qsizetype n) {
    const qsizetype at = m_data.size();
    m_data.resize(at + n); // grows the capacity geometrically
    return m_data.data() + at;
}

void ByteWriter::writeInt16(qint16 v) {
    char* p = room(2);
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}

void ByteWriter::writeInt32(qint32 v) {
    putInt32(room(4), v);
}

void ByteWriter::writeShortString(QByteArrayView s) {
    const qsizetype n = s.size();
    const qsizetype head = n <= 254 ? 1 : 5;
    char* p = room(head + n);
    if (head == 1) {
        p[0] = char(n);
    } else {
        p[0] = char(255);
        putInt32(p + 1, qint32(n));
    }
    if (n)
        std::memcpy(p + head, s.data(), size_t(n));
}

void ByteWriter::writeLongString(QByteArrayView s) {
    const qsizetype n = s.size();
    char* p = room(4 + n);
    putInt32(p, qint32(n));
    if (n)
        std::memcpy(p + 4, s.data(), size_t(n));
}

void ByteWriter::writeShortText(const QString& s) {
    const qsizetype n = s.size();
    if (n > 254) {
        // The length byte depends on the encoded size, which surrogate pairs make smaller.
        m_scratch.resize(n);
        m_scratch.truncate(encodeCp1252(s.constData(), n, m_scratch.data()));
        writeShortString(m_scratch);
        return;
    }
    const qsizetype at = m_data.size();
    char* p = room(1 + n);
    const qsizetype written = encodeCp1252(s.constData(), n, p + 1);
    p[0] = char(written);
    m_data.truncate(at + 1 + written);
}

void ByteWriter::writeLongText(const QString& s) {
    const qsizetype n = s.size();
    const qsizetype at = m_data.size();
    char* p = room(4 + n);
    const qsizetype written = encodeCp1252(s.constData(), n, p + 4);
    putInt32(p, qint32(written));
    m_data.truncate(at + 4 + written);
}

void ByteWriter::writeLongNumber(qint32 v) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    writeLongString(QByteArrayView(text, end - text));
}

// ---------------------------------------------------------------------------------------------
// Model

TreeValue::TreeValue() = default;

TreeValue TreeValue::ofBool(bool v) {
    TreeValue t;
    t.type = tvBoolean;
    t.boolean = v;
    return t;
}
TreeValue TreeValue::ofInt(qint32 v) {
    TreeValue t;
    t.type = tvInteger;
    t.integer = v;
    return t;
}
TreeValue TreeValue::ofEnum(const QString& name) {
    TreeValue t;
    t.type = tvEnum;
    t.text = name;
    return t;
}
TreeValue TreeValue::ofString(const QString& s) {
    TreeValue t;
    t.type = tvString;
    t.text = s;
    return t;
}
TreeValue TreeValue::ofSet(const QStringList& members) {
    TreeValue t;
    t.type = tvSet;
    t.set = members;
    return t;
}

bool TreeValue::operator==(const TreeValue& o) const {
    return type == o.type && boolean == o.boolean && integer == o.integer && text == o.text && set == o.set &&
           members == o.members;
}

namespace {

const char* const kPropertyNames[tpCount] = {
    "AllowGrayed",  "Expanded",         "Font",     "HasChildren",   "ImageIndex", "NodeType",
    "OverlayIndex", "ParentFont",       "ReadOnly", "SelectedIndex", "State",      "StateIndex",
    "Text",         "RightClickSelect", "Color",    "ParentColor",
};

const char* const kRecordNames[kRecordFieldCount] = {
    "Record_ID", "Version", "Last_Modified", "Filename",     "Primary_Filename", "Discontinued",   "Discontinued_Date",
    "Download",  "Search",  "Search_Match",  "Subscribe_To", "Action",           "Viewer_Version", "Signature",
};

// The value type each named index carries (for the JSON form).
quint8 propertyType(int index) {
    switch (index) {
    case tpFont:
        return tvObject;
    case tpImageIndex:
    case tpOverlayIndex:
    case tpSelectedIndex:
    case tpStateIndex:
    case tpColor:
        return tvInteger;
    case tpNodeType:
    case tpState:
        return tvEnum;
    case tpText:
        return tvString;
    default:
        return tvBoolean;
    }
}

} // namespace

QString treePropertyName(int index) {
    return index >= 0 && index < tpCount ? QString::fromLatin1(kPropertyNames[index]) : QString();
}

int treePropertyIndex(const QString& name) {
    for (int i = 0; i < tpCount; ++i) {
        if (name == QLatin1String(kPropertyNames[i]))
            return i;
    }
    return -1;
}

const TreeProperty* TreeStreamNode::property(int index) const {
    for (const TreeProperty& p : properties) {
        if (p.index == index)
            return &p;
    }
    return nullptr;
}

QString TreeStreamNode::text() const {
    const TreeProperty* p = property(tpText);
    return p ? p->value.text : QString();
}

bool treeClassHasRecord(const QString& className) {
    return className == QLatin1String("TQueltTreeNode");
}

bool defaultTreeClassCheck(const QString& className) {
    return className.isEmpty() || className == QLatin1String("TDCTreeNode") || treeClassHasRecord(className);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The value type each named property takes; a record of another type cannot be applied.
bool typeFits(int index, quint8 type) {
    if (index >= tpCount || index == tpRightClickSelect)
        return true; // read and dropped
    const quint8 want = propertyType(index);
    return want == tvString ? (type == tvString || type == tvStringOld) : type == want;
}

constexpr int kMaxObjectDepth = 8;

enum StepResult { StepOk, StepShort, StepBadType };

// Reads one value into v, or steps over it when v is null.
StepResult stepValue(ByteReader& r, quint8 type, TreeValue* v, int depth) {
    if (depth > kMaxObjectDepth)
        return StepBadType;
    if (v)
        v->type = type == tvStringOld ? quint8(tvString) : type;
    switch (type) {
    case tvBoolean: {
        quint8 b = 0;
        if (!r.readByte(b))
            return StepShort;
        if (v)
            v->boolean = b != 0;
        return StepOk;
    }
    case tvInteger: {
        qint32 i = 0;
        if (!r.readInt32(i))
            return StepShort;
        if (v)
            v->integer = i;
        return StepOk;
    }
    case tvEnum:
    case tvStringOld:
    case tvString:
        return (v ? r.readShortText(v->text) : r.skipShortString()) ? StepOk : StepShort;
    case tvSet:
        for (;;) {
            QByteArrayView s;
            if (!r.readShortView(s))
                return StepShort;
            if (s.isEmpty())
                return StepOk;
            if (v)
                v->set << fromCp1252(s.data(), s.size());
        }
    case tvObject:
        for (;;) {
            QByteArrayView name;
            quint8 t = 0;
            if (!r.readShortView(name))
                return StepShort;
            if (name.isEmpty())
                return StepOk;
            if (!r.readByte(t))
                return StepShort;
            TreeValue member;
            const StepResult m = stepValue(r, t, v ? &member : nullptr, depth + 1);
            if (m != StepOk)
                return m;
            if (v)
                v->members.emplace_back(fromCp1252(name.data(), name.size()), std::move(member));
        }
    default:
        return StepBadType;
    }
}

class Scanner {
public:
    Scanner(const QByteArray& bytes, TreeStreamIndex& out, TreeClassCheck check, const TreeStreamLimits& limits,
            bool typed, TreeStreamSink* sink = nullptr)
        : r(bytes), out(out), classCheck(check), limits(limits), typed(typed), sink(sink) {}

    // With a sink the nodes go to it as they are checked and no entries are kept.
    bool scanLevel(int depth) { return sink ? scanLevelTo(depth) : scanLevelIndexed(depth); }

    bool scanLevelIndexed(int depth) {
        if (depth > limits.maxDepth)
            return fail(QStringLiteral("Tree nesting too deep"));
        qint32 count = 0;
        // Every node entry takes at least 6 bytes (name, child count, end byte). Nothing is
        // reserved for the count: room grows with the nodes that really follow.
        if (!r.readInt32(count) || count < 0 || count > r.left() / 6)
            return fail(readError());
        // Refused when claimed, not after scanning the nodes up to the limit.
        if (count > limits.maxNodes - qint64(out.entries.size()))
            return fail(QStringLiteral("Too many nodes"));
        for (qint32 i = 0; i < count; ++i) {
            if (qint64(out.entries.size()) >= limits.maxNodes)
                return fail(QStringLiteral("Too many nodes"));
            QByteArrayView name;
            if (!r.readShortView(name))
                return fail(readError());
            const int cls = classIndex(name);
            if (cls < 0)
                return false;
            const size_t self = out.entries.size();
            out.entries.push_back({cls, 0, 0, -1});
            if (!scanLevelIndexed(depth + 1))
                return false;
            out.entries[self].descendants = qint32(out.entries.size() - self - 1);
            out.entries[self].properties = qint32(r.pos());
            if (!scanProperties())
                return false;
            if (hasRecord[size_t(cls)]) {
                out.entries[self].data = qint32(r.pos());
                for (int f = 0; f < kRecordFieldCount; ++f)
                    if (!r.skipLongString())
                        return fail(readError());
            }
        }
        return true;
    }

    // The same checks in the same order as scanLevelIndexed, each node told to the sink.
    bool scanLevelTo(int depth) {
        if (depth > limits.maxDepth)
            return fail(QStringLiteral("Tree nesting too deep"));
        qint32 count = 0;
        if (!r.readInt32(count) || count < 0 || count > r.left() / 6)
            return fail(readError());
        if (count > limits.maxNodes - nodes)
            return fail(QStringLiteral("Too many nodes"));
        for (qint32 i = 0; i < count; ++i) {
            if (nodes >= limits.maxNodes)
                return fail(QStringLiteral("Too many nodes"));
            QByteArrayView name;
            if (!r.readShortView(name))
                return fail(readError());
            const int cls = classIndex(name);
            if (cls < 0)
                return false;
            ++nodes;
            sink->beginNode(cls, out.classes[cls]);
            if (!scanLevelTo(depth + 1) || !scanProperties())
                return false;
            if (hasRecord[size_t(cls)]) {
                // Left unset until read: clearing them first cost as much as reading them.
                union Fields {
                    Fields() {}
                    QByteArrayView at[kRecordFieldCount];
                } fields;
                if (!r.readAllLongViews(fields.at, kRecordFieldCount))
                    return fail(readError());
                sink->record(fields.at);
            }
            sink->endNode();
        }
        return true;
    }

    bool scanProperties() {
        for (;;) {
            quint8 index = 0;
            quint8 type = 0;
            if (!r.readByte(index))
                return fail(readError());
            if (index == 254)
                return true;
            if (!r.readByte(type))
                return fail(readError());
            if (typed && !typeFits(index, type))
                return fail(QStringLiteral("Invalid property type"));
            const qsizetype value = r.pos();
            // Texts (every node's Text record) need no general step.
            if (type == tvString || type == tvStringOld) {
                if (!r.skipShortString())
                    return fail(readError());
            } else {
                const StepResult v = stepValue(r, type, nullptr, 0);
                if (v != StepOk)
                    return fail(v == StepBadType ? QStringLiteral("Invalid property type") : readError());
            }
            if (sink) {
                ByteReader at(bytes, value);
                sink->property(index, type, at);
            }
        }
    }

    int classIndex(QByteArrayView name) {
        // Nodes mostly repeat the class before them.
        if (lastClass >= 0 && sameBytes(rawClasses[lastClass], name))
            return lastClass;
        for (qsizetype i = 0; i < rawClasses.size(); ++i)
            if (sameBytes(rawClasses[i], name))
                return lastClass = int(i);
        const QString text = fromCp1252(name.data(), name.size());
        if (!classCheck(text)) {
            fail(QStringLiteral("Class %1 not found").arg(text));
            return -1;
        }
        rawClasses.push_back(name.toByteArray());
        out.classes << text;
        hasRecord.push_back(treeClassHasRecord(text));
        return lastClass = int(rawClasses.size() - 1);
    }

    static bool sameBytes(const QByteArray& a, QByteArrayView b) {
        const qsizetype n = b.size();
        if (a.size() != n)
            return false;
        // Class names are mostly 8 to 16 bytes: two overlapping words, without a library call.
        if (n >= 8 && n <= 16) {
            quint64 x[2], y[2];
            std::memcpy(&x[0], a.constData(), 8);
            std::memcpy(&x[1], a.constData() + n - 8, 8);
            std::memcpy(&y[0], b.data(), 8);
            std::memcpy(&y[1], b.data() + n - 8, 8);
            return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
        }
        return n == 0 || std::memcmp(a.constData(), b.data(), size_t(n)) == 0;
    }

    bool fail(const QString& e) {
        if (error.isEmpty())
            error = e;
        return false;
    }
    static QString readError() { return QStringLiteral("Stream read error"); }

    ByteReader r;
    TreeStreamIndex& out;
    TreeClassCheck classCheck;
    TreeStreamLimits limits;
    bool typed;
    TreeStreamSink* sink;
    qint64 nodes = 0; // told to the sink
    const QByteArray& bytes = out.bytes;
    QList<QByteArray> rawClasses;
    int lastClass = -1;
    std::vector<bool> hasRecord;
    QString error;
};

void writeValue(ByteWriter& w, const TreeValue& v) {
    const quint8 type = v.type == tvStringOld ? quint8(tvString) : v.type;
    switch (type) {
    case tvBoolean:
        w.writeByte(v.boolean ? 1 : 0);
        break;
    case tvInteger:
        w.writeInt32(v.integer);
        break;
    case tvEnum:
    case tvString:
        w.writeShortString(toCp1252(v.text));
        break;
    case tvSet:
        for (const QString& m : v.set)
            w.writeShortString(toCp1252(m));
        w.writeShortString({});
        break;
    case tvObject:
        for (const auto& [name, member] : v.members) {
            w.writeShortString(toCp1252(name));
            w.writeByte(member.type == tvStringOld ? quint8(tvString) : member.type);
            writeValue(w, member);
        }
        w.writeShortString({});
        break;
    default:
        break;
    }
}

void writeLevel(ByteWriter& w, const std::vector<TreeStreamNode>& nodes) {
    w.writeInt32(static_cast<qint32>(nodes.size()));
    for (const TreeStreamNode& n : nodes) {
        w.writeShortString(n.className == QLatin1String("TDCTreeNode") ? QByteArray() : toCp1252(n.className));
        writeLevel(w, n.children);
        for (const TreeProperty& p : n.properties) {
            w.writeByte(p.index);
            w.writeByte(p.value.type == tvStringOld ? quint8(tvString) : p.value.type);
            writeValue(w, p.value);
        }
        w.writeByte(254);
        if (treeClassHasRecord(n.className)) {
            for (int f = 0; f < kRecordFieldCount; ++f)
                w.writeLongString(n.record ? toCp1252(n.record->value(f)) : QByteArray());
        }
    }
}

} // namespace

bool readTreeValue(ByteReader& r, quint8 type, TreeValue& v) {
    v = TreeValue();
    return stepValue(r, type, &v, 0) == StepOk;
}

void writeTreeValue(ByteWriter& w, const TreeValue& v) {
    writeValue(w, v);
}

bool skipTreeValue(ByteReader& r, quint8 type) {
    return stepValue(r, type, nullptr, 0) == StepOk;
}

TreeStreamResult scanTreeStream(const QByteArray& bytes, TreeStreamSink& sink, TreeClassCheck classCheck,
                                const TreeStreamLimits& limits, bool typedProperties) {
    TreeStreamResult result;
    if (bytes.isEmpty()) {
        result.ok = true;
        return result;
    }
    // Only the stream and the class names: the nodes go to the sink.
    TreeStreamIndex names;
    names.bytes = bytes;
    Scanner scanner(names.bytes, names, classCheck ? classCheck : defaultTreeClassCheck, limits, typedProperties,
                    &sink);
    qint16 header = 0;
    if (!scanner.r.readInt16(header))
        scanner.fail(Scanner::readError());
    else
        scanner.scanLevel(0);
    result.ok = scanner.error.isEmpty();
    result.error = scanner.error;
    return result;
}

TreeStreamResult scanTreeStream(const QByteArray& bytes, TreeStreamIndex& out, TreeClassCheck classCheck,
                                const TreeStreamLimits& limits, bool typedProperties) {
    TreeStreamResult result;
    out = TreeStreamIndex();
    if (bytes.isEmpty()) {
        result.ok = true;
        return result;
    }
    out.bytes = bytes;
    Scanner scanner(out.bytes, out, classCheck ? classCheck : defaultTreeClassCheck, limits, typedProperties);
    qint16 header = 0;
    // The end byte is written but not read.
    if (!scanner.r.readInt16(header))
        scanner.fail(Scanner::readError());
    else
        scanner.scanLevel(0);
    if (!scanner.error.isEmpty()) {
        result.error = scanner.error;
        out = TreeStreamIndex();
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

// The model of entries [first, end) of a checked stream, one level.
size_t buildLevel(const TreeStreamIndex& index, size_t at, size_t end, std::vector<TreeStreamNode>& out) {
    while (at < end) {
        const TreeStreamEntry& e = index.entries[at];
        TreeStreamNode node;
        node.className = index.classes[e.classIndex];
        const size_t next = at + 1 + size_t(e.descendants);
        buildLevel(index, at + 1, next, node.children);
        ByteReader r(index.bytes, e.properties);
        for (;;) {
            quint8 propIndex = 0;
            quint8 type = 0;
            if (!r.readByte(propIndex) || propIndex == 254 || !r.readByte(type))
                break;
            TreeProperty p;
            p.index = propIndex;
            readTreeValue(r, type, p.value);
            node.properties.push_back(std::move(p));
        }
        if (e.data >= 0) {
            ByteReader d(index.bytes, e.data);
            QStringList record;
            for (int f = 0; f < kRecordFieldCount; ++f) {
                QString text;
                d.readLongText(text);
                record << std::move(text);
            }
            node.record = std::move(record);
        }
        out.push_back(std::move(node));
        at = next;
    }
    return at;
}

} // namespace

TreeStreamResult readTreeStream(const QByteArray& bytes, TreeStream& out, TreeClassCheck classCheck,
                                const TreeStreamLimits& limits) {
    out.nodes.clear();
    TreeStreamIndex index;
    const TreeStreamResult result = scanTreeStream(bytes, index, classCheck, limits);
    if (result.ok)
        buildLevel(index, 0, index.entries.size(), out.nodes);
    return result;
}

TreeStreamResult readTreeStreamTops(const QByteArray& bytes, const std::function<void(const TreeStream&)>& eachTop,
                                    TreeClassCheck classCheck, const TreeStreamLimits& limits) {
    TreeStreamIndex index;
    const TreeStreamResult result = scanTreeStream(bytes, index, classCheck, limits);
    if (!result.ok)
        return result;
    TreeStream one;
    for (size_t at = 0; at < index.entries.size();) {
        const size_t next = at + 1 + size_t(index.entries[at].descendants);
        one.nodes.clear();
        buildLevel(index, at, next, one.nodes);
        eachTop(one);
        at = next;
    }
    return result;
}

QByteArray writeTreeStream(const TreeStream& stream) {
    ByteWriter w;
    w.writeInt16(256);
    writeLevel(w, stream.nodes);
    w.writeByte(254);
    return std::move(w.data());
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// Tree files are read whole into memory up to this size; a larger one is read by libzip from disk.
constexpr qint64 kWholeTreeFile = 64 * 1024 * 1024;

bool isZipHead(const QByteArray& head) {
    return head.size() >= 2 && (head[0] == 'P' || head[0] == 'p') && (head[1] == 'K' || head[1] == 'k');
}

// A stream entry larger than this has its top level judged before it is inflated whole: a small
// file can inflate to hundreds of megabytes of filler, which takes seconds to inflate and check.
constexpr qint64 kJudgedHeadEntry = 16 * 1024 * 1024;

// A stream entry may inflate to this many bytes per byte of its file, or to this size whatever
// the file: real tree files shrink to a fifth or so, and a small file that inflates to hundreds
// of megabytes of near-empty nodes costs seconds and gigabytes before its nodes are counted.
constexpr qint64 kStreamPerFileByte = 64;
constexpr qint64 kStreamAnyFile = 32 * 1024 * 1024;

TreeFileResult streamError(const QString& error) {
    TreeFileResult result;
    result.status = TreeFileStatus::StreamError;
    result.error = error;
    return result;
}

// A stream of size bytes whose first bytes are head: refused when a level on its first path (the
// top level, the first node's children, their first node's children...) claims more nodes than
// any stream may hold or than its size can hold (every node entry takes at least 6 bytes), as
// reading it would refuse it. Children come before a node's properties, so these counts are the
// first bytes of the stream.
std::optional<TreeFileResult> refusedHead(const QByteArray& head, qint64 size) {
    const TreeStreamLimits limits;
    ByteReader r(head, 2);
    for (int depth = 0; depth <= limits.maxDepth; ++depth) {
        qint32 count = 0;
        if (!r.readInt32(count))
            return std::nullopt; // the full read and the scanner judge the rest
        if (count < 0 || qint64(count) > (size - r.pos()) / 6)
            return streamError(QStringLiteral("Stream read error"));
        if (qint64(count) > limits.maxNodes - depth)
            return streamError(QStringLiteral("Too many nodes"));
        QByteArrayView className;
        if (count == 0 || !r.readShortView(className))
            return std::nullopt;
    }
    return std::nullopt;
}

// The same for the first entry of an archive that libzip has open, and its size against the
// size of the file.
std::optional<TreeFileResult> refusedEntryHead(const ZipReader& zip, qint64 fileSize) {
    const QList<ZipEntryInfo> entries = zip.entries();
    if (entries.isEmpty() || entries.first().size <= kJudgedHeadEntry)
        return std::nullopt;
    QByteArray head;
    zip.readStart(0, 4096, head); // empty when the start does not inflate: the full read judges that
    if (auto refused = refusedHead(head, entries.first().size))
        return refused;
    if (!head.isEmpty() && entries.first().size > qMax(kStreamAnyFile, kStreamPerFileByte * fileSize))
        return streamError(QStringLiteral("Stream too large"));
    return std::nullopt;
}

// The first entry and the archive test, by libzip: its verdict and its error text.
template <typename Open> TreeFileResult readTreeZip(Open open, qint64 fileSize, QByteArray& stream) {
    TreeFileResult result;
    ZipReader zip;
    const bool opened = open(zip);
    if (opened) {
        if (auto refused = refusedEntryHead(zip, fileSize))
            return *refused;
    }
    // The first entry is read (and its CRC checked) once; the test covers the others.
    if (!opened || zip.count() < 1 || !zip.readInto(0, stream) || !zip.test(8LL * 1024 * 1024 * 1024, 0)) {
        stream.truncate(0);
        result.status = TreeFileStatus::ZipTestFailed;
        result.error = zip.errorString();
        return result;
    }
    result.status = TreeFileStatus::Ok;
    return result;
}

// Tree files are far below this size.
TreeFileResult tooLarge() {
    TreeFileResult result;
    result.status = TreeFileStatus::StreamError;
    result.error = QStringLiteral("File too large");
    return result;
}

TreeFileResult bareStream(const QByteArray& file, QByteArray& stream) {
    if (file.size() > kZipDefaultMaxMemberSize)
        return tooLarge();
    stream = file;
    TreeFileResult result;
    result.status = TreeFileStatus::Ok;
    return result;
}

} // namespace

TreeFileResult readTreeDataBytes(const QByteArray& file, QByteArray& stream) {
    stream.truncate(0);
    if (!isZipHead(file))
        return bareStream(file, stream);
    // The plain reader where it can; whatever it does not take, or finds damaged, libzip judges.
    PlainZip plain;
    if (plain.parse(file) && !plain.entries().isEmpty() && plain.entries().first().size <= kZipDefaultMaxMemberSize) {
        if (plain.entries().first().size > kJudgedHeadEntry) {
            ZipReader zip;
            if (zip.openData(file)) {
                if (auto refused = refusedEntryHead(zip, file.size()))
                    return *refused;
            }
        }
        // Into the caller's buffer, whose room is reused.
        if (plain.readInto(0, stream) && (plain.entries().size() == 1 || plain.test())) {
            TreeFileResult result;
            result.status = TreeFileStatus::Ok;
            return result;
        }
        stream.truncate(0);
    }
    return readTreeZip([&file](ZipReader& zip) { return zip.openData(file); }, file.size(), stream);
}

TreeFileResult readTreeFileBytes(const QString& path, QByteArray& stream) {
    TreeFileResult result;
    stream.truncate(0); // the caller's buffer is reused when it is large enough
    QFile f(toNativePath(path));
    if (!f.open(QIODevice::ReadOnly)) {
        result.status = TreeFileStatus::OpenFailed;
        result.error = f.errorString();
        return result;
    }
    const qint64 size = f.size();
    if (size <= kWholeTreeFile) {
        const QByteArray file = f.readAll();
        if (f.error() == QFileDevice::NoError)
            return readTreeDataBytes(file, stream);
    }
    if (!isZipHead(f.peek(2)))
        return size > kZipDefaultMaxMemberSize ? tooLarge() : bareStream(f.readAll(), stream);
    f.close();
    return readTreeZip([&path](ZipReader& zip) { return zip.open(path); }, size, stream);
}

bool writeTreeFileBytes(const QString& path, const QByteArray& stream, const QString& comment, QString* error,
                        const QDateTime& modified) {
    const QString entry = QFileInfo(toNativePath(path)).fileName();
    ZipMember member;
    member.name = entry;
    member.data = stream;
    member.modified = modified;
    return writeZipFile(path, {member}, comment, error);
}

bool writeTreeFileAccepted(const QString& path, const QByteArray& stream, const QString& comment, QString* error) {
    if (!writeTreeFileBytes(path, stream, comment, error))
        return false;
    const qint64 size = stream.size();
    if (size <= kJudgedHeadEntry ||
        size <= qMax(kStreamAnyFile, kStreamPerFileByte * QFileInfo(toNativePath(path)).size()))
        return true;
    ZipMember member;
    member.name = QFileInfo(toNativePath(path)).fileName();
    member.data = stream;
    member.stored = true;
    return writeZipFile(path, {member}, comment, error);
}

// ---------------------------------------------------------------------------------------------
// JSON

namespace {

QJsonValue valueToJson(const TreeValue& v) {
    switch (v.type) {
    case tvBoolean:
        return v.boolean;
    case tvInteger:
        return v.integer;
    case tvSet:
        return QJsonArray::fromStringList(v.set);
    case tvObject: {
        QJsonObject o;
        for (const auto& [name, member] : v.members)
            o.insert(name, valueToJson(member));
        return o;
    }
    default:
        return v.text;
    }
}

// Font members in the order they are written.
const char* const kFontMembers[] = {"Charset", "Color", "Height", "Name", "Orientation", "Pitch", "Style"};

bool valueFromJson(const QJsonValue& j, quint8 type, TreeValue& v, QString* error) {
    v = TreeValue();
    v.type = type;
    switch (type) {
    case tvBoolean:
        if (!j.isBool())
            break;
        v.boolean = j.toBool();
        return true;
    case tvInteger:
        if (!j.isDouble())
            break;
        v.integer = j.toInt();
        return true;
    case tvEnum:
    case tvString:
        if (!j.isString())
            break;
        v.text = j.toString();
        return true;
    case tvSet:
        if (!j.isArray())
            break;
        for (const QJsonValue& m : j.toArray())
            v.set << m.toString();
        return true;
    case tvObject: {
        if (!j.isObject())
            break;
        const QJsonObject o = j.toObject();
        for (const char* name : kFontMembers) {
            const QString n = QString::fromLatin1(name);
            if (!o.contains(n))
                continue;
            const QJsonValue m = o.value(n);
            quint8 t = m.isBool() ? tvBoolean : m.isDouble() ? tvInteger : m.isArray() ? tvSet : tvString;
            if (n == QLatin1String("Pitch"))
                t = tvEnum;
            TreeValue member;
            if (!valueFromJson(m, t, member, error))
                return false;
            v.members.emplace_back(n, std::move(member));
        }
        return true;
    }
    default:
        break;
    }
    if (error)
        *error = QStringLiteral("Invalid property value");
    return false;
}

} // namespace

QJsonArray treeStreamToJson(const TreeStream& stream) {
    std::function<QJsonArray(const std::vector<TreeStreamNode>&)> level =
        [&](const std::vector<TreeStreamNode>& nodes) {
            QJsonArray a;
            for (const TreeStreamNode& n : nodes) {
                QJsonObject o;
                o.insert("class", n.className);
                o.insert("text", n.text());
                QJsonObject props;
                for (const TreeProperty& p : n.properties) {
                    const QString name = treePropertyName(p.index);
                    if (!name.isEmpty())
                        props.insert(name, valueToJson(p.value));
                }
                o.insert("props", props);
                if (n.record) {
                    QJsonObject rec;
                    for (int f = 0; f < kRecordFieldCount; ++f)
                        rec.insert(QString::fromLatin1(kRecordNames[f]), n.record->value(f));
                    o.insert("record", rec);
                }
                o.insert("children", level(n.children));
                a.append(o);
            }
            return a;
        };
    return level(stream.nodes);
}

bool treeStreamFromJson(const QJsonArray& json, TreeStream& out, QString* error) {
    std::function<bool(const QJsonArray&, std::vector<TreeStreamNode>&)> level =
        [&](const QJsonArray& a, std::vector<TreeStreamNode>& nodes) {
            for (const QJsonValue& v : a) {
                if (!v.isObject()) {
                    if (error)
                        *error = QStringLiteral("a node must be an object");
                    return false;
                }
                const QJsonObject o = v.toObject();
                TreeStreamNode n;
                n.className = o.value("class").toString();
                const QJsonObject props = o.value("props").toObject();
                // Records in ascending index order, as the writer of the program emits them.
                for (int i = 0; i < tpCount; ++i) {
                    const QString name = treePropertyName(i);
                    if (!props.contains(name))
                        continue;
                    TreeProperty p;
                    p.index = static_cast<quint8>(i);
                    if (!valueFromJson(props.value(name), propertyType(i), p.value, error))
                        return false;
                    n.properties.push_back(std::move(p));
                }
                if (treeClassHasRecord(n.className)) {
                    const QJsonObject rec = o.value("record").toObject();
                    QStringList record;
                    for (int f = 0; f < kRecordFieldCount; ++f)
                        record << rec.value(QString::fromLatin1(kRecordNames[f])).toString();
                    n.record = record;
                }
                if (!level(o.value("children").toArray(), n.children))
                    return false;
                nodes.push_back(std::move(n));
            }
            return true;
        };
    out.nodes.clear();
    return level(json, out.nodes);
}

} // namespace vx
