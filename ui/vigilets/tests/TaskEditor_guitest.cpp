// The vigilet editor with real windows under Xvfb.
#include "GuiTestKit.h"
#include "SelectTaskItemDlg.h"
#include "TaskEditor.h"
#include "WebLinks.h"

#include "FileSystem.h"

#include <gtest/gtest.h>
#include <wx/hyperlink.h>
#include <wx/odcombo.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

namespace {

class CFakeAlerts : public IAlertWindows {
public:
    int ShowAlert(HWND, const CAlertInfo&) override { return next++; }
    bool CloseAlert(int id) override {
        closed.push_back(id);
        return true;
    }
    int next = 0;
    std::vector<int> closed;
};

class TaskEditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        CTaskBase::RegisterOptionTexts();
        m_root = mq::fs::MakeTempDirectory("mq-editor-gui");
        ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/Vigilets"));
        m_env.settings.vigiletsFolder = CString(m_root + "/Vigilets/");
        m_env.settings.listPath = CString(m_root + "/vigilet_list.xml");
        m_env.settings.addErrorGroup = true;
        m_env.dataFolder = CString(m_root + "/");
        m_env.taskImages = &m_images;
        m_env.alerts = &m_alerts;
        m_env.showBalloonTips = false;
    }
    void TearDown() override { mq::fs::RemoveTree(m_root); }
    CTaskEditor* Open(bool newVigilet, const CString& file = CString()) {
        auto* editor = new CTaskEditor(m_lock, m_env);
        editor->SetVigiletList(CString(m_root + "/vigilet_editor_settings.xml"), {}, {}, newVigilet, file);
        EXPECT_TRUE(editor->Create(nullptr));
        editor->Show();
        editor->InitDialog();
        EXPECT_TRUE(mq::test::WaitFor([&] { return editor->Commands().GetRootNode() != nullptr || !newVigilet; }));
        mq::test::Pump(200);
        return editor;
    }
    std::string m_root;
    std::mutex m_lock;
    CImageList m_images;
    CFakeAlerts m_alerts;
    CEditorEnvironment m_env;
};

TEST_F(TaskEditorGui, ANewVigiletShowsRootAndErrorGroupWithNameInEditMode) {
    CTaskEditor* editor = Open(true);
    CMFCColumnTreeCtrlEx* tree = editor->GetItemsView()->GetTree();
    ASSERT_NE(tree, nullptr);
    const HTREEITEM root = tree->GetRootItem();
    ASSERT_NE(root, nullptr);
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
    EXPECT_TRUE(mq::test::WaitFor([&] { return grid->GetEditorControl() != nullptr; }));
    EXPECT_EQ(editor->GetTitle(), "Vigilet Editor");
    EXPECT_FALSE(editor->GetTestButton()->IsShown());
    EXPECT_EQ(m_images.GetImageCount(), 7);
    mq::test::Screenshot("vigilet_editor_new");

    // An alert item shows the test button; closing the editor closes its alerts.
    const int id = editor->AddTaskItem(TASK_TYPE_SHOW_ALERT_WINDOW);
    editor->Commands().Select(editor->InsertItemIntoTree(id, root, editor->GetItemsView()->GetAdapter()));
    editor->GetItemsView()->OnTreeSelChanged();
    EXPECT_TRUE(editor->GetTestButton()->IsShown());
    editor->Commands().OnTestItem();
    editor->Destroy();
    mq::test::Pump();
    EXPECT_EQ(m_alerts.closed, std::vector<int>{0});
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int id = editor->AddTaskItem(c.type);
        ASSERT_GT(id, 0);
        editor->Commands().Select(editor->InsertItemIntoTree(id, root, editor->GetItemsView()->GetAdapter()));
        editor->GetItemsView()->OnTreeSelChanged();
        EXPECT_EQ(editor->GetTestButton()->IsShown(), c.testable);
    }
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
        CTaskBase maker(lock);
        maker.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        maker.CreateGlobalParametersItem(1, u"Watch the prices", u"Daily", u"Ann", u"01/02/2024 10:00:00",
                                         u"It's not used", u"High", u"Every day", CString(file),
                                         u"Stop vigilet execution", u"Don't save messages");
        maker.AddTaskItem(TASK_TYPE_GROUP);
        maker.CreateGroupItem(2, u"Checks", u"the checks", false);
        maker.AddTaskItem(TASK_TYPE_TERMINATE_VIGILET);
        CTaskData child = *maker.GetTaskItems().Find(3);
        maker.GetTaskItems().Find(2)->m_Children.Insert(3, child);
        maker.RemoveTaskItem(3);
        ASSERT_TRUE(CTaskBase::SaveVigiletFile(CString(file), maker.GetTaskItems()));
    }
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
    ASSERT_TRUE(mq::fs::WriteFileAtomic(m_root + "/vigilet_editor_settings.xml", "<DialogSettings><Splitter"));
    ASSERT_TRUE(mq::fs::WriteFileAtomic(m_root + "/vigilet_editor_tree_settings.xml", std::string("\0\xff<<", 4)));
    CTaskEditor* editor = Open(true);
    EXPECT_TRUE(editor->GetSplitter()->IsSplit());
    EXPECT_TRUE(editor->GetItemsView()->IsShown());
    EXPECT_TRUE(editor->GetPropertyView()->IsShown());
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
    auto add = [&](int paramId, int type, bool editable, const char16_t* value, int minimum = -1, int maximum = -1) {
        CParamData p;
        p.m_nId = paramId;
        p.m_nType = type;
        p.m_strName = CString::Formatted(u"Parameter %i", paramId);
        p.m_strGroupName = u"Main";
        p.m_strValue = value;
        p.m_bEditable = editable;
        p.m_nMinValue = minimum;
        p.m_nMaxValue = maximum;
        item->AddParam(p, item->GetParamCount() + 1);
    };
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
    wxVariant outside(150L), inside(42L);
    EXPECT_FALSE(spin->ValidateValue(outside, info));
    EXPECT_TRUE(spin->ValidateValue(inside, info));
    grid->ChangePropertyValue(spin, inside);
    EXPECT_EQ(item->FindParam(901)->m_strValue.ToUtf8(), "42");
    EXPECT_NE(dynamic_cast<CNumberEditExProp*>(property(902)), nullptr);

    // Options that are not editable: a drop-down to choose from, never a read-only text.
    wxPGProperty* fixed = property(903);
    ASSERT_NE(dynamic_cast<wxEnumProperty*>(fixed), nullptr);
    EXPECT_EQ(dynamic_cast<wxEditEnumProperty*>(fixed), nullptr);
    EXPECT_FALSE(fixed->HasFlag(wxPG_PROP_READONLY));
    EXPECT_EQ(fixed->GetValueAsString(), "High");
    grid->SelectProperty(fixed, true);
    auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(grid->GetEditorControl());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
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
        const std::string address = c.address.value_or(CString(kTemplatesAddress)).ToUtf8();
        SCOPED_TRACE(address);
        EXPECT_EQ(link->IsShown(), c.shown);
        EXPECT_EQ(icon->IsShown(), c.shown);
        if (c.shown) {
            EXPECT_EQ(link->GetURL().utf8_string(), address);
        }
        EXPECT_EQ(link->GetLabel(), "Click to download templates");
        editor->Destroy();
        mq::test::Pump();
    }
}

TEST_F(TaskEditorGui, ThePickerClosesOnATaskTypeOnly) {
    CModuleMap modules;
    auto* dialog = new CSelectTaskItemDlg(modules);
    CSelectTaskItemDlg& picker = *dialog;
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
    tree->SelectItem(tree->GetChildItem(system));
    EXPECT_TRUE(picker.AcceptSelection());
    EXPECT_EQ(picker.GetSelectedType(), TASK_TYPE_GROUP);
    picker.Destroy();
    mq::test::Pump();
    EXPECT_TRUE(mq::fs::Exists(m_root + "/task_tree_settings.xml"));
}

TEST_F(TaskEditorGui, TheSoundPlayerWithoutASoundDeviceAnswersAnError) {
    mq::vigilets::CSoundPlayer player;
    player.SetDriver("alsa");
    const std::string wav = m_root + "/ding.wav";
    ASSERT_TRUE(mq::fs::WriteFileAtomic(wav, std::string("RIFF\x24\0\0\0WAVEfmt ", 16)));
    CString reason;
    EXPECT_FALSE(player.Play(CString(wav), reason));
    EXPECT_FALSE(reason.IsEmpty());
}

}  // namespace
