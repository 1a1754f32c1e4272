/*
 * Builds the byte streams that seed the tree fuzz targets. The catalogue is built through the
 * tree's own API and saved with SaveToStream. The property stream is put together directly from
 * stream nodes and written with writeTreeStream. The empty stream writes a default TreeStream.
 * Each function stands alone and returns its bytes.
 */
#pragma once
// Tree streams for the seeds of the tree targets, written by the tree itself and by the stream
// writer: a catalogue, plain nodes with every property type, an empty tree.
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace vxfuzz {

// Data sources, each a check box with documents below it, one group in bold and expanded.
inline QByteArray catalogueStream() {
    using namespace vx;
    TQueltTree tree;
    TQueltTreeNode* group = tree.AddChild(nullptr, "Tessels");
    TDCFont bold;
    bold.Styles = TDCFont::fsBold;
    group->SetFont(bold);
    // The id only advances in the inner loop, so the six documents take ids 10000 to 10005.
    int id = 10000;
    for (const char* source : {"Worldwide", "U.S.", "Canada English"}) {
        TQueltTreeNode* s = tree.AddChild(group, QString::fromLatin1(source));
        s->SetNodeType(ntCheckBox);
        s->SetState(id % 2 ? cbChecked : cbGrayed);
        s->Subscribe_To = true;
        // The first two characters of the source name: "Wo", "U." and "Ca".
        s->Record_ID = QString::fromLatin1(source).left(2);
        for (int i = 0; i < 2; ++i, ++id) {
            TQueltTreeNode* d = tree.AddChild(s, QStringLiteral("Halvor %1 Server").arg(id));
            d->Record_ID = QString::number(id);
            // For 10000, 10000 % 7 gives version 4.
            d->Version = id % 7;
            // For 10000, 10000 % 365 = 145, so the value is 40145.25.
            d->Last_Modified = 40000 + id % 365 + 0.25;
            d->Filename = QString::number(id) + "_div.KV";
            d->Signature = QString::number(id * 3);
            // Only 10002 and 10005 divide by 3, so two documents are marked discontinued.
            d->Discontinued = id % 3 == 0;
        }
    }
    // Expanded once its children exist, so the saved stream carries an expanded group with
    // content.
    group->Expand(true);
    return tree.SaveToStream();
}

inline QByteArray propertyStream() {
    using namespace vx;
    TreeStreamNode leaf;
    // The leaf is reused below: twice as a child of the node and once at top level.
    leaf.properties = {{tpText, TreeValue::ofString("leaf")}, {tpReadOnly, TreeValue::ofBool(true)}};
    TreeStreamNode node;
    TreeValue font;
    font.type = tvObject;
    // The font is an object value whose members mix int, string, enum and set values.
    font.members = {{"Charset", TreeValue::ofInt(1)},           {"Color", TreeValue::ofInt(-16777208)},
                    {"Height", TreeValue::ofInt(-11)},          {"Name", TreeValue::ofString("MS Sans Serif")},
                    {"Pitch", TreeValue::ofEnum("fpVariable")}, {"Style", TreeValue::ofSet({"fsBold", "fsItalic"})}};
    // One node carries bool, int, enum, object and string properties together.
    node.properties = {{tpAllowGrayed, TreeValue::ofBool(true)},
                       {tpExpanded, TreeValue::ofBool(true)},
                       {tpFont, font},
                       {tpHasChildren, TreeValue::ofBool(true)},
                       {tpImageIndex, TreeValue::ofInt(3)},
                       {tpNodeType, TreeValue::ofEnum("ntRadioButton")},
                       {tpOverlayIndex, TreeValue::ofInt(-1)},
                       {tpParentFont, TreeValue::ofBool(false)},
                       {tpSelectedIndex, TreeValue::ofInt(4)},
                       {tpState, TreeValue::ofEnum("cbGrayed")},
                       {tpStateIndex, TreeValue::ofInt(2)},
                       {tpText, TreeValue::ofString("node")},
                       {tpRightClickSelect, TreeValue::ofBool(false)},
                       {tpColor, TreeValue::ofInt(0x2C2C2C)},
                       {tpParentColor, TreeValue::ofBool(false)}};
    node.children = {leaf, leaf};
    TreeStreamNode record;
    record.className = "TQueltTreeNode";
    record.properties = {{tpText, TreeValue::ofString("record")}};
    // A record node gives the class name explicitly and carries fourteen record strings, one of
    // them empty.
    record.record = QStringList{"8", "3", "40938.5", "a.KV", "a.html", "0", "0", "1", "1", "0", "1", "", "7", "12345"};
    node.children.push_back(record);
    TreeStream s;
    // Two top-level nodes: the node with its three children, then a bare leaf.
    s.nodes = {node, leaf};
    return writeTreeStream(s);
}

inline QByteArray emptyStream() {
    // A default TreeStream, written as it is.
    return vx::writeTreeStream(vx::TreeStream());
}

} // namespace vxfuzz
