// Local times for the schedule tests and a fixed clock for the duration of a test.
#pragma once

#include "DateTime.h"

inline SYSTEMTIME At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return mq::civil::MakeSystemTime(year, month, day, hour, minute, second, ms);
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
