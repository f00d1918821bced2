// The vigilet editor and the task item picker worked by keys alone, from the main window, under a
// window manager that gives each new dialog the keyboard: Tab and Shift+Tab go round their
// controls, the toolbar's commands have keys named in their tooltips, and a vigilet with a
// download item is made and saved without the pointer.
#include "BoxTypist.h"
#include "CannedHttpServer.h"
#include "ColumnTreeInputKit.h"
#include "CommandTable.h"
#include "FrameFixture.h"
#include "PlaceOnMap.h"
#include "SelectTaskItemDlg.h"
#include "TaskEditor.h"
#include "TaskView.h"

#include <gtest/gtest.h>
#include <wx/combo.h>
#include <wx/propgrid/propgrid.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using mq::test::WaitFor;

namespace {

template <class T>
T* ShownModal() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<T*>(window);
        if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
    }
    return nullptr;
}

// `open` presses what opens a modal dialog of type T; once it is on screen, `work` works it from
// the dialog's own loop and ends it. Whether one came.
template <class T>
bool InModal(const std::function<void()>& open, const std::function<void(T&)>& work) {
    bool seen = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        T* dialog = ShownModal<T>();
        if (!dialog || seen) return;
        timer.Stop();
        seen = true;
        work(*dialog);
        if (!WaitFor([&] { return !dialog->IsModal(); }, 20000)) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->EndModal(wxID_CANCEL);
        }
    });
    timer.Start(20);
    open();
    EXPECT_TRUE(WaitFor([&] { return seen && !ShownModal<T>(); }, 120000)) << "no dialog came or it stayed";
    timer.Stop();
    return seen;
}

void Press(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator keys;
    keys.Char(key, modifiers);
}

// The named control of a dialog that holds the keyboard: the one the focus is in, "cell" for a
// cell's editor of a property grid; "(none)" outside them all.
using CControls = std::vector<std::pair<std::string, wxWindow*>>;
std::string Holder(const CControls& controls, wxPropertyGrid* grid = nullptr) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus) return "(none)";
    if (grid) {
        for (wxWindow* cell : {grid->GetEditorControl(), grid->GetEditorControlSecondary()}) {
            if (cell && (focus == cell || cell->IsDescendant(focus))) return "cell";
        }
    }
    for (const auto& [name, window] : controls) {
        if (window && (focus == window || window->IsDescendant(focus))) return name;
    }
    return "(none)";
}

struct CStep {
    int key;
    int modifiers;
    const char* holder;  // what holds the keyboard after the key
};

// Presses each step's key, then waits for the keyboard to be where the step says.
void Walk(const std::vector<CStep>& steps, const std::function<std::string()>& holder) {
    for (size_t i = 0; i < steps.size(); ++i) {
        Press(steps[i].key, steps[i].modifiers);
        EXPECT_TRUE(WaitFor([&] { return holder() == steps[i].holder; }, 20000))
            << "step " << i + 1 << ": " << holder() << " holds the keyboard, not " << steps[i].holder;
    }
}

// The dialog's middle lies near the middle of `over` once the window manager has placed it, both
// read from the X server with their frames: the toolkit's record of a window's place is what it
// asked for, not where the window manager put it.
testing::AssertionResult LiesOver(wxWindow& dialog, wxWindow& over) {
    wxRect shown, under;
    const bool placed = WaitFor([&] {
        shown = mq::ui::OuterRectOnScreen(&dialog);
        under = mq::ui::OuterRectOnScreen(&over);
        const wxPoint middle = shown.GetPosition() + shown.GetSize() / 2;
        const wxPoint target = under.GetPosition() + under.GetSize() / 2;
        return std::abs(middle.x - target.x) <= under.width / 4 && std::abs(middle.y - target.y) <= under.height / 4;
    });
    if (placed) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the window at " << under.x << "," << under.y << " " << under.width << "x"
                                       << under.height << ", the dialog at " << shown.x << "," << shown.y << " "
                                       << shown.width << "x" << shown.height;
}

class EditorKeysWmTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        UseGenuinePlugins();
        WriteSettings({{"AnalyzeTaskPeriodSec", "3600"}, {"AddErrorGroup", "yes"}});
    }
    // The main window on screen with the keyboard in its vigilet list, as after a start.
    CMainFrame* OpenWithKeyboard() {
        CMainFrame* frame = Open();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        wxWindow* list = frame->GetTaskView()->GetList();
        EXPECT_TRUE(WaitFor([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == list || list->IsDescendant(focus));
        })) << "the window manager gave the window no keyboard";
        return frame;
    }
    static CControls EditorControls(CTaskEditor& editor) {
        return {{"tree", editor.GetItemsView()->GetTree()},
                {"grid", editor.GetPropertyView()->GetManager()},
                {"Test", editor.GetTestButton()},
                {"Save", editor.FindWindow(wxID_OK)},
                {"Cancel", editor.FindWindow(wxID_CANCEL)}};
    }
    static std::string EditorHolder(CTaskEditor& editor) {
        return Holder(EditorControls(editor), editor.GetPropertyView()->GetGrid());
    }
    static std::string PickerHolder(CSelectTaskItemDlg& picker) {
        return Holder({{"tree", picker.GetTree()},
                       {"Add task", picker.FindWindow(wxID_OK)},
                       {"Cancel", picker.FindWindow(wxID_CANCEL)}});
    }
    // The texts of the children of the root node.
    static std::vector<std::string> RootChildren(CTaskEditor& editor) {
        CMFCColumnTreeCtrlEx* tree = editor.GetItemsView()->GetTree();
        std::vector<std::string> names;
        for (HTREEITEM i = tree->GetChildItem(editor.Commands().GetRootNode()); i; i = tree->GetNextSiblingItem(i))
            names.push_back(tree->GetItemText(i, 0).ToUtf8());
        return names;
    }
    static wxString SelectedProperty(CTaskEditor& editor) {
        const wxPGProperty* selected = editor.GetPropertyView()->GetGrid()->GetSelection();
        return selected ? selected->GetLabel() : wxString();
    }
    // Presses Down in the grid until the parameter `label` (not a group of that name) is chosen;
    // whether it was.
    static bool DownToProperty(CTaskEditor& editor, const wxString& label) {
        wxPropertyGrid* grid = editor.GetPropertyView()->GetGrid();
        const auto reached = [&] {
            return grid->GetSelection() && !grid->GetSelection()->IsCategory() && SelectedProperty(editor) == label;
        };
        for (int key = 0; key < 20 && !reached(); ++key) {
            const wxPGProperty* before = grid->GetSelection();
            Press(WXK_DOWN);
            WaitFor([&] { return grid->GetSelection() != before; }, 5000);
        }
        return reached();
    }
    // Ctrl+N opens the editor of a new vigilet; once `work` has worked it, Tab to "Cancel" and
    // Enter end it.
    void InNewVigilet(const std::function<void(CTaskEditor&)>& work) {
        OpenWithKeyboard();
        const bool opened =
            InModal<CTaskEditor>([] { Press('N', wxMOD_CONTROL); },
                                 [&](CTaskEditor& editor) {
                                     work(editor);
                                     Walk({{WXK_TAB, wxMOD_NONE, "Save"}, {WXK_TAB, wxMOD_NONE, "Cancel"}},
                                          [&] { return EditorHolder(editor); });
                                     Press(WXK_RETURN);
                                 });
        ASSERT_TRUE(opened);
    }
    static void DownTo(CTaskEditor& editor, const char* label) {
        ASSERT_TRUE(DownToProperty(editor, label)) << SelectedProperty(editor);
    }
    // The new vigilet's editor with the keyboard in its grid, on the row of `label`.
    static void GridAt(CTaskEditor& editor, const char* label) {
        CellWithKeyboard(editor, "Name");
        Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, [&] { return EditorHolder(editor); });
        DownTo(editor, label);
    }
    static CString GlobalValue(CTaskEditor& editor, int id) {
        return editor.GetTaskItems().Find(1)->FindParam(id)->m_strValue;
    }
    // The cell's editor of the selected property, once it holds the keyboard.
    static wxTextCtrl* CellWithKeyboard(CTaskEditor& editor, const wxString& property) {
        wxPropertyGrid* grid = editor.GetPropertyView()->GetGrid();
        WaitFor([&] { return SelectedProperty(editor) == property && EditorHolder(editor) == "cell"; });
        EXPECT_EQ(SelectedProperty(editor), property);
        EXPECT_EQ(EditorHolder(editor), "cell");
        return dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    }
};

}  // namespace

// Ctrl+N in the main window, a name typed, Ctrl+T for "Add task...", "Download web page" taken in
// the picker with Tab and Enter, its address typed, Tab to "Save" and Enter, Enter on the box
// that says it is saved: the vigilet's file holds the name, the download item and its address.
// Not one pointer event.
TEST_F(EditorKeysWmTest, AVigiletWithADownloadItemIsMadeAndSavedByKeysAlone) {
    const std::string address = "http://127.0.0.1:9/prices.html";
    OpenWithKeyboard();
    bool saved = false;
    const bool opened = InModal<CTaskEditor>(
        [] { Press('N', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            // The name waits in its cell, selected: typing replaces it.
            wxTextCtrl* name = CellWithKeyboard(editor, "Name");
            ASSERT_NE(name, nullptr);
            wxUIActionSimulator keys;
            keys.Text("Prices");
            ASSERT_TRUE(WaitFor([&] { return name->GetValue() == "Prices"; }, 30000)) << name->GetValue();

            const bool picked = InModal<CSelectTaskItemDlg>(
                [] { Press('T', wxMOD_CONTROL); },
                [&](CSelectTaskItemDlg& picker) {
                    // The first task type, "Download web page", is chosen and the tree has the keyboard.
                    CMFCColumnTreeCtrlEx* tree = picker.GetTree();
                    ASSERT_TRUE(WaitFor([&] { return PickerHolder(picker) == "tree"; })) << PickerHolder(picker);
                    ASSERT_NE(tree->GetSelectedItem(), nullptr);
                    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem(), 0), CString(u"Download web page"));
                    // The chosen row shows that the tree has the keyboard: in the selection's
                    // colour with its ring; once "Add task" has the keyboard, only tinted.
                    const HTREEITEM chosen = tree->GetSelectedItem();
                    const wxRect cell = mq::test::WaitForTreeCell(*tree, chosen);
                    const auto chosenInk = [&] {
                        return InkPixels(wxRect(tree->ClientToScreen(cell.GetPosition()), cell.GetSize()),
                                         wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 30);
                    };
                    EXPECT_TRUE(WaitFor([&] {
                        return chosenInk() > cell.width * cell.height / 2 && tree->FocusRingsDrawn() > 0;
                    })) << chosenInk();
                    mq::test::Screenshot("editor_keys_picker_opened");
                    Walk({{WXK_TAB, wxMOD_NONE, "Add task"}}, [&] { return PickerHolder(picker); });
                    EXPECT_TRUE(WaitFor([&] { return chosenInk() == 0; }, 20000))
                        << "the row still looks as if the tree had the keyboard: " << chosenInk();
                    mq::test::Screenshot("editor_keys_picker_add_task");
                    Press(WXK_RETURN);
                });
            ASSERT_TRUE(picked);

            // The new item is chosen in the tree, its address waits in its cell.
            ASSERT_TRUE(WaitFor([&] {
                return RootChildren(editor) == std::vector<std::string>{"Error group", "Download web page 001"};
            }));
            wxTextCtrl* url = CellWithKeyboard(editor, "Web page (Url)");
            ASSERT_NE(url, nullptr);
            keys.Text(address.c_str());
            ASSERT_TRUE(WaitFor([&] { return url->GetValue() == address; }, 30000)) << url->GetValue();
            // Tab takes the address into the item and the keyboard to "Save".
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}}, [&] { return EditorHolder(editor); });
            mq::test::Screenshot("editor_keys_save");
            CBoxTypist typist({WXK_RETURN}, wxMOD_NONE, "editor_keys_saved_box");
            Press(WXK_RETURN);
            saved = WaitFor([&] { return typist.Done() && !editor.IsModal(); });
            EXPECT_TRUE(typist.Message().StartsWith("The vigilet is saved successfully.")) << typist.Message();
        });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(saved);

    CTaskDataMap items;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(CString(m_vigilets + "Prices.ql_vigilet"), items, nullptr, nullptr));
    const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->FindParam(PARAM_ID_NAME)->m_strValue, CString(u"Prices"));
    const CTaskData* download = CTaskBase::FindItemByType(TASK_TYPE_DOWNLOAD_WEB_PAGE, items);
    ASSERT_NE(download, nullptr);
    ASSERT_NE(download->FindParam(PARAM_ID_URL), nullptr);
    EXPECT_EQ(download->FindParam(PARAM_ID_URL)->m_strValue, CString(address));
    EXPECT_EQ(download->FindParam(PARAM_ID_NAME)->m_strValue, CString(u"Download web page 001"));
}

// A watched page's keywords, typed on two lines through the "..." dialog by keys, reach the file
// as two lines: a run then finds both words on a page that holds them apart, and the vigilet
// opened again shows the two lines in the dialog.
TEST_F(EditorKeysWmTest, KeywordsTypedOnTwoLinesAreSavedAndFoundAsTwoKeywords) {
    mq::test::CannedHttpServer server;
    server.Route("/fruit.html",
                 mq::test::HttpResponse("200 OK", "Content-Type: text/html\r\n",
                                        "<html><body><p>Fresh apples every morning.</p><p>Ripe pears at noon.</p>"
                                        "</body></html>"));
    const std::string archive = home.Documents() + "/My Quorrel/Web page snapshots/";
    // The vigilet: the page's download, then a keywords group, still without keywords, whose
    // snapshot item keeps the page when the keywords are found.
    const std::string path = m_vigilets + "Fruit.ql_vigilet";
    {
        std::mutex lock;
        CTaskBase model(lock);
        ASSERT_TRUE(model.LoadModules(CString(m_install + "Modules/config.xml"), CString(m_install + "Modules/")));
        const int global = model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        ASSERT_TRUE(model.CreateGlobalParametersItem(global, u"Fruit", u"", u"", u"", u"", u"Normal", u"Once only",
                                                     CString(path), u"Stop vigilet execution", u""));
        // An item of a plug-in's type with the parameters a new one has, but `values` (by id).
        const auto add = [&](int type, const CString& name, const std::map<int, CString>& values = {}) {
            CPluginBase* plugin = model.GetPlugin(CTaskBase::ModuleCodeForTaskType(type));
            EXPECT_NE(plugin, nullptr) << name.ToUtf8();
            if (!plugin) return 0;
            CParamDataMap* params = plugin->BuildParameterList(type);
            for (auto& [position, param] : *params) {
                if (values.count(param.m_nId)) param.m_strValue = values.at(param.m_nId);
            }
            const int id = model.AddTaskItem(type);
            EXPECT_TRUE(model.SetTaskItemParameters(id, *params, name, u""));
            plugin->FreeParameterList(params);
            return id;
        };
        add(TASK_TYPE_DOWNLOAD_WEB_PAGE, u"Download web page", {{PARAM_ID_URL, CString(server.Url("/fruit.html"))}});
        // Searched in the whole page, which the start's run already saw.
        const int keywords =
            add(TASK_TYPE_KEYWORDS_ANALYSIS_GROUP, u"Keywords analysis group", {{PARAM_ID_NEW_CONTEXT_ONLY, u"No"}});
        const int snapshot = add(TASK_TYPE_SAVE_SNAPSHOT, u"Save snapshot");
        CTaskData* group = model.FindTaskItem(keywords);
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(group->m_Children.Insert(snapshot, *model.FindTaskItem(snapshot)));
        ASSERT_TRUE(model.RemoveTaskItem(snapshot));
        ASSERT_TRUE(CTaskBase::SaveVigiletFile(CString(path), model.GetTaskItems()));
        m_List.UpdateVigiletListEntry(CString(path));
        ASSERT_TRUE(m_List.SaveVigiletList(CString(m_data + "vigilet_list.xml")));
    }
    const auto keywordsInFile = [&] {
        CTaskDataMap items;
        EXPECT_TRUE(CTaskBase::LoadVigiletFile(CString(path), items, nullptr, nullptr));
        const CTaskData* group = CTaskBase::FindItemByType(TASK_TYPE_KEYWORDS_ANALYSIS_GROUP, items);
        const CParamData* param = group ? group->FindParam(PARAM_ID_KEYWORDS) : nullptr;
        return param ? param->m_strValue.ToUtf8() : std::string("(none)");
    };
    // The run folders in the archive.
    const auto snapshots = [&] {
        std::vector<mq::fs::DirEntry> folders, runs;
        size_t found = 0;
        mq::fs::ListDirectory(archive, folders);
        for (const mq::fs::DirEntry& folder : folders) {
            if (folder.type != mq::fs::EntryType::Directory) continue;
            runs.clear();
            mq::fs::ListDirectory(archive + folder.name, runs);
            for (const mq::fs::DirEntry& run : runs) found += run.type == mq::fs::EntryType::Directory;
        }
        return found;
    };
    CMainFrame* frame = OpenWithKeyboard();
    CTaskView* list = frame->GetTaskView();
    const auto lastRun = [&] {
        mq::vigilets::CCell cell;
        list->Model().Cell(list->Model().RowOfPath(CString(path)), mq::vigilets::COLUMN_LAST_RUN, cell);
        return cell.image;
    };
    // The start's run finds no keyword and keeps no snapshot.
    ASSERT_TRUE(WaitFor([&] {
        return lastRun() == LAST_RUN_SUCCESS &&
               list->Model().StateOf(list->Model().RowOfPath(CString(path))) == VIGILET_STATE_NONE;
    }));
    EXPECT_EQ(snapshots(), 0u);

    // The vigilet opened with Ctrl+E; Shift+Tab, Down and Down choose the keywords group; Tab,
    // Escape and Down go to its "Keywords"; F4 opens the dialog, where `work` works.
    const auto inKeywordsDialog = [&](const std::function<void(CTaskEditor&, CMultiEditPropDlg&)>& work,
                                      const std::function<void(CTaskEditor&)>& after) {
        Press(WXK_HOME);
        ASSERT_TRUE(WaitFor([&] { return list->GetFocusedRow() == 0; }));
        const bool opened = InModal<CTaskEditor>(
            [] { Press('E', wxMOD_CONTROL); },
            [&](CTaskEditor& editor) {
                const auto holder = [&] { return EditorHolder(editor); };
                CellWithKeyboard(editor, "Name");
                CMFCColumnTreeCtrlEx* tree = editor.GetItemsView()->GetTree();
                const auto chosen = [&] {
                    HTREEITEM item = tree->GetSelectedItem();
                    return item ? std::string(tree->GetItemText(item, 0).ToUtf8()) : std::string();
                };
                Walk({{WXK_TAB, wxMOD_SHIFT, "tree"}, {WXK_DOWN, wxMOD_NONE, "tree"}}, holder);
                Walk({{WXK_DOWN, wxMOD_NONE, "tree"}}, holder);
                ASSERT_TRUE(WaitFor([&] { return chosen() == "Keywords analysis group"; })) << chosen();
                ASSERT_TRUE(WaitFor([&] { return SelectedProperty(editor).empty(); }));
                Walk({{WXK_TAB, wxMOD_NONE, "cell"}, {WXK_ESCAPE, wxMOD_NONE, "grid"}}, holder);
                ASSERT_TRUE(DownToProperty(editor, "Keywords")) << SelectedProperty(editor);
                const bool edited = InModal<CMultiEditPropDlg>(
                    [] { Press(WXK_F4); },
                    [&](CMultiEditPropDlg& dialog) {
                        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == dialog.GetEdit(); }));
                        EXPECT_TRUE(LiesOver(dialog, editor));
                        work(editor, dialog);
                    });
                ASSERT_TRUE(edited);
                after(editor);
            });
        ASSERT_TRUE(opened);
    };
    const auto dialogHolder = [](CMultiEditPropDlg& dialog) {
        return Holder({{"text", dialog.GetEdit()},
                       {"OK", dialog.FindWindow(wxID_OK)},
                       {"Cancel", dialog.FindWindow(wxID_CANCEL)}});
    };

    // "apples", Enter, "pears", OK; then Tab to "Save" and Enter.
    inKeywordsDialog(
        [&](CTaskEditor&, CMultiEditPropDlg& dialog) {
            wxUIActionSimulator keys;
            keys.Text("apples");
            Press(WXK_RETURN);
            keys.Text("pears");
            ASSERT_TRUE(WaitFor([&] { return dialog.GetEdit()->GetValue() == "apples\npears"; }, 30000))
                << dialog.GetEdit()->GetValue();
            Walk({{WXK_TAB, wxMOD_NONE, "Cancel"}, {WXK_TAB, wxMOD_NONE, "OK"}}, [&] { return dialogHolder(dialog); });
            Press(WXK_RETURN);
        },
        [&](CTaskEditor& editor) {
            // The grid shows the two keywords on one line, in a cell that leaves them to the dialog.
            wxPropertyGrid* grid = editor.GetPropertyView()->GetGrid();
            wxPGProperty* selected = grid->GetSelection();
            ASSERT_NE(selected, nullptr);
            EXPECT_TRUE(WaitFor([&] { return selected->GetDisplayedString() == "apples  pears"; }))
                << selected->GetDisplayedString();
            auto* cell = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetValue(), "apples  pears");
            EXPECT_FALSE(cell->IsEditable());
            mq::test::Screenshot("editor_keys_two_keywords");
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}}, [&] { return EditorHolder(editor); });
            CBoxTypist typist({WXK_RETURN});
            Press(WXK_RETURN);
            EXPECT_TRUE(WaitFor([&] { return !editor.IsModal(); }));
        });
    EXPECT_EQ(keywordsInFile(), "apples\r\npears");

    // Run (Shift+R in the list): both words are found apart, and the snapshot is kept.
    ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(list->GetList()); })) << "the list has the keyboard again";
    Press('R', wxMOD_SHIFT);
    EXPECT_TRUE(WaitFor([&] { return snapshots() == 1; }, 60000)) << snapshots();

    // Opened again, the dialog shows the two lines; Escape leaves them.
    inKeywordsDialog(
        [&](CTaskEditor&, CMultiEditPropDlg& dialog) {
            EXPECT_EQ(dialog.GetEdit()->GetNumberOfLines(), 2);
            EXPECT_EQ(dialog.GetEdit()->GetLineText(1), "pears");
            mq::test::Screenshot("editor_keys_two_keywords_again");
            Press(WXK_ESCAPE);
        },
        [&](CTaskEditor& editor) {
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}, {WXK_TAB, wxMOD_NONE, "Cancel"}},
                 [&] { return EditorHolder(editor); });
            Press(WXK_RETURN);
        });
    EXPECT_EQ(keywordsInFile(), "apples\r\npears");
}

// The text dialog of the "..." button opens over the middle of the editor, also the first time in
// a process (its own run in the test list keeps it the first).
TEST_F(EditorKeysWmTest, TheTextDialogOpensOverTheEditorAtItsFirstOpening) {
    OpenWithKeyboard();
    const bool opened = InModal<CTaskEditor>(
        [] { Press('N', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            CellWithKeyboard(editor, "Name");
            Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, [&] { return EditorHolder(editor); });
            ASSERT_TRUE(DownToProperty(editor, "Description")) << SelectedProperty(editor);
            ASSERT_TRUE(InModal<CMultiEditPropDlg>(
                [] { Press(WXK_F4); },
                [&](CMultiEditPropDlg& dialog) {
                    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == dialog.GetEdit(); }));
                    EXPECT_TRUE(LiesOver(dialog, editor));
                    mq::test::Screenshot("editor_keys_text_dialog_first");
                    Press(WXK_ESCAPE);
                }));
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}, {WXK_TAB, wxMOD_NONE, "Cancel"}},
                 [&] { return EditorHolder(editor); });
            Press(WXK_RETURN);
        });
    ASSERT_TRUE(opened);
}

// Tab and Shift+Tab go round the item tree, the grid, "Test task" while it shows, "Save" and
// "Cancel", leaving a cell's editor as they go; Ctrl+Tab goes as Tab does. Enter and Escape in the
// tree do nothing, Escape on a button cancels. In the picker they go round its tree, "Add task"
// and "Cancel".
TEST_F(EditorKeysWmTest, TabAndShiftTabGoRoundTheControlsOfTheEditorAndThePicker) {
    // A vigilet with an alert item, whose "Test task" shows.
    const std::string path = m_vigilets + "Alert.ql_vigilet";
    {
        std::mutex lock;
        CTaskBase model(lock);
        const int global = model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        ASSERT_TRUE(model.CreateGlobalParametersItem(global, u"Alert", u"", u"", u"", u"", u"Normal", u"Once only",
                                                     CString(path), u"Stop vigilet execution", u""));
        const int alert = model.AddTaskItem(TASK_TYPE_SHOW_ALERT_WINDOW);
        const CParamData title = MakeParam(11, PARAM_TYPE_STRING, u"Title", u"Look");
        CParamData name = MakeParam(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Name", u"Show alert");
        name.m_bHidden = true;
        ASSERT_TRUE(model.SetTaskItemParameters(alert, CParamDataMap{{1, title}, {2, name}}, u"Show alert", u""));
        ASSERT_TRUE(CTaskBase::SaveVigiletFile(CString(path), model.GetTaskItems()));
        m_List.UpdateVigiletListEntry(CString(path));
        ASSERT_TRUE(m_List.SaveVigiletList(CString(m_data + "vigilet_list.xml")));
    }
    CMainFrame* frame = OpenWithKeyboard();
    Press(WXK_HOME);
    ASSERT_TRUE(WaitFor([&] { return frame->GetTaskView()->GetFocusedRow() == 0; }));

    const bool opened = InModal<CTaskEditor>(
        [] { Press('E', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            const auto holder = [&] { return EditorHolder(editor); };
            CellWithKeyboard(editor, "Name");
            EXPECT_FALSE(editor.GetTestButton()->IsShown());
            Walk({{WXK_TAB, wxMOD_SHIFT, "tree"},
                  {WXK_TAB, wxMOD_NONE, "cell"},  // the name waits in its cell again
                  {WXK_ESCAPE, wxMOD_NONE, "grid"},
                  {WXK_RETURN, wxMOD_NONE, "cell"},  // the grid takes Enter: the cell's editor opens
                  {WXK_TAB, wxMOD_NONE, "Save"},
                  {WXK_TAB, wxMOD_NONE, "Cancel"},
                  {WXK_TAB, wxMOD_NONE, "tree"},
                  {WXK_ESCAPE, wxMOD_NONE, "tree"},
                  {WXK_RETURN, wxMOD_NONE, "tree"},
                  {WXK_TAB, wxMOD_CONTROL, "cell"},
                  {WXK_TAB, wxMOD_CONTROL, "Save"},
                  {WXK_TAB, wxMOD_SHIFT, "cell"},
                  {WXK_TAB, wxMOD_SHIFT, "tree"},
                  {WXK_TAB, wxMOD_SHIFT, "Cancel"},
                  {WXK_TAB, wxMOD_SHIFT, "Save"}},
                 holder);
            EXPECT_TRUE(editor.IsModal()) << "Enter and Escape in the tree closed the editor";
            EXPECT_EQ(editor.GetItemsView()->GetTree()->GetSelectedItem(), editor.Commands().GetRootNode());
            // The alert item chosen with Down in the tree: "Test task" joins the round. Its title, not
            // typed in place, takes the keyboard on its row.
            Walk({{WXK_TAB, wxMOD_NONE, "Cancel"}, {WXK_TAB, wxMOD_NONE, "tree"}, {WXK_DOWN, wxMOD_NONE, "tree"}},
                 holder);
            ASSERT_TRUE(WaitFor([&] { return editor.GetTestButton()->IsShown(); }));
            Walk({{WXK_TAB, wxMOD_NONE, "grid"},
                  {WXK_TAB, wxMOD_NONE, "Test"},
                  {WXK_TAB, wxMOD_NONE, "Save"},
                  {WXK_TAB, wxMOD_SHIFT, "Test"},
                  {WXK_TAB, wxMOD_SHIFT, "grid"}},
                 holder);
            EXPECT_EQ(SelectedProperty(editor), "Title");
            mq::test::Screenshot("editor_keys_grid");
            Walk({{WXK_TAB, wxMOD_SHIFT, "tree"}}, holder);
            mq::test::Screenshot("editor_keys_tree");

            // The picker, opened by its key.
            const bool picked = InModal<CSelectTaskItemDlg>(
                [] { Press('T', wxMOD_CONTROL); },
                [&](CSelectTaskItemDlg& picker) {
                    const auto pickerHolder = [&] { return PickerHolder(picker); };
                    ASSERT_TRUE(WaitFor([&] { return pickerHolder() == "tree"; })) << pickerHolder();
                    Walk({{WXK_TAB, wxMOD_NONE, "Add task"},
                          {WXK_TAB, wxMOD_NONE, "Cancel"},
                          {WXK_TAB, wxMOD_NONE, "tree"},
                          {WXK_ESCAPE, wxMOD_NONE, "tree"},
                          {WXK_TAB, wxMOD_SHIFT, "Cancel"},
                          {WXK_TAB, wxMOD_SHIFT, "Add task"},
                          {WXK_TAB, wxMOD_SHIFT, "tree"},
                          {WXK_TAB, wxMOD_SHIFT, "Cancel"}},
                         pickerHolder);
                    EXPECT_TRUE(picker.IsModal()) << "Escape in the tree closed the picker";
                    Press(WXK_ESCAPE);
                });
            ASSERT_TRUE(picked);
            EXPECT_EQ(RootChildren(editor), std::vector<std::string>{"Show alert"}) << "the picker was cancelled";
            // Escape where the grid does not take it cancels the editor.
            ASSERT_TRUE(WaitFor([&] { return holder() == "tree"; })) << holder();
            Walk({{WXK_TAB, wxMOD_SHIFT, "Cancel"}}, holder);
            Press(WXK_ESCAPE);
        });
    ASSERT_TRUE(opened);
}

// Each of the toolbar's commands has a key, named in its button's tooltip, that runs it from
// wherever the keyboard is in the editor, the grid's cells included.
TEST_F(EditorKeysWmTest, TheToolbarsCommandsRunFromTheKeysTheirTooltipsName) {
    OpenWithKeyboard();
    const bool opened = InModal<CTaskEditor>(
        [] { Press('N', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            CMFCToolbarEx* toolbar = editor.GetToolbar();
            for (const auto& [command, tooltip] : std::vector<std::pair<int, const char*>>{
                     {32791, "New vigilet (Ctrl+N)"},
                     {32789, "Add task (Ctrl+T)"},
                     {32795, "Copy task (Ctrl+Shift+C)"},
                     {32796, "Paste item (Ctrl+Shift+V)"},
                     {32790, "Remove task (Ctrl+R)"},
                     {32787, "Move up (Ctrl+Up)"},
                     {32788, "Move down (Ctrl+Down)"},
                     {32783, "Open vigilet (Ctrl+O)"},
                     {32801, "Save (Ctrl+S)"},
                 }) {
                EXPECT_EQ(toolbar->GetToolShortHelp(command), tooltip);
            }
            const auto holder = [&] { return EditorHolder(editor); };
            CellWithKeyboard(editor, "Name");
            const auto root = [&] { return editor.Commands().GetRootNode(); };
            const auto tree = [&] { return editor.GetItemsView()->GetTree(); };
            const auto selected = [&] { return tree()->GetSelectedItem(); };

            // Ctrl+T from the Name cell: a download item at the end of the vigilet.
            ASSERT_TRUE(InModal<CSelectTaskItemDlg>(
                [] { Press('T', wxMOD_CONTROL); },
                [&](CSelectTaskItemDlg& picker) {
                    Walk({{WXK_TAB, wxMOD_NONE, "Add task"}}, [&] { return PickerHolder(picker); });
                    Press(WXK_RETURN);
                }));
            const std::vector<std::string> added = {"Error group", "Download web page 001"};
            ASSERT_TRUE(WaitFor([&] { return RootChildren(editor) == added; }));
            CellWithKeyboard(editor, "Web page (Url)");
            // Ctrl+Up and Ctrl+Down from its address cell move it; the keyboard goes to the tree, on it.
            Press(WXK_UP, wxMOD_CONTROL);
            EXPECT_TRUE(WaitFor([&] {
                return RootChildren(editor) == std::vector<std::string>{"Download web page 001", "Error group"};
            }));
            EXPECT_TRUE(WaitFor([&] { return holder() == "tree"; })) << holder();
            Press(WXK_DOWN, wxMOD_CONTROL);
            EXPECT_TRUE(WaitFor([&] { return RootChildren(editor) == added; }));
            EXPECT_EQ(tree()->GetItemText(selected(), 0), CString(u"Download web page 001"));
            // Ctrl+S saves and the editor stays.
            {
                CBoxTypist typist({WXK_RETURN});
                Press('S', wxMOD_CONTROL);
                EXPECT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
                EXPECT_TRUE(typist.Message().StartsWith("The vigilet is saved successfully.")) << typist.Message();
            }
            EXPECT_TRUE(mq::fs::Exists(m_vigilets + "New vigilet.ql_vigilet"));
            // Ctrl+Shift+C copies the item; Up goes on from it in the tree, Home chooses the vigilet, and
            // Ctrl+Shift+V pastes the copy as its first item.
            ASSERT_TRUE(WaitFor([&] { return holder() == "tree"; })) << holder();
            Press('C', wxMOD_CONTROL | wxMOD_SHIFT);
            Walk({{WXK_UP, wxMOD_NONE, "tree"}}, holder);
            EXPECT_TRUE(WaitFor([&] { return selected() && tree()->GetItemText(selected(), 0) == u"Error group"; }));
            Walk({{WXK_HOME, wxMOD_NONE, "tree"}}, holder);
            ASSERT_TRUE(WaitFor([&] { return selected() == root() && toolbar->GetToolEnabled(32796); }));
            Press('V', wxMOD_CONTROL | wxMOD_SHIFT);
            EXPECT_TRUE(WaitFor([&] {
                return RootChildren(editor) ==
                       std::vector<std::string>{"Download web page 001", "Error group", "Download web page 001"};
            }));
            // Ctrl+O asks before it clears the editor; No keeps everything.
            {
                CBoxTypist typist({WXK_ESCAPE});
                Press('O', wxMOD_CONTROL);
                EXPECT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
                EXPECT_TRUE(typist.Message().StartsWith("The Vigilet Editor already contains vigilet items!"))
                    << typist.Message();
            }
            EXPECT_EQ(RootChildren(editor).size(), 3u);
            // Ctrl+R on the vigilet asks, and Yes (Shift+Tab from No, Enter) removes it all; Ctrl+N then
            // makes a new one.
            Walk({{WXK_HOME, wxMOD_NONE, "tree"}}, holder);
            ASSERT_TRUE(WaitFor([&] { return selected() == root(); }));
            {
                CBoxTypist typist({WXK_TAB, WXK_RETURN}, wxMOD_SHIFT);
                Press('R', wxMOD_CONTROL);
                EXPECT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
                EXPECT_TRUE(typist.Message().StartsWith("You want to remove the vigilet?")) << typist.Message();
            }
            ASSERT_TRUE(WaitFor([&] { return root() == nullptr; }));
            Press('N', wxMOD_CONTROL);
            EXPECT_TRUE(WaitFor([&] { return root() != nullptr && RootChildren(editor).size() == 1; }));
            EXPECT_EQ(tree()->GetItemText(root(), 0), CString(u"New vigilet"));
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}, {WXK_TAB, wxMOD_NONE, "Cancel"}}, holder);
            Press(WXK_RETURN);
        });
    ASSERT_TRUE(opened);
}

// F4 on a row and Alt+Down in a value's cell press the button beside the value: the dialog it opens
// takes the keyboard in its text or calendar, and is worked by keys too.
TEST_F(EditorKeysWmTest, TheButtonBesideAValueOpensItsDialogFromTheKeyboard) {
    OpenWithKeyboard();
    const bool opened = InModal<CTaskEditor>(
        [] { Press('N', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            const auto holder = [&] { return EditorHolder(editor); };
            const auto downTo = [&](const char* label) {
                for (int key = 0; key < 20 && SelectedProperty(editor) != label; ++key) {
                    const wxString before = SelectedProperty(editor);
                    Press(WXK_DOWN);
                    WaitFor([&] { return SelectedProperty(editor) != before; }, 5000);
                }
                ASSERT_EQ(SelectedProperty(editor), label);
            };
            CellWithKeyboard(editor, "Name");
            Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, holder);
            downTo("Description");
            const bool edited = InModal<CMultiEditPropDlg>(
                [] { Press(WXK_F4); },
                [&](CMultiEditPropDlg& dialog) {
                    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == dialog.GetEdit(); }));
                    wxUIActionSimulator keys;
                    keys.Text("Shop");
                    ASSERT_TRUE(WaitFor([&] { return dialog.GetEdit()->GetValue() == "Shop"; }, 30000));
                    const auto dialogHolder = [&] {
                        return Holder({{"text", dialog.GetEdit()},
                                       {"OK", dialog.FindWindow(wxID_OK)},
                                       {"Cancel", dialog.FindWindow(wxID_CANCEL)}});
                    };
                    Walk({{WXK_TAB, wxMOD_NONE, "Cancel"}, {WXK_TAB, wxMOD_NONE, "OK"}}, dialogHolder);
                    Press(WXK_RETURN);
                });
            ASSERT_TRUE(edited);
            EXPECT_TRUE(WaitFor([&] {
                return editor.GetTaskItems().Find(1)->FindParam(PARAM_ID_DESCRIPTION)->m_strValue == CString(u"Shop");
            }));
            // The start date's cell, opened with Enter; Alt+Down, and Escape leaves the date as it was.
            downTo("Start date & time");
            const CString start = editor.GetTaskItems().Find(1)->FindParam(25)->m_strValue;
            Walk({{WXK_RETURN, wxMOD_NONE, "cell"}}, holder);
            const bool dated = InModal<CDateTimePropDlg>(
                [] { Press(WXK_DOWN, wxMOD_ALT); },
                [&](CDateTimePropDlg& dialog) {
                    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == dialog.GetCalendar(); }));
                    mq::test::Screenshot("editor_keys_date");
                    Press(WXK_ESCAPE);
                });
            ASSERT_TRUE(dated);
            EXPECT_EQ(editor.GetTaskItems().Find(1)->FindParam(25)->m_strValue, start);
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}, {WXK_TAB, wxMOD_NONE, "Cancel"}}, holder);
            Press(WXK_RETURN);
        });
    ASSERT_TRUE(opened);
}

// The calendar's keyboard starts at the chosen day: Right then Space takes the next day, and the
// value keeps its time; opened again, the calendar starts from the day chosen last.
TEST_F(EditorKeysWmTest, TheCalendarsArrowsMoveFromTheChosenDay) {
    InNewVigilet([&](CTaskEditor& editor) {
        GridAt(editor, "Start date & time");
        for (const char* shot : {"editor_keys_calendar", ""}) {
            const CString start = GlobalValue(editor, PARAM_ID_START_DATE);
            const wxString before = wxString::FromUTF8(start.ToUtf8());
            wxDateTime when;
            wxString::const_iterator end;
            ASSERT_TRUE(when.ParseFormat(before, "%m/%d/%Y %H:%M", &end)) << before;
            const wxString expected = (when + wxDateSpan::Day()).Format("%m/%d/%Y %H:%M");
            const bool dated = InModal<CDateTimePropDlg>(
                [] { Press(WXK_F4); },
                [&](CDateTimePropDlg& dialog) {
                    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == dialog.GetCalendar(); }));
                    EXPECT_TRUE(dialog.GetCalendar()->GetDate().IsSameDate(when));
                    Press(WXK_RIGHT);
                    Press(WXK_SPACE);
                    ASSERT_TRUE(WaitFor([&] { return !dialog.GetCalendar()->GetDate().IsSameDate(when); }));
                    // The chosen day shows whether the calendar has the keyboard.
                    wxGenericCalendarCtrl* calendar = dialog.GetCalendar();
                    const wxColour marked = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
                    EXPECT_EQ(calendar->GetHighlightColourBg(), marked);
                    if (*shot) {
                        mq::test::Screenshot(shot);
                        Press(WXK_TAB, wxMOD_SHIFT);
                        EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() != calendar; }));
                        EXPECT_NE(calendar->GetHighlightColourBg(), marked);
                        mq::test::Screenshot("editor_keys_calendar_without_keyboard");
                        Press(WXK_TAB);
                        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == calendar; }));
                    }
                    Press(WXK_RETURN);
                });
            ASSERT_TRUE(dated);
            EXPECT_TRUE(WaitFor([&] { return GlobalValue(editor, PARAM_ID_START_DATE) != start; }));
            EXPECT_EQ(GlobalValue(editor, PARAM_ID_START_DATE).ToUtf8(), expected.utf8_string());
        }
    });
}

// On a value chosen from a list, F4 from the row and Alt+Down open the list as they press a "..."
// button; the list is worked by keys, and what it gives is taken into the item. The walk onto the
// row by Down leaves nothing on standard error.
TEST_F(EditorKeysWmTest, F4AndAltDownOpenTheListOfAChoice) {
    InNewVigilet([&](CTaskEditor& editor) {
        const auto holder = [&] { return EditorHolder(editor); };
        GridAt(editor, "Repeat period");
        wxPropertyGrid* grid = editor.GetPropertyView()->GetGrid();
        const auto list = [&] { return dynamic_cast<wxComboCtrl*>(grid->GetEditorControl()); };
        const auto shown = [&] { return list() && list()->IsPopupShown(); };
        auto* choice = dynamic_cast<wxItemContainerImmutable*>(list());
        ASSERT_NE(choice, nullptr);
        // The option below the chosen one, or above the last.
        const CString before = GlobalValue(editor, PARAM_ID_REPEAT_PERIOD);
        const int at = choice->GetSelection();
        ASSERT_GE(at, 0);
        const bool last = at + 1 == static_cast<int>(choice->GetCount());
        const wxString next = choice->GetString(static_cast<unsigned>(last ? at - 1 : at + 1));
        Press(WXK_F4);
        ASSERT_TRUE(WaitFor(shown)) << "F4 opened no list";
        mq::test::Screenshot("editor_keys_repeat_list");
        Press(last ? WXK_UP : WXK_DOWN);
        Press(WXK_RETURN);
        EXPECT_TRUE(WaitFor([&] { return !shown() && GlobalValue(editor, PARAM_ID_REPEAT_PERIOD) != before; }));
        EXPECT_EQ(GlobalValue(editor, PARAM_ID_REPEAT_PERIOD).ToUtf8(), next.utf8_string());
        EXPECT_EQ(SelectedProperty(editor), "Repeat period");

        // From the row again, Alt+Down; the list closes by Escape and leaves the value.
        Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, holder);
        Press(WXK_DOWN, wxMOD_ALT);
        ASSERT_TRUE(WaitFor(shown)) << "Alt+Down opened no list";
        Press(WXK_ESCAPE);
        EXPECT_TRUE(WaitFor([&] { return !shown(); }));
        EXPECT_EQ(GlobalValue(editor, PARAM_ID_REPEAT_PERIOD).ToUtf8(), next.utf8_string());
        Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, holder);
        DownTo(editor, "Error processing");
    });
}

// After a change and Ctrl+S, with the box that says it is saved answered by Enter, Escape closes
// the editor, as Cancel does: the keyboard is back in the editor, where it was.
TEST_F(EditorKeysWmTest, EscapeClosesTheEditorAfterASave) {
    const std::string path = AddVigilet("Once", "http://127.0.0.1:9/once.html");
    CMainFrame* frame = OpenWithKeyboard();
    CTaskView* list = frame->GetTaskView();
    Press(WXK_HOME);
    ASSERT_TRUE(WaitFor([&] { return list->GetFocusedRow() == 0; }));
    CString before, after;
    bool closed = false;
    const bool opened = InModal<CTaskEditor>(
        [] { Press('E', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            const auto holder = [&] { return EditorHolder(editor); };
            CellWithKeyboard(editor, "Name");
            Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, holder);
            DownTo(editor, "Repeat period");
            wxPropertyGrid* grid = editor.GetPropertyView()->GetGrid();
            const auto shown = [&] {
                auto* combo = dynamic_cast<wxComboCtrl*>(grid->GetEditorControl());
                return combo && combo->IsPopupShown();
            };
            before = GlobalValue(editor, PARAM_ID_REPEAT_PERIOD);
            Press(WXK_DOWN, wxMOD_ALT);
            ASSERT_TRUE(WaitFor(shown)) << "Alt+Down opened no list";
            // The option below the chosen one, or above the last.
            auto* choice = dynamic_cast<wxItemContainerImmutable*>(grid->GetEditorControl());
            ASSERT_NE(choice, nullptr);
            Press(choice->GetSelection() + 1 == static_cast<int>(choice->GetCount()) ? WXK_UP : WXK_DOWN);
            Press(WXK_RETURN);
            ASSERT_TRUE(WaitFor([&] { return !shown() && GlobalValue(editor, PARAM_ID_REPEAT_PERIOD) != before; }));
            after = GlobalValue(editor, PARAM_ID_REPEAT_PERIOD);
            const std::string held = holder();
            CBoxTypist typist({WXK_RETURN});
            Press('S', wxMOD_CONTROL);
            ASSERT_TRUE(WaitFor([&] { return typist.Done(); }));
            EXPECT_TRUE(typist.Message().StartsWith("The vigilet is saved successfully.")) << typist.Message();
            // The keyboard back where it was: Escape ends the cell's edit, then closes the editor.
            EXPECT_TRUE(WaitFor([&] { return holder() == held; })) << holder() << " holds the keyboard, not " << held;
            Walk({{WXK_ESCAPE, wxMOD_NONE, "grid"}}, holder);
            Press(WXK_ESCAPE);
            closed = WaitFor([&] { return !editor.IsModal(); });
        });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(closed) << "Escape left the editor open";
    EXPECT_NE(after, before);
    CTaskDataMap items;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(CString(path), items, nullptr, nullptr));
    EXPECT_EQ(
        CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items)->FindParam(PARAM_ID_REPEAT_PERIOD)->m_strValue,
        after);
}

// The keywords dialog of a group the picker has just added (Ctrl+T, Down, Down, Tab, Space) opens
// by F4 over the middle of the editor, also the first time in a process.
TEST_F(EditorKeysWmTest, TheKeywordsDialogOfAGroupJustAddedOpensOverTheEditorAtItsFirstOpening) {
    OpenWithKeyboard();
    const bool opened = InModal<CTaskEditor>(
        [] { Press('N', wxMOD_CONTROL); },
        [&](CTaskEditor& editor) {
            CellWithKeyboard(editor, "Name");
            const bool picked = InModal<CSelectTaskItemDlg>(
                [] { Press('T', wxMOD_CONTROL); },
                [&](CSelectTaskItemDlg& picker) {
                    CMFCColumnTreeCtrlEx* tree = picker.GetTree();
                    const auto chosen = [&] {
                        HTREEITEM item = tree->GetSelectedItem();
                        return item ? std::string(tree->GetItemText(item, 0).ToUtf8()) : std::string();
                    };
                    ASSERT_TRUE(WaitFor([&] { return PickerHolder(picker) == "tree"; }));
                    Press(WXK_DOWN);
                    Press(WXK_DOWN);
                    ASSERT_TRUE(WaitFor([&] { return chosen() == "Keywords analysis group"; })) << chosen();
                    Walk({{WXK_TAB, wxMOD_NONE, "Add task"}}, [&] { return PickerHolder(picker); });
                    Press(WXK_SPACE);
                });
            ASSERT_TRUE(picked);
            ASSERT_TRUE(WaitFor([&] { return SelectedProperty(editor) == "Keywords"; })) << SelectedProperty(editor);
            ASSERT_TRUE(InModal<CMultiEditPropDlg>(
                [] { Press(WXK_F4); },
                [&](CMultiEditPropDlg& dialog) {
                    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == dialog.GetEdit(); }));
                    EXPECT_TRUE(LiesOver(dialog, editor));
                    mq::test::Screenshot("editor_keys_keywords_dialog_first");
                    Press(WXK_ESCAPE);
                }));
            Walk({{WXK_TAB, wxMOD_NONE, "Save"}, {WXK_TAB, wxMOD_NONE, "Cancel"}},
                 [&] { return EditorHolder(editor); });
            Press(WXK_RETURN);
        });
    ASSERT_TRUE(opened);
}
