// The vigilet editor with real windows under Xvfb.
#include "EditorWindowKit.h"
#include "GuiTestKit.h"
#include "SelectTaskItemDlg.h"
#include "TaskEditor.h"
#include "WebLinks.h"
#include "WebTestKit.h"

#include "FileSystem.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/calctrl.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/hyperlink.h>
#include <wx/odcombo.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>

namespace {

using mq::test::ClickToolbarButton;
using mq::test::Pump;
using mq::test::WaitFor;

// ---- real input ----

void ClickAt(const wxPoint& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    Pump(50);
    sim.MouseClick();
    Pump(50);
}

void ClickOn(wxWindow* window) {
    const wxRect r = window->GetScreenRect();
    ClickAt(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// A point inside the name (column 0) or the value (column 1) of a property in view, in the grid's
// client coordinates.
wxPoint CellPoint(wxPropertyGrid* grid, wxPGProperty* property, int column) {
    // The x picks a column: halfway into the name column left of the splitter, or 40 pixels past
    // the splitter into the value column. With the splitter at 150, column 0 gives x = 75 and
    // column 1 gives x = 190.
    const int x = column == 0 ? grid->GetSplitterPosition() / 2 : grid->GetSplitterPosition() + 40;
    // Scans every pixel row of the client area from the top and stops at the first one whose hit
    // test names the property, which is its top edge. Half a row height is added to land in the
    // middle, so a row starting at y = 60 with a row height of 24 gives y = 72.
    for (int y = 0; y < grid->GetClientSize().y; ++y) {
        if (grid->HitTest(wxPoint(x, y)).GetProperty() == property) return wxPoint(x, y + grid->GetRowHeight() / 2);
    }
    // No pixel row of the client area shows the property, for example when it is scrolled out of
    // view. This is why ClickProperty scrolls to it before calling here.
    return wxPoint(-1, -1);
}

// A click on the name of the property, which selects it and shows its editor and button.
void ClickProperty(wxPropertyGrid* grid, wxPGProperty* property) {
    // EnsureVisible moves the grid's scroll position, and the pump lets that reach the screen.
    // Only then can CellPoint's hit tests find a row for the property.
    grid->EnsureVisible(property);
    Pump(200);  // scrolled on the screen too
    ClickAt(grid->ClientToScreen(CellPoint(grid, property, 0)));
}

// Walks every property, hidden ones included because of wxPG_ITERATE_ALL, and skips categories. It
// answers the first match for the parameter id, or nullptr when none has it.
wxPGProperty* PropertyOf(wxPropertyGrid* grid, int paramId) {
    for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
        if (!(*it)->IsCategory() && GetPropertyId(*it) == paramId) return *it;
    }
    return nullptr;
}

// Presses (with `press`) what opens a modal dialog; the dialog shown then is looked at with
// `look` and cancelled. False when none came. A timer looks for it: its ticks reach the dialog's
// own loop, wherever that runs.
bool OpensDialog(const std::function<void()>& press, const std::function<void(wxDialog*)>& look,
                 const wxWindow* besides) {
    // Keeps the handler from taking a second dialog. The timer goes on ticking after EndModal
    // until it is stopped below.
    bool seen = false;
    wxTimer timer;
    // press() does not return while the dialog is modal, so the looking and the cancelling must
    // happen inside this handler.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = seen ? nullptr : mq::test::ShownModalDialog(besides);
        if (!dialog) return;
        seen = true;
        Pump(300);  // laid out as the user sees it
        look(dialog);
        // Ending the modal loop is what lets press() return to this function.
        dialog->EndModal(wxID_CANCEL);
    });
    timer.Start(100);
    press();
    // When press opened nothing, seen stays false and the whole wait runs out before the function
    // answers false.
    WaitFor([&] { return seen; }, 20000);
    // The timer is stopped before it goes out of scope because its handler holds references to the
    // locals of this call.
    timer.Stop();
    // Lets the cancelled dialog finish closing before the caller goes on.
    Pump(100);
    return seen;
}

// Presses (with `press`) what opens a modal dialog and works in the dialog with `step`, which a
// timer calls while the dialog shows until it answers true (it has ended the dialog or sent what
// ends it). False when no dialog came or it did not end.
bool WorkInDialog(const std::function<void()>& press, const std::function<bool(wxDialog*)>& step,
                  const wxWindow* besides) {
    // seen fixes the first qualifying dialog, so every later tick works with that same one. done
    // stops any further calls to step.
    wxDialog* seen = nullptr;
    bool done = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Each tick looks at all top-level windows. Only a modal dialog that is shown on screen
        // and is not `besides` qualifies, so the window the test works from is never taken for the
        // dialog.
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (done || !dialog || dialog == besides || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            if (!seen) {
                seen = dialog;
                Pump(300);  // laid out as the user sees it
            }
            // step is called again on every tick until it answers true, so it can work in stages.
            // For example, it can paste on one tick and check the result on a later one. Dialogs
            // other than the first one seen are passed over.
            if (dialog == seen) done = step(dialog);
        }
    });
    timer.Start(100);
    press();
    // Success needs step to have answered true and then the first dialog to be gone from the
    // screen. Because of &&, the second wait starts only after the first has succeeded.
    const bool ended = WaitFor([&] { return done; }, 30000) && WaitFor([&] {
                           for (wxWindow* w : wxTopLevelWindows) {
                               if (w == seen && w->IsShownOnScreen()) return false;
                           }
                           return true;
                       });
    timer.Stop();
    Pump(100);
    // False whenever no dialog qualified, since done is only set through step on a seen dialog.
    return seen && ended;
}

// Posts a click at the middle of `window` without waiting: for windows of a modal dialog, whose
// own loop takes the click.
void PostClickOn(wxWindow* window) {
    // Nothing is pumped here. The caller is a timer handler running inside the dialog's loop,
    // which takes up the queued move and click once the handler returns.
    const wxRect r = window->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseClick();
}

// The desktop's file chooser and browser, which a test cannot drive: the chooser answers a path,
// and both remember what they were asked. The program's own dialogs are the real ones.
class CDesktop : public mq::ui::IPropButtonServices {
public:
    // Records the request as one string. For example, initial "<root>/Vigilets/New
    // vigilet.ql_vigilet" with open and ext "ql_vigilet" gives "<root>/Vigilets/New
    // vigilet.ql_vigilet open .ql_vigilet". The answer is a CString, so the optional returned
    // always holds a value, even an empty path.
    std::optional<CString> ChooseFile(const CString& initial, bool open, const CString& ext, const CString&) override {
        asked = initial.ToUtf8() + (open ? " open ." : " save .") + ext.ToUtf8();
        return answer;
    }
    // Dates and texts are never chosen: both answer nothing, and Now gives a default-built
    // SYSTEMTIME.
    std::optional<SYSTEMTIME> ChooseDate(const SYSTEMTIME&, bool) override { return std::nullopt; }
    std::optional<CString> EditText(const CString&, const CString&, int) override { return std::nullopt; }
    void OpenAddress(const CString& url) override { opened = url.ToUtf8(); }
    SYSTEMTIME Now() override { return SYSTEMTIME(); }
    // Both strings start empty, and the tests compare them after a button click.
    std::string asked, opened;
    CString answer;
};

// Adds a parameter of the group "Main" at the end of `item` and answers it.
CParamData& AddMainParam(CTaskData& item, int id, int type, const CString& name, const CString& value,
                         bool editable = true) {
    // The parameter always gets the same description and editable is true unless told otherwise.
    // Its position is one past the current count.
    CParamData p;
    p.m_nId = id;
    p.m_nType = type;
    p.m_strName = name;
    p.m_strDescription = u"What it is.";
    p.m_strGroupName = u"Main";
    p.m_strValue = value;
    p.m_bEditable = editable;
    item.AddParam(p, item.GetParamCount() + 1);
    // The reference comes from the item's own FindParam, not from the local p. Later writes
    // through it, such as m_nMaxSize, therefore reach the parameter the item holds. It is
    // dereferenced without a check.
    return *item.FindParam(id);
}

// The texts of the description area under the grid: the name, then the description.
std::vector<wxString> DescriptionTexts(wxWindow* manager) {
    // Only static texts that are shown on screen count, in the manager's child order. Hidden
    // labels are left out, so the list is empty when the area shows nothing.
    std::vector<wxString> texts;
    for (wxWindow* child : manager->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->IsShownOnScreen())
            texts.push_back(text->GetLabelText());
    }
    return texts;
}

// Stands in for the alert windows: ShowAlert hands out ids 0, 1, 2 in call order, and CloseAlert
// records each id it is asked to close.
class CFakeAlerts : public IAlertWindows {
public:
    // Post-increment answers the old value, so the first alert gets id 0.
    int ShowAlert(HWND, const CAlertInfo&) override { return next++; }
    bool CloseAlert(int id) override {
        closed.push_back(id);
        return true;
    }
    int next = 0;
    std::vector<int> closed;
};

class TaskEditorGui : public mq::test::CEditorWindowFixture {
protected:
    void SetUp() override {
        CEditorWindowFixture::SetUp();
        // Set after the base SetUp, so each editor that Open builds from m_env shows its alerts
        // through m_alerts.
        m_env.alerts = &m_alerts;
    }
    CTaskEditor* Open(bool newVigilet, const CString& file = CString()) {
        // The editor is made with new and not deleted here. Each test ends with Destroy() and a
        // pump, the wx way of removing a top-level window.
        auto* editor = new CTaskEditor(m_lock, m_env);
        editor->SetVigiletList(CString(m_root + "/vigilet_editor_settings.xml"), {}, {}, newVigilet, file);
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(editor->Create(nullptr));
        editor->Show();
        editor->InitDialog();
        // For a new vigilet this waits until the root node exists. When opening a file the
        // condition is true at once, so those tests wait for the root themselves.
        EXPECT_TRUE(mq::test::WaitFor([&] { return editor->Commands().GetRootNode() != nullptr || !newVigilet; }));
        mq::test::Pump(200);
        return editor;
    }
    CFakeAlerts m_alerts;
};

TEST_F(TaskEditorGui, ANewVigiletShowsRootAndErrorGroupWithNameInEditMode) {
    m_env.settings.authorName = u"Ann";
    CTaskEditor* editor = Open(true);
    CMFCColumnTreeCtrlEx* tree = editor->GetItemsView()->GetTree();
    ASSERT_NE(tree, nullptr);
    const HTREEITEM root = tree->GetRootItem();
    ASSERT_NE(root, nullptr);
    // The root of a new vigilet carries its default name.
    EXPECT_EQ(tree->GetItemText(root, 0).ToUtf8(), "New vigilet");
    const HTREEITEM group = tree->GetChildItem(root);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(tree->GetItemText(group, 0).ToUtf8(), "Error group");
    EXPECT_EQ(tree->GetItemText(group, 1).ToUtf8(), "002");
    EXPECT_EQ(tree->GetSelectedItem(), root);

    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    wxPGProperty* selected = grid->GetSelection();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetLabel(), "Name");
    ASSERT_NE(PropertyOf(grid, PARAM_ID_AUTHOR), nullptr);
    EXPECT_EQ(PropertyOf(grid, PARAM_ID_AUTHOR)->GetValueAsString(), "Ann") << "the AuthorName setting";
    EXPECT_TRUE(mq::test::WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    EXPECT_EQ(editor->GetTitle(), "Vigilet Editor");
    EXPECT_FALSE(editor->GetTestButton()->IsShown());
    EXPECT_EQ(m_images.GetImageCount(), 7);
    mq::test::Screenshot("vigilet_editor_new");

    // An alert item shows the test button; closing the editor closes its alerts.
    const int id = editor->AddTaskItem(TASK_TYPE_SHOW_ALERT_WINDOW);
    // The node is selected through Commands, and the view's handler is called directly so that the
    // grid and the test button follow the new selection.
    editor->Commands().Select(editor->InsertItemIntoTree(id, root, editor->GetItemsView()->GetAdapter()));
    editor->GetItemsView()->OnTreeSelChanged();
    EXPECT_TRUE(editor->GetTestButton()->IsShown());
    // Testing the alert item shows an alert through m_alerts, which gets id 0. Destroying the
    // editor must then close it, hence closed == {0}.
    editor->Commands().OnTestItem();
    editor->Destroy();
    mq::test::Pump();
    EXPECT_EQ(m_alerts.closed, std::vector<int>{0});
    // Both layout files are written by the time the editor is gone.
    EXPECT_TRUE(mq::fs::Exists(m_root + "/vigilet_editor_settings.xml"));
    EXPECT_TRUE(mq::fs::Exists(m_root + "/vigilet_editor_tree_settings.xml"));
}

// The name of a new vigilet waits in its editor with the whole text selected, so that typing
// replaces it; the test button is there for alert and sound items only.
TEST_F(TaskEditorGui, TheNameIsSelectedAndTheTestButtonShowsForAlertsAndSoundsOnly) {
    CTaskEditor* editor = Open(true);
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    ASSERT_TRUE(mq::test::WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    auto* text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(text, nullptr);
    long from = -1, to = -1;
    // A selection from 0 to GetLastPosition covers the whole text, so a typed key replaces the
    // name.
    text->GetSelection(&from, &to);
    EXPECT_EQ(text->GetValue(), "New vigilet");
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, text->GetLastPosition());

    const HTREEITEM root = editor->Commands().GetRootNode();
    const struct {
        int type;
        bool testable;
    } cases[] = {{TASK_TYPE_SHOW_ALERT_WINDOW, true},
                 {TASK_TYPE_PLAY_SOUND, true},
                 {TASK_TYPE_TERMINATE_VIGILET, false},
                 {TASK_TYPE_GROUP, false}};
    // Each type is added under the root and selected in turn. SCOPED_TRACE tags a failure with the
    // type that caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int id = editor->AddTaskItem(c.type);
        ASSERT_GT(id, 0);
        editor->Commands().Select(editor->InsertItemIntoTree(id, root, editor->GetItemsView()->GetAdapter()));
        editor->GetItemsView()->OnTreeSelChanged();
        EXPECT_EQ(editor->GetTestButton()->IsShown(), c.testable);
    }
    // Going back to the root must hide the button again after the last testable item.
    editor->Commands().Select(root);
    editor->GetItemsView()->OnTreeSelChanged();
    EXPECT_FALSE(editor->GetTestButton()->IsShown());
    editor->Destroy();
    mq::test::Pump();
}

TEST_F(TaskEditorGui, AVigiletFileLoadsWithItsPanesShownWithoutALayoutFile) {
    const std::string file = m_root + "/Vigilets/watch.ql_vigilet";
    {
        std::mutex lock;
        // A separate CTaskBase with its own lock builds the file, so the editor's items are
        // untouched until Open reads it.
        CTaskBase maker(lock);
        maker.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        maker.CreateGlobalParametersItem(1, u"Watch the prices", u"Daily", u"Ann", u"01/02/2024 10:00:00",
                                         u"It's not used", u"High", u"Every day", CString(file),
                                         u"Stop vigilet execution", u"Don't save messages");
        // The group gets id 2 and the terminate item id 3. Item 3 is copied into the group's
        // children and then removed from the top level, so the file holds it as a child of the
        // group.
        maker.AddTaskItem(TASK_TYPE_GROUP);
        maker.CreateGroupItem(2, u"Checks", u"the checks", false);
        maker.AddTaskItem(TASK_TYPE_TERMINATE_VIGILET);
        CTaskData child = *maker.GetTaskItems().Find(3);
        maker.GetTaskItems().Find(2)->m_Children.Insert(3, child);
        maker.RemoveTaskItem(3);
        ASSERT_TRUE(CTaskBase::SaveVigiletFile(CString(file), maker.GetTaskItems()));
    }
    // Opening a file makes Open's wait pass at once, hence the wait that follows.
    CTaskEditor* editor = Open(false, CString(file));
    ASSERT_TRUE(mq::test::WaitFor([&] { return editor->Commands().GetRootNode() != nullptr; }));
    EXPECT_TRUE(editor->GetSplitter()->IsShown());
    EXPECT_TRUE(editor->GetItemsView()->IsShown());
    EXPECT_TRUE(editor->GetPropertyView()->IsShown());
    EXPECT_EQ(editor->GetPropertyView()->GridModel().Groups().size(), 4u);
    mq::test::Screenshot("vigilet_editor_file");
    editor->Destroy();
    mq::test::Pump();
}

TEST_F(TaskEditorGui, DamagedLayoutFilesGiveTheDefaultsWithBothPanes) {
    // The first layout file is cut off inside an element and the second holds bytes that are not
    // XML at all. Neither may keep the editor from using its default layout.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(m_root + "/vigilet_editor_settings.xml", "<DialogSettings><Splitter"));
    ASSERT_TRUE(mq::fs::WriteFileAtomic(m_root + "/vigilet_editor_tree_settings.xml", std::string("\0\xff<<", 4)));
    CTaskEditor* editor = Open(true);
    EXPECT_TRUE(editor->GetSplitter()->IsSplit());
    EXPECT_TRUE(editor->GetItemsView()->IsShown());
    EXPECT_TRUE(editor->GetPropertyView()->IsShown());
    // More than 20 pixels wide each means neither pane was collapsed by the damaged layout.
    EXPECT_GT(editor->GetItemsView()->GetSize().x, 20);
    EXPECT_GT(editor->GetPropertyView()->GetSize().x, 20);
    EXPECT_NE(editor->GetItemsView()->GetTree()->GetRootItem(), nullptr);
    editor->Destroy();
    mq::test::Pump();
}

TEST_F(TaskEditorGui, RangedNumbersSpinAndFixedOptionsAreChosenFromADropDown) {
    CTaskEditor* editor = Open(true);
    const int id = editor->AddTaskItem(TASK_TYPE_GROUP);
    CTaskData* item = editor->GetTaskItems().Find(id);
    ASSERT_NE(item, nullptr);
    // Minimum and maximum default to -1 when a case gives no range.
    auto add = [&](int paramId, int type, bool editable, const char16_t* value, int minimum = -1, int maximum = -1) {
        CParamData& p =
            AddMainParam(*item, paramId, type, CString::Formatted(u"Parameter %i", paramId), value, editable);
        p.m_nMinValue = minimum;
        p.m_nMaxValue = maximum;
    };
    // 901 has both ends and 902 has neither. 903 is a fixed option stored in lower case, and 904
    // is the same option left editable.
    add(901, PARAM_TYPE_NUMBER, true, u"5", 1, 99);
    add(902, PARAM_TYPE_NUMBER, true, u"5");
    add(903, PARAM_TYPE_PRIORITY, false, u"high");
    add(904, PARAM_TYPE_PRIORITY, true, u"High");
    editor->Commands().Select(editor->InsertItemIntoTree(id, editor->GetItemsView()->GetTree()->GetRootItem(),
                                                         editor->GetItemsView()->GetAdapter()));
    editor->GetItemsView()->OnTreeSelChanged();
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    auto property = [&](int paramId) -> wxPGProperty* {
        for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
            if (!(*it)->IsCategory() && GetPropertyId(*it) == paramId) return *it;
        }
        return nullptr;
    };

    // A number with both ends: a spin control within them; without: digits typed.
    wxPGProperty* spin = property(901);
    ASSERT_NE(dynamic_cast<CSpinNumberExProp*>(spin), nullptr);
    EXPECT_EQ(spin->GetEditorClass(), wxPGEditor_SpinCtrl);
    EXPECT_EQ(spin->GetAttribute(wxPG_ATTR_MIN).GetLong(), 1);
    EXPECT_EQ(spin->GetAttribute(wxPG_ATTR_MAX).GetLong(), 99);
    grid->SelectProperty(spin, true);
    EXPECT_NE(grid->GetEditorControlSecondary(), nullptr) << "the spin buttons";
    wxPGValidationInfo info;
    // With the range 1..99, 150 lies outside and 42 inside.
    wxVariant outside(150L), inside(42L);
    EXPECT_FALSE(spin->ValidateValue(outside, info));
    EXPECT_TRUE(spin->ValidateValue(inside, info));
    // A change through the grid reaches the parameter as text, so 42 is stored as "42".
    grid->ChangePropertyValue(spin, inside);
    EXPECT_EQ(item->FindParam(901)->m_strValue.ToUtf8(), "42");
    EXPECT_NE(dynamic_cast<CNumberEditExProp*>(property(902)), nullptr);

    // Options that are not editable: a drop-down to choose from, never a read-only text.
    wxPGProperty* fixed = property(903);
    ASSERT_NE(dynamic_cast<wxEnumProperty*>(fixed), nullptr);
    EXPECT_EQ(dynamic_cast<wxEditEnumProperty*>(fixed), nullptr);
    EXPECT_FALSE(fixed->HasFlag(wxPG_PROP_READONLY));
    // The stored "high" shows as the choice "High".
    EXPECT_EQ(fixed->GetValueAsString(), "High");
    grid->SelectProperty(fixed, true);
    auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(grid->GetEditorControl());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
    // Choice index 0 is stored as the text "Low".
    grid->ChangePropertyValue(fixed, wxVariant(0L));
    EXPECT_EQ(item->FindParam(903)->m_strValue.ToUtf8(), "Low");
    EXPECT_NE(dynamic_cast<wxEditEnumProperty*>(property(904)), nullptr) << "editable options are typed too";
    mq::test::Screenshot("vigilet_editor_dropdown");
    editor->Destroy();
    mq::test::Pump();
}

TEST_F(TaskEditorGui, TheTemplatesLinkShowsOnlyWithAnAddress) {
    const std::optional<CString> none;
    const struct {
        std::optional<CString> address;
        bool shown;
    } cases[] = {
        {none, !CString(kTemplatesAddress).IsEmpty()},  // the project's own site
        {CString(), false},
        {CString(u"https://www.myquorrel.example/templates/"), true},
    };
    for (const auto& c : cases) {
        m_env.templatesAddress = c.address;
        CTaskEditor* editor = Open(true);
        auto* link = dynamic_cast<wxHyperlinkCtrl*>(editor->FindWindow(CTaskEditor::IDC_LINK));
        wxWindow* icon = editor->FindWindow(CTaskEditor::IDC_ICON);
        ASSERT_NE(link, nullptr);
        ASSERT_NE(icon, nullptr);
        // The expected address is the one given, or the constant when the case gives none.
        const std::string address = c.address.value_or(CString(kTemplatesAddress)).ToUtf8();
        SCOPED_TRACE(address);
        EXPECT_EQ(link->IsShown(), c.shown);
        EXPECT_EQ(icon->IsShown(), c.shown);
        if (c.shown) {
            EXPECT_EQ(link->GetURL().utf8_string(), address);
        }
        // The label is the same whether the link shows or not.
        EXPECT_EQ(link->GetLabel(), "Click to download templates");
        editor->Destroy();
        mq::test::Pump();
    }
}

TEST_F(TaskEditorGui, ThePickerClosesOnATaskTypeOnly) {
    CModuleMap modules;
    auto* dialog = new CSelectTaskItemDlg(modules);
    CSelectTaskItemDlg& picker = *dialog;
    // The picker gets its settings file and folder under the test root, and false for its last
    // flag.
    picker.Init(CString(m_root + "/task_settings.xml"), CString(m_root + "/"), false);
    ASSERT_TRUE(picker.Create(nullptr));
    picker.Show();
    picker.InitDialog();
    mq::test::Pump(100);
    CMFCColumnTreeCtrlEx* tree = picker.GetTree();
    const HTREEITEM system = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(system, 0).ToUtf8(), "System groups and tasks");
    EXPECT_EQ(tree->GetSelectedItem(), nullptr) << "nothing preselected without modules";
    EXPECT_FALSE(picker.AcceptSelection()) << "nothing selected";
    tree->SelectItem(system);
    EXPECT_FALSE(picker.AcceptSelection()) << "the system group node";
    // The first child of the system node is the group task type, the one selection that may be
    // accepted here.
    tree->SelectItem(tree->GetChildItem(system));
    EXPECT_TRUE(picker.AcceptSelection());
    EXPECT_EQ(picker.GetSelectedType(), TASK_TYPE_GROUP);
    picker.Destroy();
    mq::test::Pump();
    // Destroying the picker writes its tree layout file.
    EXPECT_TRUE(mq::fs::Exists(m_root + "/task_tree_settings.xml"));
}

TEST_F(TaskEditorGui, TheSoundPlayerWithoutASoundDeviceAnswersAnError) {
    mq::vigilets::CSoundPlayer player;
    // The alsa driver is chosen, and the test expects no playable device behind it.
    player.SetDriver("alsa");
    const std::string wav = m_root + "/ding.wav";
    // The file holds 16 bytes, the start of a WAV header only, so Play has no full sound to play
    // even where a device exists.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(wav, std::string("RIFF\x24\0\0\0WAVEfmt ", 16)));
    CString reason;
    EXPECT_FALSE(player.Play(CString(wav), reason));
    // A failed Play must say why.
    EXPECT_FALSE(reason.IsEmpty());
}

// "Add task..." pressed with the pointer: the grid shows the new item at once, what was typed for
// the old item stays with it, and what is typed next goes into the new item.
TEST_F(TaskEditorGui, AfterAddTaskTheGridShowsTheNewItemAndTypingChangesItOnly) {
    // Every request for a task type answers a group, so "Add task..." adds one without showing the
    // picker.
    m_env.pickTaskType = [](bool) { return TASK_TYPE_GROUP; };
    CTaskEditor* editor = Open(true);
    // The window is placed at the origin so its controls are fully on the virtual screen for real
    // pointer input.
    editor->SetPosition(wxPoint(0, 0));
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    CMFCColumnTreeCtrlEx* tree = editor->GetItemsView()->GetTree();
    ASSERT_TRUE(WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    Pump(200);
    auto typeIntoEditor = [&](const char* text) {
        wxWindow* edit = grid->GetEditorControl();
        ASSERT_NE(edit, nullptr);
        wxUIActionSimulator sim;
        sim.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(10, 5));  // the keyboard follows the pointer
        Pump(50);
        sim.Text(text);
        // The check reads the editor control itself, before any commit to the item.
        ASSERT_TRUE(WaitFor([&] { return dynamic_cast<wxTextCtrl*>(edit)->GetValue() == text; }, 30000));
    };
    typeIntoEditor("Prices");  // the name of the new vigilet, still in its editor

    ASSERT_TRUE(ClickToolbarButton(editor->GetToolbar(), 32789));
    // A new vigilet starts with two items, the root (id 1) and the error group, so a count of
    // three means the group was added.
    ASSERT_TRUE(WaitFor([&] { return editor->GetTaskItems().GetCount() == 3; }));
    const HTREEITEM root = editor->Commands().GetRootNode();
    const HTREEITEM added = tree->GetSelectedItem();
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added, root);
    // The tree keeps each node's task item id as its item data.
    const int addedId = static_cast<int>(tree->GetItemData(added));
    ASSERT_NE(grid->GetSelection(), nullptr);
    EXPECT_EQ(grid->GetSelection()->GetLabel(), "Group name") << "the new item's properties";
    EXPECT_EQ(grid->GetSelection()->GetValueAsString(), "New group");
    // The name typed for the root was never confirmed with Return, yet it reached item 1, because
    // adding the item ended that edit with its text kept.
    EXPECT_EQ(editor->GetTaskItems().Find(1)->FindParam(PARAM_ID_NAME)->m_strValue.ToUtf8(), "Prices");
    EXPECT_EQ(tree->GetItemText(root, 0).ToUtf8(), "Prices");

    ASSERT_TRUE(WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    typeIntoEditor("Checks");
    // Return commits the text typed into the new group's name editor.
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor(
        [&] { return editor->GetTaskItems().Find(addedId)->FindParam(PARAM_ID_NAME)->m_strValue == u"Checks"; }));
    EXPECT_EQ(tree->GetItemText(added, 0).ToUtf8(), "Checks");
    EXPECT_EQ(editor->GetTaskItems().Find(1)->FindParam(PARAM_ID_NAME)->m_strValue.ToUtf8(), "Prices");
    EXPECT_EQ(tree->GetItemText(root, 0).ToUtf8(), "Prices");
    editor->Destroy();
    Pump();
}

// Escape in an open cell editor puts the old value back and leaves the editor open; Escape
// anywhere else is the dialog's Cancel.
TEST_F(TaskEditorGui, EscapeInACellEditorEndsThatEditOnly) {
    CTaskEditor* editor = Open(true);
    editor->SetPosition(wxPoint(0, 0));
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    ASSERT_TRUE(WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    Pump(200);
    auto* edit = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(edit, nullptr);
    wxUIActionSimulator sim;
    sim.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(10, 5));
    Pump(50);
    sim.Text("Zzz");
    ASSERT_TRUE(WaitFor([&] { return edit->GetValue() == "Zzz"; }, 30000));

    // The first Escape must undo the typed text without closing the editor.
    sim.Char(WXK_ESCAPE);
    Pump(300);
    EXPECT_TRUE(editor->IsShown());
    EXPECT_EQ(editor->GetTaskItems().Find(1)->FindParam(PARAM_ID_NAME)->m_strValue.ToUtf8(), "New vigilet");
    ASSERT_NE(grid->GetSelection(), nullptr);
    EXPECT_EQ(grid->GetSelection()->GetValueAsString(), "New vigilet");
    // The grid may have rebuilt its editor control. Only when the same control is still there is
    // its text checked.
    if (grid->GetEditorControl() == edit) {
        EXPECT_EQ(edit->GetValue(), "New vigilet");
    }

    // The edit has ended: a second Escape is the dialog's.
    sim.Char(WXK_ESCAPE);
    // The second Escape cancels the editor window, which then hides.
    EXPECT_TRUE(WaitFor([&] { return !editor->IsShown(); }, 20000));
    editor->Destroy();
    Pump();
}

// Each property with a "..." (or "More...") button shows it, and a click on it opens its dialog;
// the description area shows the selected property's name and description.
TEST_F(TaskEditorGui, TheButtonsOpenTheirDialogsAndTheDescriptionIsShown) {
    mq::test::PrepareWebKitForXvfb();
    ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/temp"));
    m_env.constructor.dataFolder = CString(m_root + "/");
    m_env.constructor.tempFolder = CString(m_root + "/temp/");
    m_env.constructor.showBalloonTips = false;
    // Any message box the constructor would show answers No.
    m_env.constructor.message = [](UINT, UINT, UINT, int) { return IDNO; };
    // Page downloads answer this fixed small page, so no network is used.
    m_env.constructor.download = [](const CDownloadRequest&) {
        CDownloadReply reply;
        reply.m_bReceived = true;
        reply.m_body = "<html><body><p id=\"a\">Price</p></body></html>";
        return reply;
    };
    // Three stock 16x16 icons give the icon property its choices; the first shows as "Icon 01".
    wxImageList icons(16, 16, true, 3);
    for (const char* art : {wxART_INFORMATION, wxART_WARNING, wxART_ERROR})
        icons.Add(wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(16, 16)));
    m_env.smallVigiletIcons = &icons;
    CTaskEditor* editor = Open(true);
    // At 900x900 every property of the root fits in the grid, so the clicks below need no
    // scrolling.
    editor->SetSize(0, 0, 900, 900);
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    wxWindow* manager = editor->GetPropertyView()->GetManager();
    Pump(200);

    // Shows the button of `paramId` with a click on the property, and clicks it.
    auto clickButton = [&](int paramId) {
        wxPGProperty* property = PropertyOf(grid, paramId);
        if (!property) return;
        ClickProperty(grid, property);
        if (!WaitFor([&] { return grid->GetSelection() == property && grid->GetEditorControlSecondary(); })) return;
        wxWindow* button = grid->GetEditorControlSecondary();
        // When the secondary control is a container, the button clicked is its first child.
        if (!button->GetChildren().empty()) button = button->GetChildren().front();  // a row of buttons
        ClickOn(button);
    };
    auto press = [&](int paramId, const std::function<void(wxDialog*)>& look) {
        return OpensDialog([&] { clickButton(paramId); }, look, editor);
    };

    wxPGProperty* description = PropertyOf(grid, PARAM_ID_DESCRIPTION);
    ASSERT_NE(description, nullptr);
    ClickProperty(grid, description);
    ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() == description; }));
    // The area shows two texts once the selection has reached it: the label, then the help string.
    ASSERT_TRUE(WaitFor([&] { return DescriptionTexts(manager).size() == 2; }));
    EXPECT_EQ(DescriptionTexts(manager)[0], "Description");
    EXPECT_EQ(DescriptionTexts(manager)[1], description->GetHelpString());
    EXPECT_TRUE(DescriptionTexts(manager)[1].StartsWith("The description of a vigilet."));
    mq::test::Screenshot("vigilet_editor_buttons");
    wxPGProperty* icon = PropertyOf(grid, PARAM_ID_ICON);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetDisplayedString(), "Icon 01") << "the first icon";

    EXPECT_TRUE(press(PARAM_ID_DESCRIPTION, [](wxDialog* d) {
        auto* text = dynamic_cast<CMultiEditPropDlg*>(d);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetTitle(), "Description");
    }));
    CDesktop files;
    files.answer = CString(m_root + "/Vigilets/Prices.ql_vigilet");
    // The services are swapped in only around this click and reset right after, so no later button
    // uses the fake desktop.
    CMultiEditExProp::SetServicesForTesting(&files);
    clickButton(PARAM_ID_VIGILET_FILENAME);
    CMultiEditExProp::SetServicesForTesting(nullptr);
    // The chooser starts from a path built from the vigilet's name "New vigilet" in the Vigilets
    // folder.
    EXPECT_EQ(files.asked, m_root + "/Vigilets/New vigilet.ql_vigilet open .ql_vigilet");
    // The path the chooser answered is stored as the parameter's value unchanged.
    EXPECT_EQ(editor->GetTaskItems().Find(1)->FindParam(PARAM_ID_VIGILET_FILENAME)->m_strValue, files.answer);
    EXPECT_TRUE(press(PARAM_ID_START_DATE, [](wxDialog* d) {
        auto* date = dynamic_cast<CDateTimePropDlg*>(d);
        ASSERT_NE(date, nullptr);
        EXPECT_TRUE(date->GetTimePicker()->IsShown());
    }));

    // An item with a web address, its page elements and a colour.
    const int id = editor->AddTaskItem(TASK_TYPE_GROUP);
    CTaskData* item = editor->GetTaskItems().Find(id);
    auto add = [&](int paramId, int type, const char16_t* name, const char16_t* value) {
        AddMainParam(*item, paramId, type, name, value);
    };
    add(PARAM_ID_URL, PARAM_TYPE_WEBURL, u"Web page (Url)", u"http://127.0.0.1:9/p.html");
    add(PARAM_ID_USE_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTCOMBO, u"Page elements", u"Use page elements for this page");
    add(PARAM_ID_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTSOURCE, u"Monitoring items", u"");
    // The colour parameter is stored as the number 255.
    add(950, PARAM_TYPE_COLOR, u"Colour", u"255");
    editor->Commands().Select(
        editor->InsertItemIntoTree(id, editor->Commands().GetRootNode(), editor->GetItemsView()->GetAdapter()));
    ASSERT_TRUE(WaitFor([&] { return PropertyOf(grid, 950) != nullptr; }));
    Pump(200);

    CDesktop browser;
    CMultiEditExProp::SetServicesForTesting(&browser);
    // The address button hands the URL to OpenAddress, which the fake only records.
    clickButton(PARAM_ID_URL);
    CMultiEditExProp::SetServicesForTesting(nullptr);
    EXPECT_EQ(browser.opened, "http://127.0.0.1:9/p.html") << "the address opens in the browser";
    // The page elements button opens the constructor dialog, which uses the fake download set up
    // above.
    EXPECT_TRUE(press(PARAM_ID_PAGE_ELEMENTS,
                      [](wxDialog* d) { EXPECT_NE(dynamic_cast<mq::vigilets::CTaskConstructorDlg*>(d), nullptr); }));
    wxPGProperty* colour = PropertyOf(grid, 950);
    ClickProperty(grid, colour);
    ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() == colour && grid->GetEditorControlSecondary(); }));
    ASSERT_FALSE(grid->GetEditorControlSecondary()->GetChildren().empty());
    EXPECT_EQ(grid->GetEditorControlSecondary()->GetChildren().front()->GetLabel(), "More...");
    // The colour dialog is the desktop's: its answer comes from the chooser seam.
    std::optional<wxColour> offered;
    // The chooser seam records the colour it is offered and answers pure blue.
    CColorMoreProp::SetChooserForTesting([&](wxWindow*, const wxColour& start) -> std::optional<wxColour> {
        offered = start;
        return wxColour(0, 0, 255);
    });
    clickButton(950);
    CColorMoreProp::SetChooserForTesting(nullptr);
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(*offered, wxColour(255, 0, 0)) << "the colour word 255 is red";
    // Since 255 shows as red, red is the low byte of the stored word. Blue (0, 0, 255) is then 255
    // × 65536 = 16711680.
    EXPECT_EQ(item->FindParam(950)->m_strValue.ToUtf8(), "16711680");
    editor->Destroy();
    Pump();
}

// The description area under the grid names the property the user sees selected: the name in
// edit when the editor opens, each property clicked (its ampersand kept), and the new item's
// first property after "Add task...".
TEST_F(TaskEditorGui, TheDescriptionNamesTheSelectedPropertyAfterEverySelection) {
    m_env.pickTaskType = [](bool) { return TASK_TYPE_GROUP; };
    CTaskEditor* editor = Open(true);
    editor->SetSize(0, 0, 900, 900);  // every property in view
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    wxWindow* manager = editor->GetPropertyView()->GetManager();
    ASSERT_TRUE(WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    Pump(200);
    // The first description text, or an empty string when the area shows nothing.
    auto caption = [&] {
        const std::vector<wxString> texts = DescriptionTexts(manager);
        return texts.empty() ? wxString() : texts.front();
    };
    EXPECT_EQ(caption(), "Name") << "the name in edit, as the editor opens";
    ASSERT_EQ(DescriptionTexts(manager).size(), 2u);
    EXPECT_EQ(DescriptionTexts(manager)[1], PropertyOf(grid, PARAM_ID_NAME)->GetHelpString());

    // GetLabelText gives the text as shown, so the ampersand in "Start date & time" must survive
    // rather than act as a mnemonic.
    for (const auto& [id, label] : {std::pair{PARAM_ID_START_DATE, "Start date & time"},
                                    std::pair{PARAM_ID_VIGILET_FILENAME, "Vigilet filename"}}) {
        ClickProperty(grid, PropertyOf(grid, id));
        // label is copied into the capture, because C++17 lambdas cannot capture a structured
        // binding directly.
        EXPECT_TRUE(WaitFor([&, label = label] { return caption() == label; })) << caption();
    }

    ASSERT_TRUE(ClickToolbarButton(editor->GetToolbar(), 32789));
    ASSERT_TRUE(WaitFor([&] { return editor->GetTaskItems().GetCount() == 3; }));
    ASSERT_NE(grid->GetSelection(), nullptr);
    EXPECT_EQ(grid->GetSelection()->GetLabel(), "Group name");
    // After "Add task..." the caption must follow the new item's first property, not stay on the
    // last one clicked.
    EXPECT_TRUE(WaitFor([&] { return caption() == "Group name"; })) << caption();
    mq::test::Screenshot("vigilet_editor_description");
    editor->Destroy();
    Pump();
}

// "Specified date..." of the end date opens the date dialog on today; the date chosen shows in
// the cell, unmarked; choosing "Specified date..." again opens the dialog again, and Cancel puts
// the previous end date back.
TEST_F(TaskEditorGui, SpecifiedDateAsksForTheEndDateEachTimeAndShowsIt) {
    CTaskEditor* editor = Open(true);
    editor->SetPosition(wxPoint(0, 0));
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    Pump(200);
    auto endDate = [&] { return editor->GetTaskItems().Find(1)->FindParam(PARAM_ID_END_DATE)->m_strValue.ToUtf8(); };
    // A new vigilet starts with its end date unused.
    ASSERT_EQ(endDate(), "It's not used");
    // Opens the drop-down of the end date with a click and moves through it with a key.
    auto choose = [&](int key) {
        wxPGProperty* property = PropertyOf(grid, PARAM_ID_END_DATE);
        ClickProperty(grid, property);
        ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() == property && grid->GetEditorControl(); }));
        auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(grid->GetEditorControl());
        ASSERT_NE(combo, nullptr);
        ClickOn(combo);
        ASSERT_TRUE(WaitFor([&] { return combo->IsPopupShown(); }));
        wxUIActionSimulator sim;
        sim.Char(key);
        Pump(100);
        sim.Char(WXK_RETURN);
    };

    wxDateTime offered;
    bool timeShown = true;
    // A fixed date far from today, so it cannot be mistaken for the date the dialog offers first.
    const wxDateTime chosen(15, wxDateTime::Aug, 2030);
    EXPECT_TRUE(WorkInDialog([&] { choose(WXK_DOWN); },
                             [&](wxDialog* d) {
                                 auto* dialog = dynamic_cast<CDateTimePropDlg*>(d);
                                 // Any other dialog is cancelled, and the comma expression answers
                                 // true so that stepping ends.
                                 if (!dialog) return d->EndModal(wxID_CANCEL), true;
                                 offered = dialog->GetCalendar()->GetDate();
                                 timeShown = dialog->GetTimePicker()->IsShown();
                                 dialog->GetCalendar()->SetDate(chosen);
                                 // OK is posted rather than clicked with pumping, since this runs
                                 // inside the dialog's own loop.
                                 PostClickOn(dialog->FindWindow(wxID_OK));
                                 return true;
                             },
                             editor));
    EXPECT_TRUE(offered.IsSameDate(wxDateTime::Today())) << offered.FormatISODate();
    EXPECT_FALSE(timeShown) << "a date only";
    // The date is stored month first: 15 August 2030 becomes "08/15/2030".
    ASSERT_TRUE(WaitFor([&] { return endDate() == "08/15/2030"; })) << endDate();
    wxPGProperty* property = PropertyOf(grid, PARAM_ID_END_DATE);
    EXPECT_EQ(property->GetDisplayedString(), "08/15/2030");
    EXPECT_FALSE(property->HasFlag(wxPG_PROP_MODIFIED)) << "the end date is never marked as changed";
    mq::test::Screenshot("vigilet_editor_end_date");

    // Up from the date is "Specified date..." again: the dialog opens again, on the date.
    EXPECT_TRUE(WorkInDialog([&] { choose(WXK_UP); },
                             [&](wxDialog* d) {
                                 if (auto* dialog = dynamic_cast<CDateTimePropDlg*>(d))
                                     offered = dialog->GetCalendar()->GetDate();
                                 d->EndModal(wxID_CANCEL);
                                 return true;
                             },
                             editor));
    EXPECT_TRUE(offered.IsSameDate(chosen)) << offered.FormatISODate();
    // Cancel leaves the earlier date in place rather than the "Specified date..." entry.
    ASSERT_TRUE(WaitFor([&] { return endDate() == "08/15/2030"; })) << "Cancel puts it back: " << endDate();
    property = PropertyOf(grid, PARAM_ID_END_DATE);
    EXPECT_EQ(property->GetDisplayedString(), "08/15/2030");
    EXPECT_FALSE(property->HasFlag(wxPG_PROP_MODIFIED));
    editor->Destroy();
    Pump();
}

// Values whose parameter is not editable in place take no typing in their cell; their "..."
// button stays the way to change them.
TEST_F(TaskEditorGui, TypingChangesNothingInValuesThatAreNotEditable) {
    CTaskEditor* editor = Open(true);
    editor->SetPosition(wxPoint(0, 0));
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    Pump(200);
    // Three parameters whose values change only through their "..." buttons.
    for (int id : {PARAM_ID_START_DATE, PARAM_ID_VIGILET_FILENAME, PARAM_ID_DESCRIPTION}) {
        SCOPED_TRACE(id);
        const CString before = editor->GetTaskItems().Find(1)->FindParam(id)->m_strValue;
        wxPGProperty* property = PropertyOf(grid, id);
        ClickProperty(grid, property);
        ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() == property && grid->GetEditorControl(); }));
        auto* text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
        ASSERT_NE(text, nullptr);
        ClickOn(text);
        wxUIActionSimulator sim;
        // The typed text looks like a date and time, to show that even a plausible value is
        // refused.
        sim.Text("31/02/2026 10:00");
        sim.Char(WXK_RETURN);
        Pump(500);
        EXPECT_EQ(editor->GetTaskItems().Find(1)->FindParam(id)->m_strValue, before);
        // The control keeps showing the property's displayed value, as the keys changed nothing.
        EXPECT_EQ(text->GetValue(), property->GetDisplayedString());
        EXPECT_FALSE(text->IsEditable());
        ASSERT_NE(grid->GetEditorControlSecondary(), nullptr);
        EXPECT_TRUE(grid->GetEditorControlSecondary()->IsEnabled()) << "the \"...\" button";
    }
    editor->Destroy();
    Pump();
}

// A paste longer than the maximum takes what fits, in the cell and in the "..." dialog, which
// says so; the cell then shows the value, on one line, and a value cut at the cell's end shows
// whole in the tooltip.
TEST_F(TaskEditorGui, LongTextsKeepToTheMaximumAndShowInTheCell) {
    CTaskEditor* editor = Open(true);
    editor->SetPosition(wxPoint(0, 0));
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    const int id = editor->AddTaskItem(TASK_TYPE_GROUP);
    CTaskData* item = editor->GetTaskItems().Find(id);
    // The limit is set on the stored parameter through the reference AddMainParam answers.
    AddMainParam(*item, PARAM_ID_KEYWORDS, PARAM_TYPE_MULTILINESTRING, u"Keywords", CString()).m_nMaxSize = 1024;
    // Not editable in place; its value spans three lines joined by CR LF.
    AddMainParam(*item, PARAM_ID_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTSOURCE, u"Monitoring items",
                 u"<MonitoringItems>\r\n    <MonitoringItem id=\"1\" name=\"Price\" />\r\n</MonitoringItems>", false);
    editor->Commands().Select(
        editor->InsertItemIntoTree(id, editor->Commands().GetRootNode(), editor->GetItemsView()->GetAdapter()));
    ASSERT_TRUE(WaitFor([&] { return PropertyOf(grid, PARAM_ID_KEYWORDS) != nullptr; }));
    Pump(200);
    auto keywords = [&] { return item->FindParam(PARAM_ID_KEYWORDS)->m_strValue; };
    // Nearly five times the 1,024 limit, so the cut is plain to see.
    const wxString longText(wxUniChar('k'), 4995);

    // The cell: Ctrl+V of 4,995 characters takes 1,024.
    wxPGProperty* property = PropertyOf(grid, PARAM_ID_KEYWORDS);
    ClickProperty(grid, property);
    ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() == property && grid->GetEditorControl(); }));
    auto* text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(longText));
    wxTheClipboard->Close();
    ClickOn(text);
    wxUIActionSimulator sim;
    sim.Char('v', wxMOD_CONTROL);
    // The cell's own editor holds only 1,024 characters after the paste.
    ASSERT_TRUE(WaitFor([&] { return text->GetValue().length() == 1024; }, 30000)) << text->GetValue().length();
    sim.Char(WXK_RETURN);
    // Return commits the cut text to the parameter.
    ASSERT_TRUE(WaitFor([&] { return keywords().GetLength() == 1024; })) << keywords().GetLength();

    // The dialog: the same paste over the whole text takes 1,024 too, and says so.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(wxString(wxUniChar('d'), 4995)));
    wxTheClipboard->Close();
    // Stage 0 clicks into the dialog's edit, selects all and pastes, then answers false. Later
    // ticks wait until the edit holds exactly 1,024 'd' characters.
    int stage = 0;
    bool noted = false;
    EXPECT_TRUE(WorkInDialog(
        [&] {
            ClickOn(grid->GetEditorControlSecondary());  // the "..." button of the selected cell
        },
        [&](wxDialog* d) {
            auto* dialog = dynamic_cast<CMultiEditPropDlg*>(d);
            if (!dialog) return d->EndModal(wxID_CANCEL), true;
            wxUIActionSimulator keys;
            if (stage == 0) {
                stage = 1;
                PostClickOn(dialog->GetEdit());
                // Selecting all first makes the paste replace the 1,024 'k' characters instead of
                // adding to them.
                keys.Char('a', wxMOD_CONTROL);
                keys.Char('v', wxMOD_CONTROL);
                return false;
            }
            if (dialog->GetEdit()->GetValue() != wxString(wxUniChar('d'), 1024)) return false;
            // The limit note must exist and be shown once the paste was cut.
            noted = dialog->GetLimitNote() && dialog->GetLimitNote()->IsShown();
            mq::test::Screenshot("vigilet_editor_text_limit");
            PostClickOn(dialog->FindWindow(wxID_OK));
            return true;
        },
        editor));
    EXPECT_TRUE(noted) << "the dialog says what it left out";
    ASSERT_TRUE(WaitFor([&] { return keywords() == CString(std::u16string(1024, u'd')); }));
    property = PropertyOf(grid, PARAM_ID_KEYWORDS);
    ASSERT_EQ(grid->GetSelection(), property);
    text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue().length(), 1024u) << "the cell shows the value";

    // A multi-line value shows on one line, also in its read-only editor, and whole in the
    // tooltip of its cut cell.
    wxPGProperty* elements = PropertyOf(grid, PARAM_ID_PAGE_ELEMENTS);
    ASSERT_NE(elements, nullptr);
    ASSERT_TRUE(elements->IsVisible());
    // Each CR and LF becomes a blank: "\r\n" plus four spaces of indent gives six blanks, and the
    // last "\r\n" gives two.
    const wxString oneLine = "<MonitoringItems>      <MonitoringItem id=\"1\" name=\"Price\" />  </MonitoringItems>";
    EXPECT_EQ(elements->GetDisplayedString(), oneLine);
    ClickProperty(grid, elements);
    ASSERT_TRUE(WaitFor([&] { return grid->GetSelection() == elements && grid->GetEditorControl(); }));
    text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), oneLine);
    // The keywords cell is brought back into view before the pointer rests on its value.
    grid->EnsureVisible(property);
    Pump(50);
    wxUIActionSimulator().MouseMove(grid->ClientToScreen(CellPoint(grid, property, 1)));
    // The tooltip carries the whole 1,024-character value, not the part the cell shows.
    EXPECT_TRUE(WaitFor([&] { return grid->GetToolTipText().length() == 1024; })) << grid->GetToolTipText().length();
    mq::test::Screenshot("vigilet_editor_long_values");
    editor->Destroy();
    Pump();
}

// The tooltip window on screen now, or null.
GtkWidget* ShownTooltipWindow() {
    // Answers the first GTK top-level window that has the tooltip type hint and is mapped. Only
    // the list is freed, not the windows in it.
    GtkWidget* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at && !shown; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (gtk_window_get_type_hint(GTK_WINDOW(window)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
            gtk_widget_get_mapped(window))
            shown = window;
    }
    g_list_free(windows);
    return shown;
}

// A value of 5,000 characters without a blank, cut at its cell's end, shows whole in a tooltip
// that wraps within the screen the pointer is on.
TEST_F(TaskEditorGui, ALongKeywordsTooltipWrapsWithinTheScreen) {
    CTaskEditor* editor = Open(true);
    editor->SetPosition(wxPoint(0, 0));
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    const int id = editor->AddTaskItem(TASK_TYPE_GROUP);
    CTaskData* item = editor->GetTaskItems().Find(id);
    std::u16string keyword;
    while (keyword.size() < 5000) keyword += u"Keyword" + std::u16string(1, u'0' + keyword.size() % 10);
    // The last piece is cut so the value is exactly 5,000 characters long.
    keyword.resize(5000);
    // The maximum of 10,000 leaves all 5,000 characters in place.
    AddMainParam(*item, PARAM_ID_KEYWORDS, PARAM_TYPE_MULTILINESTRING, u"Keywords", CString(keyword)).m_nMaxSize =
        10000;
    editor->Commands().Select(
        editor->InsertItemIntoTree(id, editor->Commands().GetRootNode(), editor->GetItemsView()->GetAdapter()));
    ASSERT_TRUE(WaitFor([&] { return PropertyOf(grid, PARAM_ID_KEYWORDS) != nullptr; }));
    wxPGProperty* property = PropertyOf(grid, PARAM_ID_KEYWORDS);
    grid->EnsureVisible(property);
    Pump(200);

    const wxPoint onValue = grid->ClientToScreen(CellPoint(grid, property, 1));
    wxUIActionSimulator mouse;
    // The pointer first rests just left of the point and then moves onto it, so the grid sees
    // motion on the value.
    mouse.MouseMove(onValue - wxPoint(4, 0));
    Pump(50);
    mouse.MouseMove(onValue);
    GtkWidget* tip = nullptr;
    // tip is assigned inside the wait, so it holds the window that was found.
    ASSERT_TRUE(WaitFor([&] { return (tip = ShownTooltipWindow()) != nullptr; })) << "no tooltip";
    Pump(200);
    GdkWindow* window = gtk_widget_get_window(tip);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const wxRect shown(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
    GdkRectangle geometry;
    // The screen checked is the monitor under the pointer, not the whole desktop.
    gdk_monitor_get_geometry(gdk_display_get_monitor_at_point(gdk_display_get_default(), onValue.x, onValue.y),
                             &geometry);
    const wxRect screen(geometry.x, geometry.y, geometry.width, geometry.height);
    EXPECT_TRUE(screen.Contains(shown)) << "the tooltip at " << shown.x << "," << shown.y << " " << shown.width << "x"
                                        << shown.height << " leaves the screen " << screen.width << "x"
                                        << screen.height;
    // More than three character heights tall means the unbroken value was wrapped onto several
    // lines.
    EXPECT_GT(shown.height, 3 * grid->GetCharHeight()) << "the value is not wrapped";
    mq::test::Screenshot("vigilet_editor_long_keyword_tooltip");
    editor->Destroy();
    Pump();
}

// At its default size the editor gives the property pane the larger part of its room.
TEST_F(TaskEditorGui, ThePropertyPaneHasRoomForItsRowsAtTheDefaultSize) {
    CTaskEditor* editor = Open(true);
    wxPropertyGrid* grid = editor->GetPropertyView()->GetGrid();
    Pump(200);
    // The property pane must be more than one and a half times as tall as the tree: a 200-pixel
    // tree needs a pane over 300 pixels.
    EXPECT_GT(editor->GetPropertyView()->GetSize().y, 3 * editor->GetItemsView()->GetSize().y / 2);
    // Integer division counts the whole rows that fit; for example, 250 / 24 gives 10.
    EXPECT_GE(grid->GetClientSize().y / grid->GetRowHeight(), 8) << "rows the grid shows";
    EXPECT_GE(editor->GetItemsView()->GetSize().y, 120) << "the tree keeps some rows too";
    editor->Destroy();
    Pump();
}

}  // namespace
