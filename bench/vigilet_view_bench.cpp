// The vigilet list view over 10,000 vigilets: the filter with a sort by "Name" and a sort by
// "Last run", a worker's repaint request finding its row, one row's 14 cells taken under the
// lock, reading the list from disk to the first full paint, the information pane of a row whose
// name is one word of 10 MB and of the row chosen after it, and the "Go!" menu of 2,000 history
// entries. Needs an X display: scripts/bench runs it under Xvfb.
#include "CommandTable.h"
#include "FileSystem.h"
#include "HtmlCtrlExView.h"
#include "PageScript.h"
#include "TaskView.h"
#include "WebPlugin.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int kCount = 10000;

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

// ---- A vigilet written by hand whose name is one word of 10 MB, beside one named as usual.

// The information pane as the main window feeds it: the list's record goes into the templates'
// HTML control.
class CPaneHost : public ITaskViewHost {
public:
    explicit CPaneHost(mq::ui::CHtmlCtrlEx& pane) : m_Pane(pane) {}
    void UpdateListCounts(const mq::vigilets::CListCounts&) override {}
    void ShowChosenInMessagePane() override {}
    void EditFocusedVigilet() override {}
    void ShowRowMenu(wxWindow*, const wxPoint&) override {}
    bool IsListViewShown() const override { return true; }
    void ShowInformation(int templateId, const mq::vigilets::CInfoRecord& r) override {
        const mq::ui::CInfoRecord info{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]};
        mq::ui::ShowInfoTemplate(m_Pane, templateId, &info);
    }

private:
    mq::ui::CHtmlCtrlEx& m_Pane;
};

struct CLongNameList {
    std::mutex lock;
    CTaskBase tasks{lock};
    std::string folder = mq::fs::MakeTempDirectory("mq-bench-long-name");
    const CString longPath{u"/bench/long.ql_vigilet"}, shortPath{u"/bench/alpha.ql_vigilet"};
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
    mq::ui::CHtmlCtrlEx* pane = new mq::ui::CHtmlCtrlEx;
    std::unique_ptr<CPaneHost> host;
    CTaskView* view = nullptr;

    CLongNameList() {
        CTaskListEntry named = Entry(1);
        named.m_strName = u"Alpha";
        named.m_strPath = shortPath;
        CTaskListEntry written = Entry(2);
        written.m_strName = CString(std::u16string(10u << 20, u'W'));
        written.m_strPath = longPath;
        tasks.GetTaskList() = {named, written};
        pane->Create(frame);
        pane->MakeEngineNow();
        host = std::make_unique<CPaneHost>(*pane);
        view = new CTaskView(frame, tasks, lock, host.get(), CString(folder + "/vigilet_list_settings.xml"));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(pane, 1, wxEXPAND);
        sizer->Add(view, 3, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        view->ReloadVigiletList(true, -1, false);
        wxTheApp->Yield(true);
    }
    ~CLongNameList() {
        frame->Destroy();
        wxTheApp->Yield(true);
        mq::fs::RemoveTree(folder);
    }
    // The start of the pane's text once its template has its values in; empty until then.
    std::string PaneStart() {
        bool done = false;
        std::string text;
        pane->EvaluateScript(
            "document.readyState === 'complete' && !document.querySelector('span[id^=\"%\"]')"
            " ? document.body.innerText.slice(0, 40) : ''",
            [&](std::optional<std::string> answer) {
                text = answer.value_or("");
                done = true;
            });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxMicroSleep(200);
        }
        return text;
    }
    // Chooses the row of `path` as a click does and waits until the pane shows a text starting
    // with `shown`; the seconds that took, or a negative number when it did not within 120 s.
    double Choose(const CString& path, const std::string& shown) {
        const auto start = std::chrono::steady_clock::now();
        view->SelectRow(view->Model().RowOfPath(path));
        const auto end = start + std::chrono::seconds(120);
        while (PaneStart().rfind(shown, 0) != 0) {
            if (std::chrono::steady_clock::now() > end) return -1;
            wxTheApp->Yield(true);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Chooses the row named as usual and then the row of the 10 MB name (or the other way round),
// timing the second choice until the pane shows its fields.
void ChooseBetweenRows(benchmark::State& state, bool toLongName) {
    CLongNameList list;
    const std::pair<CString, std::string> rows[] = {{list.shortPath, "Name: Alpha"},
                                                    {list.longPath, "Name: WWWWWWWWWW"}};
    const auto& [fromPath, fromShown] = rows[toLongName ? 0 : 1];
    const auto& [toPath, toShown] = rows[toLongName ? 1 : 0];
    for (auto _ : state) {
        if (list.Choose(fromPath, fromShown) < 0) {
            state.SkipWithError("the pane did not show the row chosen first");
            break;
        }
        const double seconds = list.Choose(toPath, toShown);
        if (seconds < 0) {
            state.SkipWithError("the pane did not show the row timed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// From the row named as usual to the row of the 10 MB name, until the pane shows its fields
// (target: under a second).
void BM_LongNameRowToPane(benchmark::State& state) { ChooseBetweenRows(state, true); }
BENCHMARK(BM_LongNameRowToPane)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// And back from it to the other row.
void BM_LeaveLongNameRow(benchmark::State& state) { ChooseBetweenRows(state, false); }
BENCHMARK(BM_LeaveLongNameRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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

int main(int argc, char** argv) { return mq::bench::RunWindowBenchmarks(argc, argv, "bench_vigilet_view"); }
