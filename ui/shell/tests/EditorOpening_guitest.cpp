// The vigilet editor and the task item picker opened again and again from the main window with
// the pointer and the keys, as a user opens them: each time the row the user works on is in view.
#include "BoxTypist.h"
#include "CommandTable.h"
#include "FrameFixture.h"
#include "PlaceOnMap.h"
#include "SelectTaskItemDlg.h"
#include "TaskEditor.h"
#include "TaskView.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/propgrid/propgrid.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

using mq::test::ClickToolbarButton;
using mq::test::WaitFor;
using namespace mq::shell;

namespace {

// The modal dialog of type T on screen now, or null.
template <class T>
T* ShownModal() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<T*>(window);
        if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
    }
    return nullptr;
}

void ClickAt(const wxPoint& screen) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(screen);
    mq::test::Pump(50);
    mouse.MouseClick();
}

// `open` gives the click or key that opens a modal dialog of type T; once it is on screen, `look`
// sees it from the dialog's own loop, then a click on its Cancel button closes it. Whether one
// opened.
template <class T>
bool LookAtModal(const std::function<void()>& open, const std::function<void(T&)>& look) {
    bool seen = false, closed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        T* dialog = ShownModal<T>();
        if (!dialog) return;
        timer.Stop();
        seen = true;
        look(*dialog);
        wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
        if (cancel) ClickAt(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
        if (!WaitFor([&] { return !dialog->IsModal(); }, 20000)) {
            ADD_FAILURE() << "Cancel did not close the dialog";
            dialog->EndModal(wxID_CANCEL);
        }
        closed = true;
    });
    timer.Start(20);
    open();
    EXPECT_TRUE(WaitFor([&] { return closed; }, 120000)) << "no dialog opened";
    timer.Stop();
    return seen;
}

// Waits until `state` gives the same answer for a while (the window manager and the toolkit have
// placed and sized everything); that answer.
template <class F>
auto Settled(F state) {
    auto last = state();
    for (int same = 0, turns = 0; same < 8 && turns < 400; ++turns) {
        mq::test::Pump(50);
        auto now = state();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// Where a property's row is in the grid's window: its top and bottom, and the window's height.
struct CRowPlace {
    int top = 0, bottom = 0, height = 0;
    bool operator==(const CRowPlace& other) const {
        return top == other.top && bottom == other.bottom && height == other.height;
    }
    bool Inside() const { return top >= 0 && bottom <= height; }
};

CRowPlace PlaceOf(wxPropertyGrid* grid, const wxPGProperty* property) {
    CRowPlace place;
    grid->CalcScrolledPosition(0, property->GetY(), nullptr, &place.top);
    place.bottom = place.top + grid->GetRowHeight();
    place.height = grid->GetClientSize().y;
    return place;
}

class EditorOpeningTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        UseGenuinePluginsAndTemplates();
    }

    // A click on the list's row, as a user chooses the vigilet to change.
    void ClickRow(int row) {
        CTaskListCtrl* list = m_pFrame->GetTaskView()->GetList();
        wxRect cell;
        ASSERT_TRUE(list->GetCellRect(row, 1, 0, cell));
        ClickAt(list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)));
        ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetTaskView()->GetFocusedRow() == row; }));
    }
};

// The editor opened by "New", by "Change" on a row and on a template by "New" of the browser,
// ten times in turn: each time the selected "Name" row and its group's header are in the grid's
// visible area, the grid scrolled to its top.
TEST_F(EditorOpeningTest, TheEditorOpensWithTheNameRowInView) {
    AddVigilet("Alpha", "http://127.0.0.1:9/");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    for (int opening = 0; opening < 10; ++opening) {
        const int kind = opening % 3;
        SCOPED_TRACE(testing::Message() << "opening " << opening + 1 << " by "
                                        << (kind == 0   ? "New"
                                            : kind == 1 ? "Change"
                                                        : "New from an address"));
        frame->SelectMainView(kind == 2 ? 1 : 0);
        mq::test::Pump(100);
        std::function<void()> open;
        if (kind == 0) {
            open = [&] { ClickRibbonCommand(*frame, ID_NEW_VIGILET); };
        } else if (kind == 1) {
            ClickRow(0);
            open = [&] { ClickRibbonCommand(*frame, ID_EDIT_VIGILET); };
        } else {
            TypeAddress(*frame, "http://127.0.0.1:9/page.html");
            open = [&] { ClickRibbonCommand(*frame, ID_NEW_FROM_URL); };
        }
        wxString selected;
        CRowPlace name, header;
        const bool opened = LookAtModal<CTaskEditor>(open, [&](CTaskEditor& editor) {
            wxPropertyGrid* grid = editor.GetPropertyView()->GetManager()->GetGrid();
            WaitFor([&] { return grid->GetSelection() != nullptr; });
            const auto place = Settled([&] {
                const wxPGProperty* p = grid->GetSelection();
                return p ? std::make_pair(PlaceOf(grid, p), PlaceOf(grid, p->GetParent()))
                         : std::make_pair(name, header);
            });
            selected = grid->GetSelection() ? grid->GetSelection()->GetLabel() : wxString("(nothing)");
            name = place.first;
            header = place.second;
            if (opening == 0) mq::test::Screenshot("editor_opened");
        });
        ASSERT_TRUE(opened);
        EXPECT_EQ(selected, "Name");
        EXPECT_TRUE(name.Inside()) << "the Name row at " << name.top << ".." << name.bottom << " of " << name.height;
        EXPECT_TRUE(header.Inside()) << "its header at " << header.top << ".." << header.bottom << " of "
                                     << header.height;
    }
}

// "Change" on a row whose file was emptied while the program ran: the box that says why the file
// cannot be read opens centred over the window the user acts in, as the window manager shows it,
// not in the screen's corner.
TEST_F(EditorOpeningTest, TheBoxOfARowWhoseFileWasEmptiedOpensCentredOverTheMainWindow) {
    const std::string path = AddVigilet("Alpha", "http://127.0.0.1:9/");
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    ASSERT_TRUE(WriteText(path, ""));
    ClickRow(0);
    // Once the box shows and has settled where the window manager put it, its place and the main
    // window's are taken and Enter answers it; then the editor is cancelled.
    wxRect box, window;
    wxString message;
    bool answered = false;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* shown = CXDialogTemplate::OpenBox();
        if (answered || !shown || !shown->IsModal() || !shown->IsShownOnScreen()) return;
        answered = true;
        box = Settled([&] { return mq::ui::OuterRectOnScreen(shown); });
        window = mq::ui::OuterRectOnScreen(frame);
        if (wxWindow* text = shown->FindWindow(CXDialogTemplate::kMessageId)) message = text->GetLabel();
        mq::test::Screenshot("editor-emptied-file-box");
        shown->Raise();
        EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == shown->GetDefaultItem(); }));
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    watcher.Start(50);
    const bool opened = LookAtModal<CTaskEditor>(
        [&] { ClickRibbonCommand(*frame, ID_EDIT_VIGILET); },
        [&](CTaskEditor&) { ASSERT_TRUE(WaitFor([&] { return answered && !CXDialogTemplate::OpenBox(); })); });
    watcher.Stop();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(answered);
    EXPECT_NE(mq::test::WithoutBlanks(std::string(message.utf8_str())).find("cannotberead:itisempty."),
              std::string::npos)
        << message;
    const wxPoint middle = box.GetPosition() + box.GetSize() / 2;
    const wxPoint target = window.GetPosition() + window.GetSize() / 2;
    EXPECT_LE(std::abs(middle.x - target.x), 2 + window.width / 50)
        << "the box at " << box.x << "," << box.y << " " << box.width << "x" << box.height << ", the window at "
        << window.x << "," << window.y << " " << window.width << "x" << window.height;
    EXPECT_LE(std::abs(middle.y - target.y), 2 + window.height / 50)
        << "the box at " << box.x << "," << box.y << ", the window at " << window.x << "," << window.y;
}

// "Add task..." of the editor's toolbar opens the picker ten times, without and with its saved
// layout file: each time its first row is below the header, the preselected type in view.
TEST_F(EditorOpeningTest, ThePickerOpensWithItsFirstRowBelowTheHeader) {
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    const bool opened = LookAtModal<CTaskEditor>(
        [&] { ClickRibbonCommand(*frame, ID_NEW_VIGILET); },
        [&](CTaskEditor& editor) {
            ASSERT_TRUE(WaitFor([&] { return editor.GetToolbar()->GetToolEnabled(32789); }));
            for (int opening = 1; opening <= 10; ++opening) {
                SCOPED_TRACE(testing::Message() << "opening " << opening);
                if (opening % 2) mq::fs::RemoveFile(m_data + "task_settings.xml");
                // A click on "Add task..." of the editor's toolbar.
                wxToolBar* toolbar = editor.GetToolbar();
                const auto addTask = [&] {
                    EXPECT_TRUE(ClickToolbarButton(toolbar, 32789)) << "the pointer never showed on the button";
                };
                int firstTop = -1;
                double scrolled = -1;
                bool selectedInView = false;
                wxString where;
                const bool pickerOpened = LookAtModal<CSelectTaskItemDlg>(addTask, [&](CSelectTaskItemDlg& picker) {
                    GtkTreeView* view = GTK_TREE_VIEW(picker.GetTree()->GtkGetTreeView());
                    const auto state = Settled([&] {
                        GtkTreePath* first = gtk_tree_path_new_first();
                        GdkRectangle row{};
                        gtk_tree_view_get_background_area(view, first, nullptr, &row);
                        gtk_tree_path_free(first);
                        GdkRectangle visible{};
                        gtk_tree_view_get_visible_rect(view, &visible);
                        return std::make_tuple(row.y, visible.y, visible.height);
                    });
                    firstTop = std::get<0>(state);
                    scrolled = gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)));
                    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), nullptr);
                    GtkTreePath* selected = rows ? gtk_tree_path_copy(static_cast<GtkTreePath*>(rows->data)) : nullptr;
                    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
                    if (selected) {
                        GdkRectangle row{};
                        gtk_tree_view_get_background_area(view, selected, nullptr, &row);
                        selectedInView = row.y >= 0 && row.y + row.height <= std::get<2>(state);
                        where = wxString::Format("%d+%d of %d", row.y, row.height, std::get<2>(state));
                        gtk_tree_path_free(selected);
                    }
                    if (opening == 1) mq::test::Screenshot("picker_opened");
                });
                ASSERT_TRUE(pickerOpened);
                EXPECT_GE(firstTop, 0) << "the first row is under the header";
                EXPECT_EQ(scrolled, 0.0);
                EXPECT_TRUE(selectedInView) << "the selected row at " << where;
            }
        });
    ASSERT_TRUE(opened);
}

// "/open" with a file that is not a vigilet, as a file manager hands it over: the editor opens
// without a vigilet, and the box it shows names the file and why it does not load, until Enter.
TEST_F(EditorOpeningTest, TheBoxOfAFileThatDoesNotLoadNamesItAndWhy) {
    const std::string notes = home.Root() + "/notes.ql_vigilet";
    ASSERT_TRUE(WriteText(notes, "These are my notes, not XML."));
    CBoxTypist reader({WXK_RETURN}, wxMOD_NONE, "editor-file-not-loaded");
    bool withoutVigilet = false;
    const bool opened = LookAtModal<CTaskEditor>(
        [&] {
            Open({u"QLMain", u"/open", CString(notes)});
        },
        [&](CTaskEditor& editor) {
            ASSERT_TRUE(WaitFor([&] { return reader.Done() && !CXDialogTemplate::OpenBox(); }));
            withoutVigilet = editor.Commands().GetRootNode() == nullptr;
        });
    ASSERT_TRUE(opened);
    // The path may be longer than the box's line.
    EXPECT_EQ(mq::test::WithoutBlanks(std::string(reader.Message().utf8_str())),
              mq::test::WithoutBlanks("The vigilet isn't loaded successfully.\n\nThe file " + notes +
                                      " cannot be read: it holds no XML element."))
        << reader.Message();
    EXPECT_TRUE(withoutVigilet);
}

}  // namespace
