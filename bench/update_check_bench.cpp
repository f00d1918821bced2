// The update check's parse of a program description of 1 MiB (target: at most 20 ms): a PAD
// file with its two sections and a long tail of other elements, read from memory through the
// guarded XML reader. A second case has one huge text value instead of many elements.

#include "ProgramUpdateInfo.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t kMiB = 1 << 20;

std::string ManyElements() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML_DIZ_INFO>\n<Program_Info>\n"
        "  <Program_Name>My Quorrel</Program_Name>\n  <Program_Version>1.0.7.101</Program_Version>\n"
        "</Program_Info>\n<Web_Info>\n  <Download_URLs>\n"
        "    <Primary_Download_URL>https://www.myquorrel.example/setup.run</Primary_Download_URL>\n"
        "  </Download_URLs>\n</Web_Info>\n<Program_Descriptions>\n";
    for (int k = 0; text.size() < kMiB - 64; ++k)
        text += "  <Char_Desc_" + std::to_string(k % 1000) + " lang=\"en\">Watches web pages for changes.</Char_Desc_" +
                std::to_string(k % 1000) + ">\n";
    return text + "</Program_Descriptions>\n</XML_DIZ_INFO>\n";
}

std::string OneLongValue() {
    std::string text = "<XML_DIZ_INFO><Program_Info><Program_Version>1.0.7.101</Program_Version><Program_Desc>";
    text.append(kMiB - 128, 'x');
    return text + "</Program_Desc></Program_Info></XML_DIZ_INFO>";
}

void Parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        CProgramUpdateInfo info;
        const bool parsed = info.ParseText(text);
        benchmark::DoNotOptimize(parsed);
        if (!parsed ||
            !info.IsNewerVersion(info.GetValue(u"Program_Version", CProgramUpdateInfo::kProgramInfo), u"1.0.7.100"))
            state.SkipWithError("the description did not parse");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseDescription_ManyElements(benchmark::State& state) { Parse(state, ManyElements()); }
void BM_ParseDescription_OneLongValue(benchmark::State& state) { Parse(state, OneLongValue()); }

BENCHMARK(BM_ParseDescription_ManyElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDescription_OneLongValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
