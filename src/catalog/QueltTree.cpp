/*
 * Registers the catalogue node class with the node-class registry and gives it its stored form.
 * ReadData reads the record's texts as 4-byte little-endian lengths, each followed by that many
 * Windows-1252 bytes. WriteData writes them back through a ByteWriter. The tree class registers
 * the node class, makes it the class of new nodes and casts its items to catalogue nodes.
 * boldGroups marks groups bold.
 */
#include "QueltTree.h"

#include "catalog/TreeStream.h"
#include "platform/Cp1252.h"

#include <QIODevice>

namespace vx {

VX_DEFINE_NODE_CLASS(TQueltTreeNode)

void RegisterQueltTreeNode() {
    if (!FindNodeClass(QStringLiteral("TQueltTreeNode")))
        RegisterNodeClass(TQueltTreeNode::StaticClass());
}

namespace {
// Registered when the program starts, so the tree file reader finds the class by name.
const bool g_registered = (RegisterQueltTreeNode(), true);
} // namespace

void TQueltTreeNode::Assign(const TDCTreeNode& source) {
    TDCTreeNode::Assign(source);
    // For a source of another class AsQuelt gives null, so only the plain node part is copied and
    // this node's record stays as it was.
    if (const auto* q = AsQuelt(&source))
        Record() = q->Record();
}

void TQueltTreeNode::ReadData(QIODevice& stream) {
    QStringList texts;
    for (int i = 0; i < kRecordFieldCount; ++i) {
        // Reading stops at the first incomplete length or out-of-range length; fromTexts treats
        // the texts not read as empty.
        const QByteArray len = stream.read(4);
        if (len.size() != 4)
            break;
        const auto* p = reinterpret_cast<const uchar*>(len.constData());
        // For example, the bytes 05 00 00 00 give n = 5, and FF FF FF FF give -1, which ends the
        // loop.
        const qint32 n = qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
        // A sequential device can only report the bytes already available, so a longer text there
        // also ends the loop.
        const qint64 left = stream.isSequential() ? stream.bytesAvailable() : stream.size() - stream.pos();
        if (n < 0 || n > left)
            break;
        texts << fromCp1252(stream.read(n));
    }
    Record() = QueltRecord::fromTexts(texts);
}

void TQueltTreeNode::WriteData(QIODevice& stream) const {
    ByteWriter w;
    for (const QString& t : Record().toTexts())
        w.writeLongString(toCp1252(t));
    stream.write(w.data());
}

TQueltTree::TQueltTree() {
    // RegisterQueltTreeNode leaves an existing class of that name alone, so calling it here as
    // well as at start-up registers the class once.
    RegisterQueltTreeNode();
    SetNodeClass(TQueltTreeNode::StaticClass());
}

TQueltTreeNode* TQueltTree::GetItem(int index) const {
    return AsQuelt(Items().GetItem(index));
}

TQueltTreeNode* TQueltTree::AddChild(TDCTreeNode* parent, const QString& text) {
    return AsQuelt(Items().InternalAdd(parent, text, naAddChild, nullptr, TQueltTreeNode::StaticClass()));
}

void boldGroups(TQueltTree& list) {
    // Only top-level siblings are visited; groups nested deeper keep their fonts.
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNextSibling()) {
        if (!n->HasChildren())
            continue;
        TDCFont bold = n->GetFont();
        bold.Styles |= TDCFont::fsBold;
        n->SetFont(bold);
    }
}

} // namespace vx
