// The list, the column tree and the property grid with real windows: creating and painting a
// list of 10,000 rows, updating one row, the control's part of a sort, filling and refilling a
// tree of 10,000 items, and building a property grid of 40 properties.
#include "MFCColumnTreeCtrlEx.h"
#include "MFCListCtrlEx.h"
#include "PropertyGridEx.h"
#include "ResStrings.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Resource string ids with their texts; the ids are the same ones the column specs in ListColumns
// and the tree's Init give as their first field.
const ResStringEntry kTitles[] = {
    {144, u"Name"}, {146, u"Description"}, {308, u"Status"}, {386, u"Name"}, {210, u"Date"}};
// A namespace-scope constant, so it is constructed during static initialization, before main and
// before any benchmark creates a window.
const mq::CResStringRegistrar kRegistrar(kTitles);

// Yields without sleeping, so a wait adds no sleep granularity to the times measured around it.
// After 10 s it returns silently whether or not `done` came true.
void WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) wxTheApp->Yield(true);
}

// Runs the loop until the list has asked for no cell for `quiet` (at most 10 s in all).
template <class List>
void WaitUntilQuiet(const List& list, std::chrono::milliseconds quiet) {
    // The 10 s limit counts from the call, and the quiet window restarts at each new request. For
    // example, with quiet at 300 ms and a request at 250 ms, the earliest return is at 550 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    long seen = list.requests;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        const auto now = std::chrono::steady_clock::now();
        if (list.requests != seen) {
            seen = list.requests;
            since = now;
        } else if (now - since >= quiet) {
            return;
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A list that counts the cells the view asks it for, so the benchmarks can tell when a paint
// reached the control and how much it asked for.
class CBenchList : public CMFCListCrtlEx {
public:
    long requests = 0;
    int lastRow = -1;
    bool otherRows = false;
    long otherRowCells = 0;
    int watchedRow = -1;
    // Each call fills one cell. Its text comes from the row number alone, so the 10,000 rows need
    // no data behind them.
    void FillDispInfo(CListDispInfo& info) override {
        ++requests;
        lastRow = info.row;
        // Counts only once a row is watched. The count runs over the list's whole life and is
        // never reset.
        if (watchedRow >= 0 && info.row != watchedRow) ++otherRowCells;
        info.text.Format(u"row %i", info.row);
    }
};

mq::ui::CListSettings ListColumns() {
    mq::ui::CListSettings s;
    s.columns = {{144, u"Name", 150, true, 0, false},
                 {146, u"Description", 250, true, 0, false},
                 {308, u"Status", 80, true, 0, false}};
    return s;
}

// The member initializers create the frame and list before the constructor body runs.
struct CListWindow {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600));
    CBenchList* list = new CBenchList;
    CListWindow() {
        list->CreateList(CString(), frame, ListColumns());
        list->SetSize(frame->GetClientSize());
        list->SetItemCount(10000);
        frame->Show();
        // Construction ends only after the first cell request, so a CListWindow exists only once
        // its first paint has reached the list. If that never happens, it ends after 10 s.
        WaitUntil([&] { return list->requests > 0; });
    }
    // Destroy defers the frame's deletion. Processing pending events and idle time lets the
    // deletion happen before the next window is made.
    ~CListWindow() {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
};

void BM_ListCreateAndFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CListWindow window;
        // The window's destructor runs after this line, at the end of the loop body, so teardown
        // is outside the measured time.
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(BM_ListCreateAndFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ListOneRowUpdated(benchmark::State& state) {
    CListWindow window;
    // A window just shown paints itself in full once more shortly after its first paint; those
    // cells are not the update's.
    WaitUntilQuiet(*window.list, std::chrono::milliseconds(300));
    // Set only after the quiet wait, so the cells of the follow-up full repaint are not counted as
    // other rows.
    window.list->watchedRow = 7;
    long asked = 0, iterations = 0;
    for (auto _ : state) {
        // Cleared so the wait below needs a new request for row 7, not one left over from the
        // previous iteration.
        window.list->lastRow = -1;
        const long before = window.list->requests;
        // The control's part: the model tells the view that one row changed.
        const auto start = std::chrono::steady_clock::now();
        window.list->RowChanged(7);
        // Only RowChanged is timed. The paint it causes is waited for afterwards.
        state.SetIterationTime(Seconds(start));
        // The view then asks for that row's cells when it paints, and for nothing else.
        WaitUntil([&] { return window.list->lastRow == 7; });
        // A 20 ms quiet period catches any trailing requests, so they are counted in `asked`.
        WaitUntilQuiet(*window.list, std::chrono::milliseconds(20));
        asked += window.list->requests - before;
        ++iterations;
    }
    // The average per update. If the view asks only for row 7's three columns, this is 3.
    state.counters["cells_asked"] = static_cast<double>(asked) / static_cast<double>(iterations);
    // A total over all iterations, not an average.
    state.counters["other_row_cells"] = static_cast<double>(window.list->otherRowCells);
}
BENCHMARK(BM_ListOneRowUpdated)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_ListSortMarkAndRepaint(benchmark::State& state) {
    CListWindow window;
    bool ascending = true;
    for (auto _ : state) {
        const long before = window.list->requests;
        const auto start = std::chrono::steady_clock::now();
        // The flag is flipped before the call, so the first sort is descending and later sorts
        // alternate.
        window.list->Sort(1, ascending = !ascending);
        gtk_widget_queue_draw(window.list->GtkGetTreeView());
        // Timing ends at the first cell request after the sort, not when the whole repaint
        // finishes.
        WaitUntil([&] { return window.list->requests > before; });
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(BM_ListSortMarkAndRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// 200 groups, each followed by 49 children, make 200 × (1 + 49) = 10,000 items.
void FillTree(CMFCColumnTreeCtrlEx& tree) {
    for (int p = 0; p < 200; ++p) {
        const HTREEITEM parent = tree.InsertItem(CString::Formatted(u"Group %i\t", p));
        for (int c = 0; c < 49; ++c)
            tree.InsertItem(CString::Formatted(u"Item %i;01/02/2010\tRunning\t", c), -1, parent);
    }
}

void BM_TreeFillAndRefill(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600));
    auto* tree = new CMFCColumnTreeCtrlEx;
    tree->Create(frame, 1072, wxPoint(0, 0), frame->GetClientSize());
    tree->Init(CString(), nullptr, false, kTreeOwnDrawing | kTreeBoldRoots | kTreeTwoLines,
               {{386, u"Name", 200, true, 0, false}, {210, u"Date", 100, true, 0, false}});
    frame->Show();
    double fill = 0, refill = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        FillTree(*tree);
        wxTheApp->Yield(true);
        // Only the fill of the empty tree goes to the iteration time. The refill goes to a
        // counter, and only the last iteration's value is kept.
        fill = Seconds(start);
        start = std::chrono::steady_clock::now();
        tree->DeleteAllItems();
        FillTree(*tree);
        wxTheApp->Yield(true);
        refill = Seconds(start);
        state.SetIterationTime(fill);
        // Empties the tree so each iteration's fill starts from no items.
        tree->DeleteAllItems();
    }
    state.counters["refill_ms"] = refill * 1000;
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_TreeFillAndRefill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PropertyGridForty(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(500, 700));
    auto* grid = new CMFCPropertyGridCtrlEx;
    grid->Create(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
    frame->Show();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        grid->Freeze();
        // 4 groups of 10 make 40 properties. In each group, i % 3 gives 4 number properties (i =
        // 0, 3, 6, 9), 3 multi-line ones (1, 4, 7) and 3 plain ones (2, 5, 8).
        for (int g = 0; g < 4; ++g) {
            wxPGProperty* group = grid->Append(new wxPropertyCategory(wxString::Format("Group %d", g)));
            for (int i = 0; i < 10; ++i) {
                const wxString name = wxString::Format("Parameter %d", g * 10 + i);
                if (i % 3 == 0)
                    grid->AppendIn(group, new CNumberEditExProp(name, "12", "a number", i));
                else if (i % 3 == 1)
                    grid->AppendIn(group, new CMultiEditExProp(name, "two\nlines", "a text", 3));
                else
                    grid->AppendIn(group, new CEditExProp(name, "value", "a value", i, false, 100));
            }
        }
        grid->Thaw();
        // The paint that follows Thaw is inside the measured time. Clear runs after the time is
        // taken.
        wxTheApp->Yield(true);
        state.SetIterationTime(Seconds(start));
        grid->Clear();
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_PropertyGridForty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// No teardown callback is passed, because each benchmark destroys its own windows.
int main(int argc, char** argv) { return mq::bench::RunWindowBenchmarks(argc, argv, "bench_controls"); }
