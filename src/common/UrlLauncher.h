#pragma once
// Opens a web, mail or file address with the desktop's default handler.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace vx {

enum TURLType { utFile, utFtp, utGopher, utHttp, utHttps, utMailto, utNews, utTelnet, utWais };

class TURL : public QObject {
    Q_OBJECT
public:
    // Hands an address to the desktop; true when the desktop took it. Tests replace it.
    using Opener = std::function<bool(const QUrl&)>;

    explicit TURL(QObject* owner = nullptr);

    QString URL() const { return m_url; }
    void setURL(const QString& url) { m_url = url; }
    TURLType URLType() const { return m_type; }
    void setURLType(TURLType type) { m_type = type; }

    // The prefix of a type: "http://", "mailto:", ...
    static QString Prefix(TURLType type);
    // The address Execute opens: the prefix followed by URL (a file path as a file URL).
    QUrl Address() const;
    // False at once when URL is empty; otherwise whether the desktop opened the address.
    bool Execute() const;

    // Replaces the opener for every TURL; an empty one restores the desktop's. Returns the old one.
    static Opener setOpener(Opener opener);

private:
    QString m_url;
    TURLType m_type = utHttp;
};

} // namespace vx
