// The web constructor on the 1 MiB documentation page served from 127.0.0.1, with 100 items given:
//  - the fastest Process of that page with the constructor's flags, for comparison;
//  - from the visual tab's activation to the marks on the page: download, processing and write
//    (on the worker), the load of the copy, the index the picking script makes, and the marks;
//    the time to the marks in the document, to the first frame that shows them and to the start
//    of picking once the page has loaded; with the longest stall of the dialog's loop while the
//    worker runs;
//  - marking 1,000 items once the page has loaded;
//  - the real pointer swept across the page: the script's time per mouseover and mouseout, the
//    event's time stamp to the outline, the coalesced information post, and the C++ handling of
//    one information message; the script's time per move also from batches of scripted moves,
//    finer than the page's whole milliseconds.
// Needs an X display (scripts/bench starts Xvfb).
#include "CannedHttpServer.h"
#include "ConstructorDownload.h"
#include "FileSystem.h"
#include "TaskConstructorDlg.h"
#include "WxBenchMain.h"
#include "documentation_page.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/webview.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace mq::vigilets;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Wall time in milliseconds since the epoch, the clock of the page's performance.timeOrigin.
double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Pumps events until `done` (20 s at most); the longest gap between two turns of the loop.
double PumpUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    auto last = Clock::now();
    double longest = 0;
    while (!done() && Clock::now() < end) {
        wxTheApp->Yield(true);
        const auto now = Clock::now();
        longest = std::max(longest, Ms(now - last));
        last = now;
        wxMicroSleep(200);
    }
    return longest;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

std::vector<double> Numbers(const nlohmann::json& list) {
    std::vector<double> out;
    for (const auto& v : list) out.push_back(v.get<double>());
    return out;
}

// The (mql, tag) of the first `count` numbered elements of the constructor's copy of the page.
std::vector<std::pair<std::string, std::string>> FirstElements(size_t count) {
    CWebPageProcessor processor;
    std::string page = bench::DocumentationPage(), copy;
    processor.Process(page, copy, kConstructorProcessFlags);
    std::vector<std::pair<std::string, std::string>> found;
    static const std::regex tag(R"re(<([A-Za-z][A-Za-z0-9]*)\b[^>]*?\smql="([^"]+)")re");
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1].str();
        if (name == "html" || name == "head" || name == "body" || name == "meta" || name == "title") continue;
        found.emplace_back((*it)[2].str(), name);
        if (found.size() == count) break;
    }
    return found;
}

CString ItemsText(const std::vector<std::pair<std::string, std::string>>& elements) {
    std::string text = "<MonitoringItems>";
    for (const auto& [mql, tag] : elements)
        text +=
            "<MonitoringItem id=\"1\" name=\"n\" type=\"By Unique Id\" bgcolor=\"#ffdc68\" bordercolor=\"#c0c0c0\">"
            "<SubItem uniqueid=\"" +
            mql + "\" idattr=\"\" classattr=\"\" nameattr=\"\" tagname=\"" + tag + "\" /></MonitoringItem>";
    return CString::FromUtf8(text + "</MonitoringItems>");
}

struct CBench {
    mq::test::CannedHttpServer server;
    std::string root;

    CBench() {
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        server.Route("/doc.html", mq::test::HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                                         bench::DocumentationPage()));
        char pattern[] = "/tmp/mqconstructorbenchXXXXXX";
        if (::mkdtemp(pattern)) root = pattern;
        mq::fs::MakeDirectories(root + "/temp");
    }
    ~CBench() { mq::fs::RemoveTree(root); }

    CTaskConstructorDlg* Open(const CString& items) {
        CConstructorEnvironment env;
        env.dataFolder = CString::FromUtf8(root + "/");
        env.tempFolder = CString::FromUtf8(root + "/temp/");
        env.showBalloonTips = false;
        env.message = [](UINT, UINT, UINT, int) { return 7; };
        auto* dialog = new CTaskConstructorDlg(std::move(env));
        const CString address = CString::FromUtf8(server.Url("/doc.html"));
        dialog->SetPage(CString::FromUtf8(root + "/") + kConstructorLayoutFile, &address,
                        items.IsEmpty() ? nullptr : &items, true);
        dialog->Create(nullptr);
        dialog->SetPosition(wxPoint(0, 0));
        dialog->SetSize(1000, 800);
        dialog->Show();
        PumpUntil([&] {
            return dialog->GetTabView()->GetOriginalView()->GetLocationUrl().ToUtf8() == server.Url("/doc.html") &&
                   !dialog->GetTabView()->GetOriginalView()->IsBusyCursorShown();
        });
        return dialog;
    }

    static std::optional<std::string> Eval(CResultPageView& view, const std::string& script) {
        bool done = false;
        std::optional<std::string> result;
        view.EvaluateScript(script, [&](std::optional<std::string> text) {
            result = std::move(text);
            done = true;
        });
        PumpUntil([&] { return done; });
        return result;
    }
};

CBench* g_pBench = nullptr;

CBench& Bench() {
    if (!g_pBench) g_pBench = new CBench;
    return *g_pBench;
}

// While the toolkit is still up: the server stops and the folder goes.
void ReleaseBench() {
    delete g_pBench;
    g_pBench = nullptr;
}

void BM_ProcessConstructorCopy(benchmark::State& state) {
    const std::string source = bench::DocumentationPage();
    for (auto _ : state) {
        CWebPageProcessor processor;
        CConstructorDownloadRequest request;
        request.address = u"http://127.0.0.1/doc.html";
        SetUpConstructorProcessor(processor, request);
        std::string page = source, out;
        benchmark::DoNotOptimize(processor.Process(page, out, kConstructorProcessFlags));
    }
}
BENCHMARK(BM_ProcessConstructorCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowAndMark(benchmark::State& state) {
    CBench& bench = Bench();
    const CString items = ItemsText(FirstElements(100));
    double download = 0, process = 0, write = 0, load = 0, setup = 0, marks = 0, stall = 0, committed = 0;
    double toMarks = 0, toPainted = 0, toPicking = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTaskConstructorDlg* dialog = bench.Open(items);
        CResultPageView& visual = *dialog->GetTabView()->GetVisualView();
        state.ResumeTiming();
        const auto begin = Clock::now();
        const double beginWall = WallMs();
        dialog->GetTabView()->GetTabControl()->SetSelection(0);
        stall = std::max(stall, PumpUntil([&] { return dialog->Model().Tab().loaded; }));
        const auto written = Clock::now();
        PumpUntil([&] { return visual.GetLocationUrl().Left(5) == CString(u"file:"); });
        committed += Ms(Clock::now() - written);
        PumpUntil([&] { return visual.IsShowingCopy(); });
        const auto loaded = Clock::now();
        // The page has loaded: picking starts with the marks put on again.
        PumpUntil([&] { return visual.GetAcceptedMessages() > 0; });
        const auto picking = Clock::now();
        const auto timings = CBench::Eval(visual, "window.__mqPicker.timings()");
        const auto marked = Clock::now();
        state.PauseTiming();
        const auto& result = dialog->GetTabView()->GetLastDownload();
        download += result.downloadMs;
        process += result.processMs;
        write += result.writeMs;
        load += Ms(loaded - written);
        if (timings) {
            const auto t = nlohmann::json::parse(*timings);
            setup += t["setup"].get<double>();
            toMarks += t["marked"].get<double>() - beginWall;
            toPainted += t["painted"].get<double>() - beginWall;
            for (double m : Numbers(t["mark"])) marks += m;
        }
        toPicking += Ms(picking - begin);
        (void)marked;
        dialog->Destroy();
        wxTheApp->Yield(true);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["download_ms"] = download / n;
    state.counters["process_ms"] = process / n;
    state.counters["write_ms"] = write / n;
    state.counters["load_ms"] = load / n;
    state.counters["commit_ms"] = committed / n;
    state.counters["copy_index_ms"] = setup / n;
    state.counters["marks_ms"] = marks / n;
    state.counters["longest_stall_ms"] = stall;
    // From the activation to the marks on the page, to the first frame showing them, and to the
    // start of picking once the page has loaded.
    state.counters["to_marks_ms"] = toMarks / n;
    state.counters["to_painted_ms"] = toPainted / n;
    state.counters["to_picking_ms"] = toPicking / n;
}
BENCHMARK(BM_ShowAndMark)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Mark1000Items(benchmark::State& state) {
    CBench& bench = Bench();
    CTaskConstructorDlg* dialog = bench.Open(CString());
    CResultPageView& visual = *dialog->GetTabView()->GetVisualView();
    dialog->GetTabView()->GetTabControl()->SetSelection(0);
    PumpUntil([&] { return visual.IsShowingCopy(); });
    nlohmann::json marks = nlohmann::json::array();
    for (const auto& [mql, tag] : FirstElements(1000))
        marks.push_back({{"mql", mql}, {"tag", tag}, {"bg", "#ffdc68"}, {"border", "#c0c0c0"}});
    const std::string script = "(function(){var b=performance.now();window.__mqPicker.mark(" + marks.dump() +
                               ");window.__mqPicker.mark([]);return String(performance.now()-b);})()";
    double total = 0;
    for (auto _ : state) {
        const auto text = CBench::Eval(visual, script);
        const double ms = text ? std::stod(*text) / 2 : 0;
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["mark_1000_ms"] = total / static_cast<double>(state.iterations());
    dialog->Destroy();
    wxTheApp->Yield(true);
}
BENCHMARK(BM_Mark1000Items)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PointerSweep(benchmark::State& state) {
    CBench& bench = Bench();
    CTaskConstructorDlg* dialog = bench.Open(CString());
    CResultPageView& visual = *dialog->GetTabView()->GetVisualView();
    dialog->GetTabView()->GetTabControl()->SetSelection(0);
    PumpUntil([&] { return visual.IsShowingCopy(); });
    CBench::Eval(visual, "window.__mqPicker.timings()");
    wxWebView* web = visual.GetWebView();
    const wxSize size = web->GetClientSize();
    std::vector<double> move, outline, post;
    for (auto _ : state) {
        wxUIActionSimulator sim;
        // Down and up the page in small steps, across the element boundaries on the way.
        for (int pass = 0; pass < 12 && move.size() < 2000; ++pass) {
            for (int y = 5; y < size.y - 5; y += 4) {
                sim.MouseMove(web->ClientToScreen(wxPoint(20 + (y * 7) % std::max(size.x - 40, 1), y)));
                wxTheApp->Yield(true);
                wxMilliSleep(3);
                wxTheApp->Yield(true);
            }
            CBench::Eval(visual, "window.scrollBy(0," + std::to_string(size.y - 20) + ")");
            const auto text = CBench::Eval(visual, "window.__mqPicker.timings()");
            if (!text) continue;
            const auto t = nlohmann::json::parse(*text);
            for (double v : Numbers(t["move"])) move.push_back(v);
            for (double v : Numbers(t["outline"])) outline.push_back(v);
            for (double v : Numbers(t["post"])) post.push_back(v);
        }
    }
    // The script's time per mouseover and mouseout, finer than the page's whole milliseconds:
    // batches of 200 pairs sent to as many elements, each batch timed whole. The time of making
    // and sending the events is included.
    std::vector<double> batched;
    const auto batches =
        CBench::Eval(visual,
                     "(function(){var all=Array.prototype.filter.call(document.querySelectorAll('[mql]'),function(e){"
                     "return !/^(HTML|HEAD|BODY|TR)$/.test(e.tagName);}),out=[],n=200;"
                     "for(var b=0;b<20&&(b+1)*n<=all.length;++b){var t0=performance.now();"
                     "for(var i=b*n;i<(b+1)*n;++i){all[i].dispatchEvent(new MouseEvent('mouseover',{bubbles:true}));"
                     "all[i].dispatchEvent(new MouseEvent('mouseout',{bubbles:true}));}"
                     "out.push((performance.now()-t0)/n);}return JSON.stringify(out);})()");
    if (batches) batched = Numbers(nlohmann::json::parse(*batches));
    // The C++ handling of one information message with the largest source the tab shows.
    const std::string message = nlohmann::json({{"kind", "hover"},
                                                {"load", 1},
                                                {"mql", "1-2-3"},
                                                {"tag", "DIV"},
                                                {"id", "i"},
                                                {"cls", "c"},
                                                {"name", ""},
                                                {"html", std::string(kMaxShownSource, 'x')}})
                                    .dump();
    std::vector<double> handling;
    for (int k = 0; k < 200; ++k) {
        const auto begin = Clock::now();
        const auto parsed = CTaskConstructorModel::ParseMessage(message);
        if (parsed)
            dialog->GetBottomView()->ShowElementInfo(
                CTaskConstructorModel::MakeInfoRecord(parsed->element, parsed->source));
        handling.push_back(Ms(Clock::now() - begin));
    }
    state.counters["moves"] = static_cast<double>(move.size());
    state.counters["move_median_ms"] = Percentile(move, 0.5);
    state.counters["move_p99_ms"] = Percentile(move, 0.99);
    state.counters["move_pair_batched_median_ms"] = Percentile(batched, 0.5);
    state.counters["outline_p95_ms"] = Percentile(outline, 0.95);
    state.counters["post_p99_ms"] = Percentile(post, 0.99);
    state.counters["info_message_median_ms"] = Percentile(handling, 0.5);
    dialog->Destroy();
    wxTheApp->Yield(true);
}
BENCHMARK(BM_PointerSweep)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return mq::bench::RunWindowBenchmarks(argc, argv, "bench_constructor", &ReleaseBench);
}
