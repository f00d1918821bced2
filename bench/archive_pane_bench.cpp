// The archive pane's column tree over 10,000 runs of 3 results (ArchiveBenchStore.h), in a
// frame on the X display: Rebuild with its columns for each grouping (the start-up build and
// each regroup; target <= 500 ms) and AddRun of a new run into the built tree (target <= 2 ms).
// Needs an X display: scripts/bench runs it under Xvfb.
#include "ArchiveBenchStore.h"
#include "ResultArchiveViewBar.h"
#include "WxBenchMain.h"
#include "XMLAppSettings.h"

#include <wx/frame.h>

namespace {

using namespace mq::archive;

// Every callback answers null, false or nothing, except HasArchivePlugin, which answers true.
class CBenchHost : public IArchiveTreeHost {
public:
    IArchivePageView* GetArchivePageView() override { return nullptr; }
    IArchiveInfoPane* GetArchiveInfoPane() override { return nullptr; }
    bool IsArchiveViewCurrent() const override { return false; }
    void SetStatusBarMessage(const CString&) override {}
    void SetArchiveAddressText(const CString&) override {}
    void OpenUrl(const CString&, const CArchiveResultKey&) override {}
    bool HasArchivePlugin() const override { return true; }
};

struct CPaneBench {
    CBenchHost host;
    CXMLAppSettings settings;
    CResultArchivePreviewVariants store;
    wxFrame* frame = nullptr;
    CResultArchiveViewBar* pane = nullptr;
    // Starts after the 10,000 filled runs, so each run added in BM_PaneAddRun gets its own index
    // and its own folder on disk.
    int nextRun = mq::bench::kArchiveRuns;

    CPaneBench() {
        // The settings file switches on the second line and three columns, and it is loaded before
        // the pane is made with these settings.
        const std::string file = mq::bench::ArchiveBenchFolder() + "/settings.xml";
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<AppSettings><AppSettingsItem ver=\"1.0.7.100\">";
        for (const char* name : {"ResultArchiveShowSecondLine", "ResultArchiveShorttextColumn",
                                 "ResultArchiveDateColumn", "ResultArchiveGTIDColumn"})
            xml += std::string("<Param name=\"") + name + "\" value=\"yes\" default=\"yes\" editable=\"yes\" />";
        mq::fs::WriteFileChecked(file, xml + "</AppSettingsItem></AppSettings>\n");
        settings.LoadSettings(CString(file), u"1.0.7.100");
        mq::bench::FillBenchStore(store);
        frame = new wxFrame(nullptr, wxID_ANY, "archive pane", wxDefaultPosition, wxSize(400, 800));
        pane = new CResultArchiveViewBar(host, settings);
        pane->Create(u"Snapshots archive", frame, wxSize(400, 800), 207, -1);
        pane->Init(CString(mq::bench::ArchiveBenchFolder() + "/result_tree_settings.xml"));
        pane->EnableTree();
        pane->SetStore(&store);
        frame->Show();
        // Lets the shown frame and pane handle their pending events before any benchmark measures.
        wxYield();
    }
};

CPaneBench& Bench() {
    // Made on first use, which is inside a benchmark and so after RunWindowBenchmarks has started
    // the toolkit. main destroys its frame at the end.
    static CPaneBench* bench = new CPaneBench;
    return *bench;
}

void BM_PaneRebuild(benchmark::State& state) {
    const int grouping = static_cast<int>(state.range(0));
    CPaneBench& b = Bench();
    for (auto _ : state) {
        b.pane->Rebuild(grouping, 1, true);
        wxYield();  // the tree shows its first rows
    }
    // Counts the top-level rows of the last rebuild for this grouping.
    state.counters["roots"] = static_cast<double>(b.pane->GetTree()->Store().Roots().size());
}
BENCHMARK(BM_PaneRebuild)->ArgName("grouping")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaneAddRun(benchmark::State& state) {
    const int grouping = static_cast<int>(state.range(0));
    CPaneBench& b = Bench();
    // Builds the tree for this grouping before the loop, untimed, so each AddRun goes into a tree
    // already grouped the same way.
    b.pane->Rebuild(grouping, 1, true);
    for (auto _ : state) {
        // Writing the run's page files and adding the run to the store are left out of the time;
        // only the pane's AddRun is measured. The store keeps growing: three groupings of 50
        // iterations add 150 runs.
        state.PauseTiming();
        const int index = b.store.AddRun(mq::bench::MakeBenchRun(b.nextRun++), mq::bench::ArchiveBenchNow());
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.pane->AddRun(index, grouping, 1, true));
    }
}
BENCHMARK(BM_PaneAddRun)->ArgName("grouping")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    return mq::bench::RunWindowBenchmarks(argc, argv, "bench_archive_pane", [] {
        // Destroys the frame, and the pane inside it, while the toolkit is still up.
        if (Bench().frame) Bench().frame->Destroy();
    });
}
