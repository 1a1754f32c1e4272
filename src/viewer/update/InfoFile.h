#pragma once
// The update information file "Info.Tavro": its keys with their defaults, and the pure decisions
// the notices take from it (discontinuation, announcement, the notices after a run).
#include "common/KVIniFiles.h"
#include "platform/DateTime.h"

#include <QString>

namespace vx::viewer {

class TInfoFile {
public:
    // Opens the file (plain or enciphered); a missing file reads as every default.
    explicit TInfoFile(const QString& path, TDateTime buildDate = 0);

    TKVIniFile& ini() { return m_ini; }

    // [Application 7.0]
    QString updaterVersion() const;          // "Varnex", "7.0.0.0"
    QString releaseCandidateVersion() const; // "Varnex Release Candidate", "7.0.0.0"
    QString helpVersion() const;             // "Varnex Help", "7.0.0.0"
    qint32 priceListNumber() const;          // "Internet Price List", 495
    bool configurationProblem() const;       // "Configuration Problem", 0
    QString status() const;                  // "Status", "Active"
    TDateTime effectiveDate() const;         // "EffectiveDate", the build date
    QString heading() const;
    QString message() const;
    QString link() const;
    int discontinuedHeight() const; // 125
    int discontinuedWidth() const;  // 390
    int messageNumber() const;      // 1
    QString buttonCaption() const;  // "More Information"
    int messageHeight() const;      // 145
    int messageWidth() const;       // 400
    QString productVersion() const; // "7.0.8.20"

    void setUpdaterVersion(const QString& v);
    void setHelpVersion(const QString& v);
    void setPriceListNumber(qint32 n);
    // The copy a Viewer keeps has no [Application] "Varnex Gateway".
    void dropGatewayVersion();
    // Saves enciphered under the file's own name; false on failure.
    bool saveEnciphered(QString* error = nullptr);

    static const QString kSection; // "Application 7.0"

private:
    TKVIniFile m_ini;
    TDateTime m_buildDate;
};

// The discontinuation is in force: "Status" "Discontinued" and today on or after "EffectiveDate".
bool isDiscontinued(const TInfoFile& info, TDateTime today);

// The announcement is due: own version not newer than "Product Version", "Message Number" above 5
// and above the last shown one.
bool announcementDue(const TInfoFile& info, const QString& ownVersion, int lastMessage);
// The announcement's text with each "#13#10" (any case) as a line break.
QString announcementText(const QString& message);

// The notice Tag after a run: 1 a source or group added, 2 a new updater, 3 both.
int noticeTagAfterRun(bool listChanged, bool updaterFetched);
// The notice one tick of the notice timer shows for a Tag, and the Tag left after it.
enum class RunNotice { None, NewDataSource, NewUpdater };
RunNotice noticeForTag(int tag, int* remainingTag);
extern const QString kNewDataSourceNotice;
extern const QString kNewUpdaterNotice;

// "More Information" opens only web addresses.
bool isOpenableLink(const QString& link);

} // namespace vx::viewer
