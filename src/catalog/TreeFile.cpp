// Tree streams and tree files of the tree view control: the tree to the stream model and back.
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "catalog/dcTreeView.h"

#include <functional>

namespace vx {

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

// The value type each property takes; a record of another type is a broken stream.
bool typeFits(int index, quint8 type) {
    switch (index) {
    case tpAllowGrayed:
    case tpExpanded:
    case tpHasChildren:
    case tpParentFont:
    case tpReadOnly:
    case tpParentColor:
        return type == tvBoolean;
    case tpFont:
        return type == tvObject;
    case tpImageIndex:
    case tpOverlayIndex:
    case tpSelectedIndex:
    case tpStateIndex:
    case tpColor:
        return type == tvInteger;
    case tpNodeType:
    case tpState:
        return type == tvEnum;
    case tpText:
        return type == tvString;
    default:
        return true; // RightClickSelect and unknown indexes: read and dropped
    }
}

bool checkTypes(const std::vector<TreeStreamNode>& nodes, QString& error) {
    for (const TreeStreamNode& n : nodes) {
        for (const TreeProperty& p : n.properties) {
            if (!typeFits(p.index, p.value.type)) {
                error = QStringLiteral("Invalid property type");
                return false;
            }
        }
        if (!checkTypes(n.children, error))
            return false;
    }
    return true;
}

bool classKnown(const QString& name) {
    return name.isEmpty() || FindNodeClass(name) != nullptr;
}

void applyProperty(TDCTreeNode* node, const TreeProperty& p) {
    const TreeValue& v = p.value;
    switch (p.index) {
    case tpAllowGrayed:
        node->SetAllowGrayed(v.boolean);
        break;
    case tpExpanded:
        node->SetExpanded(v.boolean);
        break;
    case tpFont: {
        TDCFont f = node->GetFont();
        applyFont(f, v);
        node->SetFont(f);
        break;
    }
    case tpHasChildren:
        node->SetHasChildren(v.boolean);
        break;
    case tpImageIndex:
        node->SetImageIndex(v.integer);
        break;
    case tpNodeType: {
        const int t = enumIndex(v.text, kNodeTypes, 3);
        if (t >= 0)
            node->SetNodeType(TDCNodeType(t));
        break;
    }
    case tpOverlayIndex:
        node->SetOverlayIndex(v.integer);
        break;
    case tpParentFont:
        node->SetParentFont(v.boolean);
        break;
    case tpReadOnly:
        node->SetReadOnly(v.boolean);
        break;
    case tpSelectedIndex:
        node->SetSelectedIndex(v.integer);
        break;
    case tpState: {
        const int s = enumIndex(v.text, kStates, 3);
        if (s >= 0)
            node->SetState(TCheckBoxState(s));
        break;
    }
    case tpStateIndex:
        node->SetStateIndex(v.integer);
        break;
    case tpText:
        node->SetText(v.text);
        break;
    case tpColor:
        node->SetColor(v.integer);
        break;
    case tpParentColor:
        node->SetParentColor(v.boolean);
        break;
    default:
        break; // RightClickSelect names no node property; unknown indexes are dropped
    }
}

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
    std::function<void(TDCTreeNode*, const std::vector<TreeStreamNode>&)> level =
        [&](TDCTreeNode* parent, const std::vector<TreeStreamNode>& nodes) {
            for (const TreeStreamNode& n : nodes) {
                // The class read becomes the tree's node class, and stays so after the load.
                const TDCTreeNodeClass cls =
                    n.className.isEmpty() ? TDCTreeNode::StaticClass() : FindNodeClass(n.className);
                SetNodeClass(cls);
                TDCTreeNode* node = Items().InternalAdd(parent, QString(), naAddChild, nullptr, cls);
                level(node, n.children);
                for (const TreeProperty& p : n.properties)
                    applyProperty(node, p);
                if (n.record) {
                    if (TQueltTreeNode* q = AsQuelt(node))
                        q->Record() = QueltRecord::fromTexts(*n.record);
                }
            }
        };
    Items().Clear();
    TTreeUpdate update(Items());
    Items().Clear();
    level(nullptr, stream.nodes);
}

QByteArray TDCCustomTreeView::SaveToStream() {
    return writeTreeStream(ToTreeStream());
}

TreeStreamResult TDCCustomTreeView::LoadFromStream(const QByteArray& bytes) {
    TreeStream stream;
    TreeStreamResult r = readTreeStream(bytes, stream, classKnown);
    if (r.ok && !checkTypes(stream.nodes, r.error))
        r.ok = false;
    // The whole stream is checked before the tree changes: a bad stream leaves the tree as it was.
    if (r.ok)
        AssignTreeStream(stream);
    return r;
}

bool TDCCustomTreeView::SaveToFile(const QString& fileName, const QString& comment, QString* error) {
    return writeTreeFileBytes(fileName, SaveToStream(), comment, error);
}

TreeFileResult TDCCustomTreeView::LoadFromFile(const QString& fileName) {
    QByteArray bytes;
    TreeFileResult r = readTreeFileBytes(fileName, bytes);
    if (!r.ok())
        return r;
    const TreeStreamResult s = LoadFromStream(bytes);
    if (!s.ok) {
        r.status = TreeFileStatus::StreamError;
        r.error = s.error;
    }
    return r;
}

} // namespace vx
