/*
 * Tests CTimeOperation, which measures a span between a start and a current SYSTEMTIME, adds time
 * and answers calendar questions, together with its static schedule helpers NextRunTime and
 * IsScheduleDue. Text renders a SYSTEMTIME as MM/DD/YYYY hh:mm:ss so that results compare as plain
 * strings. Schedule fills a CScheduleTexts with a type and date texts, by default a start and
 * creation of 01/01/2020 and an empty end date. The zero-base test fixes the current time with
 * ClockAt, and the last test switches the TZ variable and restores it at the end.
 */
#include "TimeOperation.h"

#include "ClockTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Month comes first. The 40-byte buffer holds the 19 characters of the result plus the terminator.
std::string Text(const SYSTEMTIME& t) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                  t.wSecond);
    return buffer;
}

std::string NextRun(int type, const SYSTEMTIME& base) { return Text(CTimeOperation::NextRunTime(type, base)); }

// An empty lastRun means the schedule has never run. The other texts use the same month-first form
// that Text produces.
CScheduleTexts Schedule(int type, const char16_t* lastRun, const char16_t* start = u"01/01/2020 00:00:00",
                        const char16_t* endDate = u"", const char16_t* created = u"01/01/2020 00:00:00") {
    CScheduleTexts texts;
    texts.m_nScheduleType = type;
    texts.m_strStart = start;
    texts.m_strEndDate = endDate;
    texts.m_strLastRun = lastRun;
    texts.m_strCreated = created;
    return texts;
}

TEST(TimeOperation, WholeUnitsRoundHalfASecondAndCutTowardZero) {
    const SYSTEMTIME start = At(2024, 1, 1);
    EXPECT_EQ(CTimeOperation(start, At(2024, 1, 1, 23, 59, 59, 600)).GetTotalDays(), 1);
    EXPECT_EQ(CTimeOperation(start, At(2024, 1, 1, 23, 59, 59, 400)).GetTotalDays(), 0);
    EXPECT_EQ(CTimeOperation(start, At(2024, 1, 1, 0, 59, 59, 500)).GetTotalHours(), 1);
    EXPECT_EQ(CTimeOperation(start, At(2023, 12, 31, 22, 30)).GetTotalHours(), -1);
    EXPECT_EQ(CTimeOperation(start, At(2023, 12, 31, 23, 59, 59)).GetTotalSeconds(), -1);
    // A zero start counts as current: a span of zero.
    const CTimeOperation zero(SYSTEMTIME{}, At(2024, 5, 1, 12));
    EXPECT_EQ(zero.GetTotalSeconds(), 0);
    // The zero start is replaced by the current value, so GetStart reports it.
    EXPECT_EQ(Text(zero.GetStart()), "05/01/2024 12:00:00");
}

// 23:45 plus 30 minutes rolls over the day, month and year into 2024. A large count of 65535 days
// is accepted, and unit 7 is not a known unit, so AddTime returns false.
TEST(TimeOperation, AddTimeCrossesTheYearAndRefusesUnknownUnits) {
    CTimeOperation op(At(2023, 12, 31, 23, 45), At(2023, 12, 31, 23, 45));
    EXPECT_TRUE(op.AddTime(30, CTimeOperation::UNIT_MINUTES));
    EXPECT_EQ(Text(op.GetCurrent()), "01/01/2024 00:15:00");
    EXPECT_TRUE(op.AddTime(65535, CTimeOperation::UNIT_DAYS));
    EXPECT_FALSE(op.AddTime(1, 7));
}

// 2100 divides by 100 but not by 400, so it is not a leap year, while 2000 divides by 400 and is
// one. MonthElapsed needs as many days as the start month has: 1 to 29 February 2024 is only 28 of
// the 29 needed. YearElapsed likewise needs 366 days in 2024, and 2100 falls one second short of
// 365.
TEST(TimeOperation, MonthAndYearLengthsFollowTheGregorianRule) {
    EXPECT_FALSE(CTimeOperation::IsLeapYear(2100));
    EXPECT_TRUE(CTimeOperation::IsLeapYear(2000));
    EXPECT_TRUE(CTimeOperation(At(2100, 2, 1), At(2100, 3, 1)).MonthElapsed());    // 28 days suffice
    EXPECT_FALSE(CTimeOperation(At(2024, 2, 1), At(2024, 2, 29)).MonthElapsed());  // 29 needed
    EXPECT_TRUE(CTimeOperation(At(2024, 2, 1), At(2024, 3, 1)).MonthElapsed());
    EXPECT_FALSE(CTimeOperation(At(2024, 1, 1), At(2024, 12, 31)).YearElapsed());  // 366 needed
    EXPECT_FALSE(CTimeOperation(At(2100, 1, 1), At(2100, 12, 31, 23, 59, 59)).YearElapsed());
    EXPECT_TRUE(CTimeOperation(At(2100, 1, 1), At(2101, 1, 1)).YearElapsed());
}

// Weeks run from Sunday to Saturday: Wednesday 15 May shares a week with Sunday 12 and Saturday 18
// but not with 11 or 19. IsThisMonth also compares the year. A zero SYSTEMTIME matches no period.
// Yesterday, today and tomorrow go by calendar date across the year boundary.
TEST(TimeOperation, CalendarTestsUseTheSundayFirstWeekAndTheSameYearsMonth) {
    const CTimeOperation wednesday(At(2024, 5, 15, 9), At(2024, 5, 15, 9));
    EXPECT_TRUE(wednesday.IsThisWeek(At(2024, 5, 12)));   // Sunday
    EXPECT_TRUE(wednesday.IsThisWeek(At(2024, 5, 18)));   // Saturday, later in the week
    EXPECT_FALSE(wednesday.IsThisWeek(At(2024, 5, 11)));  // the Saturday before
    EXPECT_FALSE(wednesday.IsThisWeek(At(2024, 5, 19)));
    EXPECT_TRUE(wednesday.IsThisMonth(At(2024, 5, 1)));
    EXPECT_FALSE(wednesday.IsThisMonth(At(2023, 5, 15)));  // same month, another year
    EXPECT_FALSE(wednesday.IsThisWeek(SYSTEMTIME{}));

    const CTimeOperation newYear(At(2024, 1, 1, 0, 0, 1), At(2024, 1, 1, 0, 0, 1));
    EXPECT_TRUE(newYear.IsYesterday(At(2023, 12, 31, 23, 59)));
    EXPECT_TRUE(newYear.IsToday(At(2024, 1, 1, 23)));
    EXPECT_TRUE(newYear.IsTomorrow(At(2024, 1, 2)));
    EXPECT_FALSE(newYear.IsToday(SYSTEMTIME{}));
    EXPECT_TRUE(wednesday.IsWednesday());
    EXPECT_FALSE(wednesday.IsWeekend());
}

// From Wednesday 15 May 2024 10:00, types 1 to 5 add an hour, day, week, month or year. Types 6
// and 7 go to the next even day (16) or odd day (17). Types 8 and 9 go to the next workday or
// weekend day. Types 10 to 16 go to the next Monday to Sunday and are always strictly later, so
// Wednesday (12) lands on the 22nd. Types 17 to 19 add 10, 20 or 30 minutes, and types 20, 0 and
// 21 return the base unchanged.
TEST(TimeOperation, NextRunOfEveryScheduleType) {
    const SYSTEMTIME wednesday = At(2024, 5, 15, 10);
    const struct {
        int type;
        const char* next;
    } table[] = {
        {1, "05/15/2024 11:00:00"},  {2, "05/16/2024 10:00:00"},  {3, "05/22/2024 10:00:00"},
        {4, "06/15/2024 10:00:00"},  {5, "05/15/2025 10:00:00"},  {6, "05/16/2024 10:00:00"},
        {7, "05/17/2024 10:00:00"},  {8, "05/16/2024 10:00:00"},  {9, "05/18/2024 10:00:00"},
        {10, "05/20/2024 10:00:00"}, {11, "05/21/2024 10:00:00"}, {12, "05/22/2024 10:00:00"},
        {13, "05/16/2024 10:00:00"}, {14, "05/17/2024 10:00:00"}, {15, "05/18/2024 10:00:00"},
        {16, "05/19/2024 10:00:00"}, {17, "05/15/2024 10:10:00"}, {18, "05/15/2024 10:20:00"},
        {19, "05/15/2024 10:30:00"}, {20, "05/15/2024 10:00:00"}, {0, "05/15/2024 10:00:00"},
        {21, "05/15/2024 10:00:00"},
    };
    for (const auto& row : table) EXPECT_EQ(NextRun(row.type, wednesday), row.next) << "type " << row.type;
    // Only the date, with a zero-padded month and day.
    EXPECT_EQ(CTimeOperation::FormatRunDate(At(2024, 5, 6)), CString(u"05/06/2024"));
}

// A monthly step keeps the day when the target month has it and otherwise clamps to the month's
// last day. For example, 31 January 2023 becomes 28 February, and 29 February 2024 plus a year
// becomes 28 February 2025. Parity steps go at least one day ahead, so an even day starting from
// the 2nd lands on the 4th. The workday step skips the weekend, from Friday to Monday. The time of
// day is kept.
TEST(TimeOperation, NextRunOfMonthsYearsAndDayParities) {
    const struct {
        int type;
        SYSTEMTIME base;
        const char* next;
    } table[] = {
        {4, At(2023, 1, 31, 10), "02/28/2023 10:00:00"},
        {4, At(2024, 1, 30), "02/29/2024 00:00:00"},
        {4, At(2024, 3, 31), "04/30/2024 00:00:00"},
        {4, At(2024, 7, 31), "08/31/2024 00:00:00"},
        {4, At(2024, 5, 15), "06/15/2024 00:00:00"},
        {4, At(2023, 12, 31), "01/31/2024 00:00:00"},
        {4, At(2100, 1, 30), "02/28/2100 00:00:00"},  // 2100 is no leap year
        {5, At(2023, 3, 5), "03/05/2024 00:00:00"},   // across the leap day
        {5, At(2024, 2, 29), "02/28/2025 00:00:00"},
        {6, At(2024, 5, 31), "06/02/2024 00:00:00"},
        {7, At(2024, 5, 31), "06/01/2024 00:00:00"},
        {6, At(2024, 6, 2), "06/04/2024 00:00:00"},   // at least one day
        {8, At(2024, 5, 17), "05/20/2024 00:00:00"},  // Friday -> Monday
        {8, At(2024, 5, 15), "05/16/2024 00:00:00"},  // Wednesday -> Thursday
        {9, At(2024, 5, 18), "05/19/2024 00:00:00"},  // Saturday -> Sunday
    };
    for (const auto& row : table)
        EXPECT_EQ(NextRun(row.type, row.base), row.next) << "type " << row.type << " from " << Text(row.base);
}

// Both a zero base and an impossible date (month 13, day 40) fall back to the clock's 10:30 and
// then add a day.
TEST(TimeOperation, AZeroOrUnusableBaseCountsAsNow) {
    ClockAt clock(At(2024, 5, 15, 10, 30));
    EXPECT_EQ(NextRun(2, SYSTEMTIME{}), "05/16/2024 10:30:00");
    EXPECT_EQ(NextRun(2, At(2024, 13, 40)), "05/16/2024 10:30:00");
}

struct DueCase {
    const char* what;
    CScheduleTexts texts;
    SYSTEMTIME now;
    bool due;
};

// Interval types become due exactly when the interval since the last run ends: 60 minutes, the
// same clock time the next day, or seven days. The monthly case is due on the date NextRunTime
// gives, 28 February. Parity types are due on any later day of that parity but not again on the
// same day. Weekday types go by date, so Monday 07:00 is due after a Monday 08:00 run. Type 20 is
// due only if the last run is empty or unreadable. Types 0 and 21 are never due.
TEST(TimeOperation, DueTestOfEveryScheduleType) {
    // Last run Wednesday 05/15/2024 10:00.
    const char16_t* wed = u"05/15/2024 10:00:00";
    const DueCase table[] = {
        {"hour, 59 minutes", Schedule(1, wed), At(2024, 5, 15, 10, 59), false},
        {"hour, 60 minutes", Schedule(1, wed), At(2024, 5, 15, 11, 0), true},
        {"day, 09:59", Schedule(2, wed), At(2024, 5, 16, 9, 59), false},
        {"day, 10:00", Schedule(2, wed), At(2024, 5, 16, 10, 0), true},
        {"week, 6 days", Schedule(3, wed), At(2024, 5, 21, 23, 59), false},
        {"week, 7 days", Schedule(3, wed), At(2024, 5, 22, 10, 0), true},
        {"month, before", Schedule(4, u"01/31/2023 10:00:00"), At(2023, 2, 28, 9, 59), false},
        {"month, on the shown date", Schedule(4, u"01/31/2023 10:00:00"), At(2023, 2, 28, 10, 0), true},
        {"year, a day early", Schedule(5, u"03/05/2023 10:00:00"), At(2024, 3, 4, 23, 59), false},
        {"year, same date", Schedule(5, u"03/05/2023 10:00:00"), At(2024, 3, 5, 10, 0), true},
        {"even, odd day", Schedule(6, wed), At(2024, 5, 17, 10), false},
        {"even, even day", Schedule(6, wed), At(2024, 5, 16, 10), true},
        {"even, same day", Schedule(6, u"05/16/2024 08:00:00"), At(2024, 5, 16, 20), false},
        {"even, never run", Schedule(6, u""), At(2024, 5, 16, 0, 1), true},
        {"odd, even day", Schedule(7, wed), At(2024, 5, 16, 10), false},
        {"odd, odd day", Schedule(7, wed), At(2024, 5, 17, 10), true},
        {"workdays, Saturday", Schedule(8, wed), At(2024, 5, 18, 10), false},
        {"workdays, Thursday", Schedule(8, wed), At(2024, 5, 16, 10), true},
        {"holidays, Friday", Schedule(9, wed), At(2024, 5, 17, 10), false},
        {"holidays, Sunday", Schedule(9, wed), At(2024, 5, 19, 10), true},
        {"Monday, same Monday", Schedule(10, u"05/20/2024 08:00:00"), At(2024, 5, 20, 20), false},
        {"Monday, next Monday 07:00", Schedule(10, u"05/20/2024 08:00:00"), At(2024, 5, 27, 7), true},
        {"Tuesday, Monday", Schedule(11, wed), At(2024, 5, 20, 10), false},
        {"Tuesday", Schedule(11, wed), At(2024, 5, 21, 10), true},
        {"Wednesday, same day", Schedule(12, wed), At(2024, 5, 15, 23), false},
        {"Wednesday", Schedule(12, wed), At(2024, 5, 22, 10), true},
        {"Thursday, Friday", Schedule(13, wed), At(2024, 5, 17, 10), false},
        {"Thursday", Schedule(13, wed), At(2024, 5, 16, 10), true},
        {"Friday, Thursday", Schedule(14, wed), At(2024, 5, 16, 10), false},
        {"Friday", Schedule(14, wed), At(2024, 5, 17, 10), true},
        {"Saturday, Sunday", Schedule(15, wed), At(2024, 5, 19, 10), false},
        {"Saturday", Schedule(15, wed), At(2024, 5, 18, 10), true},
        {"Sunday, Saturday", Schedule(16, wed), At(2024, 5, 18, 10), false},
        {"Sunday", Schedule(16, wed), At(2024, 5, 19, 10), true},
        {"10 minutes, 9", Schedule(17, wed), At(2024, 5, 15, 10, 9), false},
        {"10 minutes", Schedule(17, wed), At(2024, 5, 15, 10, 10), true},
        {"20 minutes, 19", Schedule(18, wed), At(2024, 5, 15, 10, 19), false},
        {"20 minutes", Schedule(18, wed), At(2024, 5, 15, 10, 20), true},
        {"30 minutes, 29", Schedule(19, wed), At(2024, 5, 15, 10, 29), false},
        {"30 minutes", Schedule(19, wed), At(2024, 5, 15, 10, 30), true},
        {"once, ran", Schedule(20, wed), At(2030, 1, 1), false},
        {"once, never run", Schedule(20, u""), At(2024, 5, 15), true},
        {"once, unreadable last run", Schedule(20, u"not a date"), At(2024, 5, 15), true},
        {"no type", Schedule(0, wed), At(2030, 1, 1), false},
        {"unknown type", Schedule(21, wed), At(2030, 1, 1), false},
    };
    for (const DueCase& c : table) EXPECT_EQ(CTimeOperation::IsScheduleDue(c.texts, c.now), c.due) << c.what;
}

// The end date counts through its whole day, and an end text that is not a date is ignored. The
// start must have been reached. An empty start blocks repeating types but not the once-only type
// 20. With no last run, the interval counts from creation: 09:30 to 10:00 is short of an hour,
// while 09:00 to 10:00 is not. An unreadable reference makes the schedule not due.
TEST(TimeOperation, DueTestOfStartEndAndReferences) {
    const DueCase table[] = {
        {"end date today", Schedule(2, u"", u"01/01/2020", u"05/15/2024"), At(2024, 5, 15, 23, 59, 59), true},
        {"end date yesterday", Schedule(2, u"", u"01/01/2020", u"05/15/2024"), At(2024, 5, 16, 0, 0, 1), false},
        {"end date not a date", Schedule(2, u"", u"01/01/2020", u"It's not used"), At(2024, 5, 16), true},
        {"start a minute ahead", Schedule(2, u"", u"05/15/2024 10:01:00"), At(2024, 5, 15, 10), false},
        {"start reached", Schedule(2, u"", u"05/15/2024 09:59:00"), At(2024, 5, 15, 10), true},
        {"no start, every day", Schedule(2, u"", u""), At(2024, 5, 15, 10), false},
        {"no start, once only", Schedule(20, u"", u""), At(2024, 5, 15, 10), true},
        {"never run: from creation", Schedule(1, u"", u"01/01/2020", u"", u"05/15/2024 09:30:00"), At(2024, 5, 15, 10),
         false},
        {"never run: an hour after creation", Schedule(1, u"", u"01/01/2020", u"", u"05/15/2024 09:00:00"),
         At(2024, 5, 15, 10), true},
        {"unreadable reference", Schedule(1, u"", u"01/01/2020", u"", u"garbage"), At(2024, 5, 15, 10), false},
        {"unreadable month reference", Schedule(4, u"garbage"), At(2024, 5, 15, 10), false},
    };
    for (const DueCase& c : table) EXPECT_EQ(CTimeOperation::IsScheduleDue(c.texts, c.now), c.due) << c.what;
}

// Plain local calendar arithmetic: on the spring-forward day a calendar day and a local hour are
// what the clock face shows, whatever the time zone; nothing is normalised through mktime.
TEST(TimeOperation, SpringForwardDayInBerlinIsPlainCalendarArithmetic) {
    // Saves the caller's TZ, or the fact that none was set, so it can be restored afterwards.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // Identical results in both zones show that no time-zone conversion takes part.
    for (const char* zone : {"Europe/Berlin", "UTC"}) {
        setenv("TZ", zone, 1);
        tzset();
        // 31 March 2024: 02:00 local does not exist in Berlin.
        EXPECT_EQ(NextRun(1, At(2024, 3, 31, 1, 30)), "03/31/2024 02:30:00") << zone;
        EXPECT_EQ(NextRun(2, At(2024, 3, 30, 2, 30)), "03/31/2024 02:30:00") << zone;
        EXPECT_EQ(CTimeOperation::FormatRunDate(CTimeOperation::NextRunTime(2, At(2024, 3, 30, 2, 30))),
                  CString(u"03/31/2024"));
        // Counts clock-face minutes: 62, although only 2 real minutes pass in Berlin.
        EXPECT_EQ(CTimeOperation(At(2024, 3, 31, 1, 59), At(2024, 3, 31, 3, 1)).GetTotalMinutes(), 62) << zone;
        EXPECT_TRUE(CTimeOperation::IsScheduleDue(Schedule(17, u"03/31/2024 01:55:00"), At(2024, 3, 31, 3, 0))) << zone;
        // The daily schedule is due at 10:00 on the 31st, 24 clock hours after the last run,
        // though only 23 real hours pass in Berlin.
        EXPECT_TRUE(CTimeOperation::IsScheduleDue(Schedule(2, u"03/30/2024 10:00:00"), At(2024, 3, 31, 10, 0))) << zone;
        EXPECT_FALSE(CTimeOperation::IsScheduleDue(Schedule(2, u"03/30/2024 10:00:00"), At(2024, 3, 31, 9, 59)))
            << zone;
    }
    // Restores the previous zone, or removes TZ if it was unset, and then calls tzset so that
    // later tests run in the original zone.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
