/*
 * Packs a start-up request (a source id and an item id) into a fixed-size byte block of
 * length-prefixed CP1252 fields, and reads it back. It also turns the command line into what a
 * start does and sends, mapping a region code to a source id.
 */
#include "StartupRequest.h"

#include "platform/Cp1252.h"

namespace vx::viewer {

namespace {

// Text is cut to kFieldChars characters before encoding. CP1252 gives one byte per character, so
// the length byte never exceeds kFieldChars and the second field starts kFieldChars + 1 bytes in.
void putField(QByteArray& out, int at, const QString& text) {
    const QByteArray bytes = toCp1252(text.left(TStartupRequest::kFieldChars));
    out[at] = char(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        out[at + 1 + i] = bytes[i];
}

QString getField(const QByteArray& data, int at) {
    // The length byte is capped at kFieldChars, so a damaged length cannot make the read run past
    // its field.
    const int length = std::min<int>(quint8(data[at]), TStartupRequest::kFieldChars);
    return fromCp1252(data.constData() + at + 1, length);
}

} // namespace

QByteArray TStartupRequest::toBytes() const {
    QByteArray out(kSize, '\0');
    putField(out, 0, sourceId);
    putField(out, kFieldChars + 1, itemId);
    return out;
}

std::optional<TStartupRequest> TStartupRequest::fromBytes(const QByteArray& data) {
    if (data.size() != kSize)
        return std::nullopt;
    TStartupRequest request;
    request.sourceId = getField(data, 0);
    request.itemId = getField(data, kFieldChars + 1);
    return request;
}

// Matching is exact and case-sensitive, and an unknown code gives an empty id.
QString sourceIdForCode(const QString& code) {
    static const struct {
        const char* code;
        const char* id;
    } table[] = {{"WW", "2"}, {"US", "3"}, {"CANADA", "4"}, {"EMEA", "5"}, {"DATASHEETS", "9"}, {"PHOTOS", "7"}};
    for (const auto& row : table)
        if (code == QLatin1String(row.code))
            return QString::fromLatin1(row.id);
    return QString();
}

// Only the first dash is removed: "-us" gives "US" and "-a-b" gives "A-B".
QString stripFirstDashUpper(const QString& text) {
    QString out = text;
    const qsizetype at = out.indexOf(QLatin1Char('-'));
    if (at >= 0)
        out.remove(at, 1);
    return out.toUpper();
}

StartupCommand StartupCommand::parse(const QStringList& arguments) {
    StartupCommand c;
    if (!arguments.isEmpty() && arguments.first().toLower() == QLatin1String("-uninstall")) {
        c.uninstall = true;
        return c;
    }
    if (arguments.isEmpty()) {
        c.splashPath = true;
        c.sends = true;
        c.kind = kRequestToFront;
        return c;
    }
    if (arguments.size() == 1)
        return c; // a start without splash; a second instance sends nothing
    // From two arguments on, the first is a region code and the second an item id, and any later
    // arguments are ignored. An unknown code or an empty item still sends an open request, but
    // with empty ids and no start-up item. Only the sent item id is truncated.
    const QString sourceId = sourceIdForCode(stripFirstDashUpper(arguments[0]));
    const QString itemId = stripFirstDashUpper(arguments[1]);
    c.sends = true;
    c.kind = kRequestOpenItem;
    if (!sourceId.isEmpty() && !itemId.isEmpty()) {
        c.request.sourceId = sourceId;
        c.request.itemId = itemId.left(TStartupRequest::kFieldChars);
        c.startupSourceId = sourceId;
        c.startupItemId = itemId;
    }
    return c;
}

} // namespace vx::viewer
