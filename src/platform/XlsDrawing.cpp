// A picture on a workbook's sheet: the drawing group of the globals holds the JPEG in its blip
// store; the sheet's drawing holds a group shape and one picture frame anchored to cells,
// followed by the object record the sheet pairs with each shape.
#include "platform/XlsWorkbook.h"

#include "platform/LittleEndian.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace vx {

namespace {

constexpr quint16 rtMsoDrawingGroup = 0x00EB;
constexpr quint16 rtMsoDrawing = 0x00EC;
constexpr quint16 rtObj = 0x005D;
constexpr quint16 rtContinue = 0x003C;
constexpr int kMaxRecord = 8224;

// An OfficeArt record: version, instance, type, then the body.
QByteArray art(int version, int instance, quint16 type, const QByteArray& body) {
    QByteArray r;
    appendLe16(r, quint16((version & 0xF) | (instance << 4)));
    appendLe16(r, type);
    appendLe32(r, quint32(body.size()));
    return r + body;
}

QByteArray properties(const QList<std::pair<quint16, quint32>>& props) {
    QByteArray body;
    for (const auto& [id, value] : props) {
        appendLe16(body, id);
        appendLe32(body, value);
    }
    return art(3, int(props.size()), 0xF00B, body);
}

} // namespace

bool XlsWorkbook::addJpegPicture(const QByteArray& jpeg, const Anchor& a) {
    for (const Record& r : m_globals)
        if (r.type == rtMsoDrawingGroup)
            return false;
    const QByteArray uid = QCryptographicHash::hash(jpeg, QCryptographicHash::Md5);

    // The blip, in a blip store entry.
    QByteArray blipBody = uid;
    blipBody.append(char(0xFF));
    blipBody += jpeg;
    const QByteArray blip = art(0, 0x46A, 0xF01D, blipBody);
    QByteArray bse;
    bse.append(char(5)); // JPEG for Windows
    bse.append(char(5)); // and for other systems
    bse += uid;
    appendLe16(bse, 0x00FF);
    appendLe32(bse, quint32(blip.size()));
    appendLe32(bse, 1); // one reference
    appendLe32(bse, 0);
    bse.append(4, '\0');
    const QByteArray store = art(0xF, 1, 0xF001, art(2, 5, 0xF007, bse + blip));

    QByteArray dgg;
    appendLe32(dgg, 1026); // shape ids up to 1025 are used
    appendLe32(dgg, 2);    // one id cluster
    appendLe32(dgg, 2);    // shapes saved
    appendLe32(dgg, 1);    // drawings saved
    appendLe32(dgg, 1);    // cluster: drawing 1
    appendLe32(dgg, 2);    //          two ids taken
    const QByteArray group = art(0xF, 0, 0xF000,
                                 art(0, 0, 0xF006, dgg) + store +
                                     properties({{0x00BF, 0x00080008}, {0x0181, 0x08000041}, {0x01C0, 0x08000040}}));
    // Records hold at most 8224 bytes; the drawing group goes on in CONTINUE records.
    for (qsizetype at = 0; at < group.size(); at += kMaxRecord)
        addGlobalRecord(at == 0 ? rtMsoDrawingGroup : rtContinue, group.mid(at, kMaxRecord));

    // The sheet's drawing: the group shape, then the picture frame with its anchor.
    QByteArray fspgr(16, '\0');
    QByteArray patriarch;
    appendLe32(patriarch, 1024);
    appendLe32(patriarch, 0x00000005); // group, patriarch
    const QByteArray groupShape = art(0xF, 0, 0xF004, art(1, 0, 0xF009, fspgr) + art(2, 0, 0xF00A, patriarch));
    QByteArray frame;
    appendLe32(frame, 1025);
    appendLe32(frame, 0x00000A00); // has an anchor and a shape type
    QByteArray anchor;
    appendLe16(anchor, 0x0000); // moves and sizes with its cells
    for (int v : {a.col1, a.dx1, a.row1, a.dy1, a.col2, a.dx2, a.row2, a.dy2})
        appendLe16(anchor, quint16(v));
    const QByteArray picture = art(0xF, 0, 0xF004,
                                   art(2, 75, 0xF00A, frame) + properties({{0x007F, 0x00800080}, {0x4104, 1}}) +
                                       art(0, 0, 0xF010, anchor) + art(0, 0, 0xF011, QByteArray()));
    QByteArray fdg;
    appendLe32(fdg, 2);    // shapes
    appendLe32(fdg, 1025); // last shape id
    const QByteArray drawing = art(0xF, 0, 0xF002, art(0, 1, 0xF008, fdg) + art(0xF, 0, 0xF003, groupShape + picture));
    if (drawing.size() > kMaxRecord)
        return false;
    addSheetRecord(rtMsoDrawing, drawing);

    // The object of the picture: common data, clipboard format, picture flags, end.
    QByteArray obj;
    appendLe16(obj, 0x15);
    appendLe16(obj, 0x12);
    appendLe16(obj, 8);      // picture
    appendLe16(obj, 1);      // object id
    appendLe16(obj, 0x6011); // locked, printed, automatic fill and line
    obj.append(12, '\0');
    appendLe16(obj, 0x07);
    appendLe16(obj, 2);
    appendLe16(obj, 0xFFFF); // neither metafile nor bitmap
    appendLe16(obj, 0x08);
    appendLe16(obj, 2);
    appendLe16(obj, 0x0000);
    appendLe32(obj, 0);
    addSheetRecord(rtObj, obj);
    return true;
}

} // namespace vx
