// The archive tree without a window, over 10,000 runs of 3 results (ArchiveBenchStore.h):
// the copy of the store taken under its lock (the lock's hold per rebuild; target <= 10 ms),
// the file tests on the copy (no lock held), and the tree computed for each grouping into an
// in-memory tree (target <= 30 ms per grouping).
#include "ArchiveBenchStore.h"
#include "ArchiveTreeModel.h"

#include <benchmark/benchmark.h>

namespace {

using namespace mq::archive;

CResultArchivePreviewVariants& Store() {
    static CResultArchivePreviewVariants* store = [] {
        auto* s = new CResultArchivePreviewVariants;
        mq::bench::FillBenchStore(*s);
        return s;
    }();
    return *store;
}

void BM_StoreLockHeldForTheCopy(benchmark::State& state) {
    Store();  // made once, outside the measured copies
    for (auto _ : state) {
        CArchiveTreeSource source = CArchiveTreeSource::Take(Store());
        benchmark::DoNotOptimize(source.runs.data());
    }
    state.counters["runs"] = static_cast<double>(Store().m_Snapshots.size());
}
BENCHMARK(BM_StoreLockHeldForTheCopy)->Unit(benchmark::kMillisecond);

void BM_FileTestsOnTheCopy(benchmark::State& state) {
    CArchiveTreeSource source = CArchiveTreeSource::Take(Store());
    for (auto _ : state) source.CheckFiles();
}
BENCHMARK(BM_FileTestsOnTheCopy)->Unit(benchmark::kMillisecond);

void BM_TreeModelBuild(benchmark::State& state) {
    const int grouping = static_cast<int>(state.range(0));
    CArchiveTreeSource source = CArchiveTreeSource::Take(Store());
    source.CheckFiles();
    CArchiveTreeModel model;
    model.SetSource(std::move(source));
    CArchiveMemoryTree tree;
    for (auto _ : state) benchmark::DoNotOptimize(model.Build(tree, grouping, 1));
    state.counters["nodes"] = static_cast<double>(tree.Count());
}
BENCHMARK(BM_TreeModelBuild)->ArgName("grouping")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
