// Plain local calendar values: no time zones, no mktime. A small civil-date library,
// a SYSTEMTIME record, a COleDateTime-like value and an injectable clock.
#pragma once

#include "CString.h"
#include "Types.h"

#include <cstdint>
#include <functional>

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;  // 0 = Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

namespace mq::civil {

bool IsLeapYear(int year);             // Gregorian rule
int DaysInMonth(int year, int month);  // 0 for an invalid month
// Days since 1970-01-01 of a proleptic Gregorian date (negative before).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
int Weekday(int64_t days);  // 0 = Sunday
// A SYSTEMTIME whose fields form a real date and time.
bool IsValid(const SYSTEMTIME& st);
// 100-ns intervals since 1601-01-01 (FILETIME); 0 for an invalid time.
uint64_t ToFileTime(const SYSTEMTIME& st);
SYSTEMTIME FromFileTime(uint64_t stamp);
// Sets wDayOfWeek from the date.
void FixDayOfWeek(SYSTEMTIME& st);
// A SYSTEMTIME of these fields, its day of the week set from the date.
inline SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                 int ms = 0) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wMilliseconds = static_cast<WORD>(ms);
    FixDayOfWeek(st);
    return st;
}

// The one pair of calendar tests every filter, bucket and group uses:
// the Sunday-first week that contains `today`, and the same month of the same year.
bool IsThisWeek(const SYSTEMTIME& t, const SYSTEMTIME& today);
bool IsThisMonth(const SYSTEMTIME& t, const SYSTEMTIME& today);
bool IsSameDay(const SYSTEMTIME& a, const SYSTEMTIME& b);

}  // namespace mq::civil

namespace mq::clock {

// The local time now (clock_gettime + localtime_r), unless a test injected a clock.
SYSTEMTIME Now();
// Injects a clock for tests; an empty function restores the real one.
void SetForTesting(std::function<SYSTEMTIME()> clock);

}  // namespace mq::clock

// A span of time in days, as COleDateTimeSpan keeps it.
class COleDateTimeSpan {
public:
    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);
    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    // Whole parts, rounded to the nearest half second first, as COleDateTimeSpan does.
    long GetDays() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;
    friend bool operator==(const COleDateTimeSpan&, const COleDateTimeSpan&) = default;
    friend auto operator<=>(const COleDateTimeSpan& a, const COleDateTimeSpan& b) { return a.m_span <=> b.m_span; }

private:
    double m_span = 0;
};

// A local date and time as COleDateTime keeps it: days since 1899-12-30 as a double.
class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;  // valid, 1899-12-30 00:00:00 (zero)
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    explicit COleDateTime(const SYSTEMTIME& st);
    static COleDateTime GetCurrentTime();  // from mq::clock::Now()

    int SetDateTime(int year, int month, int day, int hour, int minute, int second);  // 0 on success
    int SetDate(int year, int month, int day);
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday, as COleDateTime
    int GetDayOfYear() const;
    // Whole-second parts; false for an invalid value.
    bool GetAsSystemTime(SYSTEMTIME& st) const;
    double m_dt = 0;

    // strftime-like codes: %d %m %Y %y %H %I %M %S %p %j %a %A %b %B %c %x %X %%.
    CString Format(const char16_t* format) const;
    // Parses a United States date and time ("3/7/2010 9:05:03 AM", "03/07/2010 09:05:03", a date
    // alone, a time alone). On failure the value becomes invalid and the result is false.
    bool ParseDateTime(const CString& text);

    // Arithmetic and ordering work on the time line, so they also hold before 1899-12-30, where
    // the whole days count backwards but the fraction still counts forwards (-1.25 is 29 Dec, 06:00).
    // An invalid value stays as it is.
    COleDateTime& operator+=(const COleDateTimeSpan& span);
    COleDateTime& operator-=(const COleDateTimeSpan& span);
    friend COleDateTime operator+(COleDateTime a, const COleDateTimeSpan& s) {
        a += s;
        return a;
    }
    friend COleDateTime operator-(COleDateTime a, const COleDateTimeSpan& s) {
        a -= s;
        return a;
    }
    friend COleDateTimeSpan operator-(const COleDateTime& a, const COleDateTime& b);
    friend bool operator==(const COleDateTime& a, const COleDateTime& b) {
        return a.m_dt == b.m_dt && a.m_status == b.m_status;
    }
    friend bool operator<(const COleDateTime& a, const COleDateTime& b) { return ToLinear(a.m_dt) < ToLinear(b.m_dt); }
    friend bool operator>(const COleDateTime& a, const COleDateTime& b) { return b < a; }
    friend bool operator<=(const COleDateTime& a, const COleDateTime& b) { return !(b < a); }
    friend bool operator>=(const COleDateTime& a, const COleDateTime& b) { return !(a < b); }

    // Days on a continuous time line (equal to m_dt from 1899-12-30 on) and back.
    static double ToLinear(double dt);
    static double FromLinear(double linear);

private:
    DateTimeStatus m_status = valid;
};
