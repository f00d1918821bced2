/*
 * Converts between calendar dates and a day count from 1970-01-01 in mq::civil, and builds
 * SYSTEMTIME checks, 100-ns tick counts and week and month tests on that count. mq::clock::Now
 * reads the local wall clock, or a function that SetForTesting stores in g_clock under
 * g_clockMutex. COleDateTime keeps m_dt as days from 1899-12-30 together with a status. Setters go
 * from calendar fields through DaysFromCivil and FromLinear. The field getters, Format and
 * GetAsSystemTime go back through Split, which rounds to whole seconds and refuses years outside
 * 100-9999. Arithmetic and ordering first map m_dt onto a continuous line with ToLinear.
 */
#include "DateTime.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <string>

namespace mq::civil {
namespace {

// Checks the day only against the month's length, so any year passes. A month outside 1-12 fails
// because DaysInMonth gives 0 for it.
bool DateOk(int year, int month, int day) { return day >= 1 && day <= DaysInMonth(year, month); }

// Rounds toward negative infinity, where C++ division truncates toward zero: FloorDiv(-1, 400) is
// 0 - 1 = -1, while -1 / 400 is 0. This puts a negative year or day count into the earlier
// 400-year era.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr int64_t kDays1601 = -134774;  // DaysFromCivil(1601, 1, 1)
// One tick is 100 ns.
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kTicksPerMs = 10'000;

}  // namespace

// Example: 1900 is not a leap year because it divides by 100 but not by 400; 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Era-based conversion: 400-year cycles of 146097 days, years starting in March.
int64_t DaysFromCivil(int year, int month, int day) {
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the shifted year. Trace for 1970-01-01: y = 1969, era = 4, yoe = 369, mp = 10,
    // doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // mp runs from 0 for March to 11 for February. The next line's (153 * mp + 2) / 5 gives the
    // days before that month in the shifted year; for example mp = 1 (April) gives 31.
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    // yoe / 4 - yoe / 100 adds the leap days so far in the era. No 400-year term is needed because
    // yoe stays below 400.
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reverses DaysFromCivil. It splits off the era with FloorDiv, removes leap days from doe before
// dividing by 365 to get the year of the era, then gets the day of the shifted year and the month
// by the same 153/5 rule. Trace for 0: z = 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp
// = 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // A shifted January or February belongs to the next civil year, hence the added 1.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Returns 0 for Sunday. Adding 11 keeps the sum positive, since days % 7 is at least -6 for a
// negative count: day -1 gives (-1 + 11) % 7 = 3, a Wednesday.
int Weekday(int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }  // 1970-01-01 was a Thursday

// Accepts only years 1601-30827, so the day count after subtracting kDays1601 in ToFileTime is
// never negative. wDayOfWeek is not checked.
bool IsValid(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && DateOk(st.wYear, st.wMonth, st.wDay) && st.wHour < 24 &&
           st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

uint64_t ToFileTime(const SYSTEMTIME& st) {
    if (!IsValid(st)) return 0;
    // Example: 1601-01-02 12:00:00.000 gives days 1, seconds 129600 and 1'296'000'000'000 ticks.
    const auto days = static_cast<uint64_t>(DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1601);
    const uint64_t seconds = days * 86400 + st.wHour * 3600u + st.wMinute * 60u + st.wSecond;
    return seconds * kTicksPerSecond + st.wMilliseconds * kTicksPerMs;
}

SYSTEMTIME FromFileTime(uint64_t stamp) {
    SYSTEMTIME st;
    // A stamp above INT64_MAX returns the default SYSTEMTIME, with every field 0.
    if (stamp > static_cast<uint64_t>(INT64_MAX)) return st;
    const uint64_t seconds = stamp / kTicksPerSecond;
    const auto days = static_cast<int64_t>(seconds / 86400);
    const auto sod = static_cast<unsigned>(seconds % 86400);
    int y, m, d;
    // Example: stamp 864'000'000'000 (one day of ticks) gives days 1, that is 1601-01-02
    // 00:00:00.000.
    CivilFromDays(days + kDays1601, y, m, d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>(Weekday(days + kDays1601));
    st.wHour = static_cast<WORD>(sod / 3600);
    st.wMinute = static_cast<WORD>(sod / 60 % 60);
    st.wSecond = static_cast<WORD>(sod % 60);
    // Ticks finer than a millisecond are dropped: 12'345 ticks past the second give 1 ms.
    st.wMilliseconds = static_cast<WORD>(stamp % kTicksPerSecond / kTicksPerMs);
    return st;
}

// An invalid date leaves wDayOfWeek as it was. The year is not range-checked, so any year with a
// real month and day gets a weekday.
void FixDayOfWeek(SYSTEMTIME& st) {
    if (DateOk(st.wYear, st.wMonth, st.wDay))
        st.wDayOfWeek = static_cast<WORD>(Weekday(DaysFromCivil(st.wYear, st.wMonth, st.wDay)));
}

bool IsThisWeek(const SYSTEMTIME& t, const SYSTEMTIME& today) {
    // If either date is invalid the result is false, and no day count is made from bad fields.
    if (!DateOk(t.wYear, t.wMonth, t.wDay) || !DateOk(today.wYear, today.wMonth, today.wDay)) return false;
    const int64_t now = DaysFromCivil(today.wYear, today.wMonth, today.wDay);
    // Finds the Sunday that starts today's week. For a Wednesday, Weekday is 3, so the week runs
    // from now - 3 up to, but not including, now + 4.
    const int64_t sunday = now - Weekday(now);
    const int64_t day = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
    return day >= sunday && day < sunday + 7;
}

bool IsThisMonth(const SYSTEMTIME& t, const SYSTEMTIME& today) {
    // Compares only year and month; t's day is never looked at.
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wYear == today.wYear && t.wMonth == today.wMonth;
}

bool IsSameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    // Compares the fields as they stand with no validation, so two identical invalid dates also
    // match.
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

}  // namespace mq::civil

namespace mq::clock {
namespace {

std::mutex g_clockMutex;
std::function<SYSTEMTIME()> g_clock;

}  // namespace

SYSTEMTIME Now() {
    // The function is copied under the lock and called after the lock is released. The injected
    // clock may therefore call SetForTesting itself without deadlocking on the non-recursive
    // mutex.
    std::function<SYSTEMTIME()> injected;
    {
        std::lock_guard lock(g_clockMutex);
        injected = g_clock;
    }
    if (injected) return injected();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    // localtime_r applies the local time zone. tm_year counts from 1900 and tm_mon from 0, hence
    // the adjustments below; tm_wday already uses 0 for Sunday.
    localtime_r(&ts.tv_sec, &local);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second reads as :59
    // Milliseconds come from the same clock_gettime reading, truncated: 999'999'999 ns gives 999.
    st.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1'000'000);
    return st;
}

void SetForTesting(std::function<SYSTEMTIME()> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

}  // namespace mq::clock

// ---------------------------------------------------------------------------------------------
// COleDateTimeSpan

namespace {

// The span in whole seconds after adding half a second (subtracting it for a negative span),
// cut toward zero.
long long RoundedSeconds(double days) {
    const double s = days * 86400.0;
    // A non-finite span, or one beyond 9.0e18 seconds, gives 0; this keeps the cast below within
    // the range of long long.
    if (!std::isfinite(s) || std::fabs(s) > 9.0e18) return 0;
    // Example: 1.5 s gives 2, -1.5 s gives -2 and 0.4 s gives 0.
    return static_cast<long long>(s + (s >= 0 ? 0.5 : -0.5));
}

}  // namespace

// Sums the parts as fractions of a day: (0, 36, 0, 0) gives 1.5 days. Negative parts subtract, so
// (1, -12, 0, 0) gives 0.5.
COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds)
    : m_span(static_cast<double>(days) + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0) {}

// Each part divides the same rounded second count. C++ % keeps the sign, so a span of -1.5 days
// (-129600 s) gives GetDays -1 and GetHours -36 % 24 = -12.
long COleDateTimeSpan::GetDays() const { return static_cast<long>(RoundedSeconds(m_span) / 86400); }
int COleDateTimeSpan::GetHours() const { return static_cast<int>(RoundedSeconds(m_span) / 3600 % 24); }
int COleDateTimeSpan::GetMinutes() const { return static_cast<int>(RoundedSeconds(m_span) / 60 % 60); }
int COleDateTimeSpan::GetSeconds() const { return static_cast<int>(RoundedSeconds(m_span) % 60); }

// ---------------------------------------------------------------------------------------------
// COleDateTime

namespace {

constexpr int64_t kOleEpoch = -25569;  // DaysFromCivil(1899, 12, 30)
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

// Holds the calendar fields that Split fills in. dayOfWeek uses 0 for Sunday, as
// mq::civil::Weekday does.
struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek;
};

// Splits a date value into its parts, rounded to the nearest second. False outside years 100-9999.
bool Split(double dt, Parts& p) {
    if (!std::isfinite(dt)) return false;
    const double linear = COleDateTime::ToLinear(dt);
    // Rejects values far outside the year range before multiplying by 86400. The year test below
    // then makes the exact 100-9999 cut.
    if (linear < -700000.0 || linear > 3000000.0) return false;
    const auto seconds = static_cast<int64_t>(std::floor(linear * 86400.0 + 0.5));
    int64_t days = seconds / 86400;
    int64_t sod = seconds % 86400;
    // C++ % gives a negative remainder for a negative count, so the remainder is moved into
    // 0-86399 by borrowing one day. Example: linear -0.25 is -21600 s, which becomes day -1 at
    // 64800 s, that is 1899-12-29 18:00.
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    mq::civil::CivilFromDays(days + kOleEpoch, p.year, p.month, p.day);
    if (p.year < kMinYear || p.year > kMaxYear) return false;
    p.hour = static_cast<int>(sod / 3600);
    p.minute = static_cast<int>(sod / 60 % 60);
    p.second = static_cast<int>(sod % 60);
    p.dayOfWeek = mq::civil::Weekday(days + kOleEpoch);
    return true;
}

constexpr const char16_t* kDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};
constexpr const char16_t* kMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                             u"May",       u"June",     u"July",     u"August",
                                             u"September", u"October",  u"November", u"December"};

// Pads with zeros to `width` unless noPad is set: day 7 at width 2 gives "07", and with noPad
// gives "7". A value already that wide or wider is written as it is, so a width of 1 never pads.
void AppendNumber(std::u16string& out, int value, int width, bool noPad) {
    std::string digits = std::to_string(value);
    if (!noPad && static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    out.append(digits.begin(), digits.end());
}

// A fixed United States reader: "M/D/Y" ("/", "-" or "." between the numbers; a year written first
// with three or more digits gives Y-M-D), then optionally a time "H[:M[:S]]" with an optional
// AM or PM ("H AM" alone is a time too). Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999.
class UsDateReader {
public:
    // Holds a view into the text, so the text must outlive the reader.
    explicit UsDateReader(std::u16string_view text) : m_text(text) {}

    // A time alone is a time on 1899-12-30, as an OLE date without whole days.
    bool Read(int& year, int& month, int& day, int& hour, int& minute, int& second) {
        SkipSpace();
        if (AtEnd()) return false;
        // These defaults stand for whatever the text leaves out: a date alone keeps midnight, and
        // a time alone keeps 1899-12-30.
        year = 1899;
        month = 12;
        day = 30;
        hour = minute = second = 0;
        const std::size_t start = m_pos;
        int n1, d1;
        if (!Number(n1, d1)) return false;
        if (!AtEnd() && (Peek() == u'/' || Peek() == u'-' || Peek() == u'.')) {
            const char16_t sep = m_text[m_pos++];
            int n2, d2, n3, d3;
            // Both separators must be the same character, so "3/7-2010" fails.
            if (!Number(n2, d2) || AtEnd() || Peek() != sep) return false;
            ++m_pos;
            if (!Number(n3, d3)) return false;
            // A first number of three or more digits is the year: "2010-3-7" and "03/07/2010" both
            // give 7 March 2010.
            if (d1 >= 3) {
                year = n1;
                month = n2;
                day = n3;
            } else {
                month = n1;
                day = n2;
                // Only one- or two-digit years are widened: "3/7/29" gives 2029, "3/7/30" gives
                // 1930 and "3/7/5" gives 2005. "3/7/010" has three digits and stays year 10, which
                // SetDateTime then rejects.
                year = d3 <= 2 ? (n3 < 30 ? 2000 + n3 : 1900 + n3) : n3;
            }
            // A time after a date needs a space or tab before it, so "3/7/2010T9" fails.
            const bool spaced = SkipSpace();
            if (AtEnd()) return true;
            if (!spaced) return false;
        } else {
            // With no date separator, the first number is read again as the hour.
            m_pos = start;
        }
        // Anything after the time other than spaces and tabs makes the read fail.
        if (!ReadTime(hour, minute, second)) return false;
        SkipSpace();
        return AtEnd();
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char16_t Peek() const { return m_text[m_pos]; }

    // Returns whether any space or tab was consumed; Read uses this to require a gap between the
    // date and the time.
    bool SkipSpace() {
        const std::size_t start = m_pos;
        while (!AtEnd() && (Peek() == u' ' || Peek() == u'\t')) ++m_pos;
        return m_pos > start;
    }

    bool Number(int& value, int& digits) {
        value = 0;
        digits = 0;
        while (!AtEnd() && Peek() >= u'0' && Peek() <= u'9') {
            // Allows at most nine digits, so the value stays below 1'000'000'000 and fits an int.
            // A tenth digit fails the read.
            if (++digits > 9) return false;
            value = value * 10 + (Peek() - u'0');
            ++m_pos;
        }
        return digits > 0;
    }

    // 0 none, 1 AM, 2 PM
    int Meridiem() {
        // With fewer than two characters left, returns 0 and consumes nothing.
        if (m_pos + 2 > m_text.size()) return 0;
        // OR-ing with 0x20 lowercases ASCII letters, so "AM", "am" and "pM" all match.
        const char16_t a = static_cast<char16_t>(m_text[m_pos] | 0x20);
        const char16_t m = static_cast<char16_t>(m_text[m_pos + 1] | 0x20);
        if (m != u'm' || (a != u'a' && a != u'p')) return 0;
        m_pos += 2;
        return a == u'a' ? 1 : 2;
    }

    bool ReadTime(int& hour, int& minute, int& second) {
        int d;
        if (!Number(hour, d)) return false;
        int parts = 1;
        // Reads at most three numbers. In "9:05:03:07" the third colon is left unread, and Read
        // then fails.
        while (parts < 3 && !AtEnd() && Peek() == u':') {
            ++m_pos;
            if (!Number(parts == 1 ? minute : second, d)) return false;
            ++parts;
        }
        // The space before AM or PM is optional, so "9:05AM" and "9:05 AM" both read.
        SkipSpace();
        const int meridiem = Meridiem();
        // A bare number such as "9" is not a time; "9 AM" or "9:00" is.
        if (parts == 1 && meridiem == 0) return false;
        if (meridiem != 0) {
            // Converts a 12-hour clock: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Hour
            // 0 or 13 and above fail when AM or PM is given. Without AM or PM, SetDateTime checks
            // the 24-hour range later.
            if (hour < 1 || hour > 12) return false;
            hour = (hour % 12) + (meridiem == 2 ? 12 : 0);
        }
        return true;
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

// Non-negative values pass through. Below zero the whole days count back but the fraction counts
// forward, so the fraction is mirrored: -1.25 gives trunc -1 and -1 - (-0.25) = -0.75, which is 29
// Dec 06:00.
double COleDateTime::ToLinear(double dt) {
    if (dt >= 0) return dt;
    const double days = std::trunc(dt);
    return days - (dt - days);
}

// Reverses ToLinear: -0.75 gives floor -1, fraction 0.25 and returns -1.25. A negative input never
// yields a result between -1 and 0, since days is at most -1.
double COleDateTime::FromLinear(double linear) {
    if (linear >= 0) return linear;
    const double days = std::floor(linear);
    const double fraction = linear - days;
    return fraction == 0 ? days : days - fraction;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
    // wMilliseconds and wDayOfWeek are not used; the day of the week is recomputed from the date
    // when read back.
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// The milliseconds of the clock reading are dropped.
COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(mq::clock::Now()); }

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // Accepts only years 100-9999 and a real day of the month; hour 24 or second 60 fails.
    const bool ok = year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
                    day <= mq::civil::DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
                    minute < 60 && second >= 0 && second < 60;
    if (!ok) {
        // On failure, m_dt is also reset to 0 and the function returns 1.
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    // Example: 1899-12-29 18:00 gives days -1 and linear -0.25, which FromLinear stores as -1.75.
    // 1899-12-31 12:00 is stored as 1.5.
    const auto days = static_cast<double>(mq::civil::DaysFromCivil(year, month, day) - kOleEpoch);
    m_dt = FromLinear(days + (hour * 3600 + minute * 60 + second) / 86400.0);
    m_status = valid;
    return 0;
}

int COleDateTime::SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

namespace {

// Returns -1 when the status is not valid (null as well as invalid) or when Split refuses the
// value.
template <typename Pick>
int PartOf(const COleDateTime& t, Pick pick) {
    Parts p;
    if (t.GetStatus() != COleDateTime::valid || !Split(t.m_dt, p)) return -1;
    return pick(p);
}

// Counts 1 January as day 1: 1 March 2024 gives 60 + 1 = 61.
int DayOfYear(const Parts& p) {
    return static_cast<int>(mq::civil::DaysFromCivil(p.year, p.month, p.day) - mq::civil::DaysFromCivil(p.year, 1, 1)) +
           1;
}

}  // namespace

int COleDateTime::GetYear() const {
    return PartOf(*this, [](const Parts& p) { return p.year; });
}
int COleDateTime::GetMonth() const {
    return PartOf(*this, [](const Parts& p) { return p.month; });
}
int COleDateTime::GetDay() const {
    return PartOf(*this, [](const Parts& p) { return p.day; });
}
int COleDateTime::GetHour() const {
    return PartOf(*this, [](const Parts& p) { return p.hour; });
}
int COleDateTime::GetMinute() const {
    return PartOf(*this, [](const Parts& p) { return p.minute; });
}
int COleDateTime::GetSecond() const {
    return PartOf(*this, [](const Parts& p) { return p.second; });
}
int COleDateTime::GetDayOfWeek() const {
    // Shifts Split's 0-for-Sunday numbering to 1 for Sunday.
    return PartOf(*this, [](const Parts& p) { return p.dayOfWeek + 1; });
}
int COleDateTime::GetDayOfYear() const { return PartOf(*this, DayOfYear); }

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
    Parts p;
    if (m_status != valid || !Split(m_dt, p)) return false;
    // The values follow SYSTEMTIME's field order: year, month, wDayOfWeek (0 for Sunday), day,
    // hour, minute, second. Milliseconds are 0 because Split keeps whole seconds.
    st = SYSTEMTIME{static_cast<WORD>(p.year),      static_cast<WORD>(p.month),
                    static_cast<WORD>(p.dayOfWeek), static_cast<WORD>(p.day),
                    static_cast<WORD>(p.hour),      static_cast<WORD>(p.minute),
                    static_cast<WORD>(p.second),    0};
    return true;
}

// A null format, a status other than valid, or a value Split refuses gives an empty CString.
CString COleDateTime::Format(const char16_t* format) const {
    Parts p;
    if (!format || m_status != valid || !Split(m_dt, p)) return CString();
    const std::u16string_view f(format);
    std::u16string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A '%' as the last character is copied as it stands.
        if (f[i] != u'%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        std::size_t j = i + 1;
        const bool noPad = f[j] == u'#';  // "%#d": no leading zeros
        // A format ending in "%#" stops here and those two characters are not written.
        if (noPad && ++j >= f.size()) break;
        // Hours 0 and 12 give 12; hour 13 gives 1.
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        switch (f[j]) {
            case u'd': AppendNumber(out, p.day, 2, noPad); break;
            case u'm': AppendNumber(out, p.month, 2, noPad); break;
            case u'Y': AppendNumber(out, p.year, 1, noPad); break;
            case u'y': AppendNumber(out, p.year % 100, 2, noPad); break;
            case u'H': AppendNumber(out, p.hour, 2, noPad); break;
            case u'I': AppendNumber(out, hour12, 2, noPad); break;
            case u'M': AppendNumber(out, p.minute, 2, noPad); break;
            case u'S': AppendNumber(out, p.second, 2, noPad); break;
            case u'j': AppendNumber(out, DayOfYear(p), 3, noPad); break;
            case u'p': out += p.hour < 12 ? u"AM" : u"PM"; break;
            case u'a': out += std::u16string_view(kDayNames[p.dayOfWeek]).substr(0, 3); break;
            case u'A': out += kDayNames[p.dayOfWeek]; break;
            case u'b': out += std::u16string_view(kMonthNames[p.month - 1]).substr(0, 3); break;
            case u'B': out += kMonthNames[p.month - 1]; break;
            // %c, %x and %X call Format again on this value with fixed US patterns; for example %c
            // gives "03/07/10 09:05:03".
            case u'c': out += Format(u"%m/%d/%y %H:%M:%S").view(); break;
            case u'x': out += Format(u"%m/%d/%y").view(); break;
            case u'X': out += Format(u"%H:%M:%S").view(); break;
            case u'%': out += u'%'; break;
            // Copies an unknown code whole: "%q" stays "%q" and "%#q" stays "%#q".
            default: out += f.substr(i, j - i + 1); break;  // unknown code: kept as it stands
        }
        i = j;
    }
    return CString(std::move(out));
}

bool COleDateTime::ParseDateTime(const CString& text) {
    int year, month, day, hour, minute, second;
    UsDateReader reader(text.view());
    // A reader failure has to set the invalid state here. A SetDateTime failure has already set
    // it, and success leaves the value valid.
    if (!reader.Read(year, month, day, hour, minute, second) ||
        SetDateTime(year, month, day, hour, minute, second) != 0) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    return true;
}

COleDateTime& COleDateTime::operator+=(const COleDateTimeSpan& span) {
    // Adds on the linear line, so crossing 1899-12-30 works: -1.75 (29 Dec 18:00) plus 0.5 days
    // gives linear 0.25, stored as 0.25 (30 Dec 06:00).
    if (m_status == valid) m_dt = FromLinear(ToLinear(m_dt) + span.GetTotalDays());
    return *this;
}

COleDateTime& COleDateTime::operator-=(const COleDateTimeSpan& span) {
    if (m_status == valid) m_dt = FromLinear(ToLinear(m_dt) - span.GetTotalDays());
    return *this;
}

COleDateTimeSpan operator-(const COleDateTime& a, const COleDateTime& b) {
    // Subtracts on the linear line; the status of neither value is checked.
    return COleDateTimeSpan(COleDateTime::ToLinear(a.m_dt) - COleDateTime::ToLinear(b.m_dt));
}
