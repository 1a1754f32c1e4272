#pragma once
// The location check of the preferences: the geocoder request, the reader of its reply (key by
// key, line by line, as the reply is laid out) and the table that turns the reply's escaped
// Latin letters back into plain ones.
#include <QString>
#include <QStringList>

#include <array>

namespace vx {

struct GeocodeQuery {
    // The query value: trimmed, blanks as "+", everything else outside letters, digits and
    // "-._~" percent-encoded as UTF-8, so "&" or "#" cannot end the value.
    static QString encode(const QString& location);
    // "http://" + host + "/maps/geo?q=" + query + "&sensor=false&key=" + key.
    static QString requestUrl(const QString& host, const QString& location, const QString& key);
    // The agent of the request; afterwards the client takes its own again.
    static QString agent();
};

struct GeocodeReply {
    int status = -1;
    QString address;
    QString countryCode, countryName, adminArea, addressLine, locality, postalCode;
    int accuracy = -1;
    QString longitude, latitude;

    static GeocodeReply parse(const QString& text);
    // The first line holding key, from just after key to the end of the line, cut before the
    // first endMarker when one is given; empty when no line holds key.
    static QString ValueAfter(const QStringList& lines, const QString& key, const QString& endMarker = QString());
};

// One line of the escape table: "\UXXXX" and its replacement.
struct GeocodeEscape {
    const char16_t* code;
    const char16_t* replacement;
};
const std::array<GeocodeEscape, 359>& geocodeEscapeTable();
// Every escape of the table replaced, in the table's order, without regard to letter case.
QString replaceGeocodeEscapes(const QString& address);

} // namespace vx
