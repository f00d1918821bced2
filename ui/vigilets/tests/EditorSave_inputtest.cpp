// Saving in the vigilet editor with a real pointer and keys: a vigilet without a name is not
// written, and a vigilet made from a system template is dated and named from the start.
#include "ColumnTreeInputKit.h"
#include "CommonFunctions.h"
#include "EditorWindowKit.h"
#include "GuiTestKit.h"
#include "TaskEditor.h"
#include "WindowServicesWx.h"
#include "WxText.h"
#include "XDialogTemplate.h"

#include "FileSystem.h"

#include <gtest/gtest.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using mq::test::Pump;
using mq::test::WaitFor;

void ClickMiddleOf(wxWindow* window) {
    const wxRect r = window->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Pump(50);
    sim.MouseClick();
    Pump(50);
}

// Does `open` and returns the text of the message box that it opened, closing it once read; empty
// when no box came.
std::string BoxOpenedBy(const std::function<void()>& open, const wxWindow* owner, const char* screenshot) {
    std::string text;
    bool done = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* box = done ? nullptr : mq::test::ShownModalDialog(owner);
        if (!box) return;
        done = true;
        Pump(300);
        if (wxWindow* message = box->FindWindow(CXDialogTemplate::kMessageId)) text = message->GetLabel().utf8_string();
        mq::test::Screenshot(screenshot);
        box->EndModal(wxID_OK);
    });
    poll.Start(100);
    open();
    WaitFor([&] { return done; }, 20000);
    poll.Stop();
    Pump(200);
    return text;
}

std::string BoxOpenedByClickOn(wxWindow* button, const wxWindow* owner, const char* screenshot) {
    return BoxOpenedBy([button] { ClickMiddleOf(button); }, owner, screenshot);
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<mq::fs::DirEntry> entries;
    mq::fs::ListDirectory(folder, entries);
    std::vector<std::string> names;
    for (const mq::fs::DirEntry& entry : entries) names.push_back(entry.name);
    return names;
}

class EditorSave : public mq::test::CEditorWindowFixture {
protected:
    void SetUp() override {
        CEditorWindowFixture::SetUp();
        // The program's own message boxes, as the user sees them.
        mq::ui::InstallWindowServices();
    }
    // The editor on a copy of `list`, every vigilet of it shown.
    CTaskEditor* Open(bool newVigilet, const CString& file = CString(), const CTaskVariableMap& variables = {},
                      const CTaskList& list = {}) {
        auto* editor = new CTaskEditor(m_lock, m_env);
        std::vector<int> rows(list.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
        editor->SetVigiletList(CString(m_root + "/vigilet_editor_settings.xml"), list, rows, newVigilet, file);
        for (const auto& [name, value] : variables) editor->SetTemplateVariable(name, value);
        EXPECT_TRUE(editor->Create(nullptr));
        editor->SetPosition(wxPoint(0, 0));
        editor->Show();
        editor->InitDialog();
        EXPECT_TRUE(WaitFor([&] { return editor->Commands().GetRootNode() != nullptr; }));
        Pump(200);
        return editor;
    }
    // The open in-place editor of the grid, once there is one.
    static wxTextCtrl* CellEditor(wxPropertyGrid* grid) {
        WaitFor([&] { return dynamic_cast<wxTextCtrl*>(grid->GetEditorControl()) != nullptr; });
        return dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    }
    // The name of a new vigilet in its cell's editor, whole and selected, with the pointer on it so
    // that the keyboard follows; null when it is not there.
    static wxTextCtrl* NewNameWithKeyboard(CTaskEditor* editor) {
        wxTextCtrl* edit = CellEditor(editor->GetPropertyView()->GetGrid());
        EXPECT_NE(edit, nullptr);
        if (!edit) return nullptr;
        EXPECT_EQ(edit->GetValue(), "New vigilet");
        wxUIActionSimulator sim;
        sim.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(10, 5));
        Pump(50);
        return edit;
    }
};

// The name cleared (and left in its cell's editor) or made of blanks (and committed with Enter,
// while another item is shown): Save refuses with a message, writes nothing, and puts the Name
// cell of the vigilet in edit again.
TEST_F(EditorSave, ASaveWithoutANameIsRefusedAndWritesNoFile) {
    const struct {
        const char* typed;
        bool commitAndLeave;
    } cases[] = {{"", false}, {"   ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.typed + "\"");
        CTaskEditor* editor = Open(true);
        wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
        CMFCColumnTreeCtrlEx* tree = editor->GetItemsView()->GetTree();
        wxTextCtrl* edit = NewNameWithKeyboard(editor);
        ASSERT_NE(edit, nullptr);
        wxUIActionSimulator sim;
        sim.Char(WXK_BACK);  // the whole name is selected
        if (*c.typed) sim.Text(c.typed);
        ASSERT_TRUE(WaitFor([&] { return edit->GetValue() == c.typed; }, 30000));
        if (c.commitAndLeave) {
            sim.Char(WXK_RETURN);
            ASSERT_TRUE(WaitFor([&] {
                return editor->GetTaskItems().Find(1)->FindParam(PARAM_ID_NAME)->m_strValue == CString(c.typed);
            }));
            const HTREEITEM group = tree->GetChildItem(editor->Commands().GetRootNode());
            ASSERT_NE(group, nullptr);
            const wxRect cell = mq::test::WaitForTreeCell(*tree, group);
            mq::test::ClickTreeAt(*tree, wxPoint(cell.x + 10, cell.y + cell.height / 2));
            ASSERT_TRUE(WaitFor([&] { return editor->Commands().GetSelectedItemId() == 2; }));
        }

        const std::string box = BoxOpenedByClickOn(editor->FindWindow(wxID_OK), editor, "vigilet_editor_no_name");
        EXPECT_NE(box.find("The vigilet has no name."), std::string::npos) << box;
        EXPECT_TRUE(editor->IsShown()) << "the editor stays open";
        EXPECT_TRUE(FilesIn(m_root + "/Vigilets").empty());
        EXPECT_FALSE(mq::fs::Exists(m_root + "/vigilet_list.xml"));
        EXPECT_TRUE(editor->Commands().GetSavedPath().IsEmpty());
        // The Name of the vigilet waits in its editor.
        EXPECT_EQ(tree->GetSelectedItem(), editor->Commands().GetRootNode());
        ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() && grid->GetSelection()->GetLabel() == "Name"; }));
        EXPECT_NE(CellEditor(grid), nullptr);
        mq::test::Screenshot("vigilet_editor_name_asked");

        // A name typed there is saved.
        wxTextCtrl* again = CellEditor(grid);
        ASSERT_NE(again, nullptr);
        sim.MouseMove(again->GetScreenRect().GetPosition() + wxPoint(10, 5));
        Pump(50);
        again->SelectAll();
        sim.Text("Prices");
        ASSERT_TRUE(WaitFor([&] { return again->GetValue().EndsWith("Prices"); }, 30000));
        BoxOpenedByClickOn(editor->FindWindow(wxID_OK), editor, "vigilet_editor_saved");
        EXPECT_TRUE(WaitFor([&] { return !editor->IsShown(); }));
        EXPECT_EQ(FilesIn(m_root + "/Vigilets"), std::vector<std::string>{"Prices.ql_vigilet"});
        editor->Destroy();
        Pump();
        mq::fs::RemoveTree(m_root + "/Vigilets");
        ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/Vigilets"));
        mq::fs::RemoveFile(m_root + "/vigilet_list.xml");
    }
}

// A name typed and taken with Enter marks the title as holding unsaved changes; Ctrl+S saves the
// change, says so, and takes the mark away while the editor stays open.
TEST_F(EditorSave, CtrlSSavesTheChangeThatMarkedTheTitleAndTakesTheMarkAway) {
    CTaskEditor* editor = Open(true);
    EXPECT_EQ(editor->GetTitle(), "Vigilet Editor");
    wxTextCtrl* edit = NewNameWithKeyboard(editor);
    ASSERT_NE(edit, nullptr);
    wxUIActionSimulator sim;
    sim.Text("Prices");  // the whole name is selected
    ASSERT_TRUE(WaitFor([&] { return edit->GetValue() == "Prices"; }, 30000)) << edit->GetValue();
    EXPECT_EQ(editor->GetTitle(), "Vigilet Editor") << "nothing is taken before Enter";
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return editor->GetTitle() == "*Vigilet Editor"; })) << editor->GetTitle();
    mq::test::Screenshot("vigilet_editor_unsaved_change");

    const std::string box = BoxOpenedBy([&] { sim.Char('S', wxMOD_CONTROL); }, editor, "vigilet_editor_ctrl_s");
    EXPECT_NE(box.find("The vigilet is saved successfully."), std::string::npos) << box;
    EXPECT_TRUE(WaitFor([&] { return editor->GetTitle() == "Vigilet Editor"; })) << editor->GetTitle();
    EXPECT_TRUE(editor->IsShown()) << "Ctrl+S keeps the editor open";
    CTaskDataMap items;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(CString(m_root + "/Vigilets/Prices.ql_vigilet"), items, nullptr, nullptr));
    const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->FindParam(PARAM_ID_NAME)->m_strValue, CString(u"Prices"));
    mq::test::Screenshot("vigilet_editor_saved_with_ctrl_s");
    editor->Destroy();
    Pump();
}

// A vigilet made from a web address, as the browser's "New vigilet" makes it: the editor opens
// on the system template with its name shown, created and modified now, and saves it so.
TEST_F(EditorSave, AVigiletFromTheTemplateIsCreatedNowAndShowsItsName) {
    m_env.settings.authorName = u"Ann";
    const CString url = u"https://example.com/prices";
    const CTaskVariableMap variables = {{u"%url%", url},
                                        {u"%results_path%", CString(m_root + "/Snapshots/")},
                                        {u"%vigilets_path%", m_env.settings.vigiletsFolder},
                                        {u"%id%", u"{0A1B2C3D-0000-4000-8000-00000000ABCD}"}};
    const std::string before = CCommonFunctions::FormatCurrentTime(u"%m/%d/%Y %H:%M:%S").ToUtf8();
    CTaskEditor* editor = Open(false, CString(MQ_SYSTEM_TEMPLATES "Webpagedownload.ql_template"), variables);
    const std::string after = CCommonFunctions::FormatCurrentTime(u"%m/%d/%Y %H:%M:%S").ToUtf8();
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    ASSERT_TRUE(WaitFor([&] { return grid->GetPropertyByLabel("Created") != nullptr; }));
    Pump(300);
    mq::test::Screenshot("vigilet_editor_from_template");

    // Within the minute of opening: the texts of a time compare as times within one day.
    auto isNow = [&](const wxString& text) {
        const std::string t = text.utf8_string();
        return t.size() == before.size() && t >= before && t <= after;
    };
    for (const char* label : {"Created", "Modified"}) {
        const wxString shown = grid->GetPropertyByLabel(label)->GetValueAsString();
        EXPECT_TRUE(isNow(shown)) << label << ": " << shown;
    }
    EXPECT_EQ(grid->GetPropertyByLabel("Author")->GetValueAsString(), "Ann");
    // The name shows in its cell, and in the cell's editor where that is open.
    wxPGProperty* name = grid->GetPropertyByLabel("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValueAsString(), mq::ui::ToWx(url));
    EXPECT_EQ(name->GetDisplayedString(), mq::ui::ToWx(url));
    if (auto* edit = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl()); edit && grid->GetSelection() == name) {
        EXPECT_EQ(edit->GetValue(), mq::ui::ToWx(url));
    }
    EXPECT_FALSE(grid->GetPropertyByLabel("Start date & time")->GetValueAsString().empty());

    BoxOpenedByClickOn(editor->FindWindow(wxID_OK), editor, "vigilet_editor_template_saved");
    ASSERT_TRUE(WaitFor([&] { return !editor->IsShown(); }));
    const std::string saved = CCommonFunctions::FormatCurrentTime(u"%m/%d/%Y %H:%M:%S").ToUtf8();
    const CEditorResult result = editor->Result(wxID_OK);
    ASSERT_FALSE(result.savedPath.IsEmpty());
    const CTaskListEntry* entry = nullptr;
    for (const CTaskListEntry& e : result.list)
        if (e.m_strPath == result.savedPath) entry = &e;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(isNow(mq::ui::ToWx(entry->m_strCreated))) << entry->m_strCreated.ToUtf8();
    // Saving made it modified again.
    EXPECT_GE(entry->m_strModified.ToUtf8(), before);
    EXPECT_LE(entry->m_strModified.ToUtf8(), saved);
    CTaskDataMap items;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(result.savedPath, items, nullptr, nullptr));
    const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(isNow(mq::ui::ToWx(global->FindParam(PARAM_ID_CREATED)->m_strValue))) << "the file's Created";
    editor->Destroy();
    Pump();
}

// The system template opened as "QLMain /open" and "Open..." of the editor open it: the page's
// address is the user's to give. Saving without one asks for it in the page's "Web page (Url)";
// the address typed there names the vigilet and its file, and the vigilet has an Id of its own.
// Done for two pages: two vigilets, two new Ids, no template variable in either.
TEST_F(EditorSave, VigiletsFromATemplateTakeTheAddressTypedAndIdsOfTheirOwn) {
    m_env.settings.authorName = u"Ann";
    const std::vector<std::string> pages = {"https://shop.example/5", "https://shop.example/7"};
    const CString templ(MQ_SYSTEM_TEMPLATES "Webpagedownload.ql_template");
    std::string original;
    ASSERT_TRUE(mq::fs::ReadFile(templ.ToUtf8(), original));
    std::vector<CString> saved;
    CTaskList list;
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        CTaskEditor* editor = Open(false, templ, {{u"%vigilets_path%", m_env.settings.vigiletsFolder}}, list);
        wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();

        const std::string asked =
            BoxOpenedByClickOn(editor->FindWindow(wxID_OK), editor, "vigilet_editor_address_asked");
        // The box wraps its lines.
        EXPECT_NE(asked.find("\"Web page (Url)\" of \"Download web page\""), std::string::npos) << asked;
        EXPECT_NE(asked.find("the template variable %url%"), std::string::npos) << asked;
        EXPECT_EQ(FilesIn(m_root + "/Vigilets").size(), saved.size()) << "nothing written";
        ASSERT_TRUE(
            WaitFor([&] { return grid->GetSelection() && grid->GetSelection()->GetLabel() == "Web page (Url)"; }));
        wxTextCtrl* edit = CellEditor(grid);
        ASSERT_NE(edit, nullptr);
        wxUIActionSimulator sim;
        sim.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(10, 5));
        Pump(50);
        edit->SelectAll();
        sim.Text(page.c_str());
        ASSERT_TRUE(WaitFor([&] { return edit->GetValue() == page; }, 30000)) << edit->GetValue();
        mq::test::Screenshot("vigilet_editor_address_typed");

        const std::string box = BoxOpenedByClickOn(editor->FindWindow(wxID_OK), editor, "vigilet_editor_address_saved");
        EXPECT_NE(box.find("The vigilet is saved successfully."), std::string::npos) << box;
        ASSERT_TRUE(WaitFor([&] { return !editor->IsShown(); }));
        const CEditorResult result = editor->Result(wxID_OK);
        editor->Destroy();
        Pump();
        ASSERT_FALSE(result.savedPath.IsEmpty());
        saved.push_back(result.savedPath);
        list = result.list;
    }

    std::string after;
    ASSERT_TRUE(mq::fs::ReadFile(templ.ToUtf8(), after));
    EXPECT_EQ(after, original) << "the template stays as it is";
    ASSERT_EQ(list.size(), pages.size());
    std::vector<CString> ids;
    for (size_t i = 0; i < saved.size(); ++i) {
        const std::string path = saved[i].ToUtf8();
        SCOPED_TRACE(path);
        EXPECT_EQ(path.find('%'), std::string::npos);
        std::string text;
        ASSERT_TRUE(mq::fs::ReadFile(path, text));
        for (const char* variable : {"%url%", "%id%", "%results_path%", "%vigilets_path%"})
            EXPECT_EQ(text.find(variable), std::string::npos) << variable;
        CTaskDataMap items;
        ASSERT_TRUE(CTaskBase::LoadVigiletFile(saved[i], items, nullptr, nullptr));
        const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->FindParam(PARAM_ID_NAME)->m_strValue.ToUtf8(), pages[i]);
        EXPECT_EQ(global->FindParam(PARAM_ID_AUTHOR)->m_strValue.ToUtf8(), "Ann");
        const CString id = global->FindParam(PARAM_ID_VIGILET_ID)->m_strValue;
        EXPECT_EQ(id.GetLength(), 38) << id.ToUtf8();
        EXPECT_EQ(list[i].m_strId, id);
        ids.push_back(id);
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

}  // namespace
