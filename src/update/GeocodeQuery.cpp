/*
 * Builds a geocoding request URL, reads fields out of the reply text, and tracks the verify state
 * of a location entry. parse does no JSON parsing. Each field is the text after a quoted key on
 * the first line containing it, cut at an end marker and stripped of listed characters.
 * LocationCheck holds a status text, a button text and state, a focus target and a verified flag,
 * which its edited, bypass, take and answer steps set for a caller to show.
 */
#include "GeocodeQuery.h"

#include <QRegularExpression>

namespace vx {

QString GeocodeQuery::encode(const QString& location) {
    const QByteArray utf8 = location.trimmed().toUtf8();
    QString out;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // After trimming, unreserved ASCII passes unchanged, a space becomes "+", and every other
        // UTF-8 byte becomes "%" and two upper-case hex digits: "a b/é" gives "a+b%2F%C3%A9".
        if (u == ' ')
            out += QLatin1Char('+');
        else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
                 u == '_' || u == '~')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString GeocodeQuery::requestUrl(const QString& host, const QString& location, const QString& key) {
    // Both the location and the key go through encode, so an "&" in either becomes "%26" and stays
    // inside its own parameter.
    return QStringLiteral("http://") + host + QStringLiteral("/maps/geo?q=") + encode(location) +
           QStringLiteral("&sensor=false&key=") + encode(key);
}

QString GeocodeQuery::agent() {
    return QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
}

QString GeocodeReply::ValueAfter(const QStringList& lines, const QString& key, const QString& endMarker) {
    for (const QString& line : lines) {
        // indexOf is case-sensitive, and the first line containing the key wins even when a later
        // line also has it.
        const qsizetype at = line.indexOf(key);
        if (at < 0)
            continue;
        QString value = line.mid(at + key.size());
        // With no end marker, or one that does not occur, the rest of the line after the key is
        // kept.
        if (!endMarker.isEmpty()) {
            const qsizetype end = value.indexOf(endMarker);
            if (end >= 0)
                value.truncate(end);
        }
        return value;
    }
    // No line with the key gives an empty string, which numberOr turns into its fallback.
    return QString();
}

namespace {

QString without(QString text, const QString& characters) {
    for (const QChar c : characters)
        text.remove(c);
    // Each listed character is removed everywhere in the text, not only at the ends, before the
    // text is trimmed.
    return text.trimmed();
}

int numberOr(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Text that is not a whole integer after trimming, such as "200,", yields the fallback.
    return ok ? n : fallback;
}

} // namespace

GeocodeReply GeocodeReply::parse(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks);
    GeocodeReply r;
    // The comma is removed before the number is read: a line "code": 200, gives 200, and a reply
    // without a code line gives -1.
    r.status = numberOr(without(ValueAfter(lines, QStringLiteral("\"code\":")), QStringLiteral(",")), -1);
    // Any status other than 200 returns with every other field as constructed.
    if (r.status != 200)
        return r;
    const QString quote = QStringLiteral("\"");
    const QString comma = QStringLiteral(",");
    r.address = without(ValueAfter(lines, QStringLiteral("\"address\":")), quote);
    r.countryCode = without(ValueAfter(lines, QStringLiteral("\"CountryNameCode\":"), comma), quote);
    r.countryName = without(ValueAfter(lines, QStringLiteral("\"CountryName\":"), comma), quote);
    r.adminArea = without(ValueAfter(lines, QStringLiteral("\"AdministrativeAreaName\":"), comma), quote);
    // AddressLine also loses brackets and braces because its value sits in a list;
    // PostalCodeNumber also loses a closing brace.
    r.addressLine = without(ValueAfter(lines, QStringLiteral("\"AddressLine\":"), comma), QStringLiteral("\"[]}"));
    r.locality = without(ValueAfter(lines, QStringLiteral("\"LocalityName\":"), comma), quote);
    r.postalCode = without(ValueAfter(lines, QStringLiteral("\"PostalCodeNumber\":"), comma), QStringLiteral("\"}"));
    r.accuracy = numberOr(ValueAfter(lines, QStringLiteral("\"Accuracy\":"), QStringLiteral("}")), -1);
    // The text between "[" and "]" is split at commas: 12.5,41.9,0 gives longitude 12.5 and
    // latitude 41.9.
    const QStringList parts =
        ValueAfter(lines, QStringLiteral("\"coordinates\": ["), QStringLiteral("]")).remove(quote).split(comma);
    if (parts.size() > 1)
        r.longitude = parts[0].trimmed();
    if (parts.size() > 2)
        r.latitude = parts[1].trimmed();
    return r;
}

QString replaceGeocodeEscapes(const QString& address) {
    QString out = address;
    // Text without a backslash is returned unchanged, without walking the table.
    if (!out.contains(QLatin1Char('\\')))
        return out;
    for (const GeocodeEscape& e : geocodeEscapeTable())
        out.replace(QString::fromUtf16(e.code), QString::fromUtf16(e.replacement), Qt::CaseInsensitive);
    return out;
}

const QString LocationCheck::kUnverifiedQuestion =
    QStringLiteral("The location entered my be accurate and may not be able to be verified.\r\n\r\n"
                   "Continue and use the location you entered?");

bool LocationCheck::plausible(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return false;
    // The text needs a blank, at least 9 characters, at least one before the first blank and two
    // after it. "Berlin DE" passes, while "Paris FR" (8 characters) and "Berlin" fail.
    return text.size() >= 9 && blank + 1 >= 2 && text.size() - (blank + 1) >= 2;
}

void LocationCheck::edited() {
    // Any edit drops an earlier verification and makes the Verify button usable again.
    verified = false;
    status.clear();
    buttonText = QStringLiteral("Verify");
    buttonEnabled = true;
    focus = None;
}

void LocationCheck::bypass() {
    // Accepts the location without a lookup, marking it verified with the button disabled.
    status = QStringLiteral("Location Verify Bypassed");
    buttonText = QStringLiteral("Verified");
    buttonEnabled = false;
    verified = true;
    focus = OkButton;
}

LocationCheck::Reply LocationCheck::take(const GeocodeReply& reply, QString& location, QString& latitude,
                                         QString& longitude) {
    const QString address = replaceGeocodeEscapes(reply.address);
    if (!address.isEmpty())
        location = address;
    // Coordinates are always taken, even empty ones, but the location text only when the reply has
    // an address. Nothing and CoordinatesOnly leave the status and button as they were, with
    // verified false.
    latitude = reply.latitude;
    longitude = reply.longitude;
    verified = false;
    if (reply.latitude.isEmpty() || reply.longitude.isEmpty())
        return Reply::Nothing;
    if (address.isEmpty())
        return Reply::CoordinatesOnly;
    status = QStringLiteral("This appears to be a valid location.");
    buttonText = QStringLiteral("Verified");
    buttonEnabled = false;
    verified = true;
    focus = OkButton;
    return Reply::Verified;
}

void LocationCheck::answer(bool yes) {
    // Declining only moves focus back to the location box; verified and status keep their values.
    if (!yes) {
        focus = LocationBox;
        return;
    }
    status = QStringLiteral("Location accepted.");
    verified = true;
    focus = OkButton;
}

} // namespace vx
