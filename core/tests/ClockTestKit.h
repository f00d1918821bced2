// Local times for the schedule tests and a fixed clock for the duration of a test.
#pragma once

#include "DateTime.h"

inline SYSTEMTIME At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    mq::civil::FixDayOfWeek(t);
    return t;
}

class ClockAt {
public:
    explicit ClockAt(const SYSTEMTIME& now) {
        mq::clock::SetForTesting([now] { return now; });
    }
    ~ClockAt() { mq::clock::SetForTesting({}); }
    ClockAt(const ClockAt&) = delete;
    ClockAt& operator=(const ClockAt&) = delete;
};
