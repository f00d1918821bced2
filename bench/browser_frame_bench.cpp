// The main window's category change, in-process on an X display with the web-browsing plug-in:
// a switch between the vigilet list and the browser (no page loads; target under 5 ms a switch),
// with and without the repaint it queues, and a switch to the system page until its page has
// completed with the program's texts in it (target under 300 ms).
#include "AppGlobal.h"
#include "FileSystem.h"
#include "MainFrame.h"
#include "MainViews.h"
#include "ProgramHome.h"
#include "Registry.h"
#include "WindowRegistry.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// A private home with the program installed with Tervane only.
void MakeHome() {
    const mq::bench::CProgramHome program = mq::bench::MakeProgramHome(
        "mq-browser-bench", MQ_TERVANE_PLUGIN, "Tervane.so", "Tervane", 1,
        "        <Param name=\"ShowStartupWizard\" value=\"no\" default=\"no\" editable=\"yes\" />\n"
        "        <Param name=\"ShowBallonTooltip\" value=\"no\" default=\"yes\" editable=\"yes\" />\n");
    mq::fs::MakeDirectories(program.documents + "Vigilets");
}

void Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        wxMicroSleep(200);
    }
}

// The program's state and its main window, opened once for all benchmarks.
struct CWindow {
    CAppGlobal app;
    CMainFrame* frame = nullptr;

    CWindow() {
        MakeHome();
        if (!app.Init()) return;
        app.m_CommandLineArgs = {u"QLMain"};
        frame = new CMainFrame(app, {});
        frame->CreateFrame();
        frame->Show();
        Pump([&] { return frame->IsStartupDone() && frame->IsShownOnScreen(); });
        // The browser's start page has loaded.
        Pump([&] { return !frame->GetWebBrowserView()->GetLocationUrl().IsEmpty(); });
    }
    void Close() {
        if (!frame) return;
        const HWND handle = mq::ui::HandleOf(frame);
        frame->Exit();
        Pump([&] { return mq::ui::WindowOf(handle) == nullptr; });
        frame = nullptr;
    }
};

CWindow& Window() {
    static CWindow* window = new CWindow;
    return *window;
}

void BM_SwitchListBrowserList(benchmark::State& state) {
    CMainFrame* frame = Window().frame;
    if (!frame || !frame->GetWebBrowserView()) {
        state.SkipWithError("no main window with a browser");
        return;
    }
    frame->SelectMainView(0);
    int next = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame->SelectMainView(next);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (frame->GetCurrentView() != next) state.SkipWithError("the view did not switch");
        next = 1 - next;
        // What the switch left for the event loop (painting) runs outside the measured time.
        wxTheApp->Yield(true);
    }
}
BENCHMARK(BM_SwitchListBrowserList)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The same switch until the toolkit has handled what it queued (the repaint of the window).
void BM_SwitchListBrowserListWithRepaint(benchmark::State& state) {
    CMainFrame* frame = Window().frame;
    if (!frame || !frame->GetWebBrowserView()) {
        state.SkipWithError("no main window with a browser");
        return;
    }
    frame->SelectMainView(0);
    wxTheApp->Yield(true);
    int next = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame->SelectMainView(next);
        wxTheApp->Yield(true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        next = 1 - next;
    }
}
BENCHMARK(BM_SwitchListBrowserListWithRepaint)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_SwitchToSystemPageUntilFilled(benchmark::State& state) {
    CMainFrame* frame = Window().frame;
    CSystemView* system = frame ? frame->GetSystemView() : nullptr;
    if (!system) {
        state.SkipWithError("no main window with a system page");
        return;
    }
    for (auto _ : state) {
        frame->SelectMainView(0);
        wxTheApp->Yield(true);
        const int before = system->GetCompletedPages();
        const auto start = std::chrono::steady_clock::now();
        frame->SelectMainView(2);
        Pump([&] { return system->GetCompletedPages() > before; });
        // The texts are put in once the page has completed: ask the page until it shows them.
        bool filled = false;
        Pump([&] {
            bool answered = false;
            system->EvaluateScript("document.body ? document.body.innerText.indexOf('11/11/2010') >= 0 : false",
                                   [&](std::optional<std::string> result) {
                                       filled = result && *result == "true";
                                       answered = true;
                                   });
            Pump([&] { return answered; });
            return filled;
        });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!filled) state.SkipWithError("the system page was not filled");
    }
}
BENCHMARK(BM_SwitchToSystemPageUntilFilled)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    return mq::bench::RunWindowBenchmarks(argc, argv, "bench_browser_frame", [] { Window().Close(); });
}
