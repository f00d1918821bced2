// The program's own time texts ("%m/%d/%Y %H:%M:%S") are read by a short path; it must give
// exactly what the general U.S. parser gives, and leave every other text to that parser.
#include "CommonFunctions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The reference result comes from COleDateTime. A failed parse, an invalid status or a failed
// conversion all give an all-zero SYSTEMTIME, so texts the short path rejects must also come back
// zeroed.
SYSTEMTIME General(const CString& text) {
    COleDateTime value;
    SYSTEMTIME st{};
    if (!value.ParseDateTime(text) || value.GetStatus() != COleDateTime::valid || !value.GetAsSystemTime(st))
        return SYSTEMTIME{};
    return st;
}

// Every field is printed, milliseconds and day of week included, so a difference in any field
// shows in the failure message.
std::string Show(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

TEST(ParseDateTimeWrittenForm, GivesWhatTheGeneralParserGives) {
    // The fixed texts probe edges: leap days in 2024, 2100 (not a leap year) and 2000, the year
    // limits 1601, 1600 and 9999, impossible days, hour 24, minute or second 60, wrong separators,
    // missing or extra digits and a leading space.
    std::vector<CString> texts = {
        u"02/29/2024 23:59:59",  u"02/29/2100 10:00:00", u"02/29/2000 00:00:00", u"12/31/9999 23:59:59",
        u"01/01/1601 00:00:00",  u"01/01/1600 00:00:00", u"04/31/2024 10:00:00", u"00/10/2024 10:00:00",
        u"10/00/2024 10:00:00",  u"10/10/2024 24:00:00", u"10/10/2024 10:60:00", u"10/10/2024 10:00:60",
        u"1a/10/2024 10:00:00",  u"10-10-2024 10:00:00", u"10/10/2024T10:00:00", u"10/10/2024 10:00:0",
        u"10/10/2024 10:00:000", u" 0/10/2024 10:00:00", u"10/10/0999 10:00:00",
    };
    // The seed is fixed at 7, so the 2000 random texts are the same on every run. Days go up to 31
    // in every month, so impossible dates such as 02/30 also turn up.
    std::mt19937 random(7);
    for (int k = 0; k < 2000; ++k) {
        texts.push_back(CString::Formatted(u"%.2i/%.2i/%.4i %.2i:%.2i:%.2i", 1 + random() % 12, 1 + random() % 31,
                                           1601 + random() % 8399, random() % 24, random() % 60, random() % 60));
    }
    for (const CString& text : texts) {
        EXPECT_EQ(Show(CCommonFunctions::ParseDateTime(text)), Show(General(text))) << text.ToUtf8();
    }
}

}  // namespace
