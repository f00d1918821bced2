// Change detection on a 1 MiB documentation page with 1% of its texts changed, against a
// snapshot of the page as it was: the previous ".ql_tags" file is read, every text compared and
// the changed ones marked.
//
// The page is made of the HTML documentation that Debian packages ship under /usr/share/doc
// (bodies of the pages in path order, joined until the page holds 1 MiB); when the machine has
// too little of it, generated documentation-like sections fill it up. Both versions of the page
// go through the page processor as a download does.
//
// Counters: texts (text runs of the page), changed (runs changed in the new version), counted
// (changes the detection counted), peak_MiB (growth of the resident set's high-water mark during
// one detection). Targets: under 500 ms, peak under 256 MiB.
#include "ContextChanges.h"
#include "PellamTestSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kPageBytes = 1024 * 1024;
constexpr const char16_t* kGtid = u"{BENCH000-0000-4000-8000-000000000001}";

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part of a page between its body tags (the whole text when it has none).
std::string BodyPart(const std::string& page) {
    const size_t open = page.find("<body");
    const size_t from = open == std::string::npos ? 0 : page.find('>', open) + 1;
    const size_t to = page.rfind("</body>");
    return page.substr(from, (to == std::string::npos || to < from ? page.size() : to) - from);
}

std::string DocumentationPage(std::string& origin) {
    std::vector<std::filesystem::path> pages;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it("/usr/share/doc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string ext = it->path().extension().string();
        if ((ext == ".html" || ext == ".htm") && it->is_regular_file(error)) pages.push_back(it->path());
    }
    std::sort(pages.begin(), pages.end());
    std::string body;
    size_t used = 0;
    for (const auto& path : pages) {
        if (body.size() >= kPageBytes) break;
        body += BodyPart(FileText(path));
        ++used;
    }
    origin = std::to_string(used) + " pages of /usr/share/doc";
    for (int n = 0; body.size() < kPageBytes; ++n) {
        if (n == 0) origin += " + generated sections";
        body += "<h2>Section " + std::to_string(n) + "</h2><p>The <code>read()</code> call fills the buffer with at "
                "most <em>count</em> bytes from the file; it returns the number of bytes read, or -1 on an error "
                "that <a href=\"errno.html\">errno</a> describes.</p><ul><li>EINTR: interrupted</li><li>EAGAIN: "
                "try again</li></ul>\n";
    }
    return "<html><head><meta charset=\"utf-8\"><title>Documentation</title></head><body>" + body + "</body></html>";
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
    std::string origin;
    size_t pageBytes = 0;
    int texts = 0;
    int changed = 0;

    Fixture() {
        const std::string page = DocumentationPage(origin);
        pageBytes = page.size();
        const std::string newPage = ChangeTexts(page, texts, changed);
        archive.AddSnapshot(CString(kGtid), CString(u"Docs.html"), pellam_test::ProcessPage(page),
                            pellam_test::Date(2024, 5, 1));
        current = pellam_test::PageResult(CString(kGtid), CString(u"Docs.html"), newPage);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void ResetPeak() {
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

void BM_DetectContextChanges(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    long peak = 0;
    int counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTaskRunResultData current = fixture.current;
        ResetPeak();
        const long before = StatusKiB("VmRSS:");
        state.ResumeTiming();
        int count = 0;
        if (!DetectContextChanges(&current, &fixture.archive.Store(), &count, nullptr))
            state.SkipWithError("detection failed");
        state.PauseTiming();
        peak = std::max(peak, StatusKiB("VmHWM:") - before);
        counted = count;
        state.ResumeTiming();
    }
    state.counters["texts"] = fixture.texts;
    state.counters["changed"] = fixture.changed;
    state.counters["counted"] = counted;
    state.counters["peak_MiB"] = peak / 1024.0;
}

BENCHMARK(BM_DetectContextChanges)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const Fixture& fixture = TheFixture();
    std::cout << "page: " << fixture.pageBytes << " bytes from " << fixture.origin << "; " << fixture.current.m_Tags.size()
              << " elements\n";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
