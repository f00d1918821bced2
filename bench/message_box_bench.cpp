// The extended message box: from the call until the box is on screen and laid out, and what is
// left once many boxes were shown and closed. Needs an X display (scripts/bench starts Xvfb).
#include "WxBenchMain.h"
#include "XDialogTemplate.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Shows one box and ends it as soon as it is on screen (with `painted`, once its message has
// been drawn as well); the seconds until it was.
double ShowOneBox(const CString& message =
                      u"You want to remove the vigilet?\nAll vigilet items, groups and properties "
                      u"will be removed!",
                  bool painted = false) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::time_point shown{};
    wxTheApp->CallAfter([&] {
        wxDialog* box = CXDialogTemplate::OpenBox();
        bool drawn = !painted;
        if (wxWindow* text = box && painted ? box->FindWindow(CXDialogTemplate::kMessageId) : nullptr) {
            text->Bind(wxEVT_PAINT, [&drawn](wxPaintEvent& event) {
                drawn = true;
                event.Skip();  // the text draws itself, and the loop below sees it done
            });
            text->Refresh();
        }
        while (box && !(box->IsShownOnScreen() && drawn)) wxTheApp->Yield(true);
        shown = Clock::now();
        CXDialogTemplate::EndAllBoxes();
    });
    CMessageBoxParams params;
    params.dwOptions = MBO_VISTALOOK | MBO_NARROW;
    ShowMessageBoxEx(0, message, u"My Quorrel",
                     MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_DONOTASKAGAIN | MB_NOSOUND, &params);
    return std::chrono::duration<double>(shown - start).count();
}

void BM_ShowMessageBoxEx(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(ShowOneBox());
}
BENCHMARK(BM_ShowMessageBoxEx)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A message as long as a box takes (65,535 characters; the rest is cut), until it is on screen and
// drawn: words of about seven letters with blanks between them, or one word without a blank that
// breaks at characters.
void BM_LongMessage(benchmark::State& state) {
    const bool blanks = state.range(0) != 0;
    CString message;
    for (int i = 0; message.GetLength() < 70000; ++i) {
        message += CString(static_cast<char16_t>(u'a' + i % 26), 1);
        if (blanks && i % 7 == (i / 7) % 5) message += u" ";
    }
    for (auto _ : state) state.SetIterationTime(ShowOneBox(message, true));
    state.SetLabel(blanks ? "with blanks" : "without blanks");
}
BENCHMARK(BM_LongMessage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 boxes shown and closed: the top-level windows and open boxes left behind.
void BM_ThousandBoxesLeaveNothing(benchmark::State& state) {
    for (auto _ : state) {
        const size_t before = wxTopLevelWindows.GetCount();
        for (int i = 0; i < 1000; ++i) ShowOneBox();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        const size_t left = wxTopLevelWindows.GetCount() - before;
        state.counters["windows_left"] = static_cast<double>(left);
        state.counters["boxes_open"] = CXDialogTemplate::OpenBox() ? 1 : 0;
        if (left != 0 || CXDialogTemplate::OpenBox()) state.SkipWithError("windows were left behind");
    }
}
BENCHMARK(BM_ThousandBoxesLeaveNothing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return mq::bench::RunWindowBenchmarks(argc, argv, "bench_message_box"); }
