// The HTML view's loading page: opening a small local page through it, against opening the
// same page directly, each until the page has completed; and how long a large page takes to
// load whole, by its size. Needs an X display (scripts/bench starts Xvfb).
#include "CannedHttpServer.h"
#include "HtmlCtrlExView.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class CTimedView : public mq::ui::CHtmlCtrlExView {
public:
    std::string lastCompleted;

protected:
    void OnPageCompleted(const CString& url) override { lastCompleted = url.ToUtf8(); }
};

struct CBench {
    mq::test::CannedHttpServer server;
    wxFrame* frame = nullptr;
    CTimedView* view = nullptr;

    CBench() {
        server.Route("/page", mq::test::HttpResponse("200 OK", "Content-Type: text/html\r\n",
                                                     "<!DOCTYPE html><html><body><p>A small page.</p></body></html>"));
        // Pages of 1, 5 and 20 MiB of short paragraphs, as the window test's large page.
        for (const int mib : {1, 5, 20}) {
            std::string body = "<!DOCTYPE html><html><body>";
            for (int i = 0; body.size() < (static_cast<size_t>(mib) << 20); ++i)
                body += "<p>" + std::to_string(i) +
                        " abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmnopqrstuvwxyz</p>\n";
            server.Route("/large/" + std::to_string(mib),
                         mq::test::HttpResponse("200 OK", "Content-Type: text/html\r\n", body + "</body></html>"));
        }
        view = new CTimedView;
        frame = mq::bench::ShowInFrame(view, wxSize(800, 600));
        view->SetLoadingPage(584, 583);
    }
    ~CBench() { frame->Destroy(); }

    // Opens the start page, then the local page; the seconds from the call to its completion.
    double Open(bool throughLoadingPage, int round) {
        view->NavigateToResource(459);
        WaitFor("qlres://app/23/459");
        const std::string url = server.Url("/page?" + std::to_string(round));
        const auto start = std::chrono::steady_clock::now();
        if (throughLoadingPage)
            view->Navigate(CString::FromUtf8(url));
        else
            view->NavigateDirect(CString::FromUtf8(url));
        WaitFor(url);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Opens the start page, then the large page of `mib` MiB; the seconds until it has completed.
    double OpenLarge(int mib) {
        view->NavigateToResource(459);
        WaitFor("qlres://app/23/459");
        const std::string url = server.Url("/large/" + std::to_string(mib));
        const auto start = std::chrono::steady_clock::now();
        view->NavigateDirect(CString::FromUtf8(url));
        WaitFor(url, std::chrono::seconds(600));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void WaitFor(const std::string& url, std::chrono::seconds bound = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (view->lastCompleted != url && std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxMicroSleep(200);
        }
    }
};

CBench& Bench() {
    static CBench* bench = new CBench;
    return *bench;
}

void BM_OpenDirect(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) state.SetIterationTime(Bench().Open(false, ++round));
}
BENCHMARK(BM_OpenDirect)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_OpenThroughLoadingPage(benchmark::State& state) {
    int round = 1000;
    for (auto _ : state) state.SetIterationTime(Bench().Open(true, ++round));
}
BENCHMARK(BM_OpenThroughLoadingPage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_OpenLargePage(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(Bench().OpenLarge(static_cast<int>(state.range(0))));
    state.SetLabel(std::to_string(state.range(0)) + " MiB");
}
BENCHMARK(BM_OpenLargePage)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    return mq::bench::RunWindowBenchmarks(argc, argv, "bench_html_views", [] { Bench().~CBench(); });
}
