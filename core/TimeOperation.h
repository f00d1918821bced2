// Schedule arithmetic on plain local calendar values: elapsed whole units between two local
// times, the calendar tests of the list filter, the due test of a vigilet's schedule and the
// date of its next run. No time zones and no mktime: a day is a calendar day.
#pragma once

#include "CString.h"
#include "DateTime.h"
#include "TaskEnums.h"

#include <cstdint>

// The texts a due test reads from a vigilet (all "%m/%d/%Y %H:%M:%S"-like U.S. texts; an empty
// or unreadable text is a zero time).
struct CScheduleTexts {
    int m_nScheduleType = SCHEDULE_NONE;
    CString m_strStart;    // "Start date & time"
    CString m_strEndDate;  // "End date"
    CString m_strLastRun;  // start of the last run; empty when never run
    CString m_strCreated;  // "Created"
};

class CTimeOperation {
public:
    enum TimeUnit { UNIT_DAYS = 0, UNIT_HOURS = 1, UNIT_MINUTES = 2 };

    // current = the local time now; start zero.
    CTimeOperation();
    // current = the local time now. A zero or unusable start counts as current (a span of zero).
    explicit CTimeOperation(const SYSTEMTIME& start);
    // current = `now` (the local time when `now` is not a usable time). A zero or unusable start
    // counts as current.
    CTimeOperation(const SYSTEMTIME& start, const SYSTEMTIME& now);
    virtual ~CTimeOperation() = default;

    // current = the given time; the span is measured again from the start.
    void SetCurrent(const SYSTEMTIME& current);
    const SYSTEMTIME& GetCurrent() const { return m_Current; }
    const SYSTEMTIME& GetStart() const { return m_Start; }

    // Year, month, day, hour, minute, second and milliseconds all zero (the weekday is ignored).
    static bool IsEmptyTime(const SYSTEMTIME& time);
    // Gregorian rule.
    static bool IsLeapYear(int year);
    // Days of the month (0 for a month outside 1..12).
    static int DaysInMonth(int year, int month);

    // Whole units of current - start: the span plus half a second (minus for a negative span),
    // cut toward zero. 23:59:59.6 counts as one day.
    int64_t GetTotalDays() const;
    int64_t GetTotalHours() const;
    int64_t GetTotalMinutes() const;
    int64_t GetTotalSeconds() const;

    bool HourElapsed() const { return GetTotalHours() >= 1; }
    bool DayElapsed() const { return GetTotalDays() >= 1; }
    bool WeekElapsed() const { return GetTotalDays() >= 7; }
    // Whole days >= the length of the start's month.
    bool MonthElapsed() const;
    // Whole days >= 366 when the start's year is a leap year, else 365.
    bool YearElapsed() const;

    // Calendar tests of a date against current's date (times of day are ignored). An unusable
    // date passes none of them.
    bool IsToday(const SYSTEMTIME& time) const;
    bool IsYesterday(const SYSTEMTIME& time) const;
    bool IsTomorrow(const SYSTEMTIME& time) const;
    // The Sunday-first week that contains current's date.
    bool IsThisWeek(const SYSTEMTIME& time) const;
    // The month of current's date, in the same year.
    bool IsThisMonth(const SYSTEMTIME& time) const;

    // Adds n days, hours or minutes to current (milliseconds are dropped). False, with current
    // unchanged, for an unknown unit or when the result is no calendar time.
    bool AddTime(uint16_t n, int unit);

    bool IsWeekend() const;
    bool IsMonday() const { return Weekday() == 1; }
    bool IsTuesday() const { return Weekday() == 2; }
    bool IsWednesday() const { return Weekday() == 3; }
    bool IsThursday() const { return Weekday() == 4; }
    bool IsFriday() const { return Weekday() == 5; }
    bool IsSaturday() const { return Weekday() == 6; }
    bool IsSunday() const { return Weekday() == 0; }
    int GetDay() const { return m_Current.wDay; }
    int GetMonth() const { return m_Current.wMonth; }
    int GetYear() const { return m_Current.wYear; }
    bool IsLeapYear() const { return IsLeapYear(m_Current.wYear); }

    // ---- Schedules ----

    // The next run of a schedule from `base` (a zero or unusable base counts as the local time
    // now). Types outside 1..20 and "Once only" give the base itself.
    static SYSTEMTIME NextRunTime(int scheduleType, const SYSTEMTIME& base);
    // The same, never before `start`, before which the vigilet does not run: when the run from
    // `base` would come earlier, the first run is at the start, or on the first day from it that
    // the schedule runs on. A zero or unusable start changes nothing.
    static SYSTEMTIME NextRunTime(int scheduleType, const SYSTEMTIME& base, const SYSTEMTIME& start);
    // "%.2i/%.2i/%.4i" of month, day and year: the next-run text of the vigilet list.
    static CString FormatRunDate(const SYSTEMTIME& time);
    // Whether a vigilet with these texts is due at `now`.
    static bool IsScheduleDue(const CScheduleTexts& texts, const SYSTEMTIME& now);
    static bool IsScheduleDue(int scheduleType, const CString& start, const CString& endDate, const CString& lastRun,
                              const CString& created, const SYSTEMTIME& now);

    // A time that is a real calendar date and time.
    static bool IsUsable(const SYSTEMTIME& time);

private:
    int Weekday() const;  // 0 = Sunday, of current
    // Whether a schedule of days (even, odd, workdays, holidays, a weekday) runs on current's
    // day; true for the other schedules.
    static bool RunsOnDay(int scheduleType, const CTimeOperation& day);
    void Measure();
    int64_t WholeUnits(int64_t unitMs) const;

    SYSTEMTIME m_Start{};
    SYSTEMTIME m_Current{};
    int64_t m_nSpanMs = 0;  // current - start, in milliseconds
};
