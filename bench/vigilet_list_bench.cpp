// Loading a vigilet list of 10,000 entries: the list file and one vigilet file per entry (a
// Global parameters item, a page download, a keyword group with a snapshot child and an Error
// group), read as at start-up: every file parsed, every entry filled and its next run computed.
// Target: under 2 s per load.
//
// Writing that list after runs while five runs end every second (one each 200 ms), for 10 s:
// writes a second, the CPU share of one core that the writer's thread takes, and how long after
// a run's end the write holding it is on disk (worst and mean), with the saver's floor given as
// the argument in ms: the short floor of now against the 3 s pause of before.
#include "VigiletListOnDisk.h"
#include "VigiletListSaver.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using mq::bench::kVigilets;
using mq::bench::ListOnDisk;

void BM_LoadVigiletList(benchmark::State& state) {
    static ListOnDisk disk;
    std::mutex modelLock;
    CTaskBase model(modelLock);
    for (auto _ : state) {
        if (!model.LoadVigiletList(CString(disk.list), CString(disk.vigilets)) ||
            model.GetVigiletCount() != kVigilets) {
            state.SkipWithError("the list did not load whole");
            break;
        }
    }
    state.counters["vigilets"] = kVigilets;
}
BENCHMARK(BM_LoadVigiletList)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_ListWritesWhileRunsEnd(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kEndEvery = std::chrono::milliseconds(200);
    constexpr int kEnds = 50;  // 10 s
    static ListOnDisk disk;
    std::mutex modelLock;
    CTaskBase model(modelLock);
    if (!model.LoadVigiletList(CString(disk.list), CString(disk.vigilets)) || model.GetVigiletCount() != kVigilets) {
        state.SkipWithError("the list did not load whole");
        return;
    }
    const CString written(disk.list + ".after-runs.xml");
    for (auto _ : state) {
        struct Write {
            Clock::time_point began, ended;
        };
        std::mutex lock;
        std::condition_variable wrote;
        std::vector<Write> writes;
        double cpu = 0;
        bool failed = false;
        CVigiletListSaver saver(
            [&] {
                const double before = ThreadCpuSeconds();
                Write write{Clock::now(), {}};
                const bool ok = model.SaveVigiletList(written);
                write.ended = Clock::now();
                std::lock_guard<std::mutex> guard(lock);
                failed |= !ok;
                cpu += ThreadCpuSeconds() - before;
                writes.push_back(write);
                wrote.notify_all();
                return true;
            },
            std::chrono::milliseconds(state.range(0)));
        saver.Start();
        saver.SetEnabled(true);
        std::vector<Clock::time_point> ends;
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < kEnds; ++k) {
            std::this_thread::sleep_until(start + k * kEndEvery);
            ends.push_back(Clock::now());
            saver.RunEnded();
        }
        std::this_thread::sleep_until(start + kEnds * kEndEvery);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        {
            // Until the last end is on disk too.
            std::unique_lock<std::mutex> guard(lock);
            wrote.wait_for(guard, std::chrono::minutes(1),
                           [&] { return !writes.empty() && writes.back().began >= ends.back(); });
        }
        saver.Stop();
        if (failed) {
            state.SkipWithError("a write failed");
            break;
        }
        // A run's end is on disk with the first write that began after it.
        double worst = 0, sum = 0;
        for (const Clock::time_point end : ends) {
            const auto holding =
                std::find_if(writes.begin(), writes.end(), [&](const Write& w) { return w.began >= end; });
            const double delay =
                holding == writes.end() ? 1e9 : std::chrono::duration<double>(holding->ended - end).count();
            worst = std::max(worst, delay);
            sum += delay;
        }
        state.counters["writes_per_s"] = static_cast<double>(writes.size()) / seconds;
        state.counters["writer_cpu_pct"] = 100.0 * cpu / seconds;
        double wall = 0;
        for (const Write& w : writes) wall += std::chrono::duration<double>(w.ended - w.began).count();
        const double count = std::max<double>(1, static_cast<double>(writes.size()));
        state.counters["write_cpu_ms"] = 1000.0 * cpu / count;
        state.counters["write_wall_ms"] = 1000.0 * wall / count;
        state.counters["worst_delay_ms"] = 1000.0 * worst;
        state.counters["mean_delay_ms"] = 1000.0 * sum / static_cast<double>(ends.size());
    }
    mq::fs::RemoveFile(written.ToUtf8());
}
BENCHMARK(BM_ListWritesWhileRunsEnd)
    ->Arg(CVigiletListSaver::kDefaultFloor.count())
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
