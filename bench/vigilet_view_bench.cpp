// The vigilet list view over 10,000 vigilets: the filter with a sort by "Name" and a sort by
// "Last run", a worker's repaint request finding its row, one row's 14 cells taken under the
// lock, reading the list from disk to the first full paint, and the "Go!" menu of 2,000
// history entries. Needs an X display: scripts/bench runs it under Xvfb.
#include "CommandTable.h"
#include "FileSystem.h"
#include "TaskView.h"
#include "WebPlugin.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kCount = 10000;

class CBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

CTaskListEntry Entry(int k) {
    CTaskListEntry entry;
    entry.m_strName = CString::Formatted(u"Vigilet %i watching page %i", (k * 7919) % kCount, k);
    entry.m_strPath = CString::Formatted(u"/bench/v%i.ql_vigilet", k);
    entry.m_strLastRun =
        CString::Formatted(u"%.2i/%.2i/%.4i 10:%.2i:00", 1 + k % 12, 1 + k % 28, 2015 + k % 10, k % 60);
    entry.m_strNextRun = u"01/01/2030";
    entry.m_strProgress = u"0%";
    entry.m_nResultCount = k % 97;
    entry.m_strResultCount = CString::Formatted(u"%i", entry.m_nResultCount);
    entry.m_nIcon = k % 87;
    return entry;
}

struct CFilled {
    std::mutex lock;
    CTaskBase tasks{lock};
    mq::vigilets::CTaskListModel model{tasks, lock};
    CFilled() {
        for (int k = 0; k < kCount; ++k) tasks.GetTaskList().push_back(Entry(k));
    }
};

void BM_FilterAndSortByName(benchmark::State& state) {
    CFilled list;
    for (auto _ : state) {
        list.model.ApplyFilter(-1);
        list.model.Sort(mq::vigilets::COLUMN_NAME, true);
    }
}
BENCHMARK(BM_FilterAndSortByName)->Unit(benchmark::kMillisecond);

void BM_SortByLastRun(benchmark::State& state) {
    CFilled list;
    list.model.ApplyFilter(-1);
    bool ascending = true;
    for (auto _ : state) {
        list.model.Sort(mq::vigilets::COLUMN_LAST_RUN, ascending);
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortByLastRun)->Unit(benchmark::kMillisecond);

void BM_RepaintRequestFindsItsRow(benchmark::State& state) {
    CFilled list;
    list.model.ApplyFilter(-1);
    list.model.Sort(mq::vigilets::COLUMN_NAME, true);
    int k = 0;
    for (auto _ : state) {
        const std::vector<CString> paths{CString::Formatted(u"/bench/v%i.ql_vigilet", k)};
        benchmark::DoNotOptimize(list.model.RowsOfPaths(paths));
        k = (k + 4999) % kCount;
    }
}
BENCHMARK(BM_RepaintRequestFindsItsRow)->Unit(benchmark::kMicrosecond);

void BM_OneRowsFourteenCells(benchmark::State& state) {
    CFilled list;
    list.model.ApplyFilter(-1);
    const std::vector<int> columns(mq::vigilets::kTaskColumns.begin(), mq::vigilets::kTaskColumns.end());
    std::vector<mq::vigilets::CCell> cells;
    int row = 0;
    for (auto _ : state) {
        list.model.Cells(row, columns, cells);
        benchmark::DoNotOptimize(cells.data());
        row = (row + 1) % kCount;
    }
}
BENCHMARK(BM_OneRowsFourteenCells)->Unit(benchmark::kMicrosecond);

// Reading "vigilet_list.xml" and 10,000 vigilet files, handing the list over and painting the
// view's first screen.
void BM_RefreshFromDiskToFirstPaint(benchmark::State& state) {
    const std::string folder = mq::fs::MakeTempDirectory("mq-bench-view") + "/";
    std::mutex lock;
    CTaskBase files(lock);
    {
        CTaskBase file(lock);
        const int global = file.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        for (int k = 0; k < kCount; ++k) {
            const CString path = CString(folder) + CString::Formatted(u"v%i.ql_vigilet", k);
            file.CreateGlobalParametersItem(global, CString::Formatted(u"Vigilet %i", k), u"", u"", u"", u"", u"Normal",
                                            u"Once only", path, u"Stop vigilet execution", u"");
            CTaskBase::SaveVigiletFile(path, file.GetTaskItems());
            CTaskListEntry entry;
            entry.m_strPath = path;
            files.GetTaskList().push_back(entry);
        }
        files.SaveVigiletList(CString(folder + "vigilet_list.xml"));
    }
    std::mutex liveLock;
    CTaskBase live(liveLock);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1000, 700));
    auto* view = new CTaskView(frame, live, liveLock, nullptr, CString(folder + "vigilet_list_settings.xml"));
    frame->Show();
    wxTheApp->Yield(true);
    for (auto _ : state) {
        std::mutex readLock;
        CTaskBase fresh(readLock);
        fresh.LoadVigiletList(CString(folder + "vigilet_list.xml"), CString(folder));
        live.SetVigiletList(fresh.GetTaskList(), fresh.GetVisibleRows());
        view->ReloadVigiletList(true, -1, false);
        view->GetList()->Refresh();
        view->GetList()->Update();
        wxTheApp->Yield(true);
    }
    state.counters["rows"] = view->GetList()->GetItemCount();
    frame->Destroy();
    wxTheApp->Yield(true);
    mq::fs::RemoveTree(folder);
}
BENCHMARK(BM_RefreshFromDiskToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GoMenuOf2000HistoryEntries(benchmark::State& state) {
    CMenuModel model;
    for (int k = 0; k < 2000; ++k) {
        CMenuEntry entry;
        entry.id = static_cast<UINT>(mq::shell::ID_HISTORY_FIRST + k);
        entry.text = CString::Formatted(u"https://example.org/page/%i?a=1&b=2", k);
        entry.data = entry.text;
        model.entries.push_back(entry);
    }
    for (auto _ : state) {
        std::unique_ptr<wxMenu> menu = MenuFromModel(model);
        menu->AppendSeparator();
        menu->Append(mq::shell::WxIdOf(mq::shell::ID_CLEAR_HISTORY), "Clear History...");
        benchmark::DoNotOptimize(menu.get());
    }
}
BENCHMARK(BM_GoMenuOf2000HistoryEntries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new CBenchApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "needs an X display\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
