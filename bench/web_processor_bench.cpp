// The web page processor on a 1 MiB documentation page, beside a bare libtidy pass
// (parse, clean and repair, save) of the same page in the same run.
//
// The page is the documentation page of documentation_page.h.
//
// Counters: bytes_per_second; x_bare_tidy (fastest Process run / fastest bare tidy run);
// peak_MiB and peak_x_page (growth of the resident set's high-water mark during one Process).
// The snapshot writer's case reads the page as the download's pass leaves it.
// Targets: x_bare_tidy <= 3 without the element map (0x11D1), <= 25 with it (0x16EF);
// peak_x_page < 64.
#include "WebPageProcessor.h"
#include "bare_tidy.h"
#include "documentation_page.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

namespace {

using bench::ResetPeak;
using bench::StatusKiB;

const std::string& Fixture(std::string* origin = nullptr) { return bench::DocumentationPage(origin); }

using bench::BareTidy;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Fastest of a few bare tidy passes, measured once per run.
double BareTidySeconds() {
    static double best = 0;
    if (best == 0) {
        best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            BareTidy(Fixture());
            best = std::min(best, Seconds(start));
        }
    }
    return best;
}

void BM_BareTidy(benchmark::State& state) {
    const std::string& page = Fixture();
    double best = 1e9;
    long peak = 0;
    for (auto _ : state) {
        ResetPeak();
        const long before = StatusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BareTidy(page));
        best = std::min(best, Seconds(start));
        peak = std::max(peak, StatusKiB("VmHWM:") - before);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["peak_MiB"] = peak / 1024.0;
    state.counters["peak_x_page"] = peak * 1024.0 / page.size();
    state.counters["x_bare_tidy"] = best / BareTidySeconds();
}

// The page as the download's pass leaves it (every element marked, texts wrapped): what the
// snapshot writer reads.
const std::string& MarkedFixture() {
    static std::string marked;
    if (marked.empty()) {
        std::string input = Fixture();
        CWebPageProcessor processor;
        processor.m_nMinTextLength = 40;
        processor.SetGeneratorInfo(CString(u"My Quorrel"), CString(u"1.0"));
        processor.SetBaseUrl(CString(u"https://docs.example.org/api/all.html"));
        CElementTextMap map;
        CString head;
        processor.Process(input, marked, 0x16EF, &map, &head);
    }
    return marked;
}

void RunProcess(benchmark::State& state, int32_t flags, bool withMap, const std::string& page = Fixture()) {
    double best = 1e9;
    long peak = 0;
    size_t elements = 0;
    for (auto _ : state) {
        std::string input = page;
        std::string out;
        CElementTextMap map;
        CString head;
        ResetPeak();
        const long before = StatusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        {
            CWebPageProcessor processor;
            processor.m_nMinTextLength = 40;
            processor.SetGeneratorInfo(CString(u"My Quorrel"), CString(u"1.0"));
            processor.SetImagesFolder(WIM_KEEP, CString(u"images"));
            processor.SetBaseUrl(CString(u"https://docs.example.org/api/all.html"));
            if (!processor.Process(input, out, flags, withMap ? &map : nullptr, withMap ? &head : nullptr))
                state.SkipWithError(("Process failed: " + processor.m_strLastErrorText.ToUtf8()).c_str());
        }
        best = std::min(best, Seconds(start));
        peak = std::max(peak, StatusKiB("VmHWM:") - before);
        elements = map.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["peak_MiB"] = peak / 1024.0;
    state.counters["peak_x_page"] = peak * 1024.0 / page.size();
    state.counters["x_bare_tidy"] = best / BareTidySeconds();
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_Process_WebConstructor_0x11D1(benchmark::State& state) { RunProcess(state, 0x11D1, false); }
void BM_Process_Download_0x16EF_Map(benchmark::State& state) { RunProcess(state, 0x16EF, true); }
void BM_Process_SnapshotWriter_0x80F(benchmark::State& state) { RunProcess(state, 0x80F, false, MarkedFixture()); }

// libtidy and the emission run on a thread of their own: wall time is what counts.
BENCHMARK(BM_BareTidy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Process_WebConstructor_0x11D1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Process_Download_0x16EF_Map)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Process_SnapshotWriter_0x80F)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string origin;
    const std::string& page = Fixture(&origin);
    std::cout << "page: " << page.size() << " bytes from " << origin << "\n";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
