// Change detection on the 1 MiB documentation page of the page-processor benchmark
// (documentation_page.h) against a snapshot of the page as it was: the previous ".ql_tags" file
// is read, every text compared and the changed ones marked. Both versions of the page go through
// the page processor as a download does. BM_DetectContextChanges: 1% of the texts changed;
// BM_DetectNoChange: the same page again, as most checks find it; BM_DetectNoChangePlain: the
// same with the page's preformatted blocks made plain blocks (a text in a preformatted block
// reads otherwise in its own record than in the body's, so it is looked up in the previous
// file, which is then read further).
//
// Counters: texts (text runs of the page), changed (runs changed in the new version), counted
// (changes the detection counted), peak_MiB (growth of the resident set's high-water mark during
// one detection). Targets: under 500 ms, peak under 256 MiB.
#include "ContextChanges.h"
#include "PellamTestSupport.h"
#include "documentation_page.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

namespace {

constexpr const char16_t* kGtid = u"{BENCH000-0000-4000-8000-000000000001}";
constexpr const char16_t* kPlainGtid = u"{BENCH000-0000-4000-8000-000000000002}";

// The page with its "pre" elements made "div" elements.
std::string WithoutPreformatted(const std::string& page) {
    std::string out;
    out.reserve(page.size());
    size_t pos = 0;
    for (size_t at = page.find("<", pos); at != std::string::npos; at = page.find("<", pos)) {
        const size_t name = page[at + 1] == '/' ? at + 2 : at + 1;
        out.append(page, pos, name - pos);
        pos = name;
        if (page.compare(name, 3, "pre") == 0 && (page[name + 3] == '>' || page[name + 3] == ' ')) {
            out += "div";
            pos = name + 3;
        }
    }
    out.append(page, pos);
    return out;
}

// Changes every hundredth text run of the body (outside scripts and styles) by one word.
std::string ChangeTexts(const std::string& page, int& texts, int& changed) {
    std::string out;
    out.reserve(page.size() + page.size() / 50);
    texts = changed = 0;
    bool skip = false;
    size_t pos = page.find("<body");
    out.append(page, 0, pos);
    while (pos < page.size()) {
        const size_t tagEnd = page.find('>', pos);
        if (tagEnd == std::string::npos) break;
        const std::string tag = page.substr(pos, std::min<size_t>(tagEnd - pos, 8));
        if (tag.rfind("<script", 0) == 0 || tag.rfind("<style", 0) == 0) skip = true;
        if (tag.rfind("</script", 0) == 0 || tag.rfind("</style", 0) == 0) skip = false;
        out.append(page, pos, tagEnd + 1 - pos);
        const size_t next = std::min(page.find('<', tagEnd), page.size());
        std::string text = page.substr(tagEnd + 1, next - tagEnd - 1);
        const bool visible = std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
        if (visible && !skip && ++texts % 100 == 0) {
            const size_t word = text.find_first_not_of(" \t\r\n");
            text.insert(word, "revised ");
            ++changed;
        }
        out += text;
        pos = next;
    }
    return out;
}

struct Fixture {
    pellam_test::CSnapshotArchive archive;
    CTaskRunResultData current;
    CTaskRunResultData same;
    CTaskRunResultData plain;
    std::string origin;
    size_t pageBytes = 0;
    int texts = 0;
    int changed = 0;

    Fixture() {
        const std::string& page = bench::DocumentationPage(&origin);
        pageBytes = page.size();
        const std::string newPage = ChangeTexts(page, texts, changed);
        archive.AddSnapshot(CString(kGtid), CString(u"Docs.html"), pellam_test::ProcessPage(page),
                            pellam_test::Date(2024, 5, 1));
        current = pellam_test::PageResult(CString(kGtid), CString(u"Docs.html"), newPage);
        same = pellam_test::PageResult(CString(kGtid), CString(u"Docs.html"), page);
        const std::string plainPage = WithoutPreformatted(page);
        archive.AddSnapshot(CString(kPlainGtid), CString(u"Docs.html"), pellam_test::ProcessPage(plainPage),
                            pellam_test::Date(2024, 5, 1));
        plain = pellam_test::PageResult(CString(kPlainGtid), CString(u"Docs.html"), plainPage);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void Detect(benchmark::State& state, const CTaskRunResultData& result, int changed) {
    Fixture& fixture = TheFixture();
    long peak = 0;
    int counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTaskRunResultData current = result;
        bench::ResetPeak();
        const long before = bench::StatusKiB("VmRSS:");
        state.ResumeTiming();
        int count = 0;
        if (!DetectContextChanges(&current, &fixture.archive.Store(), &count, nullptr))
            state.SkipWithError("detection failed");
        state.PauseTiming();
        peak = std::max(peak, bench::StatusKiB("VmHWM:") - before);
        counted = count;
        state.ResumeTiming();
    }
    state.counters["texts"] = fixture.texts;
    state.counters["changed"] = changed;
    state.counters["counted"] = counted;
    state.counters["peak_MiB"] = peak / 1024.0;
}

void BM_DetectContextChanges(benchmark::State& state) { Detect(state, TheFixture().current, TheFixture().changed); }

void BM_DetectNoChange(benchmark::State& state) { Detect(state, TheFixture().same, 0); }

void BM_DetectNoChangePlain(benchmark::State& state) { Detect(state, TheFixture().plain, 0); }

BENCHMARK(BM_DetectContextChanges)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DetectNoChange)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DetectNoChangePlain)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const Fixture& fixture = TheFixture();
    std::cout << "page: " << fixture.pageBytes << " bytes from " << fixture.origin << "; "
              << fixture.current.m_Tags.size() << " elements\n";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
