// The writer of the vigilet list after runs: when it writes, how often, and when it must not.
// The tests wait until the saver's thread has settled (seen every change and written what it may
// write now) and then count its writes; none looks at how long anything took.
#include "VigiletListSaver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto kBound = 60s;  // only keeps a broken test from hanging

struct CountingWrite {
    std::atomic<int> writes{0};
    bool operator()() {
        ++writes;
        return true;
    }
};

}  // namespace

TEST(VigiletListSaver, TheFirstEndIsWrittenAtOnceAndLaterOnesWaitForThePauseAfterIt) {
    CountingWrite written;
    CVigiletListSaver saver([&] { return written(); }, 1h);
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 0) << "nothing ended yet";

    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 1);
    // Runs that keep ending within the pause wait for one write at its end.
    for (int k = 0; k < 5; ++k) saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 1);
    // Stopped, it writes nothing more.
    saver.Stop();
    saver.RunEnded();
    EXPECT_EQ(written.writes, 1);
    EXPECT_EQ(saver.Writes(), 1u);
}

TEST(VigiletListSaver, WithoutAPauseEveryEndIsWritten) {
    CountingWrite written;
    CVigiletListSaver saver([&] { return written(); }, 0ms);
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    for (int k = 1; k <= 3; ++k) {
        saver.RunEnded();
        ASSERT_TRUE(saver.WaitSettled(kBound));
        EXPECT_EQ(written.writes, k);
    }
}

// Not while the list is not the file's (not read), nor while another copy of it is worked on
// (held); what ended meanwhile is written once that is over.
TEST(VigiletListSaver, NothingIsWrittenWhileDisabledOrHeldAndWhatEndedMeanwhileIsWrittenAfter) {
    CountingWrite written;
    CVigiletListSaver saver([&] { return written(); }, 0ms);
    ASSERT_TRUE(saver.Start());
    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 0) << "the list was not read";
    saver.SetEnabled(true);
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 1);

    saver.Hold();
    saver.Hold();
    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    saver.Release();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 1) << "still held once";
    saver.Release();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 2);

    saver.SetEnabled(false);
    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(written.writes, 2);
}

TEST(VigiletListSaver, AFailedOrThrowingWriteLeavesTheThreadServing) {
    int calls = 0;
    CVigiletListSaver saver(
        [&]() -> bool {
            if (++calls == 1) throw std::bad_alloc();
            return calls != 2;
        },
        0ms, 1h);
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    for (int k = 1; k <= 3; ++k) {
        saver.RunEnded();
        ASSERT_TRUE(saver.WaitSettled(kBound));
        EXPECT_EQ(saver.Writes(), static_cast<uint64_t>(k));
    }
}

// The list is about to be read again: once disabling returns, no write begun before it may still
// replace the file (a failed read leaves the file as the user's).
TEST(VigiletListSaver, DisablingWaitsForAWriteUnderWay) {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, release = false;
    std::vector<std::string> order;
    CVigiletListSaver saver(
        [&] {
            std::unique_lock<std::mutex> guard(lock);
            entered = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            order.push_back("written");
            return true;
        },
        0ms);
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    saver.RunEnded();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, kBound, [&] { return entered; }));
    }
    std::thread reader([&] {
        saver.SetEnabled(false);
        std::lock_guard<std::mutex> guard(lock);
        order.push_back("disabled");
        changed.notify_all();
    });
    {
        // A disabling that did not wait would be done well within this.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, 300ms, [&] { return !order.empty(); });
        EXPECT_TRUE(order.empty()) << "disabling returned while the write was under way";
        release = true;
        changed.notify_all();
    }
    reader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"written", "disabled"}));
    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(saver.Writes(), 1u);
}

// Runs that end while a write is under way are not left for later: one write follows it and
// holds them all.
TEST(VigiletListSaver, RunsThatEndDuringAWriteAreWrittenByOneWriteRightAfterIt) {
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    bool release = false;
    CVigiletListSaver saver(
        [&] {
            std::unique_lock<std::mutex> guard(lock);
            ++entered;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            return true;
        },
        0ms);
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    saver.RunEnded();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, kBound, [&] { return entered == 1; }));
    }
    for (int k = 0; k < 4; ++k) saver.RunEnded();
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(saver.Writes(), 2u);
}

// The window hears of the first failure in a row and of the success that ends it, not of every
// failed write; what a failed write held is written again without waiting for another run.
TEST(VigiletListSaver, TheFirstFailureInARowAndTheSuccessAfterItAreTold) {
    std::vector<bool> outcomes{false, false, true, true, false, true};  // of the writes in turn
    std::atomic<size_t> calls{0};
    std::vector<bool> told;  // written only on the saver's thread, read once it has settled
    CVigiletListSaver saver([&] { return outcomes.at(calls++); }, 0ms, 0ms);
    saver.SetFailureHandler([&](bool failing) { told.push_back(failing); });
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    saver.RunEnded();
    // Two failed writes, then the retry that succeeds.
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    saver.RunEnded();
    ASSERT_TRUE(saver.WaitSettled(kBound));
    EXPECT_EQ(calls, 6u);
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}
