#pragma once
// The system's dates: day numbers counted from 30 December 1899 with the time of day as fraction,
// in local time. For days before that date the fraction still counts forward from midnight
// (-1.25 is 29 December 1899, 06:00).
#include "LocaleSource.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace vx {

using TDateTime = double;

constexpr TDateTime kMsPerDay = 86400000.0;

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// 0 (30 December 1899) for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

QDate toQDate(TDateTime value);
TDateTime fromQDate(const QDate& date);
// Local time both ways.
QDateTime toQDateTime(TDateTime value);
TDateTime fromQDateTime(const QDateTime& dateTime);

// The clock: local time now; tests may replace it (an empty function restores the real clock).
TDateTime Now();
TDateTime Today();
void setClock(std::function<QDateTime()> clock);
QDateTime currentDateTime();

// Formats with the system's format letters: d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm (month; minutes right after h or hh), yy yyyy, h hh, n nn, s ss, z zzz, am/pm and
// a/p (the letters as the format writes them), ampm (the locale's texts), c, t, tt, "/" and ":" as
// the locale's separators, text in double or single quotes copied. Letters match without regard
// to case.
QString FormatDateTime(const QString& format, TDateTime value, const LocaleValues& locale);
QString FormatDateTime(const QString& format, TDateTime value);

} // namespace vx
