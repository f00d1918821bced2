// What the information pane and the message pane show of the vigilet chosen in the list, driven
// by the pointer and the keys: the copy after Duplicate, "No information" once every row is
// removed through the real question, and a hand-written vigilet whose name is one word of 10 MB,
// whose row shows its fields cut and whose editor shows the name as far as its maximum allows.
#include "BoxTypist.h"
#include "ColumnTreeInputKit.h"
#include "FrameFixture.h"
#include "InfoPaneKit.h"
#include "RibbonKeyboard.h"
#include "TaskEditor.h"
#include "TaskView.h"
#include "XDialogTemplate.h"

#include <gtest/gtest.h>
#include <wx/propgrid/propgrid.h>
#include <wx/ribbon/bar.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <set>
#include <string>
#include <vector>

using mq::test::Pump;
using mq::test::WaitFor;

namespace {

class ChosenVigiletTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        mq::test::PrepareWebKitForXvfb();
        WriteSettings({{"AnalyzeTaskPeriodSec", "3600"}, {"ResultArchiveShowInfoPanel", "yes"}});
    }
    CMainFrame* OpenWithPane() {
        CMainFrame* frame = Open();
        EXPECT_NE(frame->GetInfoPanel(), nullptr);
        frame->Raise();
        EXPECT_TRUE(WaitFor([&] { return frame->IsActive(); }));
        Pump(100);
        return frame;
    }
    CTaskView& View() { return *m_pFrame->GetTaskView(); }
    int RowOf(const std::string& path) { return View().Model().RowOfPath(CString(path)); }
    // The runs started with the window have ended, each with its result.
    bool RunsEnded(size_t vigilets) {
        return WaitFor([&] {
            if (View().CountRunning() != 0 || View().GetList()->GetItemCount() != static_cast<int>(vigilets))
                return false;
            std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
            for (const CTaskListEntry& entry : m_pApp->m_TaskModel.GetTaskList())
                if (!entry.m_bDeleted && entry.m_nResultCount < 1) return false;
            return true;
        });
    }
    // A click on a row's name, as a user chooses a vigilet.
    void ClickRow(int row) {
        CTaskListCtrl* list = View().GetList();
        wxRect cell;
        ASSERT_TRUE(list->GetCellRect(row, 1, 0, cell));
        wxUIActionSimulator input;
        input.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)));
        Pump(50);
        input.MouseClick();
    }
    std::string Pane() { return InfoPaneText(*m_pFrame); }
    // Waits until the pane shows `text`; Shown() is then what it showed (a page of megabytes may
    // not be read again in time).
    bool PaneShows(const std::string& text) {
        return WaitFor([&] { return (m_strShown = Pane()).find(text) != std::string::npos; });
    }
    // The start of what the pane showed last, for messages.
    std::string Shown() const { return m_strShown.substr(0, 300); }

    std::string m_strShown;
    std::string Message() { return PaneText(CMainFrame::kMessagePane).ToStdString(wxConvUTF8); }
};

}  // namespace

// Duplicate on the ribbon copies the chosen vigilet and chooses the copy: the information pane
// describes the copy and the message pane names its file, also once the pointer has left the
// ribbon.
TEST_F(ChosenVigiletTest, AfterDuplicateThePaneAndTheStatusBarShowTheCopy) {
    AddVigilet("Alpha", "fake:ok");
    const std::string beta = AddVigilet("Beta", "fake:ok");
    CMainFrame* frame = OpenWithPane();
    ASSERT_TRUE(RunsEnded(2));
    ClickRow(RowOf(beta));
    ASSERT_TRUE(PaneShows("Name: Beta Filename: " + beta)) << Shown();
    EXPECT_EQ(Message(), beta);

    AwaitNextInfoPage(*frame);
    ClickRibbonCommand(*frame, mq::shell::ID_DUPLICATE_VIGILET);
    ASSERT_TRUE(WaitFor([&] { return View().GetList()->GetItemCount() == 3 && View().GetFocusedRow() >= 0; }));
    const std::string copy = View().Model().PathOf(View().GetFocusedRow()).ToUtf8();
    ASSERT_NE(copy, beta);
    EXPECT_EQ(View().GetSelectedRows(), std::vector<int>{RowOf(copy)});
    EXPECT_TRUE(PaneShows("Name: Beta 001 Filename: " + copy)) << Shown();
    EXPECT_TRUE(WaitFor([&] { return Message() == copy; })) << Message();

    // Off the ribbon, onto the empty part of the list: the message pane still names the copy.
    CTaskListCtrl* list = View().GetList();
    wxUIActionSimulator pointer;
    pointer.MouseMove(list->ClientToScreen(wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y - 10)));
    Pump(300);
    EXPECT_EQ(Message(), copy);
    mq::test::Screenshot("information_after_duplicate");

    // To the browser's page of the ribbon, whose view says its address there, and back, from the
    // keyboard: the message pane names the copy again.
    wxUIActionSimulator keys;
    keys.Char(WXK_F10);
    ASSERT_TRUE(WaitFor([&] { return frame->GetRibbonKeyboard()->IsOnTab(); }));
    while (frame->GetCurrentView() != 1 &&
           frame->GetRibbon()->GetActivePage() + 1 < int(frame->GetRibbon()->GetPageCount())) {
        const int page = frame->GetRibbon()->GetActivePage();
        keys.Char(WXK_RIGHT);
        ASSERT_TRUE(WaitFor([&] { return frame->GetRibbon()->GetActivePage() == page + 1; }));
    }
    ASSERT_EQ(frame->GetCurrentView(), 1);
    EXPECT_TRUE(WaitFor([&] { return Message() != copy; })) << Message();
    while (frame->GetCurrentView() != 0) {
        const int page = frame->GetRibbon()->GetActivePage();
        keys.Char(WXK_LEFT);
        ASSERT_TRUE(WaitFor([&] { return frame->GetRibbon()->GetActivePage() == page - 1; }));
    }
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return Message() == copy; })) << Message();
    EXPECT_TRUE(PaneShows("Name: Beta 001 Filename: " + copy)) << Shown();
}

// Delete, answered Yes in the real question, on each row in turn: the pane follows the row that
// takes the removed one's place, and once the list is empty it says "No information" and the
// message pane "Ready".
TEST_F(ChosenVigiletTest, RemovingEveryRowLeavesNoInformation) {
    const std::vector<std::string> paths = {AddVigilet("Alpha", "fake:ok"), AddVigilet("Beta", "fake:ok"),
                                            AddVigilet("Gamma", "fake:ok")};
    CMainFrame* frame = OpenWithPane();
    ASSERT_TRUE(RunsEnded(paths.size()));
    ClickRow(0);
    ASSERT_TRUE(PaneShows("Name: Alpha")) << Shown();
    wxUIActionSimulator keys;
    for (size_t n = 0; n < paths.size(); ++n) {
        AwaitNextInfoPage(*frame);
        {
            CBoxTypist typist({WXK_TAB, WXK_RETURN}, wxMOD_SHIFT);  // from No back to Yes, and press it
            keys.Char(WXK_DELETE);
            ASSERT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); })) << n;
        }
        ASSERT_TRUE(WaitFor([&] { return !mq::fs::Exists(paths[n]); })) << n;
        ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(View().GetList()); })) << n;
        if (n + 1 < paths.size()) {
            EXPECT_TRUE(PaneShows("Filename: " + paths[n + 1])) << Shown();
            EXPECT_TRUE(WaitFor([&] { return Message() == paths[n + 1]; })) << Message();
        }
    }
    EXPECT_EQ(View().GetList()->GetItemCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return (m_strShown = Pane()) == "No information"; })) << Shown();
    EXPECT_TRUE(WaitFor([&] { return Message() == "Ready"; })) << Message();
    mq::test::Screenshot("information_after_removing_every_row");
}

namespace {

// A vigilet file written as by hand: the Global parameters with `name`, to run on 1 January 2099,
// and one download item.
void WriteVigilet(const std::string& path, const CString& name) {
    std::mutex lock;
    CTaskBase model(lock);
    const int global = model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    ASSERT_TRUE(model.CreateGlobalParametersItem(global, name, u"Watches one page.", u"", u"01/01/2099 08:00:00", u"",
                                                 u"Normal", u"Once only", CString(path), u"Stop vigilet execution",
                                                 u""));
    const int download = model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE);
    const CParamDataMap params{{1, MakeParam(PARAM_ID_URL, PARAM_TYPE_WEBURL, u"URL", u"fake:ok")},
                               {2, MakeParam(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Name", u"Page")}};
    ASSERT_TRUE(model.SetTaskItemParameters(download, params, u"Download", u""));
    ASSERT_TRUE(CTaskBase::SaveVigiletFile(CString(path), model.GetTaskItems()));
}

// The modal vigilet editor on screen now, or null.
CTaskEditor* ShownEditor() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* editor = dynamic_cast<CTaskEditor*>(window);
        if (editor && editor->IsModal() && editor->IsShownOnScreen()) return editor;
    }
    return nullptr;
}

wxPGProperty* PropertyOf(wxPropertyGrid* grid, int paramId) {
    for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
        if (!(*it)->IsCategory() && GetPropertyId(*it) == paramId) return *it;
    }
    return nullptr;
}

}  // namespace

// A name of one word of 10 MB: its row shows its fields in the pane, the name cut, and another row
// is chosen after it as usual; "Change" opens it in the editor with the name cut to its maximum of
// 255 in the grid and the tree, the tree's text right of its icon; Save without a change to the
// name keeps the whole name in the file.
TEST_F(ChosenVigiletTest, ATenMegabyteNamesRowShowsItsFieldsAndTheEditorItsNameCut) {
    const std::string alpha = AddVigilet("Alpha", "fake:ok");
    const std::string path = m_vigilets + "Long.ql_vigilet";
    const CString name(std::u16string(10u << 20, u'W'));
    WriteVigilet(path, name);
    m_List.UpdateVigiletListEntry(CString(path));
    ASSERT_TRUE(m_List.SaveVigiletList(CString(m_data + "vigilet_list.xml")));
    CMainFrame* frame = OpenWithPane();
    ASSERT_TRUE(WaitFor([&] { return RowOf(path) >= 0 && RowOf(alpha) >= 0 && View().CountRunning() == 0; }));
    mq::vigilets::CCell id;
    View().Model().Cell(RowOf(path), mq::vigilets::COLUMN_ID, id);
    ASSERT_EQ(id.text.GetLength(), 38);

    // The pane: every field, the name cut.
    ClickRow(RowOf(path));
    ASSERT_TRUE(PaneShows("Filename: " + path)) << Shown();
    const std::string shown = m_strShown;
    EXPECT_EQ(shown.rfind("Name: WWWWWWWWWW", 0), 0u) << Shown();
    EXPECT_LT(shown.size(), 20000u) << "the name is not cut";
    const std::vector<std::string> fields = {"Created: ", "Last run: ", "Next run: ", "Id: " + id.text.ToUtf8(),
                                             "Watches one page."};
    for (const std::string& field : fields) EXPECT_NE(shown.find(field), std::string::npos) << field;
    EXPECT_EQ(Message(), path);
    mq::test::Screenshot("information_long_name");
    // Another row answers as usual after it.
    ClickRow(RowOf(alpha));
    EXPECT_TRUE(PaneShows("Name: Alpha Filename: " + alpha)) << Shown();
    ClickRow(RowOf(path));
    ASSERT_TRUE(PaneShows("Filename: " + path)) << Shown();

    // "Change": the editor with the name as far as its maximum allows.
    bool looked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CTaskEditor* editor = ShownEditor();
        if (!editor || looked) return;
        timer.Stop();
        looked = true;
        wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
        CMFCColumnTreeCtrlEx* tree = editor->GetItemsView()->GetTree();
        const auto filled = [&] {
            wxPGProperty* property = PropertyOf(grid, PARAM_ID_NAME);
            return property && property->IsVisible() && editor->Commands().GetRootNode() &&
                   tree->GetChildItem(editor->Commands().GetRootNode());
        };
        if (!WaitFor(filled)) {
            ADD_FAILURE() << "the editor shows no vigilet";
        } else {
            EXPECT_EQ(PropertyOf(grid, PARAM_ID_NAME)->GetValueAsString(), wxString(255, 'W'));
            // The download item chosen with a click, the root's row is drawn unselected: its
            // text, in the text colour, lies right of its icon and not over it.
            const HTREEITEM root = editor->Commands().GetRootNode();
            const HTREEITEM page = tree->GetChildItem(root);
            EXPECT_TRUE(WaitFor([&] {
                return tree->IsItemExpanded(root) &&
                       mq::test::TreeCell(*tree, page).y > mq::test::WaitForTreeCell(*tree, root).y;
            })) << "the root is not expanded";
            const wxRect pageCell = mq::test::WaitForTreeCell(*tree, page);
            mq::test::ClickTreeAt(*tree, pageCell.GetPosition() + wxPoint(30, pageCell.height / 2));
            EXPECT_TRUE(WaitFor([&] { return tree->GetSelectedItem() == page; }));
            const wxRect cell = mq::test::WaitForTreeCell(*tree, root);
            const wxPoint origin = tree->ClientToScreen(cell.GetPosition());
            const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
            const wxRect icon(origin + wxPoint(0, (cell.height - 16) / 2), wxSize(16, 16));
            const wxRect text(origin + wxPoint(22, 0), wxSize(cell.width - 26, cell.height));
            EXPECT_TRUE(WaitFor([&] { return InkPixels(text, ink, 120) > text.width / 4; }))
                << "no name right of the icon: " << InkPixels(text, ink, 120);
            EXPECT_EQ(InkPixels(icon, ink, 120), 0) << "text drawn over the icon";
            mq::test::Screenshot("vigilet_editor_long_name");
        }
        // Save, the name untouched: the editor says it saved, and closes.
        CBoxTypist typist({WXK_RETURN});
        wxWindow* save = editor->FindWindow(wxID_OK);
        wxUIActionSimulator mouse;
        mouse.MouseMove(save->GetScreenRect().GetPosition() + save->GetSize() / 2);
        Pump(50);
        mouse.MouseClick();
        if (!WaitFor([&] { return typist.Done() && !editor->IsModal(); })) {
            ADD_FAILURE() << "Save did not close the editor";
            editor->EndModal(wxID_CANCEL);
        }
    });
    timer.Start(50);
    ClickRibbonCommand(*frame, mq::shell::ID_EDIT_VIGILET);
    ASSERT_TRUE(WaitFor([&] { return looked && !ShownEditor(); }, 120000)) << "no editor opened";
    timer.Stop();

    // The file keeps the whole name: nothing the user did not change is lost.
    std::string saved;
    ASSERT_TRUE(mq::fs::ReadFile(path, saved));
    EXPECT_NE(saved.find(std::string(10u << 20, 'W')), std::string::npos) << "the name was cut in the file";
    EXPECT_TRUE(PaneShows("Filename: " + path)) << Shown();
}

// The chosen vigilet renamed in the editor, saved with Ctrl+S, and the editor left with Escape:
// the list sorts the new name into its place, and the renamed vigilet, not the one that took its
// old row, stays chosen, in the list and in the information pane.
TEST_F(ChosenVigiletTest, AVigiletRenamedAndSavedWithCtrlSStaysChosenAfterEscape) {
    const std::string alpha = AddVigilet("Alpha", "fake:ok");
    AddVigilet("Beta", "fake:ok");
    AddVigilet("Gamma", "fake:ok");
    OpenWithPane();
    ASSERT_TRUE(RunsEnded(3));
    ClickRow(RowOf(alpha));
    ASSERT_TRUE(PaneShows("Name: Alpha Filename: " + alpha)) << Shown();
    ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(View().GetList()); }));

    bool worked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CTaskEditor* editor = ShownEditor();
        if (!editor || worked) return;
        timer.Stop();
        worked = true;
        wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
        wxTextCtrl* name = nullptr;
        // The name waits in its cell, selected; the keyboard follows the pointer onto it.
        if (!WaitFor([&] {
                name = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
                return name && grid->GetSelection() == PropertyOf(grid, PARAM_ID_NAME) && name->GetValue() == "Alpha";
            })) {
            ADD_FAILURE() << "the name is not in edit";
            editor->EndModal(wxID_CANCEL);
            return;
        }
        wxUIActionSimulator input;
        input.MouseMove(name->GetScreenRect().GetPosition() + wxPoint(10, 5));
        Pump(50);
        name->SelectAll();
        input.Text("Zulu");
        EXPECT_TRUE(WaitFor([&] { return name->GetValue() == "Zulu"; }, 30000)) << name->GetValue();
        {
            CBoxTypist typist({WXK_RETURN});
            input.Char('S', wxMOD_CONTROL);
            EXPECT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
            EXPECT_TRUE(typist.Message().StartsWith("The vigilet is saved successfully.")) << typist.Message();
        }
        // Escape leaves the cell's editor where it is open, then the editor.
        const auto inCell = [&] {
            wxWindow* focus = wxWindow::FindFocus();
            wxWindow* cell = grid->GetEditorControl();
            return focus && cell && (focus == cell || cell->IsDescendant(focus));
        };
        EXPECT_TRUE(WaitFor([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == editor || editor->IsDescendant(focus));
        })) << "the keyboard did not come back to the editor";
        if (inCell()) {
            input.Char(WXK_ESCAPE);
            EXPECT_TRUE(WaitFor([&] { return !inCell(); }));
        }
        input.Char(WXK_ESCAPE);
        if (!WaitFor([&] { return !editor->IsModal(); })) {
            ADD_FAILURE() << "Escape did not leave the editor";
            editor->EndModal(wxID_CANCEL);
        }
    });
    timer.Start(50);
    wxUIActionSimulator keys;
    keys.Char('E', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return worked && !ShownEditor(); }, 120000)) << "no editor opened";
    timer.Stop();

    std::string saved;
    ASSERT_TRUE(mq::fs::ReadFile(alpha, saved));
    EXPECT_NE(saved.find("Zulu"), std::string::npos) << "the new name is not in the file";
    // Sorted by name, the renamed vigilet's row is now the last; it is the one chosen.
    ASSERT_TRUE(WaitFor([&] { return RowOf(alpha) == 2; }));
    EXPECT_TRUE(WaitFor([&] { return View().GetFocusedRow() == RowOf(alpha); }))
        << "row " << View().GetFocusedRow() << " is chosen";
    EXPECT_EQ(View().GetSelectedRows(), std::vector<int>{RowOf(alpha)});
    EXPECT_TRUE(PaneShows("Name: Zulu Filename: " + alpha)) << Shown();
    EXPECT_TRUE(WaitFor([&] { return Message() == alpha; })) << Message();
    mq::test::Screenshot("information_after_rename_saved_with_ctrl_s");
}
