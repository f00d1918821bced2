// The snapshot archive pane in the main window on the X display: the tree read from a fixture
// archive, a selection passed on to the page view and the information pane (stand-ins here),
// the archive commands, runs that arrive while the program runs, and the column layout file.
#include "ArchiveFixture.h"
#include "ArchiveViews.h"
#include "Bars.h"
#include "ColumnTreeInputKit.h"
#include "CommandTable.h"
#include "FrameFixture.h"
#include "MessageBoxParams.h"
#include "ResultArchiveViewBar.h"
#include "ResultStore.h"
#include "WxText.h"

#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>

#include <algorithm>

using mq::archive::ArchiveItem;
using mq::archive::CArchiveInfoRecord;
using mq::archive::CArchiveResultKey;
using mq::test::WaitFor;

namespace {

// Records every navigation in call order, so the tests read the latest one through back().
// GetInfoRecord hands out its own member by reference, so whatever the code under test writes into
// the record is what the tests see.
class CFakePageView : public mq::archive::IArchivePageView {
public:
    void NavigateToText(const CString& address, const CArchiveResultKey& key) override {
        // Kept as UTF-8 so the tests can compare addresses with the std::string paths built from
        // the fixture folders.
        addresses.push_back(address.ToUtf8());
        keys.push_back(key);
    }
    CArchiveInfoRecord& GetInfoRecord() override { return record; }
    std::vector<std::string> addresses;
    std::vector<CArchiveResultKey> keys;
    CArchiveInfoRecord record;
};

// Keeps every template id it is asked to show, in order. It also keeps a copy of the last record,
// which the tests index by entry: 1 the page path, 2 the date, 3 the id.
class CFakeInfoPane : public mq::archive::IArchiveInfoPane {
public:
    void ShowInfoTemplate(int templateId, const CArchiveInfoRecord* record) override {
        templates.push_back(templateId);
        // A null record is stored as a default-constructed one, so after a group is selected the
        // tests read an empty record rather than the previous result's.
        shown = record ? *record : CArchiveInfoRecord{};
    }
    std::vector<int> templates;
    CArchiveInfoRecord shown;
};

// Dialogs and editors come back empty or false without opening. Message and TrackMenu only record
// what was asked, so the tests can check which questions came up and which menu items were marked.
class CFakeWindows : public IFrameWindows {
public:
    CEditorResult RunEditor(wxWindow*, const CEditorRequest&) override { return {}; }
    std::optional<mq::vigilets::CPageElementsAnswer> RunWebConstructor(wxWindow*, const CString&) override {
        return std::nullopt;
    }
    bool RunSettings(wxWindow*) override { return false; }
    bool ShowVigiletSnapshots(const CString&) override { return false; }
    int Message(UINT id, UINT, UINT, int) override {
        // Only the first argument, the message id, is kept; the tests compare whole sequences such
        // as {493, 494}.
        messages.push_back(static_cast<int>(id));
        return answer;
    }
    int TrackMenu(wxWindow*, wxMenu& menu, const wxPoint&) override {
        // Cleared on each call, so checked describes the last menu opened. The loop turns each wx
        // item id back into its command number, and the 0 return chooses no command.
        checked.clear();
        for (const wxMenuItem* item : menu.GetMenuItems())
            if (item->IsCheckable() && item->IsChecked()) checked.push_back(mq::shell::CommandOfWxId(item->GetId()));
        return 0;
    }
    std::vector<int> messages;
    std::vector<int> checked;
    // Every question is answered IDNO until a test sets IDYES, so restarts and removals are
    // declined by default.
    int answer = IDNO;
};

std::string Text(CMFCColumnTreeCtrlEx& tree, HTREEITEM item) { return tree.GetItemText(item, 0).ToUtf8(); }

// Each test starts with three runs in two task folders: two Alpha runs and one Beta run, each run
// with a single result. Tests that need other settings call Configure before OpenArchive, as they
// all do here.
class ArchiveTreeTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        m_archive = home.Root() + "/archive";
        using archivetest::WriteRun;
        // Only the first run's path is kept. Cutting its last component gives the Alpha task
        // folder, from which the tests build the paths of the second Alpha run.
        m_alphaRun = WriteRun(m_archive, "Alpha (1)", "01-01-2010 10-00-00-000", "Alpha", "{A}", "01/01/2010 10:00:00");
        WriteRun(m_archive, "Alpha (1)", "02-01-2010 10-00-00-000", "Alpha", "{A}", "02/01/2010 10:00:00");
        WriteRun(m_archive, "Beta (2)", "03-01-2010 10-00-00-000", "Beta", "{B}", "03/01/2010 10:00:00");
        // An empty override writes the defaults: grouping 1, sort direction 1, and both the item
        // and the information panels shown.
        Configure({});
    }
    // Overrides replace defaults key by key and the full set is written each time. For example
    // {"ResultArchiveShowInfoPanel","no"} still writes the other four entries unchanged.
    void Configure(std::map<std::string, std::string> values) {
        std::map<std::string, std::string> all = {{"ResultArchivePath", m_archive + "/"},
                                                  {"ResultArchiveGroupingType", "1"},
                                                  {"ResultArchiveSortDirection", "1"},
                                                  {"ResultArchiveShowItemPanel", "yes"},
                                                  {"ResultArchiveShowInfoPanel", "yes"}};
        for (auto& [name, value] : values) all[name] = value;
        WriteSettings(all);
    }
    CMainFrame* OpenArchive() {
        CMainFrame* frame = Open();
        // The frame takes ownership of the windows object. The fixture keeps only a raw pointer to
        // read what the dialogs and menus recorded.
        auto windows = std::make_unique<CFakeWindows>();
        m_pWindows = windows.get();
        frame->SetWindows(std::move(windows));
        // The page view and information pane are fixture members passed by address. Their records
        // are not cleared between OpenArchive calls within one test, so tests that open twice read
        // back() or clear the vectors themselves.
        frame->UseArchiveViews(&m_View, &m_Info);
        m_pPane = frame->GetArchivePane();
        // gtest's ASSERT macros need a function returning void, so this helper can only EXPECT.
        EXPECT_NE(m_pPane, nullptr);
        return frame;
    }
    // Only valid after OpenArchive has set m_pPane.
    CMFCColumnTreeCtrlEx& Tree() { return *m_pPane->GetTree(); }
    std::vector<std::string> Roots() {
        std::vector<std::string> texts;
        for (HTREEITEM item = Tree().GetRootItem(); item; item = Tree().GetNextSiblingItem(item))
            texts.push_back(Text(Tree(), item));
        return texts;
    }
    // Walks root, then run, then result, and returns the first child of the first run that has
    // any. It returns null when no run has children.
    HTREEITEM FirstResult() {
        for (HTREEITEM root = Tree().GetRootItem(); root; root = Tree().GetNextSiblingItem(root))
            for (HTREEITEM run = Tree().GetChildItem(root); run; run = Tree().GetNextSiblingItem(run))
                if (HTREEITEM result = Tree().GetChildItem(run)) return result;
        return nullptr;
    }
    // Result nodes of every run of the tree.
    int CountResults() {
        int count = 0;
        for (HTREEITEM root = Tree().GetRootItem(); root; root = Tree().GetNextSiblingItem(root))
            for (HTREEITEM run = Tree().GetChildItem(root); run; run = Tree().GetNextSiblingItem(run)) {
                // Non-negative item data marks a result node, as the Previous/Next test also
                // checks. A node at run level that carries such data counts once itself, and its
                // children are counted as well.
                if (static_cast<int64_t>(Tree().GetItemData(run)) >= 0) ++count;  // by address
                for (HTREEITEM r = Tree().GetChildItem(run); r; r = Tree().GetNextSiblingItem(r)) ++count;
            }
        return count;
    }
    // This is the address box of view 3, the view that selecting a result switches to.
    std::string ArchiveBox() { return mq::ui::FromWx(m_pFrame->GetAddressCombo(3)->GetValue()).ToUtf8(); }

    std::string m_archive, m_alphaRun;
    CFakePageView m_View;
    CFakeInfoPane m_Info;
    CFakeWindows* m_pWindows = nullptr;
    CResultArchiveViewBar* m_pPane = nullptr;
};

TEST_F(ArchiveTreeTest, AResultShowsItsInformationPageAndPathAGroupShowsNone) {
    OpenArchive();
    // Under grouping 1 and sort direction 1 the task groups come in the order Alpha, Beta.
    EXPECT_EQ(Roots(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(Tree().IsEnabled());
    HTREEITEM result = FirstResult();
    ASSERT_NE(result, nullptr);
    m_pPane->SelectAndShow(result);
    // The first result found belongs to the second Alpha run, dated 02-01-2010, so its page path
    // is that run's folder under the Alpha task folder.
    const std::string path = m_alphaRun.substr(0, m_alphaRun.rfind('/')) + "/02-01-2010 10-00-00-000/page.html";
    ASSERT_FALSE(m_View.addresses.empty());
    EXPECT_EQ(m_View.addresses.back(), path);
    EXPECT_TRUE(m_View.keys.back().IsResult());
    // The key carries the store's current generation, tying the navigation to this load of the
    // store.
    EXPECT_EQ(m_View.keys.back().generation, m_pApp->m_ResultStore.GetGeneration());
    // A result shows template 458 with its path, date and id in entries 1 to 3, while a group
    // below shows 459 with an empty record.
    EXPECT_EQ(m_Info.templates.back(), 458);
    EXPECT_EQ(m_Info.shown[1].ToUtf8(), path);
    EXPECT_EQ(m_Info.shown[2].ToUtf8(), "02/01/2010 10:00:00");
    EXPECT_EQ(m_Info.shown[3].ToUtf8(), "{A}");
    EXPECT_EQ(ArchiveBox(), "http://a.example/") << "the snapshot's web address";
    EXPECT_EQ(m_pFrame->GetStatusBarEx()->GetElementText(CMainFrame::kMessagePane).ToUtf8(), path);
    EXPECT_EQ(m_pFrame->GetCurrentView(), 3);
    EXPECT_TRUE(m_pFrame->IsCommandEnabled(458));
    EXPECT_TRUE(m_pFrame->IsCommandEnabled(460));

    // Selecting a group navigates to a qlres: address instead of a file. It also clears the
    // address box and status pane and disables both commands that were enabled for the result.
    m_pPane->SelectAndShow(Tree().GetRootItem());
    EXPECT_EQ(m_Info.templates.back(), 459);
    EXPECT_TRUE(m_Info.shown[1].IsEmpty());
    EXPECT_FALSE(m_View.keys.back().IsResult());
    EXPECT_EQ(m_View.addresses.back().rfind("qlres:", 0), 0u);
    EXPECT_EQ(ArchiveBox(), "");
    EXPECT_EQ(m_pFrame->GetStatusBarEx()->GetElementText(CMainFrame::kMessagePane).ToUtf8(), "");
    EXPECT_FALSE(m_pFrame->IsCommandEnabled(458));
    EXPECT_FALSE(m_pFrame->IsCommandEnabled(460));

    // "View vigilet snapshots" finds the newest run's first result.
    EXPECT_TRUE(m_pFrame->ShowVigiletSnapshotsInArchive(u"{b}"));
    // The id was written as "{B}" but is looked up as "{b}", so the search matches ids regardless
    // of case. An id no run has gives false.
    EXPECT_NE(m_View.addresses.back().find("Beta (2)"), std::string::npos);
    EXPECT_FALSE(m_pFrame->ShowVigiletSnapshotsInArchive(u"{nobody}"));
}

TEST_F(ArchiveTreeTest, GroupingAndSortingAreStoredAndMarked) {
    OpenArchive();
    struct Case {
        int command;
        const char16_t* setting;
        int value;
    } cases[] = {{223, u"ResultArchiveGroupingType", 0},
                 {475, u"ResultArchiveGroupingType", 2},
                 {222, u"ResultArchiveGroupingType", 1},
                 {472, u"ResultArchiveSortDirection", 0},
                 {470, u"ResultArchiveSortDirection", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(m_pFrame->ExecuteCommand(c.command));
        EXPECT_EQ(m_pApp->GetInt(c.setting), c.value);
        EXPECT_TRUE(m_pFrame->IsCommandChecked(c.command));
        EXPECT_EQ(CountResults(), 3);
    }
    // After the loop grouping is 1 and sort direction is 1, so the commands for value 0 are
    // unchecked: each setting marks only its current value.
    EXPECT_FALSE(m_pFrame->IsCommandChecked(223));
    EXPECT_FALSE(m_pFrame->IsCommandChecked(472));
    m_pFrame->ExecuteCommand(472);
    // Sort direction 0 reverses the roots to Beta, Alpha.
    EXPECT_EQ(Roots(), (std::vector<std::string>{"Beta", "Alpha"}));
    m_pFrame->ExecuteCommand(223);
    // Grouping 0 puts the fixture's 2010 runs under a root named "Older", which comes first.
    EXPECT_EQ(Roots().front(), "Older");
}

TEST_F(ArchiveTreeTest, ColumnCommandsAskForARestart) {
    OpenArchive();
    const int columns = Tree().GetColumnCountEx();
    // The command turns the setting on and asks question 481. The fake answers No, so no restart
    // is requested and the column count stays as it was until a restart or a rebuild.
    m_pFrame->ExecuteCommand(506);
    EXPECT_TRUE(m_pApp->GetBool(u"ResultArchiveGTIDColumn"));
    EXPECT_EQ(m_pWindows->messages, (std::vector<int>{481}));
    EXPECT_FALSE(m_pApp->m_bRestartRequested);
    EXPECT_EQ(Tree().GetColumnCountEx(), columns);
    // The menu shows the settings' marks.
    m_pFrame->ExecuteCommand(503);
    // Unlike the column commands, the second-line setting takes effect at once: the tree drops its
    // two-line option.
    EXPECT_FALSE(m_pApp->GetBool(u"ResultArchiveShowSecondLine"));
    EXPECT_EQ(Tree().GetOptions() & kTreeTwoLines, 0);
    wxCommandEvent menu(wxEVT_MENU, CResultArchiveViewBar::kMenuButton);
    // The event opens the pane's column menu through TrackMenu. The marks must follow the
    // settings, including 506 just turned on and not 503 just turned off.
    m_pPane->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(m_pWindows->checked, (std::vector<int>{504, 505, 506}));
    // Yes asks for the restart and closes the window.
    m_pWindows->answer = IDYES;
    const HWND handle = mq::ui::HandleOf(m_pFrame);
    // With Yes the restart is requested and the frame closes itself, so the wait below polls until
    // the old handle no longer maps to a window.
    m_pFrame->ExecuteCommand(504);
    EXPECT_TRUE(m_pApp->m_bRestartRequested);
    m_pApp->m_bRestartRequested = false;  // no new instance of the test
    EXPECT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    // Cleared because the frame it pointed to is gone.
    m_pFrame = nullptr;
}

TEST_F(ArchiveTreeTest, PanesFollowTheirSettings) {
    // Only the information panel is off; the archive pane itself must still come up shown.
    Configure({{"ResultArchiveShowInfoPanel", "no"}});
    OpenArchive();
    wxAuiManager* aui = wxAuiManager::GetManager(m_pPane);
    ASSERT_NE(aui, nullptr);
    EXPECT_TRUE(aui->GetPane(m_pPane).IsShown());
    EXPECT_FALSE(m_pFrame->IsCommandChecked(468));
    // Raised first so the simulated menu choice reaches this window.
    m_pFrame->Raise();
    // The Views menu entry toggles the pane. Hiding it stores ShowItemPanel as false and unchecks
    // 466, and the second choice shows it again.
    ChooseFromButtonMenu(RowButton(m_pFrame, "Views"), "Web page snapshots archive");
    EXPECT_FALSE(aui->GetPane(m_pPane).IsShown());
    EXPECT_FALSE(m_pApp->GetBool(u"ResultArchiveShowItemPanel"));
    EXPECT_FALSE(m_pFrame->IsCommandChecked(466));
    ChooseFromButtonMenu(RowButton(m_pFrame, "Views"), "Web page snapshots archive");
    EXPECT_TRUE(aui->GetPane(m_pPane).IsShown());
}

TEST_F(ArchiveTreeTest, RefreshWithTheFolderGoneKeepsEverything) {
    OpenArchive();
    const uint64_t generation = m_pApp->m_ResultStore.GetGeneration();
    // With the archive folder renamed away, a refresh must neither bump the store's generation nor
    // empty the tree.
    ASSERT_TRUE(mq::fs::Rename(m_archive, m_archive + ".away"));
    m_pFrame->ExecuteCommand(491);
    EXPECT_EQ(m_pApp->m_ResultStore.GetGeneration(), generation);
    EXPECT_EQ(CountResults(), 3);
    ASSERT_TRUE(mq::fs::Rename(m_archive + ".away", m_archive));
    m_pFrame->ExecuteCommand(491);
    // Once the folder is back, a refresh reloads it under a new generation with the same three
    // results.
    EXPECT_NE(m_pApp->m_ResultStore.GetGeneration(), generation);
    EXPECT_EQ(CountResults(), 3);
}

TEST_F(ArchiveTreeTest, ARunRenamedIntoTheArchiveAppearsOnceInEachGrouping) {
    OpenArchive();
    int n = 0;
    // Each grouping gets a Gamma run with a new folder name, so every pass adds a run rather than
    // rewriting one. For example n becomes 1, giving "01-05-2011 10-00-00-000" in the first pass.
    for (int command : {222, 223, 475}) {
        SCOPED_TRACE(command);
        m_pFrame->ExecuteCommand(command);
        const int before = CountResults();
        archivetest::WriteRun(m_archive, "Gamma (3)", "0" + std::to_string(++n) + "-05-2011 10-00-00-000", "Gamma",
                              "{C}", "01/05/2011 10:00:00");
        // The run appears through the archive watcher while the program runs, not through a
        // command, so the test waits for the count to grow by one.
        EXPECT_TRUE(WaitFor([&] { return CountResults() == before + 1; }));
        // A rebuild right after does not show it twice.
        m_pFrame->ExecuteCommand(command);
        EXPECT_EQ(CountResults(), before + 1);
    }
}

TEST_F(ArchiveTreeTest, RunsArrivingOneAfterAnotherAllAppearInFewerTreeUpdates) {
    CMainFrame* frame = OpenArchive();
    // Runs that arrive closer together than this are shown together.
    frame->SetReportUpdateInterval(2000);
    constexpr int kRuns = 8;
    const int before = CountResults();
    const long updates = frame->GetArchiveUpdates();
    auto filed = [&] {
        // The store's lock is taken before m_Snapshots is read, because runs are filed while the
        // test polls.
        std::lock_guard lock(m_pApp->m_ResultStore.GetLock());
        return m_pApp->m_ResultStore.m_Snapshots.size();
    };
    // Each run arrives once the one before is in the store.
    for (int k = 0; k < kRuns; ++k) {
        // Each run is written only after the previous one is in the store, so the runs arrive one
        // at a time. The days run 10 to 17, each giving its own folder.
        const size_t stored = filed();
        const std::string day = std::to_string(10 + k);
        archivetest::WriteRun(m_archive, "Gamma (3)", day + "-05-2011 10-00-00-000", "Gamma", "{C}",
                              "05/" + day + "/2011 10:00:00");
        ASSERT_TRUE(WaitFor([&] { return filed() > stored; }));
    }
    EXPECT_TRUE(WaitFor([&] { return CountResults() == before + kRuns; }));
    // They came well within one interval: one update shows them, or two should an interval run
    // out between.
    EXPECT_GE(frame->GetArchiveUpdates() - updates, 1);
    // Eight arrivals must cost one or two tree updates, not eight.
    EXPECT_LE(frame->GetArchiveUpdates() - updates, 2);
    const std::vector<std::string> roots = Roots();
    // However many updates there were, all the Gamma runs end up under a single group.
    EXPECT_EQ(std::count(roots.begin(), roots.end(), "Gamma"), 1);
}

TEST_F(ArchiveTreeTest, RemoveAndSaveThroughTheCommands) {
    OpenArchive();
    m_pPane->SelectAndShow(FirstResult());
    // The page path of the selected result, which the save and remove commands act on.
    const std::string page = m_View.addresses.back();
    // Save: onto an existing file, onto the file itself by another path, onto a new file.
    const std::string existing = home.Root() + "/existing.html";
    ASSERT_TRUE(WriteText(existing, "keep"));
    // Each target is paired with the message expected: 497 for an existing file, 496 for the page
    // itself reached through "/./", and none for a new file.
    for (const auto& [target, message] :
         std::vector<std::pair<std::string, int>>{{existing, 497},
                                                  {page.substr(0, page.rfind('/')) + "/./page.html", 496},
                                                  {home.Root() + "/copy.html", 0}}) {
        m_pWindows->messages.clear();
        // The init-capture copies the target into the callback, which stands in for the save
        // dialog by answering with that path.
        m_pFrame->SetArchiveSaveDialog([t = target](const CString&) { return std::optional<CString>(CString(t)); });
        m_pFrame->ExecuteCommand(458);
        EXPECT_EQ(m_pWindows->messages, message ? std::vector<int>{message} : std::vector<int>{}) << target;
    }
    // The existing file keeps its content after message 497, and the new file holds an exact copy
    // of the page.
    EXPECT_EQ(archivetest::ReadText(existing), "keep");
    EXPECT_EQ(archivetest::ReadText(home.Root() + "/copy.html"), archivetest::ReadText(page));

    // Remove: No keeps the file; Yes removes it and the run's folder with it.
    m_pWindows->messages.clear();
    // With the default No, question 493 is asked and the page stays.
    m_pFrame->ExecuteCommand(460);
    EXPECT_EQ(m_pWindows->messages, (std::vector<int>{493}));
    EXPECT_TRUE(mq::fs::Exists(page));
    m_pWindows->answer = IDYES;
    m_pWindows->messages.clear();
    // With Yes, 493 is followed by 494. The run's folder goes too, leaving two of the three
    // results.
    m_pFrame->ExecuteCommand(460);
    EXPECT_EQ(m_pWindows->messages, (std::vector<int>{493, 494}));
    EXPECT_FALSE(mq::fs::Exists(page.substr(0, page.rfind('/'))));
    EXPECT_EQ(CountResults(), 2);
}

TEST_F(ArchiveTreeTest, PreviousAndNextWalkTheResults) {
    OpenArchive();
    m_pFrame->ExecuteCommand(485);  // nothing selected: the first result
    HTREEITEM first = Tree().GetSelectedItem();
    ASSERT_NE(first, nullptr);
    // Non-negative item data shows the selection landed on a result, not a group or run.
    EXPECT_GE(static_cast<int64_t>(Tree().GetItemData(first)), 0);
    m_pFrame->ExecuteCommand(484);  // the first result: stays
    EXPECT_EQ(Tree().GetSelectedItem(), first);
    // Two more steps from the first of the three results reach the last, which is in the Beta run;
    // a further step stays there.
    m_pFrame->ExecuteCommand(485);
    m_pFrame->ExecuteCommand(485);
    HTREEITEM last = Tree().GetSelectedItem();
    m_pFrame->ExecuteCommand(485);  // the last result: stays
    EXPECT_EQ(Tree().GetSelectedItem(), last);
    EXPECT_NE(m_View.addresses.back().find("Beta (2)"), std::string::npos);
    // Command 484 stays enabled at the last result, since a step back is still possible.
    EXPECT_TRUE(m_pFrame->IsCommandEnabled(484));
}

TEST_F(ArchiveTreeTest, AMissingOrDamagedLayoutFileGivesTheDefaultColumns) {
    // The empty string writes no file, so the first pass covers a missing layout file. The second
    // pass overwrites the file with truncated XML.
    for (const char* content : {"", "<TreeSettings><Columns><Column id="}) {
        SCOPED_TRACE(content);
        if (*content) {
            ASSERT_TRUE(WriteText(m_data + "result_tree_settings.xml", content));
        }
        OpenArchive();
        // The defaults are three columns, short text at 1 and date at 2, with no id column (-1).
        ASSERT_EQ(Tree().GetColumnCountEx(), 3);
        EXPECT_EQ(m_pPane->GetShortTextColumn(), 1);
        EXPECT_EQ(m_pPane->GetDateColumn(), 2);
        EXPECT_EQ(m_pPane->GetIdColumn(), -1);
        HTREEITEM result = FirstResult();
        EXPECT_EQ(Tree().GetItemText(result, 2).ToUtf8(), "02/01/2010 10:00:00");
        // Closing writes the layout back, so the first pass leaves a valid file that the second
        // pass then replaces with damaged content.
        Close();
        // The columns were written back on closing.
        EXPECT_NE(archivetest::ReadText(m_data + "result_tree_settings.xml").find("Short text"), std::string::npos);
    }
}

}  // namespace

namespace {

TEST_F(ArchiveTreeTest, ThePaneOpensWideEnoughForItsDefaultColumns) {
    // No layout file, as at a first start: the default columns show whole, the Date column not
    // cut off by the pane's edge.
    OpenArchive();
    ASSERT_EQ(Tree().GetColumnCountEx(), 3);
    const int columns = Tree().GetColumnWidths().TotalWidth();
    // The pane's final width is only known once layout settles, so the test waits. On failure it
    // reports the tree, column and window widths.
    EXPECT_TRUE(mq::test::WaitFor([&] { return Tree().GetClientSize().x >= columns; }))
        << "the tree is " << Tree().GetClientSize().x << " wide, its columns " << columns << ", the window "
        << m_pFrame->GetSize().x;
}

// At their first widths the "Short text" and "Date" columns show their titles whole with the sort
// arrow, and the date column the longest date and time (2 pixels in from either side of its cell),
// in the tree's own font.
TEST_F(ArchiveTreeTest, TheColumnsShowTheirTitlesAndADateWholeAtTheirFirstWidths) {
    OpenArchive();
    ASSERT_EQ(Tree().GetColumnCountEx(), 3);
    // The header widths are only meaningful once the tree is on screen and the date column reports
    // a positive available width.
    ASSERT_TRUE(
        WaitFor([&] { return Tree().IsShownOnScreen() && HeaderWidthWithArrow(Tree().GetColumn(2)).second > 0; }));
    for (unsigned k : {1u, 2u}) {
        wxDataViewColumn* column = Tree().GetColumn(k);
        // The first value of the pair must not exceed the second, or the title with its arrow is
        // cut.
        const auto [asked, has] = HeaderWidthWithArrow(column);
        EXPECT_LE(asked, has) << column->GetTitle() << " is cut";
    }
    Tree().EnsureVisible(FirstResult());
    const wxDataViewItem item = CColumnTreeCtrl::ToItem(FirstResult());
    // The result row must be laid out before its date cell has a width.
    ASSERT_TRUE(WaitFor([&] { return Tree().GetItemRect(item, Tree().GetColumn(2)).width > 0; }));
    wxClientDC dc(&Tree());
    dc.SetFont(Tree().GetFont());
    // A sample date and time measured in the tree's font. With 2 pixels on each side, for example,
    // a 130-pixel text needs a cell of at least 134.
    const int text = dc.GetTextExtent("12/31/2026 23:59:59").x;
    EXPECT_LE(2 + text + 2, Tree().GetItemRect(item, Tree().GetColumn(2)).width) << "the date is cut";
    mq::test::Screenshot("archive_tree_columns");
}

TEST_F(ArchiveTreeTest, AColumnHiddenWithoutARestartIsGoneAtTheNextRebuild) {
    Configure({{"ResultArchiveGTIDColumn", "yes"}});
    OpenArchive();
    // With the GTID column on there are four columns.
    ASSERT_EQ(Tree().GetColumnCountEx(), 4);
    m_pFrame->ExecuteCommand(505);  // Date off, no restart
    // Turning the date column off without a restart leaves the four columns in place until the
    // tree is rebuilt.
    EXPECT_EQ(Tree().GetColumnCountEx(), 4);
    // Command 222 rebuilds with grouping 1, the grouping already in use.
    m_pFrame->ExecuteCommand(222);  // a rebuild with columns
    ASSERT_EQ(Tree().GetColumnCountEx(), 3);
    EXPECT_EQ(m_pPane->GetDateColumn(), -1);
    EXPECT_EQ(m_pPane->GetIdColumn(), 2);
    // The Id column took the Date column's place: no date is written into it.
    HTREEITEM run = Tree().GetChildItem(Tree().GetRootItem());
    // After the rebuild column 2 is the id column. Run and result rows leave it blank, and only
    // the group row shows its id "{A}".
    EXPECT_EQ(Tree().GetItemText(run, 2).ToUtf8(), "");
    EXPECT_EQ(Tree().GetItemText(Tree().GetChildItem(run), 2).ToUtf8(), "");
    EXPECT_EQ(Tree().GetItemText(Tree().GetRootItem(), 2).ToUtf8(), "{A}");
}

}  // namespace

namespace {

TEST_F(ArchiveTreeTest, TheFirstRowAnswersAClickAtItsTopAndItsExpander) {
    OpenArchive();
    CMFCColumnTreeCtrlEx& tree = Tree();
    const HTREEITEM first = tree.GetRootItem();
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(tree.IsItemExpanded(first));
    const wxRect cell = mq::test::WaitForTreeCell(tree, first);
    // A click 1 pixel below the row's top edge, 10 pixels into the cell. It must select the row,
    // and a group shows template 459.
    mq::test::ClickTreeAt(tree, wxPoint(cell.x + 10, cell.y + 1));
    EXPECT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == first; }, 20000)) << "the row's top selects it";
    EXPECT_EQ(m_Info.templates.back(), 459) << "a group: no information";
    // A click at the top of the expander must expand the row. The 20000 ms timeouts allow for a
    // slow display.
    mq::test::ClickTreeAt(tree, mq::test::RootExpanderTop(cell));
    EXPECT_TRUE(WaitFor([&] { return tree.IsItemExpanded(first); }, 20000)) << "the expander's top opens it";
    EXPECT_TRUE(WaitFor([&] { return tree.FocusRingsDrawn() > 0; })) << "the focused row shows its ring";
    mq::test::ScreenPicture("archive_tree_focused_row");
}

TEST_F(ArchiveTreeTest, EveryGroupingAndSortFromTheRibbonShowsEachRowOnce) {
    // One result of this run has no file: its address gets no node.
    const std::string run = m_archive + "/Delta (4)/04-01-2010 10-00-00-000";
    ASSERT_TRUE(mq::fs::MakeDirectories(run));
    ASSERT_TRUE(WriteText(run + "/page.html", "<p>page</p>"));
    ASSERT_TRUE(WriteText(run + "/Delta.ql_info", archivetest::InfoXml("Delta", "{D}", "04/01/2010 10:00:00",
                                                                       {{"page.html", "http://d.example/"},
                                                                        {"gone.html", "http://gone.example/"}})));
    // The ribbon opens on category 3, so the clicks below reach the archive commands directly.
    Configure({{"RibbonCategory", "3"}});
    OpenArchive();
    ASSERT_EQ(m_pFrame->GetCurrentView(), 3);
    const struct {
        int command;
        const char16_t* setting;
        int value;
    } commands[] = {{475, u"ResultArchiveGroupingType", 2},  {472, u"ResultArchiveSortDirection", 0},
                    {470, u"ResultArchiveSortDirection", 1}, {223, u"ResultArchiveGroupingType", 0},
                    {472, u"ResultArchiveSortDirection", 0}, {222, u"ResultArchiveGroupingType", 1},
                    {470, u"ResultArchiveSortDirection", 1}, {475, u"ResultArchiveGroupingType", 2},
                    {475, u"ResultArchiveGroupingType", 2},  {472, u"ResultArchiveSortDirection", 0}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        // A row the rebuild takes away with everything else.
        const HTREEITEM marker = Tree().InsertItem(u"marker\t");
        ClickRibbonCommand(*m_pFrame, c.command);
        ASSERT_TRUE(WaitFor([&] { return !Tree().IsValidItem(marker); })) << "the click rebuilt the tree";
        mq::test::Pump(100);
        EXPECT_EQ(m_pApp->GetInt(c.setting), c.value);
        // Every row the store holds must be on screen exactly once after the rebuild.
        EXPECT_EQ(mq::test::TreeRowsInView(Tree()), mq::test::TreeRowsInStore(Tree()));
        // Grouping 2 makes page addresses the roots. The missing gone.html gives no root and
        // Delta's page address gives one.
        if (m_pApp->GetInt(u"ResultArchiveGroupingType") == 2) {
            const std::vector<std::string> roots = Roots();
            EXPECT_EQ(std::count(roots.begin(), roots.end(), "http://gone.example/"), 0);
            EXPECT_EQ(std::count(roots.begin(), roots.end(), "http://d.example/"), 1);
        }
        // The three fixture results plus Delta's one existing page.
        EXPECT_EQ(CountResults(), 4);
    }
    mq::test::ScreenPicture("archive_tree_by_address");
}

}  // namespace

namespace {

TEST_F(ArchiveTreeTest, TwoLineRowsShowTheGroupsWholeAndAnswerAClickOnTheirSecondLine) {
    const std::string run = m_archive + "/My Quorrel demo page (5)/05-01-2010 10-00-00-000";
    ASSERT_TRUE(mq::fs::MakeDirectories(run));
    ASSERT_TRUE(WriteText(run + "/page.html", "<p>page</p>"));
    ASSERT_TRUE(
        WriteText(run + "/demo.ql_info",
                  "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
                  "<TaskResult date=\"05/01/2010 10:00:00\" gtid=\"{E}\" name=\"My Quorrel demo page\" "
                  "success=\"yes\" shown=\"no\"><File type=\"Html\" name=\"Demo page\" param=\"http://e.example/\" "
                  "filename=\"page.html\" shorttext=\"Prices went down on the first page\" />"
                  "</TaskResult>\n"));
    // Grouping 0, with the new run's result carrying a short text so that rows have a second line.
    Configure({{"ResultArchiveGroupingType", "0"}});
    OpenArchive();
    CMFCColumnTreeCtrlEx& tree = Tree();
    // The two-line option comes from the default settings.
    ASSERT_NE(tree.GetOptions() & kTreeTwoLines, 0);
    // The default columns give the groups' names room in the first column.
    wxFont bold = tree.GetFont();
    bold.MakeBold();
    for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
        const wxRect cell = mq::test::WaitForTreeCell(tree, root);
        int text = 0, height = 0;
        tree.GetTextExtent(mq::ui::ToWx(tree.GetItemText(root, 0)), &text, &height, nullptr, nullptr, &bold);
        // The bold group name, after the cell's left offset plus a fixed 16, 4 and 2 pixels, must
        // fit within the first column's width.
        EXPECT_LE(cell.x + 16 + 4 + 2 + text, tree.GetColumnWidths().Width(0)) << Text(tree, root);
    }
    // The second row, on its second line.
    const HTREEITEM second = tree.GetNextSiblingItem(tree.GetRootItem());
    const wxRect cell = mq::test::WaitForTreeCell(tree, second);
    ASSERT_GE(cell.height, 2 * tree.GetCharHeight());
    // The click lands 3 pixels above the bottom of the row, on its second line, and must still
    // select that row.
    mq::test::ClickTreeAt(tree, wxPoint(cell.x + 10, cell.y + cell.height - 3));
    EXPECT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == second; }, 20000)) << Text(tree, second);
    HTREEITEM older = tree.GetRootItem();
    while (tree.GetNextSiblingItem(older)) older = tree.GetNextSiblingItem(older);
    tree.Expand(older, TVE_EXPAND);
    for (HTREEITEM run = tree.GetChildItem(older); run; run = tree.GetNextSiblingItem(run)) {
        tree.Expand(run, TVE_EXPAND);
        // A vigilet's name has room too, a level further in.
        tree.EnsureVisible(run);
        const wxRect runCell = mq::test::WaitForTreeCell(tree, run);
        CString name, count;
        // The first column's full text holds a name and a count. Only the name is measured here,
        // in the regular font.
        mq::ui::SplitFirstColumn(tree.GetItemFullText(run), name, count);
        EXPECT_LE(runCell.x + 16 + 4 + 2 + tree.GetTextExtent(mq::ui::ToWx(name)).x, tree.GetColumnWidths().Width(0))
            << name.ToUtf8();
    }
    // The newest run (the demo page) with its result, whose short text wraps.
    tree.EnsureVisible(tree.GetChildItem(tree.GetChildItem(older)));
    mq::test::ScreenPicture("archive_tree_two_lines");
}

}  // namespace

namespace {

// The ribbon's own hit test of its tabs, to find where a tab is.
class CRibbonTabs : public wxRibbonBar {
public:
    // HitTestTabs is a protected member of wxRibbonBar; the cast to this subclass, which adds no
    // data, makes it callable. The scan covers the top 60 pixels, 3 apart vertically and 4 apart
    // horizontally, and stops at the first point inside the wanted tab. The returned point is
    // moved a little further into the tab.
    static bool Find(wxRibbonBar* ribbon, int page, wxPoint& at) {
        for (int y = 2; y < 60; y += 3)
            for (int x = 2; x < ribbon->GetClientSize().x; x += 4) {
                int index = -1;
                if (static_cast<CRibbonTabs*>(ribbon)->HitTestTabs(wxPoint(x, y), &index) && index == page) {
                    at = wxPoint(x + 8, y + 3);
                    return true;
                }
            }
        return false;
    }
};

TEST_F(ArchiveTreeTest, SwitchingToTheArchivedPagesSelectsTheTreesItemAgain) {
    OpenArchive();
    const HTREEITEM result = FirstResult();
    ASSERT_NE(result, nullptr);
    m_pPane->SelectAndShow(result);
    ASSERT_EQ(m_pFrame->GetCurrentView(), 3);
    const std::string page = m_View.addresses.back();
    // Selecting the result switched to view 3 and navigated exactly once, not again because of the
    // switch.
    EXPECT_EQ(m_View.addresses.size(), 1u) << "the page opened once, with the switch it asked for";
    // After switching away the records are cleared, so anything recorded from here on comes from
    // switching back.
    m_pFrame->SelectMainView(0);
    m_View.addresses.clear();
    m_Info.templates.clear();

    wxRibbonBar* ribbon = m_pFrame->GetRibbon();
    const auto& pages = m_pFrame->GetRibbonPages();
    // The index of the ribbon page whose view is 3 is the tab index HitTestTabs reports.
    const int archivePage = static_cast<int>(
        std::find_if(pages.begin(), pages.end(), [](const auto& p) { return p.view == 3; }) - pages.begin());
    wxPoint tab;
    ASSERT_TRUE(CRibbonTabs::Find(ribbon, archivePage, tab));
    wxUIActionSimulator sim;
    sim.MouseMove(ribbon->ClientToScreen(tab));
    mq::test::Pump(50);
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetCurrentView() == 3; }));
    EXPECT_TRUE(WaitFor([&] { return !m_View.addresses.empty(); })) << "the selection was made again";
    // Switching back must reselect the same row and navigate once, to the same page, with the
    // result's template and address.
    EXPECT_EQ(m_View.addresses, std::vector<std::string>{page});
    EXPECT_EQ(Tree().GetSelectedItem(), result);
    ASSERT_FALSE(m_Info.templates.empty());
    EXPECT_EQ(m_Info.templates.back(), 458);
    EXPECT_EQ(ArchiveBox(), "http://a.example/");
}

}  // namespace

namespace {

// The pane's caption and its sash, in screen coordinates, from the pane's window and the dock's
// metrics.
wxPoint PaneCloseButton(wxAuiManager& aui, wxWindow* pane) {
    // The caption sits above the pane's window. The point is half a button in from the right edge
    // and half a caption above the window's top.
    const wxRect rect = pane->GetScreenRect();
    const int caption = aui.GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
    const int button = aui.GetArtProvider()->GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE);
    return wxPoint(rect.GetRight() - button / 2, rect.y - caption / 2);
}
wxPoint DockSash(wxAuiManager& aui, wxWindow* pane) {
    // The sash lies to the right of the pane, past its border, and the point targets the sash's
    // middle at half the pane's height.
    const wxRect rect = pane->GetScreenRect();
    const int border = aui.GetArtProvider()->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    const int sash = aui.GetArtProvider()->GetMetric(wxAUI_DOCKART_SASH_SIZE);
    return wxPoint(rect.GetRight() + 1 + border + sash / 2, rect.y + rect.height / 2);
}

TEST_F(ArchiveTreeTest, ThePaneComesBackAsTheUserLeftIt) {
    // Each way of closing the pane, after the user dragged its edge wider or narrower; each time
    // its item in the Views menu brings it back.
    const struct {
        const char* name;
        int drag;
        bool infoShown;
        bool closeButton;
    } cases[] = {
        {"wider, closed from the Views menu", 90, true, false},
        {"wider, closed by its button", 90, true, true},
        {"narrower, closed by its button", -40, true, true},
        {"wider, alone in the dock, closed by its button", 90, false, true},
        {"wider, alone in the dock, closed from the Views menu", 90, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own settings and opens a new frame, which the Close at the end of
        // the loop disposes of.
        Configure({{"ResultArchiveShowInfoPanel", c.infoShown ? "yes" : "no"}});
        CMainFrame* frame = OpenArchive();
        frame->Raise();
        wxAuiManager* aui = wxAuiManager::GetManager(m_pPane);
        ASSERT_NE(aui, nullptr);
        // The pane must be on screen and wider than 300 pixels, so the drag below has room in
        // either direction.
        ASSERT_TRUE(WaitFor([&] { return m_pPane->IsShownOnScreen() && m_pPane->GetSize().x > 300; }));
        mq::test::Pump(100);
        ASSERT_EQ(Tree().GetColumnCountEx(), 3);
        const int before = m_pPane->GetSize().x;

        // The user drags the pane's edge.
        wxUIActionSimulator mouse;
        const wxPoint sash = DockSash(*aui, m_pPane);
        mouse.MouseMove(sash);
        mq::test::Pump(50);
        mouse.MouseDown();
        mq::test::Pump(50);
        for (int step = 1; step <= 4; ++step) {
            // Four moves of a quarter of the drag each. For 90 pixels that gives 22, 45, 67 and
            // 90, so the dock sees a gradual drag.
            mouse.MouseMove(sash + wxPoint(c.drag * step / 4, 0));
            mq::test::Pump(30);
        }
        mouse.MouseUp();
        // The dock may settle a few pixels off, so the new width only has to be within 3 of the
        // intended one.
        ASSERT_TRUE(WaitFor([&] { return std::abs(m_pPane->GetSize().x - (before + c.drag)) <= 3; }))
            << "the pane is " << m_pPane->GetSize().x << " wide, was " << before;
        mq::test::Pump(100);
        // The width and column widths are taken after the drag has settled, and must both come
        // back unchanged.
        const int width = m_pPane->GetSize().x;
        const std::vector<int> columns = Tree().GetColumnWidths().Widths();

        if (c.closeButton) {
            mouse.MouseMove(PaneCloseButton(*aui, m_pPane));
            mq::test::Pump(50);
            mouse.MouseClick();
        } else {
            ChooseFromButtonMenu(RowButton(frame, "Views"), "Web page snapshots archive");
        }
        ASSERT_TRUE(WaitFor([&] { return !aui->GetPane(m_pPane).IsShown() && !m_pPane->IsShownOnScreen(); }));
        // Either way of closing must store the pane as hidden.
        EXPECT_FALSE(m_pApp->GetBool(u"ResultArchiveShowItemPanel"));
        mq::test::Pump(100);

        ChooseFromButtonMenu(RowButton(frame, "Views"), "Web page snapshots archive");
        ASSERT_TRUE(WaitFor([&] { return m_pPane->IsShownOnScreen(); }));
        mq::test::Pump(200);
        EXPECT_EQ(m_pPane->GetSize().x, width) << "the pane was " << width << " wide";
        EXPECT_EQ(Tree().GetColumnCountEx(), 3);
        EXPECT_EQ(Tree().GetColumnWidths().Widths(), columns);
        // Only a widened pane is checked for room: its client area must hold every column's width.
        if (c.drag > 0) {
            const int total = Tree().GetColumnWidths().TotalWidth();
            EXPECT_GE(Tree().GetClientSize().x, total) << "the Date column shows whole";
        }
        mq::test::ScreenPicture("archive_pane_shown_again");
        Close();
    }
}

}  // namespace

namespace {

// A click on a snapshot in the vigilet list's view switches to the archived page, whose address
// bar comes up over the page: the tree stays where it was, the row still under the pointer.
TEST_F(ArchiveTreeTest, AClickThatSwitchesToTheArchivedPageKeepsTheRowUnderThePointer) {
    CMainFrame* frame = OpenArchive();
    frame->Raise();
    const HTREEITEM result = FirstResult();
    ASSERT_NE(result, nullptr);
    // Both ancestors are expanded so the result's row exists on screen to be clicked.
    Tree().Expand(Tree().GetParentItem(Tree().GetParentItem(result)), TVE_EXPAND);
    Tree().Expand(Tree().GetParentItem(result), TVE_EXPAND);
    // The click starts from view 0, so it also switches to the archived page.
    frame->SelectMainView(0);
    const wxRect cell = mq::test::WaitForTreeCell(Tree(), result);
    mq::test::Pump(100);
    // The pointer goes to the middle of the row's height, 10 pixels into the cell. The row's
    // screen top is kept to compare after the switch.
    const wxPoint point = Tree().ClientToScreen(wxPoint(cell.x + 10, cell.y + cell.height / 2));
    const int top = Tree().ClientToScreen(cell.GetPosition()).y;

    wxUIActionSimulator mouse;
    mouse.MouseMove(point);
    mq::test::Pump(50);
    mouse.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return frame->GetCurrentView() == 3 && Tree().GetSelectedItem() == result; }));
    // The address bar appears after the switch. The row is measured only once the bar is on screen
    // and has had time to lay out.
    ASSERT_TRUE(WaitFor([&] { return frame->GetAddressCombo(3)->IsShownOnScreen(); }));
    mq::test::Pump(200);
    const wxRect after = mq::test::TreeCell(Tree(), result);
    EXPECT_EQ(Tree().ClientToScreen(after.GetPosition()).y, top) << "the row moved under the pointer";
    // The row keeps its screen position and still holds the point that was clicked.
    EXPECT_TRUE(after.Contains(Tree().ScreenToClient(point)));
    // The address bar stands over the archived page, its box as wide as the page allows.
    const wxRect box = frame->GetAddressCombo(3)->GetScreenRect();
    const wxRect page = frame->GetMainView(3)->GetScreenRect();
    // The address box lies within the page's left and right edges and takes more than half the
    // page's width.
    EXPECT_GE(box.x, page.x);
    EXPECT_LE(box.GetRight(), page.GetRight());
    EXPECT_GT(box.width, page.width / 2);
    mq::test::ScreenPicture("archive_tree_after_switch");
}

}  // namespace
