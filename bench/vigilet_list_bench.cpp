// Loading a vigilet list of 10,000 entries: the list file and one vigilet file per entry (a
// Global parameters item, a page download, a keyword group with a snapshot child and an Error
// group), read as at start-up: every file parsed, every entry filled and its next run computed.
// Target: under 2 s per load.
#include "VigiletListOnDisk.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
