// Reading the snapshot archive at start-up: CResultArchiveOperations::LoadArchive over an
// archive of 10,000 generated run folders (ArchiveOnDisk.h), beside a
// bare walk of the same tree in the same run that lists every folder and opens and reads every
// ".ql_info" file (opendir/readdir and read, nothing parsed, nothing kept).
//
// Counter x_bare_walk: fastest LoadArchive run / fastest bare walk. Target: <= 3.
#include "ArchiveOnDisk.h"
#include "FileSystem.h"
#include "PluginBase.h"
#include "ResultStore.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kVigilets = mq::bench::kArchiveVigilets;
constexpr int kRunsPerVigilet = mq::bench::kArchiveRunsPerVigilet;

// The generated archive, made once per process and removed at exit.
const std::string& Archive() {
    static std::string root;
    if (root.empty()) {
        root = mq::fs::MakeTempDirectory("mq-archive-bench");
        std::atexit([] { mq::fs::RemoveTree(root); });
        mq::bench::WriteArchiveOnDisk(root);
    }
    return root;
}

bool EndsWith(const char* name, const char* suffix) {
    const size_t n = std::char_traits<char>::length(name), s = std::char_traits<char>::length(suffix);
    return n >= s && std::char_traits<char>::compare(name + n - s, suffix, s) == 0;
}

// Lists the sub-folders of `folder` (d_type, no sorting).
template <typename Visit>
void ForEachFolder(const std::string& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir))
        if (e->d_type == DT_DIR && e->d_name[0] != '.') visit(folder + "/" + e->d_name);
    ::closedir(dir);
}

// Lists everything, opens and reads every description; the bytes read.
size_t BareWalk(const std::string& root) {
    size_t bytes = 0;
    char buffer[65536];
    ForEachFolder(root, [&](const std::string& vigilet) {
        ForEachFolder(vigilet, [&](const std::string& run) {
            DIR* dir = ::opendir(run.c_str());
            if (!dir) return;
            while (const dirent* e = ::readdir(dir)) {
                if (!EndsWith(e->d_name, ".ql_info")) continue;
                const int fd = ::open((run + "/" + e->d_name).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<size_t>(n);
                ::close(fd);
                break;
            }
            ::closedir(dir);
        });
    });
    return bytes;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double BareWalkSeconds() {
    static double best = 0;
    if (best == 0) {
        best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(BareWalk(Archive()));
            best = std::min(best, Seconds(start));
        }
    }
    return best;
}

void BM_BareWalk(benchmark::State& state) {
    const std::string& root = Archive();
    BareWalk(root);  // warm the caches
    for (auto _ : state) benchmark::DoNotOptimize(BareWalk(root));
    state.counters["runs"] = kVigilets * kRunsPerVigilet;
    state.counters["x_bare_walk"] = 1.0;
}

void BM_LoadArchive(benchmark::State& state) {
    const std::string& root = Archive();
    const double bare = BareWalkSeconds();
    double best = 1e9;
    size_t loaded = 0;
    for (auto _ : state) {
        CResultArchivePreviewVariants store;
        const auto start = std::chrono::steady_clock::now();
        CResultArchiveOperations().LoadArchive(CCommonFunctions::FromUtf8(root), &store);
        best = std::min(best, Seconds(start));
        loaded = store.m_Snapshots.size();
        state.PauseTiming();
        store.Clear();  // freeing the store is not part of the loading
        state.ResumeTiming();
    }
    state.counters["runs"] = static_cast<double>(loaded);
    state.counters["x_bare_walk"] = best / bare;
}

}  // namespace

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadArchive)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
