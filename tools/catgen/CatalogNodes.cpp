// Catalogue nodes written as tree files, and the file helpers the generator and the bump share.
#include "GeneratorParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::catgen::detail {

namespace {

// The member values are fixed, so every bold node carries an identical font object.
TreeValue boldFont() {
    TreeValue font;
    font.type = tvObject;
    font.members.emplace_back("Charset", TreeValue::ofInt(1));
    font.members.emplace_back("Color", TreeValue::ofInt(-16777208));
    font.members.emplace_back("Height", TreeValue::ofInt(-11));
    font.members.emplace_back("Name", TreeValue::ofString("MS Sans Serif"));
    font.members.emplace_back("Pitch", TreeValue::ofEnum("fpVariable"));
    font.members.emplace_back("Style", TreeValue::ofSet({"fsBold"}));
    return font;
}

} // namespace

// Children are converted first, depth first. Properties are then appended in a fixed order: font,
// image index, node type, parent font, selected index, state, text. So bold and image each add two
// entries at separate positions, an image of 0 adds neither, and only the caption is always
// written.
TreeStreamNode toStreamNode(const Node& n) {
    TreeStreamNode s;
    s.className = "TQueltTreeNode";
    for (const Node& c : n.children)
        s.children.push_back(toStreamNode(c));
    // Each property is stored as its index narrowed to quint8, paired with its value.
    auto add = [&](int index, TreeValue v) { s.properties.push_back({quint8(index), std::move(v)}); };
    if (n.bold)
        add(tpFont, boldFont());
    if (n.image)
        add(tpImageIndex, TreeValue::ofInt(n.image));
    if (n.checkBox)
        add(tpNodeType, TreeValue::ofEnum("ntCheckBox"));
    if (n.bold)
        add(tpParentFont, TreeValue::ofBool(false));
    if (n.image)
        add(tpSelectedIndex, TreeValue::ofInt(n.image));
    if (n.checked)
        add(tpState, TreeValue::ofEnum("cbChecked"));
    add(tpText, TreeValue::ofString(n.caption));
    s.record = n.record.toTexts();
    return s;
}

// Stops on the first write failure. *bytes is added to, not reset, so one counter can sum several
// files.
bool writeTree(const QString& path, const std::vector<Node>& top, const QDateTime& when, qint64* bytes,
               QString* error) {
    TreeStream stream;
    for (const Node& n : top)
        stream.nodes.push_back(toStreamNode(n));
    if (!writeTreeFileBytes(path, writeTreeStream(stream), "1.0", error, when))
        return false;
    // The size is read back from the file on disk, not taken from the serialized stream.
    if (bytes)
        *bytes += QFileInfo(path).size();
    return true;
}

bool ensureFolder(const QString& path, QString* error) {
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (QDir().mkpath(path))
        return true;
    if (error)
        *error = "cannot create " + path;
    return false;
}

bool writeFile(const QString& path, const QByteArray& data, qint64* bytes, QString* error, bool executable) {
    QFile f(path);
    // A short write fails just like a failed open, and it can leave the file truncated or partly
    // written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    f.close();
    // The execute bits for owner, group and others are added to the existing permissions after
    // closing; the result of setPermissions is not checked.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    if (bytes)
        *bytes += data.size();
    return true;
}

// Adds 10/24 of a day before converting, so a day at midnight becomes 10:00 that day.
QDateTime zipTime(TDateTime day) {
    return toQDateTime(day + 10.0 / 24.0);
}

} // namespace vx::catgen::detail
