/*
 * Measures the span between a start and a current local time as milliseconds on one continuous
 * day-number time line, and derives whole elapsed units, calendar tests and schedule answers from
 * that span. The two-time constructor, SetCurrent and a successful AddTime each recompute the span
 * through Measure, which gives zero when either time is unusable. NextRunTime steps a temporary
 * object forward by the schedule's period. IsScheduleDue builds such objects from parsed texts,
 * with `now` as current, to test the end date, the start, and the time since the last run or since
 * creation.
 */
#include "TimeOperation.h"

#include "CommonFunctions.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;

// A running count of days in which consecutive dates are one apart, so subtracting two counts
// gives whole calendar days.
int64_t DayNumber(const SYSTEMTIME& t) { return mq::civil::DaysFromCivil(t.wYear, t.wMonth, t.wDay); }

// Milliseconds on one continuous local time line.
int64_t ToMs(const SYSTEMTIME& t) {
    // Example: 00:00:01.500 on day count d gives d*86400000 + 1500; these values only mean
    // something when compared with other ToMs results.
    return DayNumber(t) * kMsPerDay + t.wHour * kMsPerHour + t.wMinute * kMsPerMinute + t.wSecond * kMsPerSecond +
           t.wMilliseconds;
}

// Lets a zero or invalid `now` from a caller fall back to the clock.
SYSTEMTIME UsableOrNow(const SYSTEMTIME& time) { return CTimeOperation::IsUsable(time) ? time : mq::clock::Now(); }

// The same day of the month `months` months on, on the last day of the target month when that
// month is shorter; the time of day is kept.
bool AddMonths(SYSTEMTIME& time, int months) {
    // Counts months from year 0, so the carry into years comes from division: 2023-11 plus 3 gives
    // 2023*12+10+3 = 24289, which is year 2024, month 24289%12+1 = 2.
    const int index = time.wYear * 12 + (time.wMonth - 1) + months;
    SYSTEMTIME result = time;
    result.wYear = static_cast<WORD>(index / 12);
    result.wMonth = static_cast<WORD>(index % 12 + 1);
    const int last = CTimeOperation::DaysInMonth(result.wYear, result.wMonth);
    // Clamps to the month's end: Jan 31 plus one month becomes Feb 28, or Feb 29 in a leap year.
    if (result.wDay > last) result.wDay = static_cast<WORD>(last);
    result.wMilliseconds = 0;
    mq::civil::FixDayOfWeek(result);
    // `time` is written only on success, so after a failure the caller still holds the old date.
    if (!CTimeOperation::IsUsable(result)) return false;
    time = result;
    return true;
}

// Even or odd days, workdays, holidays or one weekday: due on a day that fits, once a day.
bool IsDaySchedule(int type) { return type >= SCHEDULE_EVEN_DAYS && type <= SCHEDULE_EVERY_SUNDAY; }

}  // namespace

// Leaves m_Start zero and the span at its initial 0 without calling Measure.
CTimeOperation::CTimeOperation() : m_Current(mq::clock::Now()) {}

CTimeOperation::CTimeOperation(const SYSTEMTIME& start) : CTimeOperation(start, mq::clock::Now()) {}

CTimeOperation::CTimeOperation(const SYSTEMTIME& start, const SYSTEMTIME& now) : m_Current(UsableOrNow(now)) {
    // A zero or invalid start is replaced by current, so the span is zero rather than measured
    // from an empty date.
    m_Start = !IsEmptyTime(start) && IsUsable(start) ? start : m_Current;
    Measure();
}

void CTimeOperation::SetCurrent(const SYSTEMTIME& current) {
    // The time is not checked here; an unusable current makes Measure set the span to 0.
    m_Current = current;
    Measure();
}

void CTimeOperation::Measure() {
    // With either end unusable every Total getter returns 0, which each Elapsed test reads as not
    // elapsed.
    m_nSpanMs = IsUsable(m_Start) && IsUsable(m_Current) ? ToMs(m_Current) - ToMs(m_Start) : 0;
}

bool CTimeOperation::IsEmptyTime(const SYSTEMTIME& t) {
    return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 &&
           t.wMilliseconds == 0;
}

bool CTimeOperation::IsUsable(const SYSTEMTIME& t) { return mq::civil::IsValid(t); }

bool CTimeOperation::IsLeapYear(int year) { return mq::civil::IsLeapYear(year); }

int CTimeOperation::DaysInMonth(int year, int month) { return mq::civil::DaysInMonth(year, month); }

int64_t CTimeOperation::WholeUnits(int64_t unitMs) const {
    // Half a second is added before the cut, whatever the unit: 86399600 ms + 500 = 86400100,
    // which divides to 1 day; -1400 ms - 500 = -1900, which gives -1 second.
    const int64_t rounded = m_nSpanMs >= 0 ? m_nSpanMs + kMsPerSecond / 2 : m_nSpanMs - kMsPerSecond / 2;
    return rounded / unitMs;  // integer division cuts toward zero
}

int64_t CTimeOperation::GetTotalDays() const { return WholeUnits(kMsPerDay); }
int64_t CTimeOperation::GetTotalHours() const { return WholeUnits(kMsPerHour); }
int64_t CTimeOperation::GetTotalMinutes() const { return WholeUnits(kMsPerMinute); }
int64_t CTimeOperation::GetTotalSeconds() const { return WholeUnits(kMsPerSecond); }

bool CTimeOperation::MonthElapsed() const {
    if (!IsUsable(m_Start)) return false;
    // The month length comes from the start's month: a start on Feb 10 of a common year needs 28
    // whole days.
    return GetTotalDays() >= DaysInMonth(m_Start.wYear, m_Start.wMonth);
}

bool CTimeOperation::YearElapsed() const {
    if (!IsUsable(m_Start)) return false;
    return GetTotalDays() >= (IsLeapYear(m_Start.wYear) ? 366 : 365);
}

bool CTimeOperation::IsToday(const SYSTEMTIME& t) const {
    // Only day counts are compared, so 23:59 yesterday and 00:01 today are a full day apart.
    return IsUsable(t) && IsUsable(m_Current) && DayNumber(t) == DayNumber(m_Current);
}

bool CTimeOperation::IsYesterday(const SYSTEMTIME& t) const {
    return IsUsable(t) && IsUsable(m_Current) && DayNumber(t) == DayNumber(m_Current) - 1;
}

bool CTimeOperation::IsTomorrow(const SYSTEMTIME& t) const {
    return IsUsable(t) && IsUsable(m_Current) && DayNumber(t) == DayNumber(m_Current) + 1;
}

bool CTimeOperation::IsThisWeek(const SYSTEMTIME& t) const {
    return IsUsable(t) && mq::civil::IsThisWeek(t, m_Current);
}

bool CTimeOperation::IsThisMonth(const SYSTEMTIME& t) const {
    return IsUsable(t) && mq::civil::IsThisMonth(t, m_Current);
}

bool CTimeOperation::AddTime(uint16_t n, int unit) {
    uint64_t ticksPerUnit = 0;
    switch (unit) {
        // The counts are stamp ticks per day, hour and minute; the sum is taken on the stamp, so
        // month and year boundaries roll over.
        case UNIT_DAYS: ticksPerUnit = 864000000000ULL; break;
        case UNIT_HOURS: ticksPerUnit = 36000000000ULL; break;
        case UNIT_MINUTES: ticksPerUnit = 600000000ULL; break;
        default: return false;
    }
    const uint64_t stamp = mq::civil::ToFileTime(m_Current);
    // A zero stamp counts as a failed conversion and leaves current unchanged.
    if (stamp == 0) return false;
    // n is at most 65535, so n times one day's ticks is about 5.7e16 and fits in 64 bits.
    SYSTEMTIME result = mq::civil::FromFileTime(stamp + n * ticksPerUnit);
    result.wMilliseconds = 0;
    if (!IsUsable(result)) return false;
    m_Current = result;
    Measure();
    return true;
}

// -1 for an unusable current matches no weekday, so IsWeekend and each IsXxxday test give false.
int CTimeOperation::Weekday() const { return IsUsable(m_Current) ? mq::civil::Weekday(DayNumber(m_Current)) : -1; }

bool CTimeOperation::IsWeekend() const { return IsSaturday() || IsSunday(); }

bool CTimeOperation::RunsOnDay(int scheduleType, const CTimeOperation& day) {
    switch (scheduleType) {
        // Tests the day of the month, not a running count: the 31st and the following 1st are both
        // odd, so an odd-day schedule runs on both.
        case SCHEDULE_EVEN_DAYS: return day.GetDay() % 2 == 0;
        case SCHEDULE_ODD_DAYS: return day.GetDay() % 2 == 1;
        case SCHEDULE_WORKDAYS: return !day.IsWeekend();
        case SCHEDULE_HOLIDAYS: return day.IsWeekend();
        default:  // one weekday, Monday to Sunday
            // With the seven weekday types in Monday-to-Sunday order, Monday maps to (0+1)%7 = 1
            // and Sunday to (6+1)%7 = 0, which matches Weekday's 0 = Sunday; any type that is not
            // a day schedule returns true.
            return !IsDaySchedule(scheduleType) || day.Weekday() == (scheduleType - SCHEDULE_EVERY_MONDAY + 1) % 7;
    }
}

SYSTEMTIME CTimeOperation::NextRunTime(int scheduleType, const SYSTEMTIME& base) {
    const SYSTEMTIME start = !IsEmptyTime(base) && IsUsable(base) ? base : mq::clock::Now();
    // The start serves as both start and current, so AddTime moves current forward from the base.
    CTimeOperation op(start, start);
    // The month and year steps work on this copy through AddMonths; when that fails, current stays
    // at the base.
    SYSTEMTIME next = op.GetCurrent();
    switch (scheduleType) {
        case SCHEDULE_EACH_HOUR: op.AddTime(1, UNIT_HOURS); break;
        case SCHEDULE_EVERY_DAY: op.AddTime(1, UNIT_DAYS); break;
        case SCHEDULE_EVERY_WEEK: op.AddTime(7, UNIT_DAYS); break;
        case SCHEDULE_EVERY_MONTH:
            if (AddMonths(next, 1)) op.SetCurrent(next);
            break;
        case SCHEDULE_EVERY_YEAR:
            if (AddMonths(next, 12)) op.SetCurrent(next);
            break;
        case SCHEDULE_EACH_10_MINUTES: op.AddTime(10, UNIT_MINUTES); break;
        case SCHEDULE_EACH_20_MINUTES: op.AddTime(20, UNIT_MINUTES); break;
        case SCHEDULE_EACH_30_MINUTES: op.AddTime(30, UNIT_MINUTES); break;
        default:
            // A schedule of days: single days, at least one, until the day fits; a week always
            // holds the day sought. "Once only" and unknown types: the base itself.
            if (!IsDaySchedule(scheduleType)) break;
            // Steps at least one day, so a base that already fits moves on; every Monday counted
            // from a Monday gives the following Monday.
            for (int i = 0; i < 7; ++i) {
                if (!op.AddTime(1, UNIT_DAYS) || RunsOnDay(scheduleType, op)) break;
            }
            break;
    }
    SYSTEMTIME result = op.GetCurrent();
    mq::civil::FixDayOfWeek(result);
    return result;
}

SYSTEMTIME CTimeOperation::NextRunTime(int scheduleType, const SYSTEMTIME& base, const SYSTEMTIME& start) {
    const SYSTEMTIME next = NextRunTime(scheduleType, base);
    // The one-argument result is kept when there is no start or when it already falls at or after
    // the start.
    if (IsEmptyTime(start) || !IsUsable(start) || ToMs(next) >= ToMs(start)) return next;
    // The due test lets nothing run before the start; from then on a day that fits is enough.
    CTimeOperation op(start, start);
    // Unlike the one-argument form, the start day itself is tested before any step, so a start on
    // a fitting day is the first run.
    for (int i = 0; i < 7 && !RunsOnDay(scheduleType, op); ++i) {
        if (!op.AddTime(1, UNIT_DAYS)) break;
    }
    SYSTEMTIME result = op.GetCurrent();
    mq::civil::FixDayOfWeek(result);
    return result;
}

CString CTimeOperation::FormatRunDate(const SYSTEMTIME& t) {
    // Month first and zero-padded: 3 March 2024 gives 03/03/2024.
    return CString::Formatted(u"%.2i/%.2i/%.4i", static_cast<int>(t.wMonth), static_cast<int>(t.wDay),
                              static_cast<int>(t.wYear));
}

bool CTimeOperation::IsScheduleDue(const CScheduleTexts& texts, const SYSTEMTIME& now) {
    return IsScheduleDue(texts.m_nScheduleType, texts.m_strStart, texts.m_strEndDate, texts.m_strLastRun,
                         texts.m_strCreated, now);
}

bool CTimeOperation::IsScheduleDue(int type, const CString& startText, const CString& endText,
                                   const CString& lastRunText, const CString& createdText, const SYSTEMTIME& nowIn) {
    const SYSTEMTIME now = UsableOrNow(nowIn);

    // The vigilet runs through its whole end date and stops the day after; an end date that is
    // not a date never stops it.
    if (!endText.IsEmpty()) {
        // With the end as start and `now` as current, the total is whole days since the end, which
        // first goes above zero a day after it.
        const CTimeOperation end(CCommonFunctions::ParseDateTime(endText), now);
        if (end.GetTotalDays() > 0) return false;
    }
    if (!startText.IsEmpty()) {
        const CTimeOperation start(CCommonFunctions::ParseDateTime(startText), now);
        // Due only once the span rounds to at least one second, that is 500 ms after the start; an
        // unreadable start equals now, so it blocks too.
        if (start.GetTotalSeconds() <= 0) return false;
    } else if (type != SCHEDULE_ONCE_ONLY) {
        // Without a start text, only Once only can go on to be due.
        return false;
    }

    const bool neverRun = lastRunText.IsEmpty();
    // Measures from the last run, or from creation when there was none; an unreadable text gives a
    // zero span, so every interval test below is false.
    const CTimeOperation since(CCommonFunctions::ParseDateTime(neverRun ? createdText : lastRunText), now);
    // A vigilet that never ran counts as a day having passed, so a day schedule can run on its
    // first fitting day.
    const bool dayPassed = neverRun || since.DayElapsed();
    const CTimeOperation today(now, now);

    switch (type) {
        case SCHEDULE_EACH_HOUR: return since.HourElapsed();
        case SCHEDULE_EVERY_DAY: return since.DayElapsed();
        case SCHEDULE_EVERY_WEEK: return since.WeekElapsed();
        case SCHEDULE_EVERY_MONTH:
        case SCHEDULE_EVERY_YEAR:
            // Due once now reaches the date the list shows as the next run, at the reference's
            // time of day.
            return ToMs(now) >= ToMs(NextRunTime(type, since.GetStart()));
        case SCHEDULE_EACH_10_MINUTES: return since.GetTotalMinutes() >= 10;
        case SCHEDULE_EACH_20_MINUTES: return since.GetTotalMinutes() >= 20;
        case SCHEDULE_EACH_30_MINUTES: return since.GetTotalMinutes() >= 30;
        // Stays due until a readable last-run time is recorded.
        case SCHEDULE_ONCE_ONLY: return neverRun || IsEmptyTime(CCommonFunctions::ParseDateTime(lastRunText));
        // Day schedules run at most once per whole day since the last run, and only on a fitting
        // day; types that are not day schedules are never due here.
        default: return IsDaySchedule(type) && dayPassed && RunsOnDay(type, today);
    }
}
