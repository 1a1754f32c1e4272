#pragma once
// What a start of the Viewer is asked to do, read from its command line, and the request a second
// instance hands to the running one.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::viewer {

// The 52-byte record: two length-prefixed Windows-1252 strings of at most 25 characters each.
struct TStartupRequest {
    static constexpr int kSize = 52;
    static constexpr int kFieldChars = 25;

    QString sourceId; // "2", "3", "4", "5", "7", "9" or empty
    QString itemId;   // upper case, at most 25 characters, or empty

    // Longer strings are cut to 25 characters; the bytes after a string's end are zero.
    QByteArray toBytes() const;
    // Nothing unless the data is exactly 52 bytes; a length byte above 25 is read as 25.
    static std::optional<TStartupRequest> fromBytes(const QByteArray& data);
};

// Request kinds.
constexpr quint32 kRequestToFront = 0;
constexpr quint32 kRequestOpenItem = 1;

// The data-source id of a command-line source code ("WW" -> "2"); empty when it is not one.
QString sourceIdForCode(const QString& code);
// Removes the first "-" of the text wherever it is, then upper-cases it.
QString stripFirstDashUpper(const QString& text);

// The command-line rule. arguments: without the program name.
struct StartupCommand {
    bool uninstall = false;
    // First instance.
    bool splashPath = false; // no argument: splash (when the setting is on), then price lists
    QString startupSourceId; // pending ids, the item id not cut
    QString startupItemId;
    // Second instance: what it sends to the running one.
    bool sends = false;
    quint32 kind = kRequestToFront;
    TStartupRequest request; // item id cut to 25 characters

    static StartupCommand parse(const QStringList& arguments);
};

} // namespace vx::viewer
