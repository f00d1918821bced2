// The main of a benchmark of windows: starts a wx application on the X display, runs the
// benchmarks on its GUI thread inside an active event loop, then shuts the toolkit down.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <cstdio>
#include <cstdlib>

namespace mq::bench {

class CBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A new frame of `size`, shown, that `view` fills (created in it).
template <class View>
wxFrame* ShowInFrame(View* view, const wxSize& size) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), size);
    view->Create(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    return frame;
}

// `name` names the program in the message shown without a display; `atEnd`, when given, runs
// after the benchmarks while the toolkit is still up (to let go of windows kept between them).
inline int RunWindowBenchmarks(int argc, char** argv, const char* name, void (*atEnd)() = nullptr) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "%s needs an X display: run it under xvfb-run -a\n", name);
        return 1;
    }
    wxApp::SetInstance(new CBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (atEnd) atEnd();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

}  // namespace mq::bench
