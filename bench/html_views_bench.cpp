// The HTML view's loading page: opening a small local page through it, against opening the
// same page directly, each until the page has completed. Needs an X display (scripts/bench
// starts Xvfb).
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
    void WaitFor(const std::string& url) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

}  // namespace

int main(int argc, char** argv) {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    return mq::bench::RunWindowBenchmarks(argc, argv, "bench_html_views", [] { Bench().~CBench(); });
}
