// The vigilet list in the main window with the real engine and the fake run plug-in: the ribbon
// and its keys, rows that follow the runs, the commands with the editor, the web constructor and
// the message boxes replaced by fakes, the browser history and favourites of the real Tervane.
#include "CommandTable.h"
#include "FrameFixture.h"
#include "InfoPaneKit.h"
#include "MainViews.h"
#include "MessageBoxParams.h"
#include "ResStrings.h"
#include "WebPlugin.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

using mq::test::WaitFor;
using namespace mq::vigilets;

namespace {

class CFakeWindows : public IFrameWindows {
public:
    CEditorResult RunEditor(wxWindow*, const CEditorRequest& request) override {
        requests.push_back(request);
        CEditorResult result = editorAnswer ? editorAnswer(request) : CEditorResult{};
        return result;
    }
    std::optional<CPageElementsAnswer> RunWebConstructor(wxWindow*, const CString& address) override {
        constructorAddress = address;
        if (!constructorAnswer) return std::nullopt;
        return CPageElementsAnswer{*constructorAnswer, constructorAnswerAddress.value_or(address)};
    }
    bool RunSettings(wxWindow*) override { return ++settingsRuns, true; }
    bool ShowVigiletSnapshots(const CString& id) override { return snapshotIds.push_back(id), false; }
    int Message(UINT id, UINT, UINT, int) override {
        messages.push_back(static_cast<int>(id));
        return answer;
    }
    void ShowProblems(wxWindow*, const CString& text) override { problems.push_back(text.ToUtf8()); }
    int TrackMenu(wxWindow*, wxMenu& menu, const wxPoint&) override {
        menus.emplace_back();
        for (const wxMenuItem* item : menu.GetMenuItems())
            menus.back().push_back(item->IsSeparator() ? 0 : mq::shell::CommandOfWxId(item->GetId()));
        return menuAnswer;
    }
    std::vector<CEditorRequest> requests;
    std::function<CEditorResult(const CEditorRequest&)> editorAnswer;
    CString constructorAddress;
    std::optional<CString> constructorAnswer;
    std::optional<CString> constructorAnswerAddress;
    int settingsRuns = 0;
    std::vector<CString> snapshotIds;
    std::vector<int> messages;
    std::vector<std::string> problems;  // the texts of the problem boxes
    int answer = IDYES;
    std::vector<std::vector<int>> menus;
    int menuAnswer = 0;
};

class VigiletListTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        UsePlugins({{"FakeRunPlugin.so", 1}});
        WriteSettings({{"AnalyzeTaskPeriodSec", "3600"}, {"TaskThreadMaxCount", "5"}, {"ShowBallonTooltip", "yes"}});
    }
    // The window with the fake windows of the commands in place.
    CMainFrame* Open() {
        CMainFrame* frame = CFrameFixture::Open({u"QLMain"}, [this](CMainFrame& f) {
            auto windows = std::make_unique<CFakeWindows>();
            m_pWindows = windows.get();
            f.SetWindows(std::move(windows));
        });
        mq::test::Pump(100);
        return frame;
    }
    CTaskView& View() { return *m_pFrame->GetTaskView(); }
    int RowOf(const std::string& path) { return View().Model().RowOfPath(CString(path)); }
    int StateOf(const std::string& path) { return View().Model().StateOf(RowOf(path)); }
    // The vigilets of the selected rows, by name (or by the text of another column).
    std::set<std::string> SelectedNames(int column = COLUMN_NAME) {
        std::set<std::string> names;
        for (int row : View().GetSelectedRows()) {
            CCell cell;
            View().Model().Cell(row, column, cell);
            names.insert(cell.text.ToUtf8());
        }
        return names;
    }
    int ResultsOf(const std::string& path) {
        const CTaskListEntry* entry = View().Model().EntryOf(RowOf(path));
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        return entry ? entry->m_nResultCount : -1;
    }
    // A click of the pointer on a row's name with modifier keys held, as a user gives it. Two
    // clicks in a row land apart: never a double click, however soon the second comes.
    void ClickRow(int row, int modifiers = wxMOD_NONE, wxMouseButton button = wxMOUSE_BTN_LEFT) {
        CTaskListCtrl* list = View().GetList();
        wxRect rect;
        ASSERT_TRUE(list->GetCellRect(row, 1, 0, rect));
        const int x = (++m_nClicks % 2 ? 1 : 2) * rect.width / 3;
        wxUIActionSimulator input;
        input.MouseMove(list->ClientToScreen(rect.GetPosition() + wxPoint(x, rect.height / 2)));
        mq::test::Pump(50);
        if (modifiers & wxMOD_CONTROL) input.KeyDown(WXK_CONTROL);
        if (modifiers & wxMOD_SHIFT) input.KeyDown(WXK_SHIFT);
        input.MouseClick(button);
        if (modifiers & wxMOD_SHIFT) input.KeyUp(WXK_SHIFT);
        if (modifiers & wxMOD_CONTROL) input.KeyUp(WXK_CONTROL);
    }
    // The middle of the row's first cell, on the screen.
    wxPoint RowMiddle(int row) {
        CTaskListCtrl* list = View().GetList();
        wxRect cell;
        EXPECT_TRUE(list->GetCellRect(row, 0, 0, cell)) << row;
        return list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2));
    }
    bool SelectionIs(const std::set<std::string>& names) {
        return WaitFor([&] { return SelectedNames() == names; });
    }
    void SelectRows(const std::vector<int>& rows, int focused) {
        CTaskListCtrl* list = View().GetList();
        list->UnselectAll();
        for (int row : rows) list->Select(wxDataViewItem(reinterpret_cast<void*>(static_cast<wxUIntPtr>(row + 1))));
        list->SetCurrentItem(wxDataViewItem(reinterpret_cast<void*>(static_cast<wxUIntPtr>(focused + 1))));
    }

    std::string InfoPaneText() { return ::InfoPaneText(*m_pFrame); }

    // Opens the gate a "fake:wait:<gate>" run waits at, and waits until the list write its end
    // brings about is done and taken in by the window.
    void EndGatedRun(const std::string& path, const std::string& gate) {
        CVigiletListSaver& saver = m_pFrame->Lifecycle().ListSaver();
        const uint64_t before = saver.Writes();
        ASSERT_TRUE(WriteText(gate, ""));
        ASSERT_TRUE(WaitFor([&] { return StateOf(path) == VIGILET_STATE_NONE && saver.Writes() > before; }));
        ASSERT_TRUE(saver.WaitSettled(std::chrono::seconds(60)));
        mq::test::Pump(100);
    }

    CFakeWindows* m_pWindows = nullptr;
    int m_nClicks = 0;
};

// The middle of the list's header button of a column, on the screen.
wxPoint HeaderPoint(CTaskListCtrl* list, int columnTextId) {
    for (int k = 0; k < list->GetShownColumnCount(); ++k) {
        if (list->GetColumnTextId(k) != columnTextId) continue;
        GtkWidget* button = gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(list->GetColumn(k)->GetGtkHandle()));
        GtkWidget* top = gtk_widget_get_toplevel(button);
        GtkAllocation area;
        gtk_widget_get_allocation(button, &area);
        int x = 0, y = 0, originX = 0, originY = 0;
        gtk_widget_translate_coordinates(button, top, area.width / 2, area.height / 2, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
        return wxPoint(originX + x, originY + y);
    }
    return wxDefaultPosition;
}

std::string ItemLabel(GtkWidget* item) {
    const char* label = item ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
    return label ? label : "";
}

// The items of a menu that can be chosen, in order.
std::vector<std::string> ChoosableItems(GtkMenuShell* menu) {
    std::vector<std::string> labels;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
        GtkWidget* item = GTK_WIDGET(i->data);
        if (!GTK_IS_SEPARATOR_MENU_ITEM(item) && gtk_widget_is_sensitive(item) && gtk_widget_get_visible(item))
            labels.push_back(ItemLabel(item));
    }
    g_list_free(items);
    return labels;
}

}  // namespace

TEST_F(VigiletListTest, RibbonTabsQuickAccessKeysAndFilters) {
    AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = Open();
    std::vector<wxString> labels;
    for (size_t k = 0; k < frame->GetRibbon()->GetPageCount(); ++k)
        labels.push_back(frame->GetRibbon()->GetPage(k)->GetLabel());
    // The fake run plug-in is module 1: the browser tab is there; no archive module here.
    EXPECT_EQ(labels, (std::vector<wxString>{"Vigilets", "Web browser", "System"}));
    EXPECT_EQ(frame->GetQuickAccessIds(), (std::vector<int>{118, 456, 517}));
    // The application menu: New, Settings, Close; "Close" issues Exit.
    const std::unique_ptr<wxMenu> appMenu = frame->BuildApplicationMenu();
    std::vector<int> appCommands;
    for (const wxMenuItem* item : appMenu->GetMenuItems())
        appCommands.push_back(mq::shell::CommandOfWxId(item->GetId()));
    EXPECT_EQ(appCommands, (std::vector<int>{107, 456, 32781}));
    EXPECT_EQ(appMenu->FindItemByPosition(2)->GetItemLabelText(), "Close");
    std::vector<int> issued;
    frame->SetCommandHandler(32781, [&](int id) { issued.push_back(id); });
    wxCommandEvent close(wxEVT_MENU, appMenu->FindItemByPosition(2)->GetId());
    frame->ProcessWindowEvent(close);
    EXPECT_EQ(issued, std::vector<int>{32781});
    // Not the genuine web plug-in: no history, no favourites.
    EXPECT_EQ(frame->GetHistoryMenu(), nullptr);
    EXPECT_EQ(frame->GetFavoritesMenu(), nullptr);
    EXPECT_NE(frame->FindRibbonButtonBar(mq::shell::ID_RUN_SELECTED), nullptr);

    // The keys follow the view: F5 reloads in the list, refreshes in the browser.
    EXPECT_EQ(frame->GetAcceleratorTableId(), 454);
    frame->SelectMainView(1);
    EXPECT_EQ(frame->GetAcceleratorTableId(), 455);
    frame->SelectMainView(0);
    EXPECT_EQ(frame->GetAcceleratorTableId(), 454);
    // F5 pressed: Reload in the list, Refresh in the browser.
    std::vector<int> refreshes;
    for (int id : {342, 134}) frame->SetCommandHandler(id, [&](int command) { refreshes.push_back(command); });
    frame->Raise();
    View().GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return View().GetList()->HasFocus(); }));
    wxUIActionSimulator keys;
    keys.Char(WXK_F5);
    ASSERT_TRUE(WaitFor([&] { return refreshes.size() == 1; }));
    frame->SelectMainView(1);
    mq::test::Pump(100);
    keys.Char(WXK_F5);
    ASSERT_TRUE(WaitFor([&] { return refreshes.size() == 2; }));
    EXPECT_EQ(refreshes, (std::vector<int>{342, 134}));
    frame->SelectMainView(0);
    View().GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return View().GetList()->HasFocus(); }));
    keys.Char('1', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return View().Model().GetFilter() == 1; }));
    EXPECT_TRUE(frame->IsCommandChecked(368));
    EXPECT_TRUE(frame->ExecuteCommand(mq::shell::ID_CLEAR_FILTERS));

    // Ctrl+1's command filters and is checked.
    EXPECT_TRUE(frame->ExecuteCommand(368));
    EXPECT_TRUE(frame->IsCommandChecked(368));
    EXPECT_FALSE(frame->IsCommandChecked(369));
    EXPECT_EQ(View().Model().GetFilter(), 1);
    EXPECT_TRUE(frame->ExecuteCommand(mq::shell::ID_CLEAR_FILTERS));
    EXPECT_EQ(View().Model().GetFilter(), -1);
    mq::test::Screenshot("vigilet_list");
}

TEST_F(VigiletListTest, TheCommandsPromptFollowsTheHighlightedItemAndThePointer) {
    CMainFrame* frame = Open();
    const wxString idle = PaneText(CMainFrame::kMessagePane);
    // A highlighted menu item: the part of its command string before the line break.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, mq::shell::WxIdOf(342));
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), "Reload vigilet from hard disk and refresh it");
    wxMenuEvent closed(wxEVT_MENU_CLOSE);
    frame->ProcessWindowEvent(closed);
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), idle);

    // The pointer over a ribbon button: its prompt at the first motion, none once it leaves.
    wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(mq::shell::ID_RUN_SELECTED);
    ASSERT_NE(bar, nullptr);
    const wxRect rect = bar->GetItemRect(mq::shell::WxIdOf(mq::shell::ID_RUN_SELECTED));
    ASSERT_FALSE(rect.IsEmpty());
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    motion.SetEventObject(bar);
    bar->ProcessWindowEvent(motion);
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), mq::ui::ToWx(mq::shell::CommandPrompt(mq::shell::ID_RUN_SELECTED)));
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(bar);
    bar->ProcessWindowEvent(leave);
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), idle);
}

TEST_F(VigiletListTest, RunningRowsRunTheCommandAndRepaintOnlyTheirRow) {
    const std::string gate = home.Root() + "/release";
    const std::string a = AddVigilet("A idle", "fake:ok");
    const std::string b = AddVigilet("B blocking", "fake:wait:" + gate);
    const std::string c = AddVigilet("C disabled", "fake:ok");
    const std::string d = AddVigilet("D idle", "fake:ok");
    CMainFrame* frame = Open();
    // Everything ran once at the start (the vigilets are due); B still runs. C's run is over before
    // C is disabled: a run that a disable meets is given up, with no result.
    ASSERT_TRUE(WaitFor([&] {
        return StateOf(b) == VIGILET_STATE_RUNNING && StateOf(a) == VIGILET_STATE_NONE && ResultsOf(c) == 1 &&
               StateOf(c) == VIGILET_STATE_NONE;
    }));
    // A running row is bold and shows state image 2.
    EXPECT_TRUE(View().Model().Style(RowOf(b)).bold);
    CCell cell;
    View().Model().Cell(RowOf(b), COLUMN_STATUS, cell);
    EXPECT_EQ(cell.image, VIGILET_STATE_RUNNING);

    // Disable C.
    SelectRows({RowOf(c)}, RowOf(c));
    frame->ExecuteCommand(mq::shell::ID_TOGGLE_VIGILET);
    EXPECT_EQ(StateOf(c), VIGILET_STATE_DISABLED);
    EXPECT_EQ(PaneText(CMainFrame::kDisabledPane), "1");

    // Three rows, the focused one running: Run is off.
    SelectRows({RowOf(a), RowOf(b), RowOf(c)}, RowOf(b));
    EXPECT_FALSE(frame->IsCommandEnabled(mq::shell::ID_RUN_SELECTED));
    EXPECT_TRUE(frame->IsCommandEnabled(mq::shell::ID_STOP_SELECTED));

    // A worker's report asks for that row only. The other runs are over and on screen first:
    // their ends' reports taken in and served (the row updates are paced, so the last one may
    // come a moment after the end), then every row painted once.
    ASSERT_TRUE(WaitFor([&] {
        return ResultsOf(a) == 1 && ResultsOf(c) == 1 && ResultsOf(d) == 1 && StateOf(d) == VIGILET_STATE_NONE;
    }));
    mq::test::Pump(0);
    ASSERT_TRUE(WaitFor([&] { return !frame->IsRowUpdatePending(); }));
    View().GetList()->ResetCellRequests();
    gtk_widget_queue_draw(View().GetList()->GtkGetTreeView());
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int>& asked = View().GetList()->CellRequests();
        return asked.size() >= 4 && std::count(asked.begin(), asked.begin() + 4, 0) == 0;
    }));
    View().GetList()->ResetCellRequests();
    ASSERT_TRUE(WriteText(gate, ""));
    ASSERT_TRUE(WaitFor([&] { return StateOf(b) == VIGILET_STATE_NONE; }));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int>& asked = View().GetList()->CellRequests();
        return asked.size() > static_cast<size_t>(RowOf(b)) && asked[static_cast<size_t>(RowOf(b))] > 0;
    }));
    const std::vector<int>& requests = View().GetList()->CellRequests();
    for (int row = 0; row < static_cast<int>(requests.size()); ++row) {
        if (row != RowOf(b)) {
            EXPECT_EQ(requests[static_cast<size_t>(row)], 0) << row;
        }
    }

    // The focused one idle: Run starts the idle rows and skips the disabled one.
    const std::string gate2 = home.Root() + "/release2";
    SelectRows({RowOf(a), RowOf(c), RowOf(d)}, RowOf(a));
    EXPECT_TRUE(frame->IsCommandEnabled(mq::shell::ID_RUN_SELECTED));
    frame->ExecuteCommand(mq::shell::ID_RUN_SELECTED);
    EXPECT_EQ(StateOf(c), VIGILET_STATE_DISABLED);
    CTaskListEntry* entryA = View().Model().EntryOf(RowOf(a));
    CTaskListEntry* entryD = View().Model().EntryOf(RowOf(d));
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        return entryA->m_nResultCount >= 2 && entryD->m_nResultCount >= 2;
    }));
}

TEST_F(VigiletListTest, RunsEndingOneAfterAnotherRepaintEveryRowInFewerUpdates) {
    // As many as run at once.
    constexpr int kRuns = 5;
    std::vector<std::string> paths, gates;
    for (int k = 0; k < kRuns; ++k) {
        gates.push_back(home.Root() + "/release" + std::to_string(k));
        paths.push_back(AddVigilet("Run " + std::to_string(k), "fake:wait:" + gates.back()));
    }
    CMainFrame* frame = Open();
    auto allIn = [&](int state) {
        for (const std::string& path : paths)
            if (StateOf(path) != state) return false;
        return true;
    };
    ASSERT_TRUE(WaitFor([&] { return allIn(VIGILET_STATE_RUNNING); }));
    // The starts are shown before the counting begins: their requests are taken in, then served.
    mq::test::Pump(0);
    ASSERT_TRUE(WaitFor([&] { return !frame->IsRowUpdatePending(); }));
    // Ends that come closer together than this are shown together.
    frame->SetReportUpdateInterval(2000);
    View().GetList()->ResetCellRequests();
    const long before = frame->GetRowUpdates();

    // Each run ends as soon as the one before has.
    for (int k = 0; k < kRuns; ++k) {
        ASSERT_TRUE(WriteText(gates[static_cast<size_t>(k)], ""));
        ASSERT_TRUE(WaitFor([&] { return StateOf(paths[static_cast<size_t>(k)]) != VIGILET_STATE_RUNNING; }));
    }
    ASSERT_TRUE(allIn(VIGILET_STATE_NONE));
    // Every row is drawn again (in its end state: nothing else changed) once an update served
    // the ends. They came well within one interval: one update shows them, or two should an
    // interval run out between.
    EXPECT_TRUE(WaitFor([&] {
        if (frame->GetRowUpdates() == before) return false;
        const std::vector<int>& requests = View().GetList()->CellRequests();
        for (const std::string& path : paths) {
            const size_t row = static_cast<size_t>(RowOf(path));
            if (row >= requests.size() || requests[row] == 0) return false;
        }
        return true;
    }));
    const long updates = frame->GetRowUpdates() - before;
    EXPECT_GE(updates, 1);
    EXPECT_LE(updates, 2);
}

TEST_F(VigiletListTest, RightClickDoubleClickEditAndNewWithTheEditor) {
    const std::string a = AddVigilet("Alpha", "fake:ok");
    const std::string b = AddVigilet("Beta", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return StateOf(b) == VIGILET_STATE_NONE && StateOf(a) == VIGILET_STATE_NONE; }));

    // A right click on a row of a wider selection leaves that row alone selected and shows menu 203.
    frame->Raise();
    mq::test::Pump(100);
    ClickRow(RowOf(a));
    ClickRow(RowOf(b), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"Alpha", "Beta"}));
    ClickRow(RowOf(b), wxMOD_NONE, wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->menus.size() == 1; }));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Beta"}));
    EXPECT_EQ(m_pWindows->menus[0], (std::vector<int>{112, 116, 0, 340, 32810, 109, 32851}));

    // A double click gives the editor that row's file; Cancel shows the "Run" tip.
    {
        wxRect rect;
        ASSERT_TRUE(View().GetList()->GetCellRect(RowOf(b), 1, 0, rect));
        wxUIActionSimulator input;
        input.MouseMove(View().GetList()->ClientToScreen(rect.GetPosition() + wxPoint(5, rect.height / 2)));
        mq::test::Pump(50);
        mq::test::DoubleClick();
    }
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->requests.size() == 1; }));
    EXPECT_EQ(m_pWindows->requests[0].file, CString(b));
    EXPECT_FALSE(m_pWindows->requests[0].newVigilet);
    EXPECT_EQ(m_pWindows->requests[0].variables.at(u"%vigilets_path%"), m_pApp->m_strVigiletsFolder);
    EXPECT_TRUE(std::find(m_pApp->m_ShownTips.begin(), m_pApp->m_ShownTips.end(), 536) != m_pApp->m_ShownTips.end());
    EXPECT_TRUE(WaitFor([&] { return frame->GetBalloonTip().IsShown(); }));
    // The balloon wraps the text to its width.
    wxString shown = frame->GetBalloonTip().GetShownText(), tip = mq::ui::ToWx(LoadResString(536));
    shown.Replace("\n", " ");
    tip.Replace("\n", " ");
    EXPECT_EQ(shown.utf8_string(), tip.utf8_string());

    // New then Cancel: no tip (the tip list is the memory of tips shown).
    m_pApp->m_ShownTips.clear();
    frame->ExecuteCommand(mq::shell::ID_NEW_VIGILET);
    ASSERT_EQ(m_pWindows->requests.size(), 2u);
    EXPECT_TRUE(m_pWindows->requests[1].newVigilet);
    EXPECT_TRUE(m_pApp->m_ShownTips.empty());

    // New then OK with a saved vigilet: the list takes it and selects it.
    const std::string saved = m_vigilets + "Gamma.ql_vigilet";
    m_pWindows->editorAnswer = [&](const CEditorRequest& request) {
        SaveOnceVigilet(saved, "Gamma", "fake:ok");
        std::mutex lock;
        CTaskBase copy(lock);
        copy.SetVigiletList(request.list, request.visibleRows);
        copy.UpdateVigiletListEntry(CString(saved));
        CEditorResult result;
        result.accepted = true;
        result.savedPath = CString(saved);
        copy.GetVigiletList(result.list, result.visibleRows);
        return result;
    };
    frame->ExecuteCommand(mq::shell::ID_NEW_VIGILET);
    EXPECT_GE(RowOf(saved), 0);
    EXPECT_EQ(View().GetFocusedRow(), RowOf(saved));
    EXPECT_EQ(PaneText(CMainFrame::kTotalPane), "3");
    EXPECT_NE(ReadText(m_data + "vigilet_list.xml").find("Gamma.ql_vigilet"), std::string::npos);
}

TEST_F(VigiletListTest, ReloadAndEditorOkKeepARunAndItsResults) {
    const std::string gate = home.Root() + "/release";
    const std::string b = AddVigilet("Blocking", "fake:wait:" + gate);
    const std::string other = AddVigilet("Other", "fake:ok");
    CMainFrame* frame = Open();
    // Only the blocking run goes on: the other's first run is over.
    ASSERT_TRUE(WaitFor([&] {
        return StateOf(b) == VIGILET_STATE_RUNNING && ResultsOf(other) == 1 && StateOf(other) == VIGILET_STATE_NONE;
    }));
    // Reload and an editor's OK while it runs.
    frame->ExecuteCommand(mq::shell::ID_RELOAD_VIGILETS);
    m_pWindows->editorAnswer = [](const CEditorRequest& request) {
        CEditorResult result;
        result.accepted = true;
        result.list = request.list;
        result.visibleRows = request.visibleRows;
        return result;
    };
    SelectRows({RowOf(b)}, RowOf(b));
    frame->ExecuteCommand(mq::shell::ID_EDIT_VIGILET);
    EXPECT_EQ(StateOf(b), VIGILET_STATE_RUNNING);
    EXPECT_EQ(PaneText(CMainFrame::kRunningPane), "1");
    ASSERT_TRUE(WriteText(gate, ""));
    ASSERT_TRUE(WaitFor([&] { return StateOf(b) == VIGILET_STATE_NONE; }));
    {
        const CTaskListEntry* entry = View().Model().EntryOf(RowOf(b));
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        EXPECT_FALSE(entry->m_strLastRun.IsEmpty());
        EXPECT_EQ(entry->m_nResultCount, 1);
    }
    // It can run again.
    SelectRows({RowOf(b)}, RowOf(b));
    frame->ExecuteCommand(mq::shell::ID_RUN_SELECTED);
    const CTaskListEntry* again = View().Model().EntryOf(RowOf(b));
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        return again->m_nResultCount == 2;
    }));
}

TEST_F(VigiletListTest, AFailedReloadShowsNoRowsKeepsTheLiveRunAndClosingLeavesTheFileAlone) {
    const std::string gate = home.Root() + "/release";
    const std::string b = AddVigilet("Blocking", "fake:wait:" + gate);
    AddVigilet("Other", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return StateOf(b) == VIGILET_STATE_RUNNING; }));
    // The other run's end is written to the file; nothing else ends until the gate opens.
    ASSERT_TRUE(
        WaitFor([&] { return ReadText(m_data + "vigilet_list.xml").find("result_count=\"1\"") != std::string::npos; }));
    // The list file is damaged behind the program's back, then reloaded.
    const std::string damaged = "<TaskList><Task";
    ASSERT_TRUE(WriteText(m_data + "vigilet_list.xml", damaged));
    frame->ExecuteCommand(mq::shell::ID_RELOAD_VIGILETS);
    // Nothing readable to show; the live list stays and its run goes on in it.
    EXPECT_EQ(View().GetList()->GetItemCount(), 0);
    EXPECT_EQ(PaneText(CMainFrame::kFilteredPane), "0");
    auto entryOf = [&](const std::string& path, auto check) {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        for (const CTaskListEntry& entry : m_pApp->m_TaskModel.GetTaskList())
            if (entry.m_strPath == CString(path) && !entry.m_bDeleted) return check(entry);
        return false;
    };
    EXPECT_TRUE(entryOf(b, [](const CTaskListEntry& e) { return e.m_nState == VIGILET_STATE_RUNNING; }));
    // The run ends with its results in the entry it started from.
    ASSERT_TRUE(WriteText(gate, ""));
    EXPECT_TRUE(WaitFor([&] {
        return entryOf(b, [](const CTaskListEntry& e) {
            return e.m_nState == VIGILET_STATE_NONE && e.m_nResultCount == 1 && !e.m_strLastRun.IsEmpty();
        });
    }));
    // The last read failed: closing neither empties nor rewrites the user's file.
    Close();
    EXPECT_EQ(ReadText(m_data + "vigilet_list.xml"), damaged);
}

TEST_F(VigiletListTest, ToggleRemoveAndStopAllUnderAFilterThatHidesEveryRow) {
    const std::string gate = home.Root() + "/release";
    const std::string run = AddVigilet("Runs", "fake:wait:" + gate);
    const std::string gone = AddVigilet("Gone", "fake:ok");
    const std::string kept = AddVigilet("Kept", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return StateOf(run) == VIGILET_STATE_RUNNING && StateOf(gone) == VIGILET_STATE_NONE; }));

    // Stop all while the "Disabled" filter shows nothing.
    frame->ExecuteCommand(375);
    EXPECT_EQ(View().GetList()->GetItemCount(), 0);
    frame->ExecuteCommand(mq::shell::ID_STOP_ALL);
    EXPECT_EQ(m_pApp->m_ThreadManager.FindFreeSlot(), 0);
    EXPECT_EQ(PaneText(CMainFrame::kRunningPane), "0");
    frame->ExecuteCommand(mq::shell::ID_CLEAR_FILTERS);

    // Remove: the file goes, the list is saved; a file that cannot go (a folder) keeps its row.
    ASSERT_TRUE(mq::fs::RemoveFile(kept));
    ASSERT_TRUE(mq::fs::MakeDirectory(kept));
    SelectRows({RowOf(gone), RowOf(kept)}, RowOf(gone));
    frame->ExecuteCommand(mq::shell::ID_REMOVE_VIGILET);
    EXPECT_EQ(m_pWindows->messages.back(), 431);
    EXPECT_FALSE(mq::fs::Exists(gone));
    EXPECT_EQ(RowOf(gone), -1);
    EXPECT_GE(RowOf(kept), 0);
    EXPECT_EQ(ReadText(m_data + "vigilet_list.xml").find("Gone.ql_vigilet"), std::string::npos);
    EXPECT_EQ(PaneText(CMainFrame::kTotalPane), "2");
}

TEST_F(VigiletListTest, StopAllAndStopOnWaitingRowsLeaveNoVigiletInTheQueueToStartLater) {
    // Two more vigilets than there are slots, each run waiting at its own gate; the gates are
    // open for the runs at the start. The fake plug-in logs every run it begins.
    const std::string log = home.Root() + "/runs.log";
    setenv("MQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    struct LogOff {
        ~LogOff() { unsetenv("MQ_FAKE_PLUGIN_LOG"); }
    } logOff;
    constexpr int kVigilets = 7;
    std::vector<std::string> paths, gates;
    std::set<std::string> names;
    for (int k = 0; k < kVigilets; ++k) {
        const std::string name = "V" + std::to_string(k);
        gates.push_back(home.Root() + "/gate" + name);
        ASSERT_TRUE(WriteText(gates.back(), ""));
        paths.push_back(AddVigilet(name, "fake:wait:" + gates.back()));
        names.insert(name);
    }
    // The runs begun of each vigilet, in the order of `paths`.
    const auto runs = [&] {
        const std::string text = ReadText(log);
        std::vector<int> counts;
        for (const std::string& gate : gates) {
            int n = 0;
            for (size_t at = text.find(gate + "\n"); at != std::string::npos; at = text.find(gate + "\n", at + 1)) ++n;
            counts.push_back(n);
        }
        return counts;
    };
    const auto inState = [&](int state) {
        std::set<std::string> found;
        for (const std::string& path : paths)
            if (StateOf(path) == state) found.insert(path);
        return found;
    };
    // The rows that show the clock of a vigilet waiting for a slot.
    const auto clockRows = [&] {
        int clocks = 0;
        for (const std::string& path : paths) {
            CCell cell;
            View().Model().Cell(RowOf(path), COLUMN_STATUS, cell);
            clocks += cell.image == VIGILET_STATE_WAITING;
        }
        return clocks;
    };
    const auto setGates = [&](bool open) {
        for (const std::string& gate : gates) ASSERT_TRUE(open ? WriteText(gate, "") : mq::fs::RemoveFile(gate));
    };
    // Once the scheduler has served two more ticks: one at least after every earlier change.
    const auto twoTicksOn = [&] {
        const long from = m_pFrame->GetSchedulerTicks();
        return WaitFor([&] { return m_pFrame->GetSchedulerTicks() >= from + 2; });
    };
    const auto sum = [](const std::vector<int>& counts) { return std::accumulate(counts.begin(), counts.end(), 0); };
    wxUIActionSimulator keys;
    // Every row selected (Ctrl+A) and run (Shift+R): five run, two wait with the clock. A row shows
    // "Running" as soon as its slot is given, before its worker has called the plug-in: the five
    // runs have begun there before anything stops them (a run stopped sooner never begins).
    const auto runAll = [&] {
        const int begun = sum(runs());
        ClickRow(0);
        keys.Char('A', wxMOD_CONTROL);
        ASSERT_TRUE(SelectionIs(names));
        keys.Char('R', wxMOD_SHIFT);
        ASSERT_TRUE(WaitFor(
            [&] { return inState(VIGILET_STATE_RUNNING).size() == 5 && inState(VIGILET_STATE_WAITING).size() == 2; }));
        ASSERT_TRUE(WaitFor([&] { return sum(runs()) == begun + 5; })) << sum(runs()) - begun << " runs began";
        EXPECT_TRUE(WaitFor([&] { return clockRows() == 2; }));
    };

    CMainFrame* frame = Open();
    // Each ran once at the start; once only, none is due again.
    ASSERT_TRUE(WaitFor(
        [&] { return runs() == std::vector<int>(kVigilets, 1) && inState(VIGILET_STATE_NONE).size() == kVigilets; }));
    ASSERT_NO_FATAL_FAILURE(setGates(false));
    frame->Raise();
    mq::test::Pump(100);

    // Stop all (Ctrl+Shift+S) stops the five and takes the two out of the queue: no clock is left.
    ASSERT_NO_FATAL_FAILURE(runAll());
    keys.Char('S', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "0"; }));
    EXPECT_EQ(inState(VIGILET_STATE_NONE).size(), kVigilets);
    EXPECT_EQ(clockRows(), 0);
    mq::test::Screenshot("vigilet_list_after_stop_all");
    // Nothing starts once the slots are free, even with every gate open.
    std::vector<int> before = runs();
    EXPECT_EQ(sum(before), kVigilets + 5);
    ASSERT_NO_FATAL_FAILURE(setGates(true));
    ASSERT_TRUE(twoTicksOn());
    EXPECT_EQ(runs(), before);
    EXPECT_EQ(inState(VIGILET_STATE_NONE).size(), kVigilets);
    EXPECT_EQ(PaneText(CMainFrame::kRunningPane), "0");

    // Stop (Shift+S) on the two waiting rows takes them out of the queue and leaves the five running.
    ASSERT_NO_FATAL_FAILURE(setGates(false));
    ASSERT_NO_FATAL_FAILURE(runAll());
    const std::set<std::string> queued = inState(VIGILET_STATE_WAITING);
    const std::set<std::string> running = inState(VIGILET_STATE_RUNNING);
    std::set<std::string> queuedNames;
    for (int k = 0; k < kVigilets; ++k)
        if (queued.count(paths[static_cast<size_t>(k)])) queuedNames.insert("V" + std::to_string(k));
    ClickRow(RowOf(*queued.begin()));
    ClickRow(RowOf(*queued.rbegin()), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs(queuedNames));
    ASSERT_TRUE(WaitFor([&] { return View().GetFocusedRow() == RowOf(*queued.rbegin()); }));
    mq::test::Screenshot("vigilet_list_waiting_rows_chosen");
    keys.Char('S', wxMOD_SHIFT);
    EXPECT_TRUE(WaitFor([&] { return clockRows() == 0; }));
    EXPECT_EQ(inState(VIGILET_STATE_NONE), queued);
    EXPECT_EQ(inState(VIGILET_STATE_RUNNING), running);
    // The five end; the two do not start in the slots they leave.
    before = runs();
    ASSERT_NO_FATAL_FAILURE(setGates(true));
    ASSERT_TRUE(WaitFor([&] { return inState(VIGILET_STATE_NONE).size() == kVigilets; }));
    ASSERT_TRUE(twoTicksOn());
    EXPECT_EQ(runs(), before);
    EXPECT_EQ(inState(VIGILET_STATE_NONE).size(), kVigilets);
    EXPECT_EQ(clockRows(), 0);
}

TEST_F(VigiletListTest, RemoveStopsARunningVigiletBeforeItsFileGoes) {
    const std::string gate = home.Root() + "/release";
    const std::string run = AddVigilet("Runs", "fake:wait:" + gate);
    const std::string other = AddVigilet("Other", "fake:ok");
    CMainFrame* frame = Open();
    // The other vigilet's first run is over: the only run left is the one removed.
    ASSERT_TRUE(WaitFor([&] {
        return StateOf(run) == VIGILET_STATE_RUNNING && StateOf(other) == VIGILET_STATE_NONE && ResultsOf(other) == 1;
    }));
    const CTaskListEntry* removed = View().Model().EntryOf(RowOf(run));
    SelectRows({RowOf(run)}, RowOf(run));
    frame->ExecuteCommand(mq::shell::ID_REMOVE_VIGILET);
    int resultsAtRemoval;
    {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        resultsAtRemoval = removed->m_nResultCount;
    }
    EXPECT_FALSE(mq::fs::Exists(run));
    EXPECT_EQ(RowOf(run), -1);
    EXPECT_EQ(m_pApp->m_ThreadManager.FindFreeSlot(), 0);
    EXPECT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "0"; }));
    EXPECT_EQ(PaneText(CMainFrame::kTotalPane), "1");
    EXPECT_EQ(ReadText(m_data + "vigilet_list.xml").find("Runs.ql_vigilet"), std::string::npos);
    // The stopped run reports nothing more into the list, even once a run given up has ended;
    // the other vigilet still runs.
    ASSERT_TRUE(WriteText(gate, ""));
    ASSERT_TRUE(WaitFor([&] { return !m_pApp->m_ThreadManager.HasGivenUpRuns(); }));
    SelectRows({RowOf(other)}, RowOf(other));
    frame->ExecuteCommand(mq::shell::ID_RUN_SELECTED);
    EXPECT_TRUE(WaitFor([&] { return ResultsOf(other) >= 2; }));
    {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        EXPECT_EQ(removed->m_nResultCount, resultsAtRemoval);
        EXPECT_TRUE(removed->m_bDeleted);
    }
    EXPECT_EQ(View().GetList()->GetItemCount(), 1);
}

TEST_F(VigiletListTest, ToggleStopsARunningVigiletThenDisablesIt) {
    const std::string gate = home.Root() + "/release";
    const std::string run = AddVigilet("Runs", "fake:wait:" + gate);
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return StateOf(run) == VIGILET_STATE_RUNNING; }));
    SelectRows({RowOf(run)}, RowOf(run));
    frame->ExecuteCommand(mq::shell::ID_TOGGLE_VIGILET);
    EXPECT_EQ(StateOf(run), VIGILET_STATE_DISABLED);
    EXPECT_EQ(m_pApp->m_ThreadManager.FindFreeSlot(), 0);
    EXPECT_EQ(PaneText(CMainFrame::kRunningPane), "0");
    EXPECT_EQ(PaneText(CMainFrame::kDisabledPane), "1");
}

TEST_F(VigiletListTest, OtherVersionsDamagedListAndLayoutFiles) {
    // Three files of another version: one message.
    for (const char* name : {"Old1", "Old2", "Old3"}) {
        const std::string path = AddVigilet(name, "fake:ok");
        std::string text = ReadText(path);
        const size_t at = text.find("1.0.7.100");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 9, "1.0.6.000");
        ASSERT_TRUE(WriteText(path, text));
    }
    // A damaged layout file: the default columns.
    ASSERT_TRUE(WriteText(m_data + "vigilet_list_settings.xml", "<ListSettings><Col"));
    CMainFrame* frame = Open();
    // In the box of the start's problems, with the files it concerns.
    const auto otherVersionBoxes = [&] {
        return std::count_if(m_pWindows->problems.begin(), m_pWindows->problems.end(), [&](const std::string& text) {
            return text.find("You have the some vigilets created in previous version") != std::string::npos &&
                   text.find(m_vigilets + "Old3.ql_vigilet") != std::string::npos;
        });
    };
    EXPECT_TRUE(WaitFor([&] { return otherVersionBoxes() == 1; }));
    EXPECT_EQ(PaneText(CMainFrame::kDisabledPane), "3");
    std::vector<int> columns;
    for (int k = 0; k < View().GetList()->GetShownColumnCount(); ++k)
        columns.push_back(View().GetList()->GetColumnTextId(k));
    EXPECT_EQ(columns, (std::vector<int>{308, 144, 313, 312, 256, 197, 146}));
    // A reload keeps them disabled and says so once more.
    frame->ExecuteCommand(mq::shell::ID_RELOAD_VIGILETS);
    EXPECT_TRUE(WaitFor([&] { return otherVersionBoxes() == 2; }));
    EXPECT_EQ(PaneText(CMainFrame::kDisabledPane), "3");
    Close();
    // Closing wrote the default layout: the file the installation gives every user.
    EXPECT_EQ(ReadText(m_data + "vigilet_list_settings.xml"), ReadText(MQ_LAYOUTS_DIR "/vigilet_list_settings.xml"));

    // A damaged list: no rows, zero counters, and closing leaves the file alone.
    ASSERT_TRUE(WriteText(m_data + "vigilet_list.xml", "<TaskList><Task"));
    frame = Open();
    EXPECT_EQ(View().GetList()->GetItemCount(), 0);
    for (int pane :
         {CMainFrame::kTotalPane, CMainFrame::kFilteredPane, CMainFrame::kRunningPane, CMainFrame::kDisabledPane})
        EXPECT_EQ(PaneText(pane), "0");
    Close();
    EXPECT_EQ(ReadText(m_data + "vigilet_list.xml"), "<TaskList><Task");
}

TEST_F(VigiletListTest, AddressesAreCheckedAndFillTheTemplate) {
    CMainFrame* frame = Open();
    struct Case {
        const char16_t* address;
        std::optional<CString> elements;
        const char16_t* file;  // null: refused
        const char16_t* url;
    };
    for (const Case& c : {Case{u"example.com", std::nullopt, u"Webpagedownload.ql_template", u"http://example.com/"},
                          Case{u"https://example.com/a?b=1&c=2", CString(u"<MonitoringItems/>"),
                               u"Webpagedownload_pageelements.ql_template", u"https://example.com/a?b=1&c=2"},
                          Case{u"file:///x", std::nullopt, nullptr, nullptr}}) {
        const size_t before = m_pWindows->requests.size();
        frame->CreateVigiletFromUrl(c.address, c.elements);
        if (!c.file) {
            EXPECT_EQ(m_pWindows->requests.size(), before);
            EXPECT_EQ(PaneText(CMainFrame::kMessagePane), "Only http and https addresses can be watched.");
            continue;
        }
        ASSERT_EQ(m_pWindows->requests.size(), before + 1);
        const CEditorRequest& request = m_pWindows->requests.back();
        EXPECT_EQ(request.file, m_pApp->m_strSystemTemplatesFolder + c.file);
        EXPECT_EQ(request.variables.at(u"%url%").Left(static_cast<int>(std::u16string(c.url).size())), CString(c.url));
        EXPECT_EQ(request.variables.at(u"%vigilets_path%"), m_pApp->m_strVigiletsFolder);
        EXPECT_EQ(request.variables.count(u"%monitoring_elements%"), c.elements ? 1u : 0u);
        EXPECT_EQ(request.variables.at(u"%id%").GetLength(), 38);
    }
}

// ---- the real web plug-in: history and favourites

class WebPluginListTest : public VigiletListTest {
protected:
    void SetUp() override {
        VigiletListTest::SetUp();
        InstallPlugin(m_install, MQ_TERVANE_PLUGIN, "Tervane.so");
        UsePlugins({{"Tervane.so", 1}});
    }
    void WriteHistory(int count, bool withAmpersand) {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<WebBrowser><History>\n";
        for (int k = 0; k < count; ++k) {
            const std::string url =
                "https://example.org/" + std::to_string(k) + (withAmpersand && k == 1 ? "?a=1&amp;b=2" : "");
            text += "<Item url=\"" + url + "\" name=\"" + url +
                    "\" date=\"05/16/2024 10:" + std::to_string(10 + k % 50) + ":00:000\" />\n";
        }
        text += "</History></WebBrowser>\n";
        ASSERT_TRUE(WriteText(m_data + "web_browser_history.xml", text));
    }
};

// The text of the first shown label inside `widget`; empty when it holds none.
std::string LabelTextIn(GtkWidget* widget) {
    if (!gtk_widget_get_visible(widget)) return std::string();
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return std::string();
    std::string text;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && text.empty(); child = child->next)
        text = LabelTextIn(GTK_WIDGET(child->data));
    g_list_free(children);
    return text;
}

// The text of the tooltip on screen; empty when none shows.
std::string ShownTooltip() {
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        GtkWidget* widget = GTK_WIDGET(window->data);
        if (gtk_widget_get_visible(widget) && std::string(G_OBJECT_TYPE_NAME(widget)) == "GtkTooltipWindow")
            text = LabelTextIn(widget);
    }
    g_list_free(windows);
    return text;
}

TEST_F(WebPluginListTest, AFailedRunSaysWhyInTheRowsTooltipAndTheInformationPane) {
    mq::test::PrepareWebKitForXvfb();
    mq::test::CannedHttpServer server;
    server.Route("/page.html", mq::test::HttpResponse("200 OK", "Content-Type: text/html\r\n",
                                                      "<html><body><p>A page</p></body></html>"));
    WriteSettings(
        {{"AnalyzeTaskPeriodSec", "3600"}, {"ShowBallonTooltip", "no"}, {"ResultArchiveShowInfoPanel", "yes"}});
    const std::string address = server.Url("/page.html");
    const std::string path = AddVigilet("Watched page", address);
    CMainFrame* frame = Open();
    const auto lastRun = [&] {
        CCell cell;
        View().Model().Cell(RowOf(path), COLUMN_LAST_RUN, cell);
        return cell.image;
    };
    // The start-up run fetches the page.
    ASSERT_TRUE(WaitFor([&] { return lastRun() == LAST_RUN_SUCCESS && StateOf(path) == VIGILET_STATE_NONE; }));
    ASSERT_NE(frame->GetInfoPanel(), nullptr);

    // The user clicks the row: the pane shows the vigilet, with no reason after a success.
    const wxPoint onRow = RowMiddle(RowOf(path));
    frame->Raise();
    mq::test::Pump(100);
    wxUIActionSimulator mouse;
    mouse.MouseMove(onRow);
    mouse.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return InfoPaneText().find("Name: Watched page") != std::string::npos; }))
        << InfoPaneText();
    EXPECT_EQ(InfoPaneText().find("Error"), std::string::npos) << InfoPaneText();

    // The server goes away and the user presses Run: the run fails, and the pane of the focused
    // vigilet follows with the reason.
    server.Stop();
    ClickRibbonCommand(*m_pFrame, mq::shell::ID_RUN_SELECTED);
    ASSERT_TRUE(WaitFor([&] { return lastRun() == LAST_RUN_ERROR && StateOf(path) == VIGILET_STATE_NONE; }));
    const std::string reason = "Error: " + address + " could not be downloaded: Couldn't connect to server.";
    EXPECT_TRUE(WaitFor([&] { return InfoPaneText().find(reason) != std::string::npos; })) << InfoPaneText();
    mq::test::Screenshot("failed_run_information");

    // The pointer rests on the row: its tooltip ends with the reason.
    mouse.MouseMove(onRow + wxPoint(0, 2));
    mq::test::Pump(50);
    mouse.MouseMove(onRow);
    std::string tip;
    EXPECT_TRUE(WaitFor([&] { return (tip = ShownTooltip()).find(reason) != std::string::npos; })) << tip;
    EXPECT_EQ(tip.substr(0, tip.find('\n')), "Watched page");
    mq::test::Screenshot("failed_run_tooltip");
}

// A listed vigilet whose file cannot be read keeps its row, named by its file; the pointer resting
// on the row shows why in its tooltip, and the start's box names it with the reason.
TEST_F(VigiletListTest, AVigiletWhoseFileCannotBeReadKeepsItsRowAndItsTooltipSaysWhy) {
    const std::string cut = AddVigilet("Cut", "fake:ok");
    const std::string text = ReadText(cut);
    ASSERT_TRUE(WriteText(cut, text.substr(0, text.size() / 2)));
    CMainFrame* frame = Open();
    ASSERT_EQ(View().GetList()->GetItemCount(), 1);
    EXPECT_TRUE(WaitFor([&] {
        return m_pWindows->problems.size() == 1 && m_pWindows->problems[0].find(cut + ": ") != std::string::npos;
    }));
    const wxPoint onRow = RowMiddle(RowOf(cut));
    frame->Raise();
    mq::test::Pump(100);
    wxUIActionSimulator mouse;
    mouse.MouseMove(onRow + wxPoint(0, 2));
    mq::test::Pump(50);
    mouse.MouseMove(onRow);
    std::string tip;
    EXPECT_TRUE(WaitFor([&] {
        return (tip = ShownTooltip()).find("Error: the vigilet file cannot be read (") != std::string::npos;
    })) << tip;
    EXPECT_EQ(tip.substr(0, tip.find('\n')), "Cut.ql_vigilet");
    mq::test::Screenshot("unreadable_vigilet_tooltip");
    EXPECT_EQ(ResultsOf(cut), 0);
    EXPECT_EQ(StateOf(cut), VIGILET_STATE_NONE);
}

// Run on rows whose files cannot be read says why, once for the command; a file mended meanwhile
// is read again by Run itself and runs.
TEST_F(VigiletListTest, RunOnRowsWhoseFilesCannotBeReadSaysWhyAndRunsAMendedOne) {
    std::map<std::string, std::string> path, whole;
    for (const char* name : {"Cut", "Torn"}) {
        path[name] = AddVigilet(name, "fake:ok");
        whole[name] = ReadText(path[name]);
        // Cut off before a tag about halfway, wherever the file's paths make that.
        ASSERT_TRUE(WriteText(path[name], whole[name].substr(0, whole[name].find('<', whole[name].size() / 2))));
    }
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->problems.size() == 1; }));  // the start's box
    frame->Raise();
    mq::test::Pump(100);

    // One row chosen with a click, Run from the ribbon: the box and the message pane say why.
    ClickRow(RowOf(path["Cut"]));
    ASSERT_TRUE(SelectionIs({"Cut.ql_vigilet"}));
    ClickRibbonCommand(*frame, mq::shell::ID_RUN_SELECTED);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->problems.size() == 2; }));
    const std::string said = m_pWindows->problems[1];
    EXPECT_EQ(said.rfind("\"Cut.ql_vigilet\" does not run, its file cannot be read: an end tag is missing", 0), 0u)
        << said;
    EXPECT_NE(said.find(path["Cut"]), std::string::npos) << said;
    EXPECT_EQ(said.find("Torn"), std::string::npos) << said;
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), wxString::FromUTF8(said));
    mq::test::Screenshot("run_on_unreadable_row");

    // Both rows, Run by its key: one box names both.
    ClickRow(RowOf(path["Torn"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"Cut.ql_vigilet", "Torn.ql_vigilet"}));
    wxUIActionSimulator keys;
    keys.Char('R', wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->problems.size() == 3; }));
    EXPECT_EQ(m_pWindows->problems[2].rfind("2 vigilets do not run", 0), 0u) << m_pWindows->problems[2];
    for (const char* name : {"Cut", "Torn"})
        EXPECT_NE(m_pWindows->problems[2].find(path[name]), std::string::npos) << m_pWindows->problems[2];
    EXPECT_EQ(ResultsOf(path["Cut"]), 0);

    // Cut mended while the program runs: Run reads it again and runs it; Torn is still named.
    ASSERT_TRUE(WriteText(path["Cut"], whole["Cut"]));
    keys.Char('R', wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->problems.size() == 4; }));
    EXPECT_EQ(m_pWindows->problems[3].find(path["Cut"]), std::string::npos) << m_pWindows->problems[3];
    EXPECT_NE(m_pWindows->problems[3].find(path["Torn"]), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return ResultsOf(path["Cut"]) == 1 && StateOf(path["Cut"]) == VIGILET_STATE_NONE; }));
    CCell cell;
    View().Model().Cell(RowOf(path["Cut"]), COLUMN_NAME, cell);
    EXPECT_EQ(cell.text, CString(u"Cut"));  // the name its file gives, no longer the file's name

    // Torn mended, Refresh (F5) reads it again: its row no longer shows the error.
    ASSERT_TRUE(WriteText(path["Torn"], whole["Torn"]));
    keys.Char(WXK_F5);
    ASSERT_TRUE(WaitFor([&] {
        const int row = RowOf(path["Torn"]);
        return row >= 0 && View().Model().Cell(row, COLUMN_NAME, cell) && cell.text == CString(u"Torn");
    }));
    View().Model().Cell(RowOf(path["Torn"]), COLUMN_STATUS, cell);
    EXPECT_NE(cell.image, LAST_RUN_ERROR);
    EXPECT_EQ(m_pWindows->problems.size(), 4u);
}

// A list write after runs that fails is said once for the row of failures, in a box and in the
// message pane, where it stays while other vigilets end or are chosen; the write that succeeds
// after them clears the pane. The list file's place is taken by a folder, so that the write cannot
// put the file there.
TEST_F(VigiletListTest, AFailedListWriteIsSaidOnceAndASuccessClearsIt) {
    std::map<std::string, std::string> path, gate;
    for (const char* name : {"A", "B", "C"}) {
        gate[name] = home.Root() + "/gate" + name;
        path[name] = AddVigilet(name, "fake:wait:" + gate[name]);
    }
    Open();
    ASSERT_TRUE(WaitFor([&] { return View().CountRunning() == 3; }));
    const std::string listPath = m_data + "vigilet_list.xml";
    ASSERT_TRUE(mq::fs::RemoveFile(listPath));
    ASSERT_TRUE(mq::fs::MakeDirectories(listPath));
    const auto endRun = [&](const char* name) { EndGatedRun(path[name], gate[name]); };

    endRun("A");
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->problems.size() == 1; }));
    const std::string said = m_pWindows->problems[0];
    EXPECT_NE(said.find(listPath + ": Is a directory."), std::string::npos) << said;
    const wxString pane = PaneText(CMainFrame::kMessagePane);
    EXPECT_NE(pane.find("could not be saved to " + listPath), wxString::npos) << pane;
    mq::test::Screenshot("list_write_failed");

    // The next failure of the row: no second box, the pane still says it.
    endRun("B");
    EXPECT_EQ(m_pWindows->problems.size(), 1u);
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), pane);
    // Another vigilet chosen while the list still cannot be written: the pane goes on saying so.
    ClickRow(RowOf(path["B"]));
    ASSERT_TRUE(WaitFor([&] { return View().Record()[1] == CString(path["B"]); }));
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane).utf8_string(), pane.utf8_string());

    // The folder gone, the next run's end is written and the pane lets go of the failure: it
    // names the file of the vigilet chosen in the list again.
    ASSERT_TRUE(mq::fs::RemoveTree(listPath));
    endRun("C");
    ASSERT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kMessagePane) != pane; }));
    ASSERT_GE(View().ChosenRow(), 0);
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), mq::ui::ToWx(View().Model().PathOf(View().ChosenRow())));
    EXPECT_EQ(m_pWindows->problems.size(), 1u);
    const std::string list = ReadText(listPath);
    for (const char* name : {"A", "B", "C"}) EXPECT_NE(list.find(path[name]), std::string::npos) << list;
}

// Two spells of a list that cannot be written while the window is hidden, with a write that
// succeeds between them: shown again, the window says the failure in one box, once.
TEST_F(VigiletListTest, AListWriteThatFailsTwiceWhileHiddenIsSaidOnceWhenShown) {
    std::map<std::string, std::string> path, gate;
    for (const char* name : {"A", "B", "C"}) {
        gate[name] = home.Root() + "/gate" + name;
        path[name] = AddVigilet(name, "fake:wait:" + gate[name]);
    }
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return View().CountRunning() == 3; }));
    frame->Hide();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); }));
    const std::string listPath = m_data + "vigilet_list.xml";
    // The list file's place taken by a folder or not, then the run's end and its write.
    const auto endRun = [&](const char* name, bool blocked) {
        ASSERT_TRUE(blocked ? mq::fs::RemoveFile(listPath) && mq::fs::MakeDirectories(listPath)
                            : mq::fs::RemoveTree(listPath));
        EndGatedRun(path[name], gate[name]);
    };
    endRun("A", true);
    endRun("B", false);
    endRun("C", true);
    EXPECT_TRUE(m_pWindows->problems.empty());

    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->problems.size() == 1; }));
    mq::test::Pump(200);
    ASSERT_EQ(m_pWindows->problems.size(), 1u);
    const std::string said = m_pWindows->problems[0];
    const std::string failure = "The vigilet list could not be saved to " + listPath + ": Is a directory.";
    EXPECT_EQ(said.find(failure), 0u) << said;
    EXPECT_EQ(said.find(failure, 1), std::string::npos) << said;
    EXPECT_EQ(said.find("until then a crash would lose them."), said.rfind("until then a crash would lose them."))
        << said;
}

// A name of 10 MB paints in its cell, cut with an ellipsis where the cell ends.
TEST_F(VigiletListTest, ATenMegabyteNamePaintsInItsCell) {
    const std::string path = AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return ResultsOf(path) == 1 && View().CountRunning() == 0; }));
    const std::u16string name(10u << 20, u'W');  // one word of 10 MB
    CTaskListEntry* entry = View().Model().EntryOf(RowOf(path));
    ASSERT_NE(entry, nullptr);
    {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        entry->m_strName = CString(name);
    }
    CTaskListCtrl* list = View().GetList();
    int column = -1;
    for (int k = 0; k < list->GetShownColumnCount(); ++k)
        if (list->GetColumnTextId(k) == COLUMN_NAME) column = k;
    ASSERT_GE(column, 0);
    list->UnselectAll();
    list->RowChanged(RowOf(path));
    frame->Raise();
    wxRect cell;
    ASSERT_TRUE(list->GetCellRect(RowOf(path), column, 0, cell));
    // The text's part of the cell, right of the vigilet's icon.
    const wxRect text(list->ClientToScreen(cell.GetPosition() + wxPoint(24, 0)), wxSize(cell.width - 28, cell.height));
    // Pixels drawn in the list's text colour (or near it).
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const auto inkIn = [&](const wxRect& r) { return InkPixels(r, ink, 120); };
    EXPECT_TRUE(WaitFor([&] { return inkIn(text) > text.width / 4; })) << "the name's cell is empty: " << inkIn(text);
    // Cut with the ellipsis within the cell's text room: nothing drawn in the last pixels of the
    // cell, where a text cut off by the cell's edge runs on.
    const wxRect edge(text.GetRight() + 2, text.y + 4, 2, text.height - 8);
    EXPECT_EQ(inkIn(edge), 0) << "the name runs to the cell's edge, without an ellipsis";
    mq::test::Screenshot("vigilet_list_long_name");
}

// At its first width the "Last run" column shows the longest date and time whole beside the
// run's icon (its text from 24 pixels in to 4 short of the cell's end), and its title with the
// sort arrow, in the list's own font.
TEST_F(VigiletListTest, TheLastRunColumnShowsAWholeDateAtItsFirstWidth) {
    const std::string path = AddVigilet("Alpha", "fake:ok");
    Open();
    ASSERT_TRUE(WaitFor([&] { return ResultsOf(path) == 1 && View().CountRunning() == 0; }));
    const wxString widest = "12/31/2026 23:59:59";
    CTaskListEntry* entry = View().Model().EntryOf(RowOf(path));
    ASSERT_NE(entry, nullptr);
    {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        entry->m_strLastRun = mq::ui::FromWx(widest);
    }
    CTaskListCtrl* list = View().GetList();
    list->RowChanged(RowOf(path));
    wxDataViewColumn* column = nullptr;
    for (int k = 0; k < list->GetShownColumnCount(); ++k)
        if (list->GetColumnTextId(k) == COLUMN_LAST_RUN) column = list->GetColumn(k);
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(WaitFor([&] { return list->IsShownOnScreen() && HeaderWidthWithArrow(column).second > 0; }));
    const auto [asked, has] = HeaderWidthWithArrow(column);
    EXPECT_LE(asked, has) << "the title is cut";
    const wxDataViewItem item(reinterpret_cast<void*>(static_cast<wxUIntPtr>(RowOf(path) + 1)));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemRect(item, column).width > 0; }));
    // Rows with news are in bold.
    wxClientDC dc(list);
    dc.SetFont(list->GetFont().Bold());
    const int text = std::max(dc.GetTextExtent(widest).x, list->GetTextExtent(widest).x);
    EXPECT_LE(24 + text + 4, list->GetItemRect(item, column).width) << "the date is cut";
    mq::test::Screenshot("vigilet_list_last_run");
}

// A running vigilet's row is in bold, and its "Next run" column at its first width shows the date
// whole in bold, where the cell draws it.
TEST_F(VigiletListTest, ARunningRowShowsItsNextRunWholeInBold) {
    const std::string gate = home.Root() + "/release";
    const std::string path = AddVigilet("Alpha", "fake:wait:" + gate);
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return StateOf(path) == VIGILET_STATE_RUNNING; }));
    ASSERT_TRUE(View().Model().Style(RowOf(path)).bold);
    const wxString widest = "12/31/2026";
    CTaskListEntry* entry = View().Model().EntryOf(RowOf(path));
    ASSERT_NE(entry, nullptr);
    {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        entry->m_strNextRun = mq::ui::FromWx(widest);
    }
    CTaskListCtrl* list = View().GetList();
    list->UnselectAll();
    list->RowChanged(RowOf(path));
    frame->Raise();
    int column = -1;
    for (int k = 0; k < list->GetShownColumnCount(); ++k)
        if (list->GetColumnTextId(k) == COLUMN_NEXT_RUN) column = k;
    ASSERT_GE(column, 0);
    wxRect cell;
    ASSERT_TRUE(WaitFor([&] { return list->GetCellRect(RowOf(path), column, 0, cell) && cell.width > 0; }));
    wxClientDC dc(list);
    dc.SetFont(list->GetFont().Bold());
    const int text = dc.GetTextExtent(widest).x;
    EXPECT_LE(ListCellWidthFor(text, false), cell.width) << "the date is cut: " << text << " pixels";
    mq::test::Screenshot("vigilet_list_running_next_run");
    EndGatedRun(path, gate);
}

TEST_F(WebPluginListTest, HistoryAndFavouritesMenus) {
    WriteHistory(3, true);
    const std::string favorites = home.Root() + "/Favorites/";
    ASSERT_TRUE(WriteText(favorites + "A.url", "[InternetShortcut]\nURL=https://a.example/\n"));
    ASSERT_TRUE(WriteText(favorites + "M-Sub/C.url", "[InternetShortcut]\nURL=https://c.example/\n"));
    ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey));
    ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey,
                                          CFavoritesManager::kFavoritesValue, CString(favorites)));
    CMainFrame* frame = Open();
    wxMenu* history = frame->GetHistoryMenu();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->GetMenuItemCount(), 5u);
    EXPECT_TRUE(history->FindItemByPosition(3)->IsSeparator());
    EXPECT_EQ(history->FindItemByPosition(4)->GetItemLabelText(), "Clear History...");
    bool ampersand = false;
    for (size_t k = 0; k < 3; ++k) {
        const wxMenuItem* item = history->FindItemByPosition(k);
        // Commands read the address by id, never from the label.
        const CString address = frame->HistoryAddress(mq::shell::CommandOfWxId(item->GetId()));
        EXPECT_EQ(item->GetItemLabelText(), mq::ui::ToWx(address));
        if (address.Find(u"&") >= 0) ampersand = true;
    }
    EXPECT_TRUE(ampersand);
    wxMenu* favoritesMenu = frame->GetFavoritesMenu();
    ASSERT_NE(favoritesMenu, nullptr);
    ASSERT_EQ(favoritesMenu->GetMenuItemCount(), 2u);
    std::vector<wxString> names;
    for (const wxMenuItem* item : favoritesMenu->GetMenuItems()) names.push_back(item->GetItemLabelText());
    EXPECT_NE(std::find(names.begin(), names.end(), "A"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "M-Sub"), names.end());
    for (const wxMenuItem* item : favoritesMenu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            ASSERT_EQ(item->GetSubMenu()->GetMenuItemCount(), 1u);
            EXPECT_EQ(item->GetSubMenu()->FindItemByPosition(0)->GetItemLabelText(), "C");
        }
    }
}

TEST_F(WebPluginListTest, NoHistoryNoFavouritesValueAndALongHistory) {
    CMainFrame* frame = Open();
    ASSERT_NE(frame->GetHistoryMenu(), nullptr);
    ASSERT_EQ(frame->GetHistoryMenu()->GetMenuItemCount(), 1u);
    EXPECT_EQ(mq::shell::CommandOfWxId(frame->GetHistoryMenu()->FindItemByPosition(0)->GetId()),
              mq::shell::ID_CLEAR_HISTORY);
    EXPECT_EQ(frame->GetFavoritesMenu(), nullptr);
    Close();

    WriteHistory(2000, false);
    frame = Open();
    ASSERT_NE(frame->GetHistoryMenu(), nullptr);
    EXPECT_EQ(frame->GetHistoryMenu()->GetMenuItemCount(), 2002u);
}

TEST_F(WebPluginListTest, TheConstructorsPicksMakeAVigiletOfTheirOwnAddress) {
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    mq::test::Pump(50);
    CMFCToolBarComboBoxButtonEx* combo = frame->GetAddressCombo(-1);
    if (!combo) GTEST_SKIP() << "no web address box without the web browser view";
    combo->ChangeValue("https://example.org/start");
    const CString text(u"<MonitoringItems><MonitoringItem id=\"001\" /></MonitoringItems>");
    m_pWindows->constructorAnswer = text;
    m_pWindows->constructorAnswerAddress = CString(u"https://example.org/picked");
    const size_t before = m_pWindows->requests.size();
    frame->ExecuteCommand(mq::shell::ID_WEB_TASK_CONSTRUCTOR);
    EXPECT_EQ(m_pWindows->constructorAddress, CString(u"https://example.org/start"));
    ASSERT_EQ(m_pWindows->requests.size(), before + 1);
    const CEditorRequest& request = m_pWindows->requests.back();
    EXPECT_EQ(request.variables.at(u"%url%"), CString(u"https://example.org/picked"));
    EXPECT_EQ(request.variables.at(u"%monitoring_elements%"), text);

    // Cancel makes nothing.
    m_pWindows->constructorAnswer.reset();
    frame->ExecuteCommand(mq::shell::ID_WEB_TASK_CONSTRUCTOR);
    EXPECT_EQ(m_pWindows->requests.size(), before + 1);
}

TEST_F(WebPluginListTest, ThreeThousandFavouritesUseOnlyTheirTwoThousandIds) {
    const std::string favorites = home.Root() + "/Favorites/";
    for (int k = 0; k < 3000; ++k) {
        const std::string n = std::to_string(10000 + k);
        ASSERT_TRUE(WriteText(favorites + "F" + n + ".url", "[InternetShortcut]\nURL=https://f.example/" + n + "\n"));
    }
    ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey));
    ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey,
                                          CFavoritesManager::kFavoritesValue, CString(favorites)));
    CMainFrame* frame = Open();
    wxMenu* menu = frame->GetFavoritesMenu();
    ASSERT_NE(menu, nullptr);
    std::set<int> commands;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        const int command = mq::shell::CommandOfWxId(item->GetId());
        EXPECT_GE(command, 50000);
        EXPECT_LE(command, 51999);
        commands.insert(command);
    }
    EXPECT_EQ(commands.size(), 2000u);
    EXPECT_EQ(menu->GetMenuItemCount(), 2000u);
    // Every id in the menu opens its own favourite.
    CTervaneApp* tervane = GetTervaneApp(m_pApp->m_TaskModel);
    ASSERT_NE(tervane, nullptr);
    auto* web = static_cast<CFavoritesManager*>(tervane);
    EXPECT_EQ(web->GetUrlById(51999).Left(19), CString(u"https://f.example/1"));
    EXPECT_TRUE(web->GetUrlById(52000).IsEmpty());
}

TEST_F(VigiletListTest, AStopBeforeStartUpOpensNoWindowYetStartUpStillReadsTheList) {
    // A file of another version (its message) and "/open" (the editor): neither may open on a
    // window that a stop signal is already closing, where the window would go under them.
    const std::string old = AddVigilet("Old", "fake:ok");
    std::string text = ReadText(old);
    const size_t at = text.find("1.0.7.100");
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(WriteText(old, text.replace(at, 9, "1.0.6.000")));
    m_pApp = std::make_unique<CAppGlobal>();
    ASSERT_TRUE(m_pApp->Init());
    m_pApp->m_CommandLineArgs = {u"QLMain", u"/open", CString(old)};
    CMainFrame* frame = m_pFrame = new CMainFrame(*m_pApp, {});
    auto windows = std::make_unique<CFakeWindows>();
    m_pWindows = windows.get();
    frame->SetWindows(std::move(windows));
    ASSERT_TRUE(frame->CreateFrame());
    frame->Show();
    const HWND handle = mq::ui::HandleOf(frame);
    frame->Exit();            // the stop signal
    frame->OnStartupTimer();  // timer 0, due before the window goes
    EXPECT_TRUE(frame->IsStartupDone());
    EXPECT_TRUE(frame->Lifecycle().IsListLoaded());
    EXPECT_EQ(m_pWindows->messages, std::vector<int>{});
    EXPECT_EQ(m_pWindows->requests.size(), 0u);
    EXPECT_EQ(m_pWindows->problems, std::vector<std::string>{});
    EXPECT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    m_pWindows = nullptr;
}

TEST_F(VigiletListTest, CtrlAndShiftClicksSelectTheRowsThatRunStopDuplicateAndRemoveActOn) {
    // Runs that wait for their gate files; the gates are open for the runs at the start.
    std::map<std::string, std::string> path, gate;
    for (const char* name : {"A", "B", "C", "D"}) {
        gate[name] = home.Root() + "/gate" + name;
        ASSERT_TRUE(WriteText(gate[name], ""));
        path[name] = AddVigilet(name, "fake:wait:" + gate[name]);
    }
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& [name, file] : path)
            if (ResultsOf(file) != 1 || StateOf(file) != VIGILET_STATE_NONE) return false;
        return true;
    }));
    for (const auto& [name, file] : gate) ASSERT_TRUE(mq::fs::RemoveFile(file));
    frame->Raise();
    mq::test::Pump(100);
    wxUIActionSimulator keys;

    // A click, then Ctrl-clicks add a row and take one away again.
    ClickRow(RowOf(path["A"]));
    ASSERT_TRUE(SelectionIs({"A"}));
    ClickRow(RowOf(path["C"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"A", "C"}));
    ClickRow(RowOf(path["B"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"A", "B", "C"}));
    ClickRow(RowOf(path["B"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"A", "C"}));

    // Run (Shift+R) starts the selected vigilets alone, Stop (Shift+S) stops them.
    keys.Char('R', wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "2"; }));
    EXPECT_EQ(StateOf(path["A"]), VIGILET_STATE_RUNNING);
    EXPECT_EQ(StateOf(path["C"]), VIGILET_STATE_RUNNING);
    EXPECT_EQ(StateOf(path["B"]), VIGILET_STATE_NONE);
    EXPECT_EQ(StateOf(path["D"]), VIGILET_STATE_NONE);
    keys.Char('S', wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "0"; }));
    EXPECT_EQ(StateOf(path["A"]), VIGILET_STATE_NONE);
    EXPECT_EQ(StateOf(path["C"]), VIGILET_STATE_NONE);

    // Shift-click selects the range from the row clicked before; Ctrl-click then takes C out.
    ClickRow(RowOf(path["B"]));
    ClickRow(RowOf(path["D"]), wxMOD_SHIFT);
    ASSERT_TRUE(SelectionIs({"B", "C", "D"}));
    ClickRow(RowOf(path["C"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"B", "D"}));

    // Duplicate (Ctrl+D) copies the two selected vigilets; the copies end up selected.
    keys.Char('D', wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"B 001", "D 001"}));
    EXPECT_EQ(PaneText(CMainFrame::kTotalPane), "6");

    // Remove (Delete), answered Yes, deletes the files of the selected A and C alone.
    ClickRow(RowOf(path["A"]));
    ClickRow(RowOf(path["C"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"A", "C"}));
    keys.Char(WXK_DELETE);
    ASSERT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kTotalPane) == "4"; }));
    EXPECT_EQ(m_pWindows->messages.back(), 431);
    EXPECT_FALSE(mq::fs::Exists(path["A"]));
    EXPECT_FALSE(mq::fs::Exists(path["C"]));
    EXPECT_TRUE(mq::fs::Exists(path["B"]));
    EXPECT_TRUE(mq::fs::Exists(path["D"]));
    EXPECT_EQ(RowOf(path["A"]), -1);
    EXPECT_EQ(RowOf(path["C"]), -1);
}

TEST_F(VigiletListTest, FromTheKeyboardEnterOpensTheEditorAndShiftF10TheRowMenu) {
    const std::string a = AddVigilet("Alpha", "fake:ok");
    const std::string b = AddVigilet("Beta", "fake:ok");
    const std::string c = AddVigilet("Gamma", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return View().CountRunning() == 0 && ResultsOf(c) == 1; }));
    // The list has the keyboard focus on its first row, as after the start.
    frame->Raise();
    View().SelectRow(0);
    ASSERT_TRUE(WaitFor([&] { return View().GetList()->HasFocus(); }));
    wxUIActionSimulator keys;

    // Down moves to Beta; Enter opens the editor on it, as a double click does.
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return View().GetFocusedRow() == RowOf(b); }));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Beta"}));
    mq::test::Screenshot("vigilet_list_focused_row");
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->requests.size() == 1; }));
    EXPECT_EQ(m_pWindows->requests[0].file, CString(b));

    // Shift+F10 opens menu 203 for the row; its "Change properties..." opens the editor again.
    View().GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return View().GetList()->HasFocus(); }));
    m_pWindows->menuAnswer = mq::shell::WxIdOf(340);
    keys.Char(WXK_F10, wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->menus.size() == 1; }));
    EXPECT_EQ(m_pWindows->menus[0], (std::vector<int>{112, 116, 0, 340, 32810, 109, 32851}));
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->requests.size() == 2; }));
    EXPECT_EQ(m_pWindows->requests[1].file, CString(b));

    // The menu key does the same, and the selection is kept as it is.
    m_pWindows->menuAnswer = 0;
    View().GetList()->SetFocus();
    keys.Char(WXK_DOWN, wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return SelectedNames() == std::set<std::string>{"Beta", "Gamma"}; }));
    keys.Char(WXK_MENU);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->menus.size() == 2; }));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Beta", "Gamma"}));
}

// The real row menu opened by Shift+F10 marks its first item: Down goes to the next that can be
// chosen ("Stop" is off while nothing runs), Up comes back, Return runs "Run" on the row.
TEST_F(VigiletListTest, ShiftF10OpensTheRowMenuWithItsFirstItemMarked) {
    const std::string a = AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = CFrameFixture::Open({u"QLMain"});
    ASSERT_TRUE(WaitFor([&] { return View().CountRunning() == 0 && ResultsOf(a) == 1; }));
    frame->Raise();
    View().SelectRow(0);
    ASSERT_TRUE(WaitFor([&] { return View().GetList()->HasFocus(); }));

    // The menu runs a loop of its own: each tick of the timer looks at it and gives the next key
    // once the mark has moved (or a while has passed).
    std::vector<std::string> choosable, marked;
    const std::vector<int> keysToGive = {WXK_DOWN, WXK_UP, WXK_RETURN};
    size_t given = 0;
    int ticks = 0;
    bool seen = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkMenuShell* menu = GTK_MENU_SHELL(ShownPopupMenu());
        if (!menu) return;
        const std::string now = ItemLabel(gtk_menu_shell_get_selected_item(menu));
        if (!seen) {
            seen = true;
            choosable = ChoosableItems(menu);
            return;
        }
        if (given == 0) {
            // A few ticks for the menu to be drawn; the mark is there from the start.
            if (++ticks < 10) return;
            mq::test::Screenshot("vigilet_list_menu_by_keys");
        } else if (given < keysToGive.size() ? now == marked.back() && ++ticks < 500 : ++ticks < 1000) {
            return;
        }
        ticks = 0;
        if (given == keysToGive.size()) {
            ADD_FAILURE() << "the menu is still open";
            gtk_menu_shell_cancel(menu);
            return;
        }
        marked.push_back(now);
        wxUIActionSimulator keys;
        keys.Char(keysToGive[given++]);
    });
    timer.Start(20);
    wxUIActionSimulator keys;
    keys.Char(WXK_F10, wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return seen && !ShownPopupMenu(); }));
    timer.Stop();
    ASSERT_GE(choosable.size(), 2u);
    EXPECT_EQ(choosable[0], "Run");
    EXPECT_EQ(marked, (std::vector<std::string>{choosable[0], choosable[1], choosable[0]}));
    EXPECT_TRUE(WaitFor([&] { return ResultsOf(a) == 2; })) << "Return ran no \"Run\"";
}

TEST_F(VigiletListTest, AClickOnARowLeavesTheKeyboardWithTheListBesideTheInformationPane) {
    mq::test::PrepareWebKitForXvfb();
    WriteSettings({{"AnalyzeTaskPeriodSec", "3600"}, {"ResultArchiveShowInfoPanel", "yes"}});
    const std::string a = AddVigilet("Alpha", "fake:ok");
    const std::string b = AddVigilet("Beta", "fake:ok");
    const std::string c = AddVigilet("Gamma", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return View().CountRunning() == 0 && ResultsOf(a) + ResultsOf(b) + ResultsOf(c) == 3; }));
    ASSERT_NE(frame->GetInfoPanel(), nullptr);
    frame->Raise();
    mq::test::Pump(100);
    wxUIActionSimulator keys;

    // A click on Alpha: the pane describes it once its page has loaded; the keyboard stays with
    // the list, whose Down moves to Beta with the ring drawn.
    ClickRow(RowOf(a));
    ASSERT_TRUE(WaitFor([&] { return InfoPaneText().find("Name: Alpha") != std::string::npos; })) << InfoPaneText();
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return View().GetFocusedRow() == RowOf(b); }));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Beta"}));
    wxRect ring;
    wxColour colour;
    EXPECT_TRUE(View().GetList()->GetFocusRing(ring, colour));

    // Once the pane shows Beta, Enter opens the editor on it.
    ASSERT_TRUE(WaitFor([&] { return InfoPaneText().find("Name: Beta") != std::string::npos; })) << InfoPaneText();
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->requests.size() == 1; }));
    EXPECT_EQ(m_pWindows->requests[0].file, CString(b));

    // The editor closed, the pane still shows Beta (nothing of it changed, so it is not loaded
    // again); Shift+F10 and the menu key still open the row menu.
    ASSERT_TRUE(WaitFor([&] { return InfoPaneText().find("Name: Beta") != std::string::npos; })) << InfoPaneText();
    keys.Char(WXK_F10, wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->menus.size() == 1; }));
    EXPECT_EQ(m_pWindows->menus[0], (std::vector<int>{112, 116, 0, 340, 32810, 109, 32851}));
    keys.Char(WXK_MENU);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->menus.size() == 2; }));
    mq::test::Screenshot("vigilet_list_keyboard_beside_information");

    // The list holds the keyboard until a click into the pane gives it to the pane.
    EXPECT_TRUE(HoldsKeyboard(View().GetList()));
    mq::ui::CHtmlCtrlEx* pane = frame->GetInfoPanel()->GetHtmlCtrl();
    wxUIActionSimulator mouse;
    mouse.MouseMove(pane->ClientToScreen(wxPoint(pane->GetClientSize().x / 2, pane->GetClientSize().y - 10)));
    mq::test::Pump(50);
    mouse.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return HoldsKeyboard(pane); }));
}

TEST_F(VigiletListTest, AHeaderClickAFilterAndAReloadKeepTheSameVigiletChosen) {
    std::map<std::string, std::string> path;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf"})
        path[name] = AddVigilet(name, "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& [name, file] : path)
            if (ResultsOf(file) != 1 || StateOf(file) != VIGILET_STATE_NONE) return false;
        return true;
    }));
    const auto chosenIds = [&] { return SelectedNames(COLUMN_ID); };
    const auto idOf = [&](const std::string& name) {
        CCell cell;
        View().Model().Cell(RowOf(path[name]), COLUMN_ID, cell);
        return cell.text.ToUtf8();
    };
    const std::string foxtrot = idOf("Foxtrot");
    ASSERT_EQ(foxtrot.size(), 38u);
    frame->Raise();
    mq::test::Pump(100);

    // The sixth row, by name: Foxtrot.
    ASSERT_EQ(RowOf(path["Foxtrot"]), 5);
    ClickRow(5);
    ASSERT_TRUE(SelectionIs({"Foxtrot"}));
    EXPECT_EQ(View().Record()[0], CString(u"Foxtrot"));

    // A click on the "Name" header turns the order: Foxtrot is now the second row, and it stays
    // the one selected and focused, in view, with its information.
    wxUIActionSimulator input;
    input.MouseMove(HeaderPoint(View().GetList(), COLUMN_NAME));
    mq::test::Pump(50);
    input.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return RowOf(path["Alpha"]) == 6; }));
    EXPECT_EQ(RowOf(path["Foxtrot"]), 1);
    EXPECT_EQ(chosenIds(), (std::set<std::string>{foxtrot}));
    EXPECT_EQ(View().GetFocusedRow(), RowOf(path["Foxtrot"]));
    EXPECT_EQ(View().Record()[3], CString(foxtrot));
    // The rows keep the keyboard, with the ring on Foxtrot.
    wxRect ring;
    wxColour colour;
    EXPECT_TRUE(WaitFor([&] { return View().GetList()->GetFocusRing(ring, colour); }));
    mq::test::Screenshot("vigilet_list_sorted_selection");

    // "Change" opens Foxtrot.
    ClickRibbonCommand(*m_pFrame, mq::shell::ID_EDIT_VIGILET);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->requests.size() == 1; }));
    EXPECT_EQ(m_pWindows->requests[0].file, CString(path["Foxtrot"]));

    // Ctrl+click adds Bravo, which takes the focus; the "Today" filter (Ctrl+1: every one ran
    // today) and a reload (F5) keep both chosen and Bravo focused, rather than the first row.
    ClickRow(RowOf(path["Bravo"]), wxMOD_CONTROL);
    ASSERT_TRUE(SelectionIs({"Bravo", "Foxtrot"}));
    ASSERT_EQ(View().GetFocusedRow(), RowOf(path["Bravo"]));
    const std::set<std::string> both = {idOf("Bravo"), foxtrot};
    wxUIActionSimulator keys;
    keys.Char('1', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return View().Model().GetFilter() == 1; }));
    EXPECT_EQ(chosenIds(), both);
    EXPECT_EQ(View().GetFocusedRow(), RowOf(path["Bravo"]));
    keys.Char(WXK_F5);
    ASSERT_TRUE(WaitFor([&] { return View().Model().GetFilter() == -1; }));
    EXPECT_EQ(chosenIds(), both);
    EXPECT_EQ(View().GetFocusedRow(), RowOf(path["Bravo"]));
    EXPECT_EQ(View().Record()[0], CString(u"Bravo"));
}

TEST_F(WebPluginListTest, ABrowserPageArrivingLateLeavesTheVigiletInTheInformationPane) {
    mq::test::PrepareWebKitForXvfb();
    mq::test::CannedHttpServer server;
    server.Route("/late.html", mq::test::HtmlPage("<p>Late</p>"));
    server.Hold("/late.html");
    WriteSettings(
        {{"AnalyzeTaskPeriodSec", "3600"}, {"ShowBallonTooltip", "no"}, {"ResultArchiveShowInfoPanel", "yes"}});
    const std::string path = AddVigilet("Watched page", "fake:ok");
    CMainFrame* frame = Open();
    ASSERT_NE(frame->GetInfoPanel(), nullptr);
    CWebBrowserView* browser = frame->GetWebBrowserView();
    ASSERT_NE(browser, nullptr);

    // The browser asks for a page that is slow to come; the user goes back to the list meanwhile
    // and clicks a vigilet.
    const std::string address = server.Url("/late.html");
    frame->SelectMainView(1);
    CMFCToolBarComboBoxButtonEx* combo = frame->GetAddressCombo(-1);
    ASSERT_NE(combo, nullptr);
    combo->ChangeValue(address);
    frame->ExecuteCommand(mq::shell::kWebAddressCombo);  // Go
    ASSERT_TRUE(WaitFor([&] { return server.WasRequested("/late.html"); }));
    frame->SelectMainView(0);
    frame->Raise();
    mq::test::Pump(100);
    ClickRow(RowOf(path));
    ASSERT_TRUE(WaitFor([&] { return InfoPaneText().find("Name: Watched page") != std::string::npos; }))
        << InfoPaneText();

    // The page arrives in the browser: the pane still describes the vigilet.
    server.Release("/late.html");
    ASSERT_TRUE(
        WaitFor([&] { return browser->GetLocationUrl() == CString(address) && !browser->IsBusyCursorShown(); }));
    EXPECT_EQ(frame->GetInfoTemplate(), 461);
    // Read once the pane has a whole page: the vigilet's run may end meanwhile and show it anew.
    std::string shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = InfoPaneText()).empty(); }));
    EXPECT_NE(shown.find("Name: Watched page"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Url:"), std::string::npos) << shown;

    // Back in the browser, the pane shows its address.
    frame->SelectMainView(1);
    EXPECT_TRUE(WaitFor([&] { return InfoPaneText().find("Url: " + address) != std::string::npos; })) << InfoPaneText();
}

namespace {

// A press and release of the pointer's button at `at`, sent in one batch with the move there, as
// a quick click or a tap comes from a device: the pointer is never at rest there before the press.
void ClickAtOnce(const wxPoint& at) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XCloseDisplay(display);
}

// The toolkit's tooltip on the screen now; empty while none shows.
wxRect ShownToolTip() {
    wxRect shown;
    const GType type = g_type_from_name("GtkTooltipWindow");
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at && type && shown.IsEmpty(); at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (!G_TYPE_CHECK_INSTANCE_TYPE(window, type) || !gtk_widget_get_mapped(window)) continue;
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
        shown = wxRect(x, y, gtk_widget_get_allocated_width(window), gtk_widget_get_allocated_height(window));
    }
    g_list_free(windows);
    return shown;
}

}  // namespace

TEST_F(VigiletListTest, AClickOnStopAllAsThePointerArrivesStopsTheRun) {
    const std::string gate = home.Root() + "/release";
    const std::string run = AddVigilet("Runs", "fake:wait:" + gate);
    CMainFrame* frame = Open();
    frame->Raise();
    wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(mq::shell::ID_STOP_ALL);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return bar->IsShownOnScreen(); }));
    const auto middle = [bar](int command) {
        const wxRect rect = bar->GetItemRect(mq::shell::WxIdOf(command));
        return bar->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    };
    const wxPoint stopAll = middle(mq::shell::ID_STOP_ALL);
    CTaskListCtrl* list = View().GetList();
    // Where the pointer rests before it goes to "Stop all" and clicks at once.
    const struct {
        const char* from;
        wxPoint rest;
        bool tooltipOverStopAll;
    } cases[] = {
        {"the list below its rows",
         list->ClientToScreen(wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y - 20)), false},
        // The tooltip of "Stop" opens below the pointer, over "Stop all" under it.
        {"\"Stop\" above it, its tooltip shown", middle(mq::shell::ID_STOP_SELECTED), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        if (StateOf(run) != VIGILET_STATE_RUNNING) {
            SelectRows({RowOf(run)}, RowOf(run));
            EXPECT_TRUE(frame->ExecuteCommand(mq::shell::ID_RUN_SELECTED));
        }
        ASSERT_TRUE(WaitFor([&] { return StateOf(run) == VIGILET_STATE_RUNNING; }));
        // The buttons' states follow the run: "Run" can no longer be pressed.
        ASSERT_TRUE(WaitFor([&] { return !frame->IsCommandEnabled(mq::shell::ID_RUN_SELECTED); }));
        wxUIActionSimulator pointer;
        pointer.MouseMove(c.rest);
        if (c.tooltipOverStopAll) {
            ASSERT_TRUE(WaitFor([&] { return ShownToolTip().Contains(stopAll); }));
            mq::test::Screenshot("ribbon_tooltip_over_stop_all");
        }
        ClickAtOnce(stopAll);
        ASSERT_TRUE(WaitFor([&] { return StateOf(run) == VIGILET_STATE_NONE; }));
        EXPECT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "0"; }));
    }
}
