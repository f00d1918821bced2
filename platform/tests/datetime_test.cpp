/*
 * Checks the mq::civil calendar helpers, the injectable clock, and the COleDateTime and
 * COleDateTimeSpan types against dates worked out by hand. Two helpers support every case. Date
 * builds a SYSTEMTIME with its weekday filled in, so whole structures compare equal. Text prints a
 * SYSTEMTIME or COleDateTime as zero-padded year-month-day hour:minute:second.millisecond, or
 * "invalid" when the value cannot be converted, so a failing case shows a readable date. The clock
 * test replaces the time source and sets it back to an empty function before it ends, so Now
 * returns the real time again.
 */
#include "DateTime.h"

#include <gtest/gtest.h>

namespace {

using namespace mq::civil;

// Fields follow SYSTEMTIME's order: year, month, day of week, day, hour, minute, second,
// milliseconds. The day of week starts as 0 and FixDayOfWeek sets it from the date, so a result
// compares equal to one rebuilt by FromFileTime.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(m), 0,
                  static_cast<WORD>(d), static_cast<WORD>(h), static_cast<WORD>(mi),
                  static_cast<WORD>(s), static_cast<WORD>(ms)};
    FixDayOfWeek(st);
    return st;
}

std::string Text(const SYSTEMTIME& st) {
    return CString::Formatted(u"%.4i-%.2i-%.2i %.2i:%.2i:%.2i.%.3i", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                              st.wSecond, st.wMilliseconds)
        .ToUtf8();
}

// Goes through GetAsSystemTime, so the printed fields are the ones the type itself reports. A
// refused conversion prints "invalid", which the parse test compares against.
std::string Text(const COleDateTime& t) {
    SYSTEMTIME st;
    return t.GetAsSystemTime(st) ? Text(st) : "invalid";
}

TEST(Civil, CalendarArithmetic) {
    // Day numbers count from 1970-01-01. For 2000-03-01: 30 years of 365 days plus 7 leap days
    // (1972 to 1996) make 10957, and January and February 2000 add 31 + 29 to give 11017.
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
    // Round-trips sampled day numbers from about 2190 years before 1970 to over 8000 years after
    // it, so the conversion must handle years before year 0 and after 9999. Each day found must
    // also fit inside its month.
    for (int64_t days = -800000; days < 3000000; days += 997) {
        int y, m, d;
        CivilFromDays(days, y, m, d);
        ASSERT_EQ(DaysFromCivil(y, m, d), days) << y << "-" << m << "-" << d;
        ASSERT_TRUE(d >= 1 && d <= DaysInMonth(y, m));
    }
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    // A month outside 1 to 12 yields 0 rather than a length.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    // Weekday counts from 0 for Sunday to 6 for Saturday.
    EXPECT_EQ(Weekday(DaysFromCivil(2010, 3, 7)), 0);    // Sunday
    EXPECT_EQ(Weekday(DaysFromCivil(1899, 12, 30)), 6);  // Saturday
    EXPECT_EQ(Weekday(DaysFromCivil(2010, 12, 31)), 5);  // Friday
}

TEST(Civil, FileTimeStamps) {
    // Ticks are 100 ns each, counted from 1601-01-01. One millisecond after that start is 10000
    // ticks, and 1970-01-01 lies 116444736000000000 ticks later.
    EXPECT_EQ(ToFileTime(Date(1970, 1, 1)), 116444736000000000ull);
    EXPECT_EQ(ToFileTime(Date(1601, 1, 1, 0, 0, 0, 1)), 10000ull);
    const SYSTEMTIME st = Date(2010, 12, 31, 23, 59, 58, 5);
    // Converting to ticks and back must restore every field, including the weekday, which is 5 for
    // this Friday.
    const SYSTEMTIME back = FromFileTime(ToFileTime(st));
    EXPECT_EQ(back, st);
    EXPECT_EQ(back.wDayOfWeek, 5);
    // A day added in 100-ns units crosses a leap day and a year end.
    EXPECT_EQ(Text(FromFileTime(ToFileTime(Date(2024, 2, 28, 12)) + 864000000000ull)), "2024-02-29 12:00:00.000");
    // 36000000000 ticks is one hour, which takes 23:30 on New Year's Eve into 2024.
    EXPECT_EQ(Text(FromFileTime(ToFileTime(Date(2023, 12, 31, 23, 30)) + 36000000000ull)), "2024-01-01 00:30:00.000");
    // Each of these is refused: 29 February in a common year, month 13, hour 24, a day before the
    // 1601 start, and an all-zero structure. ToFileTime returns 0 for them instead of a tick
    // count.
    for (const SYSTEMTIME& bad :
         {Date(2023, 2, 29), Date(2010, 13, 1), Date(2010, 1, 1, 24), Date(1600, 12, 31), SYSTEMTIME{}}) {
        EXPECT_FALSE(IsValid(bad)) << Text(bad);
        EXPECT_EQ(ToFileTime(bad), 0u) << Text(bad);
    }
}

// The week runs from Sunday 00:00 through Saturday 23:59:59 around today, whatever today's time of
// day, and it may span two years.
TEST(Civil, ThisWeekIsTheSundayFirstWeekContainingToday) {
    struct Case {
        SYSTEMTIME today;
        SYSTEMTIME t;
        bool thisWeek;
        const char* what;
    };
    const SYSTEMTIME wednesday = Date(2024, 5, 15, 10);
    const SYSTEMTIME sunday = Date(2024, 5, 12, 0, 0, 1);
    const SYSTEMTIME newYear = Date(2025, 1, 1);  // a Wednesday
    // The New Year cases put the week's start on Sunday 2024-12-29, in the previous year. The last
    // case shows an all-zero time does not count as this week.
    const Case cases[] = {
        {wednesday, Date(2024, 5, 15, 23, 59), true, "today"},
        {wednesday, Date(2024, 5, 14, 8), true, "yesterday"},
        {wednesday, Date(2024, 5, 12), true, "this Sunday"},
        {wednesday, Date(2024, 5, 18, 23, 59, 59), true, "this Saturday"},
        {wednesday, Date(2024, 5, 11, 23, 59, 59), false, "last Saturday"},
        {wednesday, Date(2024, 5, 8, 10), false, "last week's same weekday"},
        {wednesday, Date(2024, 5, 19), false, "next Sunday"},
        {wednesday, Date(2023, 5, 17), false, "same weekday a year ago"},
        {sunday, Date(2024, 5, 12, 23), true, "Sunday itself"},
        {sunday, Date(2024, 5, 11, 23, 59), false, "the Saturday before a Sunday"},
        {sunday, Date(2024, 5, 18), true, "the Saturday after a Sunday"},
        {newYear, Date(2024, 12, 29), true, "week across the year end"},
        {newYear, Date(2024, 12, 28), false, "Saturday before, previous year"},
        {wednesday, SYSTEMTIME{}, false, "an all-zero time"},
    };
    for (const auto& c : cases) EXPECT_EQ(IsThisWeek(c.t, c.today), c.thisWeek) << c.what;
}

// The year must match as well as the month. Two all-zero times are not the same month, so invalid
// dates do not even match each other.
TEST(Civil, ThisMonthIsTheSameMonthOfTheSameYear) {
    const SYSTEMTIME today = Date(2024, 5, 15);
    EXPECT_TRUE(IsThisMonth(Date(2024, 5, 1), today));
    EXPECT_TRUE(IsThisMonth(Date(2024, 5, 31, 23, 59), today));
    EXPECT_FALSE(IsThisMonth(Date(2023, 5, 15), today)) << "last year's same month";
    EXPECT_FALSE(IsThisMonth(Date(2024, 4, 30), today));
    EXPECT_FALSE(IsThisMonth(SYSTEMTIME{}, SYSTEMTIME{}));
    // IsSameDay ignores the time of day but, like IsThisMonth, compares the year too.
    EXPECT_TRUE(IsSameDay(Date(2024, 5, 15, 0), Date(2024, 5, 15, 23, 59)));
    EXPECT_FALSE(IsSameDay(Date(2023, 5, 15), today));
}

TEST(Clock, CanBeInjected) {
    const SYSTEMTIME real = mq::clock::Now();
    EXPECT_TRUE(IsValid(real)) << Text(real);
    // The injected function replaces the time source for both mq::clock::Now and
    // COleDateTime::GetCurrentTime, so both report 2010-03-07 09:05:03.
    mq::clock::SetForTesting([] { return Date(2010, 3, 7, 9, 5, 3, 250); });
    EXPECT_EQ(Text(mq::clock::Now()), "2010-03-07 09:05:03.250");
    EXPECT_EQ(COleDateTime::GetCurrentTime().Format(u"%m/%d/%Y %H:%M:%S"), u"03/07/2010 09:05:03");
    // An empty function restores the real clock. The year check then shows the injected value no
    // longer applies.
    mq::clock::SetForTesting({});
    EXPECT_NE(mq::clock::Now().wYear, 2010);
}

// Each span is built from a number of days. Its day, hour, minute and second parts are read after
// rounding to the nearest whole second, and every part carries the span's sign.
TEST(DateTimeSpan, PartsAreRoundedToTheNearestSecond) {
    struct Case {
        double days;
        long d;
        int h, m, s;
    };
    const double second = 1.0 / 86400;
    // Minus 1.5/24 days is minus 1.5 hours, read as -1 hour and -30 minutes. Minus 3 days and 0.6
    // s rounds to -3 days and -1 second.
    const Case cases[] = {
        {COleDateTimeSpan(2, 3, 4, 5).GetTotalDays(), 2, 3, 4, 5},
        {(23 * 3600 + 59 * 60 + 59.6) * second, 1, 0, 0, 0},  // 23:59:59.6 counts as a whole day
        {(23 * 3600 + 59 * 60 + 59.4) * second, 0, 23, 59, 59},
        {1.5 * second, 0, 0, 0, 2},
        {0.4 * second, 0, 0, 0, 0},
        {-(1.5 / 24), 0, -1, -30, 0},
        {-(3 + 0.6 * second), -3, 0, 0, -1},
    };
    for (const auto& c : cases) {
        const COleDateTimeSpan span(c.days);
        EXPECT_EQ(span.GetDays(), c.d) << c.days;
        EXPECT_EQ(span.GetHours(), c.h) << c.days;
        EXPECT_EQ(span.GetMinutes(), c.m) << c.days;
        EXPECT_EQ(span.GetSeconds(), c.s) << c.days;
    }
    // Total hours keep the whole length: one day and twelve hours is 36.
    EXPECT_DOUBLE_EQ(COleDateTimeSpan(1, 12, 0, 0).GetTotalHours(), 36.0);
}

// m_dt counts days from 1899-12-30, with the time of day as the fraction.
TEST(OleDateTime, DaysSince1899AndNegativeDates) {
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).m_dt, 0.0);
    EXPECT_EQ(COleDateTime(1900, 1, 1, 0, 0, 0).m_dt, 2.0);
    // 2010-03-07 is 40244 days after 1899-12-30, and noon adds 0.5.
    EXPECT_EQ(COleDateTime(2010, 3, 7, 12, 0, 0).m_dt, 40244.5);
    EXPECT_EQ(COleDateTime(100, 1, 1, 0, 0, 0).m_dt, -657434.0);
    // Before the epoch the whole days count back while the time of day still counts forward.
    EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
    // Reading splits the value the same way. -1.25 is day -1 plus a quarter day, so 06:00 on
    // 1899-12-29. -0.5 has a whole part of 0 plus half a day, so noon on 1899-12-30 itself.
    COleDateTime t;
    t.m_dt = -1.25;
    EXPECT_EQ(Text(t), "1899-12-29 06:00:00.000");
    t.m_dt = -0.5;
    EXPECT_EQ(Text(t), "1899-12-30 12:00:00.000");

    const COleDateTime morning(1899, 12, 29, 6, 0, 0), evening(1899, 12, 29, 18, 0, 0);
    EXPECT_LT(morning, evening);
    // Arithmetic works on elapsed time, not on the stored value. Evening is stored as -1.75, and
    // adding 0.5 to that would give -1.25, which reads as 06:00 on the 29th. The expected result
    // is 06:00 on the 30th, twelve hours later.
    EXPECT_EQ(Text(evening + COleDateTimeSpan(0.5)), "1899-12-30 06:00:00.000");
    // 1900-01-01 (2.0) less 2 days and 18 hours reaches 06:00 on 1899-12-29, which is stored as
    // -1.25.
    EXPECT_EQ(Text(COleDateTime(1900, 1, 1, 0, 0, 0) - COleDateTimeSpan(2.75)), "1899-12-29 06:00:00.000");
    // 06:00 on the 30th (0.25) minus 18:00 on the 29th (-1.75) is twelve hours, although the
    // stored values differ by 2.
    EXPECT_DOUBLE_EQ((COleDateTime(1899, 12, 30, 6, 0, 0) - evening).GetTotalDays(), 0.5);
    // 2024 is a leap year, so 28 February to 1 March also spans 29 February.
    EXPECT_DOUBLE_EQ((COleDateTime(2024, 3, 1, 0, 0, 0) - COleDateTime(2024, 2, 28, 0, 0, 0)).GetTotalDays(), 2.0);
}

TEST(OleDateTime, PartsAndValidity) {
    const COleDateTime t(2010, 3, 7, 21, 5, 3);
    EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(t.GetYear(), 2010);
    EXPECT_EQ(t.GetMonth(), 3);
    EXPECT_EQ(t.GetDay(), 7);
    EXPECT_EQ(t.GetHour(), 21);
    EXPECT_EQ(t.GetMinute(), 5);
    EXPECT_EQ(t.GetSecond(), 3);
    // Unlike Weekday, GetDayOfWeek counts from 1 for Sunday.
    EXPECT_EQ(t.GetDayOfWeek(), 1);  // Sunday
    // 31 days of January and 28 of February, plus 7, give day 66.
    EXPECT_EQ(t.GetDayOfYear(), 66);
    EXPECT_EQ(COleDateTime(2024, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
    // Converting from SYSTEMTIME drops the 700 milliseconds rather than rounding them up to 59
    // seconds.
    EXPECT_EQ(Text(COleDateTime(Date(2010, 12, 31, 23, 59, 58, 700))), "2010-12-31 23:59:58.000");

    // 23:59:59.6 rounds to the next day.
    COleDateTime late(2010, 12, 31, 23, 59, 59);
    late += COleDateTimeSpan(0.6 / 86400);
    EXPECT_EQ(Text(late), "2011-01-01 00:00:00.000");

    struct Bad {
        int y, mo, d, h, mi, s;
    };
    // Each entry breaks one rule: 29 February in 2010, month 13 or 0, year 99 or 10000 (year 100
    // is accepted above), hour 24, minute 60, or a negative second.
    for (const Bad& b :
         {Bad{2010, 2, 29, 0, 0, 0}, Bad{2010, 13, 1, 0, 0, 0}, Bad{2010, 0, 1, 0, 0, 0}, Bad{99, 1, 1, 0, 0, 0},
          Bad{10000, 1, 1, 0, 0, 0}, Bad{2010, 1, 1, 24, 0, 0}, Bad{2010, 1, 1, 0, 60, 0}, Bad{2010, 1, 1, 0, 0, -1}}) {
        COleDateTime x;
        // SetDateTime returns 1 on refusal and leaves the object invalid. Its parts then read as
        // -1, it formats to an empty string, and it cannot become a SYSTEMTIME.
        EXPECT_EQ(x.SetDateTime(b.y, b.mo, b.d, b.h, b.mi, b.s), 1)
            << b.y << "-" << b.mo << "-" << b.d << " " << b.h << ":" << b.mi;
        EXPECT_EQ(x.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(x.GetYear(), -1);
        EXPECT_EQ(x.Format(u"%Y"), u"");
        SYSTEMTIME st;
        EXPECT_FALSE(x.GetAsSystemTime(st));
    }
    EXPECT_EQ(COleDateTime(SYSTEMTIME{}).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, Format) {
    const COleDateTime morning(2010, 3, 7, 9, 5, 3), evening(2010, 3, 7, 21, 5, 3), midnight(2010, 3, 7, 0, 0, 0);
    struct Case {
        const COleDateTime& t;
        const char16_t* format;
        const char16_t* expected;
    };
    const Case cases[] = {
        {morning, u"%m/%d/%Y %H:%M:%S", u"03/07/2010 09:05:03"},
        {morning, u"%I:%M %p", u"09:05 AM"},
        {evening, u"%I:%M %p", u"09:05 PM"},
        {midnight, u"%I %p", u"12 AM"},
        {morning, u"%a %A %b %B", u"Sun Sunday Mar March"},
        {morning, u"%y %j", u"10 066"},
        {morning, u"%#m/%#d/%Y %#H", u"3/7/2010 9"},
        {morning, u"%c|%x|%X", u"03/07/10 09:05:03|03/07/10|09:05:03"},
        {morning, u"100%% %Q", u"100% %Q"},
        {morning, u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.t.Format(c.format).ToUtf8(), CString(c.expected).ToUtf8()) << CString(c.format).ToUtf8();
}

TEST(OleDateTime, ParsesUnitedStatesTexts) {
    struct Case {
        const char16_t* text;
        const char* expected;  // "invalid" when the text is refused
    };
    // Accepted: slashes, dashes or dots between date parts, a time with or without seconds, AM/PM
    // in either case, surrounding spaces, two-digit years (10 as 2010, 75 as 1975) and a
    // year-first form. A time alone falls on 1899-12-30. Refused: a date without a year, an hour
    // after a date with neither minutes nor AM/PM, mixed date separators, trailing text, PM after
    // an hour above 12, a fourth time field, a four-digit year below 100, and an oversized number.
    const Case cases[] = {
        {u"03/07/2010 09:05:03", "2010-03-07 09:05:03.000"},
        {u"3/7/2010 9:05:03 PM", "2010-03-07 21:05:03.000"},
        {u"3/7/2010 9:05 am", "2010-03-07 09:05:00.000"},
        {u"12/31/2010 23:59:58", "2010-12-31 23:59:58.000"},
        {u"03/07/2010 09:05", "2010-03-07 09:05:00.000"},
        {u"3/7/2010", "2010-03-07 00:00:00.000"},
        {u"  3-7-2010   12:00 AM  ", "2010-03-07 00:00:00.000"},
        {u"3.7.2010 12:30 PM", "2010-03-07 12:30:00.000"},
        {u"03/07/10", "2010-03-07 00:00:00.000"},
        {u"1/1/75", "1975-01-01 00:00:00.000"},
        {u"2010-03-07 10:00", "2010-03-07 10:00:00.000"},
        {u"2/29/2024", "2024-02-29 00:00:00.000"},
        {u"9:05:03", "1899-12-30 09:05:03.000"},
        {u"9 PM", "1899-12-30 21:00:00.000"},
        {u"", "invalid"},
        {u"   ", "invalid"},
        {u"It's not used", "invalid"},
        {u"31/12/2010", "invalid"},  // never day first
        {u"2/29/2023", "invalid"},
        {u"13/01/2010", "invalid"},
        {u"3/7/2010 25:00", "invalid"},
        {u"3/7/2010 9:61", "invalid"},
        {u"3/7/2010 13:00 PM", "invalid"},
        {u"3/7/2010 9", "invalid"},
        {u"3/7/2010x", "invalid"},
        {u"3/7-2010", "invalid"},
        {u"3/7", "invalid"},
        {u"12/31/2010 23:59:58:5", "invalid"},
        {u"1/1/0099", "invalid"},
        {u"99999999999/1/1", "invalid"},
    };
    for (const auto& c : cases) {
        // Starts from a valid, unrelated time, so a refused parse must visibly reset it to an
        // invalid status with m_dt at 0.
        COleDateTime t(2001, 1, 1, 1, 1, 1);
        const bool ok = t.ParseDateTime(c.text);
        EXPECT_EQ(ok, std::string(c.expected) != "invalid") << CString(c.text).ToUtf8();
        EXPECT_EQ(Text(t), c.expected) << CString(c.text).ToUtf8();
        if (!ok) {
            EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
            EXPECT_EQ(t.m_dt, 0.0);
        }
    }
}

TEST(OleDateTime, FormatAndParseRoundTrip) {
    const COleDateTime first(1900, 1, 1, 0, 0, 0);
    for (int step = 0; step < 2000; ++step) {
        // The fractional step moves both the date and the time of day on each pass, so the 2000
        // steps cover many months, leap days and times; each must format and parse back to the
        // same text and fields.
        const COleDateTime t = first + COleDateTimeSpan(step * 36.6180339);  // varied days and times up to 2100
        const CString text = t.Format(u"%m/%d/%Y %H:%M:%S");
        COleDateTime back;
        ASSERT_TRUE(back.ParseDateTime(text)) << text.ToUtf8();
        ASSERT_EQ(back.Format(u"%m/%d/%Y %H:%M:%S"), text);
        ASSERT_EQ(Text(back), Text(t));
    }
}

}  // namespace
