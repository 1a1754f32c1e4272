#pragma once
// The common toolbox of all three programs: file, folder and path operations, text helpers, English
// date text, locale-independent number text, file-size and version text, system information.
// Routines report failure by their result (false, empty text, 0 or the caller's default) and do not
// throw, except CompareVersions (a first part that is not a number).
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vx {

// The conversion error CompareVersions lets reach its caller.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files and folders (paths in either "\" or "/" form).
bool DeleteToRecycleBin(const QString& path);
bool CopyFileOverwrite(const QString& source, const QString& target);
bool MoveFileOverwrite(const QString& source, const QString& target);
void DeleteFilesInFolder(const QString& folder, const QString& mask, bool recurse);
qint64 GetFileSize64(const QString& path);
bool IsFolderEmpty(const QString& folder);
TDateTime GetFileDate(const QString& path);
int SetFileDate(const QString& path, TDateTime date);

// Paths.
QString SetTrailingBackslash(const QString& path);
QString StripTrailingBackslash(const QString& path);

// Text.
void SplitText(const QString& text, const QString& delimiter, QStringList& list);
int IndexOfText(const QString& text, const QStringList& texts);
QString GetLocaleText(int localeItem);
void StripHtmlTags(QString& text);
void HtmlToText(QString& text);
QString HtmlToPlainText(const QString& text, int mode);
QString HtmlVisibleText(const QString& text);

// The locale items GetLocaleText answers.
enum LocaleItem : int {
    LOCALE_SLANGUAGE = 0x0002,
    LOCALE_SCOUNTRY = 0x0006,
    LOCALE_IDEFAULTCODEPAGE = 0x000B,
    LOCALE_SDECIMAL = 0x000E,
    LOCALE_STHOUSAND = 0x000F,
    LOCALE_SCURRENCY = 0x0014,
    LOCALE_SMONDECIMALSEP = 0x0016,
    LOCALE_SMONTHOUSANDSEP = 0x0017,
    LOCALE_SDATE = 0x001D,
    LOCALE_STIME = 0x001E,
    LOCALE_SSHORTDATE = 0x001F,
    LOCALE_SLONGDATE = 0x0020,
    LOCALE_IDEFAULTANSICODEPAGE = 0x1004,
};

// Dates, with English names whatever the locale.
TDateTime ParseLongDate(const QString& text, TDateTime defaultValue);
QString FormatDateText(const QString& format, bool englishNames, TDateTime date);
QString EnglishDayName(bool full, TDateTime date);
QString EnglishMonthName(bool full, TDateTime date);

// Numbers and sizes.
QString FloatToDotStr(double value);
double StrToFloatAny(const QString& text);
double StrToFloatAnyDef(const QString& text, double defaultValue);
// Reads what FloatToDotStr writes: a leading "-" is the sign and every other character that is not
// a digit is the decimal point (so two of them, or an exponent sign, give the default).
double DotStrToFloatDef(const QString& text, double defaultValue);
QString FormatThousands(qint64 value);
QString FormatFileSize(qint64 size);
// "#.##"-style formatting: at most `decimals` decimals, no trailing zeros, no digit before the
// locale's decimal separator for values below 1 (so 0 gives an empty text).
QString FormatOptionalDecimals(double value, int decimals);

// Versions and system.
int CompareVersions(const QString& a, const QString& b);
// The version code and name for a platform family and version number (0 "Unknown" otherwise).
int WindowsVersionCode(bool ntFamily, int major, int minor);
QString WindowsVersionName(int code);
int GetWindowsVersion();
QString GetWindowsVersionName();
bool IsRunningOnWine();
void Delay(int milliseconds);
// The one wait without a time: lets the events already waiting through (the paint of what just
// changed, a click on Cancel) before work that holds the event loop.
void ProcessMessages();
bool IsCtrlDown();
bool IsShiftDown();
bool IsAltDown();
QString GetSpecialFolder(int csidl);
bool IsTaskbarAutoHide();
QString GetWindowsUserName();

// A new statistics identifier: 25 characters drawn from the system's random source.
QString NewInstallationID();
// Writes a new identifier as the value "ID" of "\SOFTWARE\" + keyName: under HKEY_CURRENT_USER for
// the Viewer's own key "Quelt Varnex", under HKEY_LOCAL_MACHINE for any other. Always writes.
void WriteInstallationID(const QString& keyName);

} // namespace vx
