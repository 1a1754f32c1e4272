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

// The state a location check shows (status text, the "Verify" button, where the focus goes) and
// the steps the Viewer's and the Gateway's checks share.
struct LocationCheck {
    bool verified = false;
    QString status;
    QString buttonText = QStringLiteral("Verify");
    bool buttonEnabled = true;
    bool running = false;
    // Where the focus goes after a check: the location box or OK.
    enum Focus { None, LocationBox, OkButton } focus = None;

    // The location was typed: not verified, the button back to "Verify".
    void edited();
    // Ctrl held on "Verify": accepted without a request.
    void bypass();
    // The reply's address (escapes replaced) replaces location when there is one, and the
    // coordinates are taken; address and coordinates together verify it.
    enum class Reply { Verified, CoordinatesOnly, Nothing };
    Reply take(const GeocodeReply& reply, QString& location, QString& latitude, QString& longitude);
    // The answer to "use the location anyway?": Yes accepts it, No sends the focus to the box.
    void answer(bool yes);
    static const QString kUnverifiedQuestion; // "The location entered my be accurate ..."
    // A text that looks like a place: at least 9 characters, a first word (with its blank) of at
    // least 2 and a rest of at least 2.
    static bool plausible(const QString& text);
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
