// Tree streams and tree files of the tree view control: the tree to the stream model and back.
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "catalog/dcTreeView.h"
#include "platform/Prefault.h"

#include <functional>
#include <mutex>
#include <utility>

namespace vx {

void setLoadedText(TDCTreeNode* node, TextArena& texts, QByteArrayView cp1252) {
    QString& current = node->m_text;
    if (!current.isNull() || cp1252.isEmpty()) {
        node->SetText(texts.text(cp1252));
        return;
    }
    // A text that is not empty differs from the null text of a node just made.
    texts.assign(current, cp1252);
    node->textChanged();
}

namespace {

const char* const kNodeTypes[] = {"ntNone", "ntCheckBox", "ntRadioButton"};
const char* const kStates[] = {"cbUnchecked", "cbChecked", "cbGrayed"};
const char* const kPitches[] = {"fpDefault", "fpVariable", "fpFixed"};
const char* const kStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

int enumIndex(const QString& name, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        if (name == QLatin1String(names[i]))
            return i;
    }
    return -1;
}

TreeValue fontValue(const TDCFont& f) {
    TreeValue v;
    v.type = tvObject;
    v.members.emplace_back(QStringLiteral("Charset"), TreeValue::ofInt(f.Charset));
    v.members.emplace_back(QStringLiteral("Color"), TreeValue::ofInt(f.Color));
    v.members.emplace_back(QStringLiteral("Height"), TreeValue::ofInt(f.Height));
    v.members.emplace_back(QStringLiteral("Name"), TreeValue::ofString(f.Name));
    if (f.Orientation != 0)
        v.members.emplace_back(QStringLiteral("Orientation"), TreeValue::ofInt(f.Orientation));
    if (f.Pitch != TDCFont::fpDefault)
        v.members.emplace_back(QStringLiteral("Pitch"), TreeValue::ofEnum(QLatin1String(kPitches[f.Pitch])));
    QStringList styles;
    for (int i = 0; i < 4; ++i) {
        if (f.Styles & (1u << i))
            styles << QLatin1String(kStyles[i]);
    }
    v.members.emplace_back(QStringLiteral("Style"), TreeValue::ofSet(styles));
    return v;
}

// Applies the stored members to a font; unknown members and names are ignored.
void applyFont(TDCFont& f, const TreeValue& v) {
    for (const auto& [name, m] : v.members) {
        if (name == QLatin1String("Charset") && m.type == tvInteger)
            f.Charset = m.integer;
        else if (name == QLatin1String("Color") && m.type == tvInteger)
            f.Color = m.integer;
        else if (name == QLatin1String("Height") && m.type == tvInteger)
            f.Height = m.integer;
        else if (name == QLatin1String("Name") && m.type == tvString)
            f.Name = m.text;
        else if (name == QLatin1String("Orientation") && m.type == tvInteger)
            f.Orientation = m.integer;
        else if (name == QLatin1String("Pitch") && m.type == tvEnum) {
            const int p = enumIndex(m.text, kPitches, 3);
            if (p >= 0)
                f.Pitch = TDCFont::TFontPitch(p);
        } else if (name == QLatin1String("Style") && m.type == tvSet) {
            quint8 bits = 0;
            for (const QString& s : m.set) {
                const int b = enumIndex(s, kStyles, 4);
                if (b >= 0)
                    bits |= quint8(1u << b);
            }
            f.Styles = bits;
        }
    }
}

bool classKnown(const QString& name) {
    return name.isEmpty() || FindNodeClass(name) != nullptr;
}

// The index of a stored enumeration name, compared as stored.
int enumIndex(QByteArrayView name, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        if (name == QByteArrayView(names[i]))
            return i;
    }
    return -1;
}

// Applies one property record of a checked stream (types already match their properties)
// through the property's setter, with all its effects.
void applyProperty(TDCTreeNode* node, quint8 index, quint8 type, ByteReader& r, TextArena& texts) {
    quint8 b = 0;
    qint32 i = 0;
    QByteArrayView name;
    switch (index) {
    case tpAllowGrayed:
        r.readByte(b);
        node->SetAllowGrayed(b != 0);
        break;
    case tpExpanded:
        r.readByte(b);
        node->SetExpanded(b != 0);
        break;
    case tpFont: {
        TreeValue v;
        readTreeValue(r, type, v);
        TDCFont f = node->GetFont();
        applyFont(f, v);
        node->SetFont(f);
        break;
    }
    case tpHasChildren:
        r.readByte(b);
        // The children are in place already; a node that has some can always be expanded.
        node->SetHasChildren(b != 0 || node->GetFirstChild());
        break;
    case tpImageIndex:
        r.readInt32(i);
        node->SetImageIndex(i);
        break;
    case tpNodeType: {
        r.readShortView(name);
        const int t = enumIndex(name, kNodeTypes, 3);
        if (t >= 0)
            node->SetNodeType(TDCNodeType(t));
        break;
    }
    case tpOverlayIndex:
        r.readInt32(i);
        node->SetOverlayIndex(i);
        break;
    case tpParentFont:
        r.readByte(b);
        node->SetParentFont(b != 0);
        break;
    case tpReadOnly:
        r.readByte(b);
        node->SetReadOnly(b != 0);
        break;
    case tpSelectedIndex:
        r.readInt32(i);
        node->SetSelectedIndex(i);
        break;
    case tpState: {
        r.readShortView(name);
        const int st = enumIndex(name, kStates, 3);
        if (st >= 0)
            node->SetState(TCheckBoxState(st));
        break;
    }
    case tpStateIndex:
        r.readInt32(i);
        node->SetStateIndex(i);
        break;
    case tpText: {
        QByteArrayView text;
        r.readShortView(text);
        setLoadedText(node, texts, text);
        break;
    }
    case tpColor:
        r.readInt32(i);
        node->SetColor(i);
        break;
    case tpParentColor:
        r.readByte(b);
        node->SetParentColor(b != 0);
        break;
    default:
        skipTreeValue(r, type); // RightClickSelect names no node property; unknown indexes are dropped
        break;
    }
}

// Builds the nodes of entries [at, end) of a checked stream under parent. Handlers fire on the
// way (OnAfterInsert, expand and state events) and may delete nodes: an entry whose node or
// parent went is skipped with its subtree.
void buildNodes(TDCCustomTreeView& tree, const TreeStreamIndex& index, const std::vector<TDCTreeNodeClass>& classes,
                size_t at, size_t end, TDCTreeNode* parent, TextArena& texts) {
    TDCNodeRef owner(&tree, parent);
    while (at < end && (owner || !parent)) {
        const TreeStreamEntry& e = index.entries[at];
        const size_t next = at + 1 + size_t(e.descendants);
        // The class read becomes the tree's node class, and stays so after the load.
        const TDCTreeNodeClass cls = classes[size_t(e.classIndex)];
        tree.SetNodeClass(cls);
        TDCNodeRef node(&tree, tree.Items().InternalAdd(owner, QString(), naAddChild, nullptr, cls));
        if (node)
            buildNodes(tree, index, classes, at + 1, next, node, texts);
        ByteReader r(index.bytes, e.properties);
        quint8 propIndex = 0;
        quint8 type = 0;
        while (node && r.readByte(propIndex) && propIndex != 254 && r.readByte(type))
            applyProperty(node, propIndex, type, r, texts);
        if (node && e.data >= 0) {
            // Catalogue nodes are nearly all of that exact class: no cast to look it up.
            TQueltTreeNode* q =
                cls == TQueltTreeNode::StaticClass() ? static_cast<TQueltTreeNode*>(node.get()) : AsQuelt(node);
            if (q) {
                ByteReader d(index.bytes, e.data);
                q->Record().readStream(d, &texts);
            }
        }
        at = next;
    }
}

// Builds the nodes of a stream as it is checked, in the order buildNodes builds them: for a tree
// whose load fires no handler, so that nothing but the nodes shows when the stream turns out bad.
// A tree that tells handlers of expansion has a stored expansion left for the checked-first route:
// the builder only notes that it met one.
class NodeBuilder final : public TreeStreamSink {
public:
    NodeBuilder(TDCCustomTreeView& tree, const QByteArray& bytes, bool deferExpansion)
        : m_tree(tree), m_deferExpansion(deferExpansion), m_texts(bytes) {}
    bool deferred() const { return m_deferred; }

    void beginNode(int classIndex, const QString& className) override {
        // Classes are numbered as they are met.
        if (size_t(classIndex) == m_classes.size())
            m_classes.push_back(className.isEmpty() ? TDCTreeNode::StaticClass() : FindNodeClass(className));
        const TDCTreeNodeClass cls = m_classes[size_t(classIndex)];
        m_tree.SetNodeClass(cls);
        TDCTreeNode* parent = m_open.empty() ? nullptr : m_open.back().node;
        m_open.push_back({m_tree.Items().InternalAdd(parent, QString(), naAddChild, nullptr, cls), cls});
    }
    void property(quint8 index, quint8 type, ByteReader& r) override {
        if (index == tpExpanded && m_deferExpansion) {
            m_deferred = true;
            return;
        }
        applyProperty(m_open.back().node, index, type, r, m_texts);
    }
    void record(const QByteArrayView* fields) override {
        const Open& o = m_open.back();
        TQueltTreeNode* q =
            o.cls == TQueltTreeNode::StaticClass() ? static_cast<TQueltTreeNode*>(o.node) : AsQuelt(o.node);
        if (q)
            q->Record().readFields(fields, &m_texts);
    }
    void endNode() override { m_open.pop_back(); }

private:
    struct Open {
        TDCTreeNode* node;
        TDCTreeNodeClass cls;
    };
    TDCCustomTreeView& m_tree;
    const bool m_deferExpansion;
    bool m_deferred = false;
    std::vector<TDCTreeNodeClass> m_classes;
    std::vector<Open> m_open; // the node being built and its ancestors
    TextArena m_texts;
};

} // namespace

TreeStream TDCCustomTreeView::ToTreeStream() {
    std::function<void(TDCTreeNode*, std::vector<TreeStreamNode>&)> level = [&](TDCTreeNode* parent,
                                                                                std::vector<TreeStreamNode>& out) {
        out.reserve(static_cast<size_t>(parent->GetCount()));
        for (TDCTreeNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
            TreeStreamNode n;
            const TDCTreeNodeClass cls = c->ClassType();
            n.className = cls == TDCTreeNode::StaticClass() ? QString() : QString::fromLatin1(cls->name);
            PrepareNode(c);
            level(c, n.children);
            auto add = [&n](quint8 index, TreeValue v) { n.properties.push_back({index, std::move(v)}); };
            if (c->AllowGrayed())
                add(tpAllowGrayed, TreeValue::ofBool(true));
            if (c->Expanded())
                add(tpExpanded, TreeValue::ofBool(true));
            if (!c->ParentFont() && c->HasOwnFont())
                add(tpFont, fontValue(c->GetFont()));
            if (c->HasChildren())
                add(tpHasChildren, TreeValue::ofBool(true));
            if (c->ImageIndex() != 0)
                add(tpImageIndex, TreeValue::ofInt(c->ImageIndex()));
            if (c->NodeType() != ntNone)
                add(tpNodeType, TreeValue::ofEnum(QLatin1String(kNodeTypes[c->NodeType()])));
            if (c->OverlayIndex() != -1)
                add(tpOverlayIndex, TreeValue::ofInt(c->OverlayIndex()));
            if (!c->ParentFont())
                add(tpParentFont, TreeValue::ofBool(false));
            if (c->ReadOnly())
                add(tpReadOnly, TreeValue::ofBool(true));
            if (c->SelectedIndex() != 0)
                add(tpSelectedIndex, TreeValue::ofInt(c->SelectedIndex()));
            if (c->State() != cbUnchecked)
                add(tpState, TreeValue::ofEnum(QLatin1String(kStates[c->State()])));
            if (c->StateIndex() != -1)
                add(tpStateIndex, TreeValue::ofInt(c->StateIndex()));
            add(tpText, TreeValue::ofString(c->Text()));
            if (!c->ParentColor() && c->Color() != TDCColors::clWindow)
                add(tpColor, TreeValue::ofInt(c->Color()));
            if (!c->ParentColor())
                add(tpParentColor, TreeValue::ofBool(false));
            if (const TQueltTreeNode* q = AsQuelt(c))
                n.record = q->Record().toTexts();
            else if (treeClassHasRecord(n.className))
                n.record = QueltRecord().toTexts();
            out.push_back(std::move(n));
        }
    };
    TreeStream s;
    level(Root(), s.nodes);
    return s;
}

void TDCCustomTreeView::AssignTreeStream(const TreeStream& stream) {
    TreeStreamIndex index;
    if (scanTreeStream(writeTreeStream(stream), index, classKnown, kTreeLimits, true).ok)
        AssignTreeIndex(index);
}

void TDCCustomTreeView::AssignTreeIndex(const TreeStreamIndex& index) {
    std::vector<TDCTreeNodeClass> classes;
    classes.reserve(size_t(index.classes.size()));
    for (const QString& name : index.classes)
        classes.push_back(name.isEmpty() ? TDCTreeNode::StaticClass() : FindNodeClass(name));
    Items().Clear();
    TTreeUpdate update(Items());
    Items().Clear();
    TextArena texts(index.bytes);
    buildNodes(*this, index, classes, 0, index.entries.size(), nullptr, texts);
}

namespace {

void writeDate(ByteWriter& w, TDateTime value) {
    char bytes[32];
    const int n = dateToRecordBytes(value, bytes);
    if (n >= 0)
        w.writeLongString(QByteArrayView(bytes, n));
    else
        w.writeLongText(dateToRecordText(value));
}

// Writes the level of parent's children straight from the nodes, byte for byte as
// writeTreeStream(ToTreeStream()) would, without a model in between.
void writeNodes(TDCCustomTreeView& tree, TDCTreeNode* parent, ByteWriter& w,
                const std::function<void(TDCTreeNode*)>& prepare) {
    w.writeInt32(parent->GetCount());
    for (TDCTreeNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
        const TDCTreeNodeClass cls = c->ClassType();
        w.writeShortString(cls == TDCTreeNode::StaticClass() ? QByteArrayView() : QByteArrayView(cls->name));
        prepare(c);
        writeNodes(tree, c, w, prepare);
        auto record = [&w](quint8 index, quint8 type) {
            w.writeByte(index);
            w.writeByte(type);
        };
        auto flag = [&](quint8 index, bool value) {
            record(index, tvBoolean);
            w.writeByte(value ? 1 : 0);
        };
        auto integer = [&](quint8 index, qint32 value) {
            record(index, tvInteger);
            w.writeInt32(value);
        };
        auto enumeration = [&](quint8 index, const char* name) {
            record(index, tvEnum);
            w.writeShortString(QByteArrayView(name));
        };
        if (c->AllowGrayed())
            flag(tpAllowGrayed, true);
        if (c->Expanded())
            flag(tpExpanded, true);
        if (!c->ParentFont() && c->HasOwnFont()) {
            record(tpFont, tvObject);
            writeTreeValue(w, fontValue(c->GetFont()));
        }
        if (c->HasChildren())
            flag(tpHasChildren, true);
        if (c->ImageIndex() != 0)
            integer(tpImageIndex, c->ImageIndex());
        if (c->NodeType() != ntNone)
            enumeration(tpNodeType, kNodeTypes[c->NodeType()]);
        if (c->OverlayIndex() != -1)
            integer(tpOverlayIndex, c->OverlayIndex());
        if (!c->ParentFont())
            flag(tpParentFont, false);
        if (c->ReadOnly())
            flag(tpReadOnly, true);
        if (c->SelectedIndex() != 0)
            integer(tpSelectedIndex, c->SelectedIndex());
        if (c->State() != cbUnchecked)
            enumeration(tpState, kStates[c->State()]);
        if (c->StateIndex() != -1)
            integer(tpStateIndex, c->StateIndex());
        record(tpText, tvString);
        w.writeShortText(c->Text());
        if (!c->ParentColor() && c->Color() != TDCColors::clWindow)
            integer(tpColor, c->Color());
        if (!c->ParentColor())
            flag(tpParentColor, false);
        w.writeByte(254);
        const bool hasRecord =
            cls == TQueltTreeNode::StaticClass() ||
            (cls != TDCTreeNode::StaticClass() && treeClassHasRecord(QString::fromLatin1(cls->name)));
        if (hasRecord) {
            static const QueltRecord none;
            const TQueltTreeNode* q = AsQuelt(c);
            const QueltRecord& r = q ? q->Record() : none;
            w.writeLongText(r.Record_ID);
            w.writeLongNumber(r.Version);
            writeDate(w, r.Last_Modified);
            w.writeLongText(r.Filename);
            w.writeLongText(r.Primary_Filename);
            w.writeLongString(r.Discontinued ? "1" : "0");
            writeDate(w, r.Discontinued_Date);
            w.writeLongString(r.Download ? "1" : "0");
            w.writeLongString(r.Search ? "1" : "0");
            w.writeLongString(r.Search_Match ? "1" : "0");
            w.writeLongString(r.Subscribe_To ? "1" : "0");
            w.writeLongText(r.Action);
            w.writeLongNumber(r.Viewer_Version);
            w.writeLongText(r.Signature);
        }
    }
}

// The whole stream of a tree: header, the top level, end byte.
void writeNodeStream(TDCCustomTreeView& tree, ByteWriter& w, const std::function<void(TDCTreeNode*)>& prepare) {
    // Room for every node's texts and its other bytes with some to spare, so a big tree is not
    // copied as the buffer grows (it still grows as needed), backed at once: a search index holds
    // tens of megabytes of texts, and faulting their pages in one by one costs more than writing
    // them.
    qsizetype room = 16;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        room += 256 + n->Text().size();
        if (const TQueltTreeNode* q = AsQuelt(n))
            room += q->Record_ID.size() + q->Filename.size() + q->Primary_Filename.size() + q->Action.size() +
                    q->Signature.size();
    }
    QByteArray& buffer = w.data();
    buffer.reserve(buffer.size() + room);
    prefault(buffer.data() + buffer.size(), size_t(buffer.capacity() - buffer.size()));
    w.writeInt16(256);
    writeNodes(tree, tree.Root(), w, prepare);
    w.writeByte(254);
}

// The stream buffer of the process's last tree file, kept for its next one on whichever thread: a
// fresh buffer costs a page fault per 4 KB, more than writing or inflating the stream into it, and
// the index thread is a new thread at every run. Larger ones are let go; of two the larger is kept.
constexpr qsizetype kKeptStreamBuffer = 64 * 1024 * 1024;
std::mutex g_streamBufferMutex;
QByteArray g_streamBuffer;

QByteArray takeStreamBuffer() {
    const std::lock_guard lock(g_streamBufferMutex);
    return std::exchange(g_streamBuffer, QByteArray());
}

void keepStreamBuffer(QByteArray&& buffer) {
    if (buffer.capacity() > kKeptStreamBuffer)
        return;
    buffer.truncate(0);
    const std::lock_guard lock(g_streamBufferMutex);
    if (buffer.capacity() > g_streamBuffer.capacity())
        g_streamBuffer = std::move(buffer);
}

} // namespace

QByteArray TDCCustomTreeView::SaveToStream() {
    ByteWriter w;
    writeNodeStream(*this, w, [this](TDCTreeNode* n) { PrepareNode(n); });
    return std::move(w.data());
}

bool TDCCustomTreeView::loadsAsChecked() const {
    // Selection handlers see nothing: a load selects nothing, and an empty tree has no selection
    // for a failed load's clearing to take away. A window is told nothing under the update.
    return !m_root->m_firstChild && !IsSorting() && !OnAfterInsert && !OnDeletion && !OnStateChanging &&
           !OnStateChanged && !OnCheckClick && !OnCompare && !OnCreateNodeClass;
}

TreeStreamResult TDCCustomTreeView::LoadFromStream(const QByteArray& bytes) {
    if (!bytes.isEmpty() && loadsAsChecked()) {
        // An empty tree that no handler of the load watches is built as the stream is checked, in
        // one pass over it; a bad stream takes the nodes made so far away again, and nothing else
        // shows. A stored expansion that handlers would be told of sends the stream the
        // checked-first way.
        const TDCTreeNodeClass nodeClass = NodeClass();
        TreeStreamResult r;
        {
            Items().Clear();
            TTreeUpdate update(Items());
            Items().Clear();
            NodeBuilder builder(*this, bytes, watchesExpansion());
            r = scanTreeStream(bytes, builder, classKnown, kTreeLimits, true);
            if (r.ok && !builder.deferred())
                return r;
            Items().Clear();
            SetNodeClass(nodeClass);
        }
        if (!r.ok)
            return r;
    }
    // The whole stream is checked before the tree changes: a bad stream leaves the tree as it was.
    TreeStreamIndex index;
    const TreeStreamResult r = scanTreeStream(bytes, index, classKnown, kTreeLimits, true);
    if (r.ok)
        AssignTreeIndex(index);
    return r;
}

bool TDCCustomTreeView::SaveToFile(const QString& fileName, const QString& comment, QString* error) {
    ByteWriter w(takeStreamBuffer());
    writeNodeStream(*this, w, [this](TDCTreeNode* n) { PrepareNode(n); });
    const bool ok = writeTreeFileAccepted(fileName, w.data(), comment, error);
    keepStreamBuffer(std::move(w.data()));
    return ok;
}

TreeFileResult TDCCustomTreeView::LoadFromFile(const QString& fileName) {
    QByteArray bytes = takeStreamBuffer();
    TreeFileResult r = readTreeFileBytes(fileName, bytes);
    if (r.ok()) {
        // The nodes keep copies of their texts: the buffer is free again afterwards.
        const TreeStreamResult s = LoadFromStream(bytes);
        if (!s.ok) {
            r.status = TreeFileStatus::StreamError;
            r.error = s.error;
        }
    }
    keepStreamBuffer(std::move(bytes));
    return r;
}

} // namespace vx
