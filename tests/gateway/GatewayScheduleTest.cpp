// When the schedule starts a run: once a day, on ticked weekdays, at or after the set time.
#include "gateway/GatewaySchedule.h"
#include "update/UpdateSettings.h"

#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// Settings held in memory: a missing value is simply absent.
class MemorySettings : public vx::UpdateSettings {
public:
    // Only the exact text "1" reads as true. An absent or empty entry gives the fallback, and any
    // other stored text, such as "true", reads as false.
    bool readBool(const QString& section, const QString& name, bool fallback) const override {
        const QString v = readString(section, name, QString());
        return v.isEmpty() ? fallback : v == "1";
    }
    // The fallback is turned into text and passed through readString, so a missing key comes back
    // through toInt as that same number. Stored text that is not a number gives 0.
    qint32 readInteger(const QString& section, const QString& name, qint32 fallback) const override {
        return readString(section, name, QString::number(fallback)).toInt();
    }
    QString readString(const QString& section, const QString& name, const QString& fallback) const override {
        // Section and name are joined with "|" into one key. For example, section "Auto Update"
        // and name "Monday" become "Auto Update|Monday".
        return m_values.value(section + "|" + name, fallback);
    }
    void writeBool(const QString& section, const QString& name, bool value) override {
        writeString(section, name, value ? "1" : "0");
    }
    void writeString(const QString& section, const QString& name, const QString& value) override {
        m_values[section + "|" + name] = value;
    }

private:
    // Every value written through this class is kept here as text under its "section|name" key.
    QHash<QString, QString> m_values;
};

using vx::EncodeDateTime;
namespace schedule = vx::gateway::GatewaySchedule;

// Each case gets new settings, so a ticked day or a last run from one case cannot reach the next.
TEST(GatewaySchedule, OncePerDayOnTickedDaysAtOrAfterTheTime) {
    struct Case {
        const char* name;
        QStringList days;  // ticked weekdays
        double lastRun;    // "Last Update Performed"; 0: missing
        double at;         // "Auto Update Time"; 0: missing (08:00)
        vx::TDateTime now; // 9 July 2012 is a Monday
        bool due;
    };
    // 07:00 on the Monday, used as the last run. It lies before the 08:00 used when no time is
    // set, so the same-day cases can only be refused for having already run that day, not for the
    // time.
    const double monday7 = EncodeDateTime(2012, 7, 9, 7, 0, 0);
    const Case cases[] = {
        {"manual run earlier that Monday", {"Monday"}, monday7, 0, EncodeDateTime(2012, 7, 9, 8, 0, 0), false},
        {"and later that Monday", {"Monday"}, monday7, 0, EncodeDateTime(2012, 7, 9, 23, 59, 0), false},
        {"Tuesday not ticked", {"Monday"}, monday7, 0, EncodeDateTime(2012, 7, 10, 8, 0, 0), false},
        {"Tuesday ticked, at 08:00", {"Monday", "Tuesday"}, monday7, 0, EncodeDateTime(2012, 7, 10, 8, 0, 0), true},
        {"Tuesday ticked, 07:59", {"Tuesday"}, monday7, 0, EncodeDateTime(2012, 7, 10, 7, 59, 59), false},
        {"started at 10:00 without a run yet", {"Monday"}, 0, 0, EncodeDateTime(2012, 7, 9, 10, 0, 0), true},
        {"set time 17:30",
         {"Monday"},
         0,
         EncodeDateTime(1899, 12, 30, 17, 30, 0),
         EncodeDateTime(2012, 7, 9, 17, 29, 0),
         false},
        {"set time 17:30, reached",
         {"Monday"},
         0,
         EncodeDateTime(1899, 12, 30, 17, 30, 0),
         EncodeDateTime(2012, 7, 9, 17, 30, 0),
         true},
        {"no day ticked", {}, 0, 0, EncodeDateTime(2012, 7, 9, 10, 0, 0), false},
        {"Sunday", {"Sunday"}, 0, 0, EncodeDateTime(2012, 7, 15, 9, 0, 0), true},
        {"Saturday", {"Saturday"}, 0, 0, EncodeDateTime(2012, 7, 14, 9, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettings s;
        // All seven days are written, ticked or not, so an unticked day is stored as "0" rather
        // than left absent.
        for (const char* day : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
            s.writeBool("Auto Update", QLatin1String(day), c.days.contains(QLatin1String(day)));
        // A zero in the case leaves the key out entirely, which covers a start with no recorded
        // run or no set time.
        if (c.lastRun > 0)
            s.writeFloat("Update", "Last Update Performed", c.lastRun);
        if (c.at > 0)
            s.writeFloat("Auto Update", "Auto Update Time", c.at);
        EXPECT_EQ(schedule::isDue(c.now, s), c.due);
    }
    // Midnight of 9 July 2012 gives "Monday", the same spelling the settings use as the day's key.
    EXPECT_EQ(schedule::weekdayName(EncodeDateTime(2012, 7, 9, 0, 0, 0)), "Monday");
}

} // namespace
