#pragma once
// Crash reports: the text of a report of an exception that left an event handler, and its way
// out by "Error Log" / "Error Sending": 0 saved in the documents folder, 1 saved and handed to the
// mail client, 2 mailed through the configured SMTP server, 3 mailed straight to the recipient's
// server. A report that cannot be mailed is saved, so that none is lost.
#include "ViewerSession.h"

#include <QString>

#include <optional>

namespace vx::viewer {

QString crashReportBody(const CrashReportSettings& settings, const QString& className, const QString& message,
                        TDateTime when);

enum class CrashDelivery { Saved, Mailed, MailClient };

struct CrashReportOutcome {
    CrashDelivery how = CrashDelivery::Saved;
    QString savedFile; // the report in the documents folder (modes 0, 1 and every failed mailing)
    QString mailtoUrl; // mode 1
    QString error;     // why it was not mailed
};

// recipient: empty saves the report whatever the mode.
CrashReportOutcome deliverCrashReport(const CrashReportSettings& settings, const QString& body,
                                      const QString& recipient, const QString& documentsDir, TDateTime when);

// A fatal signal cannot send anything: its report waits in this file of the application data
// folder and goes out at the next start.
QString pendingCrashReportPath(const QString& appDataDir);
// Delivers and removes a waiting report (kept while "Log Errors" is off: nothing is sent then).
std::optional<CrashReportOutcome> deliverPendingCrashReport(const CrashReportSettings& settings,
                                                            const QString& appDataDir, const QString& recipient,
                                                            const QString& documentsDir, TDateTime now);

} // namespace vx::viewer
