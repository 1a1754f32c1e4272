#pragma once
// Tree streams for the seeds of the tree targets, written by the tree itself and by the stream
// writer: a catalogue ("Catalogs.dat"-like), plain nodes with every property type, an empty tree.
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace vxfuzz {

inline QByteArray catalogueStream() {
    using namespace vx;
    TQueltTree tree;
    TQueltTreeNode* group = tree.AddChild(nullptr, "Data Sources");
    TDCFont bold;
    bold.Pitch = TDCFont::fpVariable;
    bold.Styles = TDCFont::fsBold;
    group->SetFont(bold);
    group->Record_ID = "8";
    TQueltTreeNode* ww = tree.AddChild(group, "Worldwide");
    ww->SetNodeType(ntCheckBox);
    ww->SetState(cbChecked);
    ww->SetImageIndex(1);
    ww->SetSelectedIndex(1);
    ww->Record_ID = "2";
    ww->Version = 12;
    ww->Last_Modified = 40938.25;
    ww->Filename = QString("Worldwide Tessels") + QChar(0xAE);
    ww->Subscribe_To = true;
    ww->Signature = "123456";
    ww->Viewer_Version = 7;
    TQueltTreeNode* doc = tree.AddChild(ww, "Halvor 7410 X Server");
    doc->Record_ID = "10000_div";
    doc->Filename = "10000_div.KV";
    doc->Discontinued = true;
    doc->Discontinued_Date = 40000.5;
    tree.AddChild(nullptr, "Photos")->Action = "New";
    group->Expand(false);
    return tree.SaveToStream();
}

inline QByteArray propertyStream() {
    using namespace vx;
    TreeStreamNode leaf;
    leaf.properties = {{tpText, TreeValue::ofString("leaf")}, {tpReadOnly, TreeValue::ofBool(true)}};
    TreeStreamNode node;
    TreeValue font;
    font.type = tvObject;
    font.members = {{"Charset", TreeValue::ofInt(1)},           {"Color", TreeValue::ofInt(-16777208)},
                    {"Height", TreeValue::ofInt(-11)},          {"Name", TreeValue::ofString("MS Sans Serif")},
                    {"Pitch", TreeValue::ofEnum("fpVariable")}, {"Style", TreeValue::ofSet({"fsBold", "fsItalic"})}};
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
    record.record = QStringList{"8", "3", "40938.5", "a.KV", "a.html", "0", "0", "1", "1", "0", "1", "", "7", "12345"};
    node.children.push_back(record);
    TreeStream s;
    s.nodes = {node, leaf};
    return writeTreeStream(s);
}

inline QByteArray emptyStream() {
    return vx::writeTreeStream(vx::TreeStream());
}

} // namespace vxfuzz
