// Work spread over the cores: every index once, short runs on the caller, a failure handed back.
#include "ParallelFor.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

// Counts 0, 1 and those around 64 probe where short runs end. Up to 64 items, the test expects at
// most one thread, the caller's. 10000 items may spread over the cores.
TEST(ForEachIndexTest, EveryIndexIsDoneOnceWhateverTheCountAndShortRunsStayOnTheCaller) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{10000}}) {
        // The counters are atomic because several threads may raise different entries at once.
        // Each entry must end at exactly 1, which catches both skipped and repeated indexes.
        std::vector<std::atomic<int>> done(count);
        std::mutex lock;
        std::set<std::thread::id> threads;
        mq::ForEachIndex(count, [&](size_t i) {
            ++done[i];
            std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(done[i].load(), 1) << count << " items, index " << i;
        if (count <= 64) {
            EXPECT_LE(threads.size(), 1u) << count;
            if (count) {
                EXPECT_EQ(*threads.begin(), std::this_thread::get_id()) << count;
            }
        }
    }
}

// Index 5 throws. The same exception type must come back on the calling thread, and fewer calls
// than the count must have run, so the rest of the work stopped.
TEST(ForEachIndexTest, AFailureStopsTheWorkAndIsThrownOnTheCallingThread) {
    for (size_t count : {size_t{10}, size_t{10000}}) {
        std::atomic<size_t> calls{0};
        EXPECT_THROW(mq::ForEachIndex(count,
                                      [&](size_t i) {
                                          ++calls;
                                          if (i == 5) throw std::runtime_error("no memory for this one");
                                      }),
                     std::runtime_error)
            << count;
        EXPECT_LT(calls.load(), count) << "work went on after the failure";
    }
}
