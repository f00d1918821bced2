// The archived page view marking a stored page: the documentation page of documentation_page.h,
// processed as a download item does (0x16EF), with 1% of its numbered elements changed (one in
// ten a table cell, framed; the others replaced) and ten keywords of about 2,000 occurrences in
// all, wrapped. Needs an X display (scripts/bench starts Xvfb).
//
// Time: from the page's LOADED (completion) to the marks being in (the marking script's answer).
// Counters: load_ms (opening the stored page until LOADED, reported apart), changed, occurrences,
// elements, page_KiB. Target: marking <= 300 ms.
#include "ResultArchiveView.h"
#include "ResultStore.h"
#include "WebPageProcessor.h"
#include "WxBenchMain.h"
#include "documentation_page.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Stamps the moment the page completes before the base handler runs, so whatever that handler
// starts counts toward the marks time, not the load time.
class CTimedArchiveView : public CResultArchiveView {
public:
    Clock::time_point loaded;
    bool completed = false;

protected:
    void OnPageCompleted(const CString& url) override {
        loaded = Clock::now();
        completed = true;
        CResultArchiveView::OnPageCompleted(url);
    }
};

// A stored run of the processed page with its changes and keywords.
struct CFixture {
    std::string folder;
    std::string page;
    size_t elements = 0;
    CResultArchivePreviewVariants store;

    CFixture() {
        // mkdtemp replaces the X's of its template in place, so the template must be a writable
        // array.
        char pattern[] = "/tmp/mq-bench-archive-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string run = folder + "/Docs/run";
        std::filesystem::create_directories(run);
        page = run + "/page.html";

        std::string input = bench::DocumentationPage();
        std::string processed;
        CWebPageProcessor processor;
        processor.SetBaseUrl(CString(u"https://docs.example.org/api/all.html"));
        processor.SetImagesFolder(WIM_KEEP, CString(u"images"));
        processor.Process(input, processed, 0x16EF, nullptr, nullptr);
        // The processed page is stored with a leading byte sequence before its text.
        std::ofstream(page, std::ios::binary) << "\xEF\xBB\xBF" << processed;

        CTaskRunResultData result;
        result.m_nType = RESULT_TYPE_HTML;
        result.m_strFileName = CString(u"page.html");
        result.m_strFullPath = CString::FromUtf8(page);
        result.m_crNewChanges = 0x00C0FFC0;
        result.m_crKeywordsHighlight = 0x0000FFFF;
        result.m_bIgnoreCharCase = true;
        result.m_bUseKeywordsHighlight = true;
        ChooseChanges(processed, result.m_NewHtmls);
        result.m_strKeywords = ChooseKeywords(processed);
        CTaskRunResult stored;
        stored.m_Results.push_back(result);
        // The store holds this one run with one result, which Open addresses as reference (0, 0).
        store.m_Snapshots.push_back(stored);
    }
    ~CFixture() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder, ignored);
    }

    // 1% of the numbered elements: one change in ten a table cell, the others replaced.
    void ChooseChanges(const std::string& html, CChangeMap& changes) {
        // Matches an opening tag that carries an mql attribute: group 1 is the tag name and group
        // 2 is the attribute's value.
        static const std::regex element(R"re(<([a-zA-Z][a-zA-Z0-9]*)\b[^>]*\smql="([^"]+)")re");
        std::vector<std::pair<std::string, std::string>> cells, others;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), element); it != std::sregex_iterator(); ++it) {
            std::string tag = (*it)[1];
            std::transform(tag.begin(), tag.end(), tag.begin(), ::tolower);
            // elements counts every matched tag, including the document-level tags left out of the
            // choice below.
            ++elements;
            if (tag == "td")
                cells.emplace_back(tag, (*it)[2]);
            else if (tag != "html" && tag != "head" && tag != "body" && tag != "title" && tag != "meta")
                others.emplace_back(tag, (*it)[2]);
        }
        // At least ten changes, otherwise one per hundred elements. For example, 25,000 elements
        // give 250 changes: 25 table cells (when there are that many) and 225 others.
        const size_t count = std::max<size_t>(elements / 100, 10);
        const size_t cellCount = std::min(cells.size(), count / 10);
        // Picks n entries spread evenly, entry i*size/n. With n of 0 nothing is taken. When n
        // exceeds the list, indices repeat and the map keeps one change per mql.
        auto take = [&](const std::vector<std::pair<std::string, std::string>>& from, size_t n) {
            for (size_t i = 0; i < n && !from.empty(); ++i) {
                const auto& [tag, mql] = from[i * from.size() / n];
                const std::string markup = "<" + tag + " mql=\"" + mql + "\">changed text " + mql + "</" + tag + ">";
                changes[CString::FromUtf8(mql)] = CStringPair(CString::FromUtf8(markup), CString::FromUtf8(tag));
            }
        };
        take(cells, cellCount);
        take(others, count - cellCount);
    }

    // Ten words of the page's text whose occurrences add up to about 2,000.
    static CString ChooseKeywords(const std::string& html) {
        std::string text;
        bool inTag = false;
        // Keeps the text outside tags, lowercased. '<' and '>' themselves are dropped, because the
        // flag is set before the append and cleared after it.
        for (const char c : html) {
            if (c == '<') inTag = true;
            if (!inTag) text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (c == '>') inTag = false;
        }
        std::map<std::string, int> counts;
        static const std::regex word("[a-z]{6,}");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
            ++counts[it->str()];
        std::vector<std::pair<int, std::string>> fitting;
        // Only words met 120 to 280 times qualify, so ten of them add up to between 1,200 and
        // 2,800 occurrences.
        for (const auto& [w, n] : counts)
            if (n >= 120 && n <= 280) fitting.emplace_back(n, w);
        // Sorts by count and then by word, both descending.
        std::sort(fitting.begin(), fitting.end(), std::greater<>());
        CString keywords;
        // With 30 fitting words, indices 0, 3, ..., 27 are taken, which spreads the picks over the
        // counts. The keywords are joined with CR LF.
        for (size_t i = 0; i < fitting.size() && i < 10; ++i) {
            if (i) keywords += CString(u"\r\n");
            keywords += CString::FromUtf8(fitting[i * fitting.size() / 10].second);
        }
        return keywords;
    }
};

struct CBench {
    CFixture fixture;
    wxFrame* frame = nullptr;
    CTimedArchiveView* view = nullptr;
    bool marked = false;
    int changed = 0;
    int occurrences = 0;

    CBench() {
        view = new CTimedArchiveView;
        frame = mq::bench::ShowInFrame(view, wxSize(1000, 800));
        view->SetStore(&fixture.store);
        view->SetArchiveFolder(CString::FromUtf8(fixture.folder));
        // The handler records the counts of the latest marking and sets marked, which Open polls
        // for.
        view->SetMarksDoneHandler([this](int c, int k) {
            marked = true;
            changed = c;
            occurrences = k;
        });
    }
    // The view was created inside the frame, so destroying the frame also destroys the view.
    ~CBench() { frame->Destroy(); }

    // Opens the stored page with its result; the seconds until LOADED and from there to the marks.
    bool Open(double& load, double& marks) {
        // Both flags are cleared so that each opening waits for its own completion and its own
        // marks.
        marked = false;
        view->completed = false;
        const auto start = Clock::now();
        view->OpenResult(CString::FromUtf8(fixture.page),
                         {fixture.store.GetGeneration(), CResultArchivePreviewVariants::MakeResultReference(0, 0)});
        const auto end = Clock::now() + std::chrono::seconds(60);
        // Polls for up to 60 seconds, handling pending events and sleeping 100 µs between rounds.
        while (!marked && Clock::now() < end) {
            wxTheApp->Yield(true);
            wxMicroSleep(100);
        }
        if (!marked) return false;
        const auto done = Clock::now();
        // The load time runs from the OpenResult call to completion; the marks time runs from
        // completion to the handler's call.
        load = std::chrono::duration<double>(view->loaded - start).count();
        marks = std::chrono::duration<double>(done - view->loaded).count();
        return true;
    }
};

// Returned by reference so that ReleaseBench can delete the bench and clear the pointer before the
// toolkit shuts down.
CBench*& Instance() {
    static CBench* bench = nullptr;
    return bench;
}

void BM_MarkStoredDocumentationPage(benchmark::State& state) {
    // Made on the first run, after the toolkit has started.
    if (!Instance()) Instance() = new CBench;
    CBench& bench = *Instance();
    double loadTotal = 0;
    for (auto _ : state) {
        double load = 0;
        double marks = 0;
        if (!bench.Open(load, marks)) {
            state.SkipWithError("the page was not marked within 60 s");
            return;
        }
        loadTotal += load;
        // With manual time, only the marking interval counts as the iteration's time; the load
        // times go into load_ms as their mean.
        state.SetIterationTime(marks);
    }
    state.counters["load_ms"] = 1000 * loadTotal / static_cast<double>(state.iterations());
    state.counters["changed"] = bench.changed;
    state.counters["occurrences"] = bench.occurrences;
    state.counters["elements"] = static_cast<double>(bench.fixture.elements);
    state.counters["page_KiB"] = static_cast<double>(std::filesystem::file_size(bench.fixture.page)) / 1024.0;
}
BENCHMARK(BM_MarkStoredDocumentationPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void ReleaseBench() {
    delete Instance();
    Instance() = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // These are set before the toolkit starts, and only when the environment does not already hold
    // them.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    return mq::bench::RunWindowBenchmarks(argc, argv, "bench_archive_view", &ReleaseBench);
}
