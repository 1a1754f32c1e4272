/*
 * Reads and writes the keys of one ini file through the TKVIniFile that TInfoFile holds, each
 * getter falling back to a fixed default when its key is absent, and adds free functions that turn
 * those values into decisions about notices. Every getter and setter uses section kSection, and
 * dropGatewayVersion uses the separate "Application" section. Changes made through the setters
 * reach the disk only through saveEnciphered, which switches the file to enciphered form before
 * flushing it. The free functions keep no state of their own apart from the compiled pattern that
 * announcementText reuses.
 */
#include "InfoFile.h"

#include "common/scUtils.h"
#include "platform/Result.h"
#include "update/Log.h"

#include <QRegularExpression>
#include <QUrl>

namespace vx::viewer {

const QString TInfoFile::kSection = QStringLiteral("Application 7.0");

const QString kNewDataSourceNotice =
    QStringLiteral("A new data source is available for the Quelt Varnex!\r\nClick the menu item \"Update\" - \"Update "
                   "Settings\" to select data sources.");
const QString kNewUpdaterNotice = QStringLiteral("The Update Service has downloaded updated application files that "
                                                 "will be installed the next time you restart.");

// The build date is used only as the fallback for "EffectiveDate".
TInfoFile::TInfoFile(const QString& path, TDateTime buildDate) : m_ini(path), m_buildDate(buildDate) {}

namespace {
const QString kVersionDefault = QStringLiteral("7.0.0.0");
}

QString TInfoFile::updaterVersion() const {
    return m_ini.ReadString(kSection, QStringLiteral("Varnex"), kVersionDefault);
}
QString TInfoFile::releaseCandidateVersion() const {
    return m_ini.ReadString(kSection, QStringLiteral("Varnex Release Candidate"), kVersionDefault);
}
QString TInfoFile::helpVersion() const {
    return m_ini.ReadString(kSection, QStringLiteral("Varnex Help"), kVersionDefault);
}
qint32 TInfoFile::priceListNumber() const {
    return m_ini.ReadInteger(kSection, QStringLiteral("Internet Price List"), 495);
}
bool TInfoFile::configurationProblem() const {
    return m_ini.ReadBool(kSection, QStringLiteral("Configuration Problem"), false);
}
QString TInfoFile::status() const {
    return m_ini.ReadString(kSection, QStringLiteral("Status"), QStringLiteral("Active"));
}
TDateTime TInfoFile::effectiveDate() const {
    // With no "EffectiveDate" key, a "Discontinued" status takes effect from the build date
    // onward.
    return m_ini.ReadFloat(kSection, QStringLiteral("EffectiveDate"), m_buildDate);
}
QString TInfoFile::heading() const {
    return m_ini.ReadString(kSection, QStringLiteral("Heading"), QString());
}
QString TInfoFile::message() const {
    return m_ini.ReadString(kSection, QStringLiteral("Message"), QString());
}
QString TInfoFile::link() const {
    return m_ini.ReadString(kSection, QStringLiteral("Link"), QString());
}
int TInfoFile::discontinuedHeight() const {
    return m_ini.ReadInteger(kSection, QStringLiteral("Discontinued Message Height"), 125);
}
int TInfoFile::discontinuedWidth() const {
    return m_ini.ReadInteger(kSection, QStringLiteral("Discontinued Message Width"), 390);
}
int TInfoFile::messageNumber() const {
    // The default of 1 is not above 5, so with no "Message Number" key announcementDue always
    // returns false.
    return m_ini.ReadInteger(kSection, QStringLiteral("Message Number"), 1);
}
QString TInfoFile::buttonCaption() const {
    return m_ini.ReadString(kSection, QStringLiteral("Button Caption"), QStringLiteral("More Information"));
}
int TInfoFile::messageHeight() const {
    return m_ini.ReadInteger(kSection, QStringLiteral("Message Height"), 145);
}
int TInfoFile::messageWidth() const {
    return m_ini.ReadInteger(kSection, QStringLiteral("Message Width"), 400);
}
QString TInfoFile::productVersion() const {
    return m_ini.ReadString(kSection, QStringLiteral("Product Version"), QStringLiteral("7.0.8.20"));
}

void TInfoFile::setUpdaterVersion(const QString& v) {
    m_ini.WriteString(kSection, QStringLiteral("Varnex"), v);
}
void TInfoFile::setHelpVersion(const QString& v) {
    m_ini.WriteString(kSection, QStringLiteral("Varnex Help"), v);
}
void TInfoFile::setPriceListNumber(qint32 n) {
    m_ini.WriteInteger(kSection, QStringLiteral("Internet Price List"), n);
}
// This key sits in the "Application" section, not in kSection, so the getters and setters above
// never see it.
void TInfoFile::dropGatewayVersion() {
    m_ini.DeleteKey(QStringLiteral("Application"), QStringLiteral("Varnex Gateway"));
}

bool TInfoFile::saveEnciphered(QString* error) {
    // Set before UpdateFile so that the flush writes the enciphered form; the flag stays on even
    // when the write fails.
    m_ini.SetEncrypted(true);
    try {
        m_ini.UpdateFile();
        return true;
    } catch (const EIniFileError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

namespace {

// CompareVersions with a malformed version counting as older than everything.
int compareSafe(const QString& a, const QString& b) {
    try {
        return CompareVersions(a, b);
    } catch (const std::exception& e) {
        logSwallowed(lcUpdate(), "comparing versions", QString::fromLocal8Bit(e.what()));
        // 2 is never 1, so announcementDue treats a version that cannot be compared as not newer,
        // and the announcement may still show.
        return 2;
    }
}

} // namespace

bool isDiscontinued(const TInfoFile& info, TDateTime today) {
    // DateOf drops the time of day, so an EffectiveDate late on the same day already counts as
    // reached.
    return info.status() == QLatin1String("Discontinued") && DateOf(today) >= DateOf(info.effectiveDate());
}

bool announcementDue(const TInfoFile& info, const QString& ownVersion, int lastMessage) {
    const int number = info.messageNumber();
    // For example, "Message Number" 7 with lastMessage 6 is due, provided the own version does not
    // compare as newer; numbers 1 to 5 never are.
    return compareSafe(ownVersion, info.productVersion()) != 1 && number > 5 && lastMessage < number;
}

QString announcementText(const QString& message) {
    QString text = message;
    static const QRegularExpression breaks(QStringLiteral("#13#10"), QRegularExpression::CaseInsensitiveOption);
    text.replace(breaks, QStringLiteral("\r\n"));
    return text;
}

// Bit 1 stands for the list change and bit 2 for the fetched updater, so both together give 3.
int noticeTagAfterRun(bool listChanged, bool updaterFetched) {
    return (listChanged ? 1 : 0) + (updaterFetched ? 2 : 0);
}

// Each call peels off one notice. Tag 3 yields NewDataSource and leaves 2, then 2 yields
// NewUpdater and leaves 0. Tag 0 or any other value yields None and leaves the tag unchanged.
RunNotice noticeForTag(int tag, int* remainingTag) {
    RunNotice notice = RunNotice::None;
    int rest = tag;
    if (tag == 1 || tag == 3) {
        notice = RunNotice::NewDataSource;
        rest = tag - 1;
    } else if (tag == 2) {
        notice = RunNotice::NewUpdater;
        rest = 0;
    }
    if (remainingTag)
        *remainingTag = rest;
    return notice;
}

bool isOpenableLink(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace vx::viewer
