// The vigilet editor: a resizable dialog with a toolbar, the item tree above and the property
// grid below a splitter, and the buttons "Test task", "Save" and "Cancel". Its commands are
// CTaskEditorModel's; this file wires the windows to it. Also the two panes and the adapter that
// lets the engine's tree functions work on the column tree. GUI thread only.
#pragma once

#include "AlertInfo.h"
#include "EditorHandBack.h"
#include "MFCDialogEx.h"
#include "MessageBoxEx.h"
#include "SoundPlayer.h"
#include "TaskConstructorDlg.h"
#include "TaskEditorModel.h"
#include "TaskGridModel.h"
#include "ViewBases.h"

#include <wx/imaglist.h>

#include <memory>
#include <optional>

class CTaskEditor;
class CTaskPropertyView;

// The engine's tree interface over a column tree. A node shows at most kMostNodeChars of a
// text (a name of megabytes written by hand); the item keeps the whole value.
class CColumnTreeAdapter : public IEditorTree {
public:
    static constexpr std::size_t kMostNodeChars = 1024;
    explicit CColumnTreeAdapter(CColumnTreeCtrl& tree) : m_Tree(tree) {}
    HTREEITEM InsertItem(const CString& text, int image, HTREEITEM parent, HTREEITEM after = nullptr) override;
    bool DeleteItem(HTREEITEM item) override { return m_Tree.DeleteItem(item); }
    void DeleteAllItems() override { m_Tree.DeleteAllItems(); }
    HTREEITEM GetRootItem() const override { return m_Tree.GetRootItem(); }
    HTREEITEM GetChildItem(HTREEITEM item) const override { return item ? m_Tree.GetChildItem(item) : nullptr; }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const override { return m_Tree.GetNextSiblingItem(item); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const override { return m_Tree.GetPrevSiblingItem(item); }
    HTREEITEM GetParentItem(HTREEITEM item) const override { return m_Tree.GetParentItem(item); }
    uint64_t GetItemData(HTREEITEM item) const override { return m_Tree.GetItemData(item); }
    bool SetItemData(HTREEITEM item, uint64_t data) override { return m_Tree.SetItemData(item, data); }
    CString GetItemText(HTREEITEM item, int column) const override { return m_Tree.GetItemText(item, column); }
    void SetItemText(HTREEITEM item, int column, const CString& text) override;
    int GetItemImage(HTREEITEM item) const override { return m_Tree.GetItemImage(item); }
    bool Expand(HTREEITEM item, bool expand) override {
        return m_Tree.Expand(item, expand ? TVE_EXPAND : TVE_COLLAPSE);
    }
    bool IsItemExpanded(HTREEITEM item) const override { return m_Tree.IsItemExpanded(item); }
    HTREEITEM GetSelectedItem() const override { return m_Tree.GetSelectedItem(); }
    bool SelectItem(HTREEITEM item) override { return m_Tree.SelectItem(item); }
    // Brings the tree's images up to the engine's task image list, index for index.
    void SyncImages(const CImageList* images);

private:
    CColumnTreeCtrl& m_Tree;
};

// What the editor takes from the application.
struct CEditorEnvironment {
    mq::vigilets::CEditorSettings settings;
    CString dataFolder;                        // where the layout files are
    const CModuleMap* modules = nullptr;       // the application's plug-in registry
    CImageList* taskImages = nullptr;          // the engine's task image list (the tree fills it)
    wxImageList* smallVigiletIcons = nullptr;  // the 16 x 16 vigilet icons of the "Icon" property
    CMessageBoxEx* messages = nullptr;         // the message memory; null: every message is shown
    std::vector<int>* shownTips = nullptr;
    IAlertWindows* alerts = nullptr;
    bool showBalloonTips = true;  // ShowBallonTooltip
    // The web constructor for the page elements; empty: the editor runs it with `constructor`.
    std::function<std::optional<mq::vigilets::CPageElementsAnswer>(const CString&, const CString&)> pickPageElements;
    mq::vigilets::CConstructorEnvironment constructor;
    // The picker; empty: the real task item picker.
    std::function<int(bool inGroup)> pickTaskType;
    // The templates site behind the link under the tree; none: the project's own (WebLinks.h).
    // The link shows only with an address.
    std::optional<CString> templatesAddress;
};

class CTaskItemsView : public CColumnTreeView {
public:
    CTaskItemsView(CTaskEditor& editor) : m_Editor(editor) {}
    bool CreateClient(wxWindow* parent) override;
    void SetPropertyView(CTaskPropertyView* view) { m_pProperties = view; }
    CMFCColumnTreeCtrlEx* GetTree() const { return m_pWndTree ? &m_pWndTree->GetTree() : nullptr; }
    CColumnTreeAdapter* GetAdapter() const { return m_pAdapter.get(); }
    // Fills the property pane from the selected node.
    void OnTreeSelChanged();
    // The same, for every selection, the user's and the program's, unless the pane shows the
    // selected node's item already.
    void FollowSelection();
    // Saves the column layout and lets the task image list go.
    void SaveLayout();

private:
    CTaskEditor& m_Editor;
    CTaskPropertyView* m_pProperties = nullptr;
    std::unique_ptr<CColumnTreeAdapter> m_pAdapter;
    wxImageList m_Images{16, 16, true, 1};
    bool m_bSaved = false;
};

class CTaskPropertyView : public CPropertyView {
public:
    CTaskPropertyView(CTaskEditor& editor) : m_Editor(editor) {}
    bool CreateClient(wxWindow* parent) override;
    // The grid with its description area.
    wxWindow* GetClient() const override { return m_pManager; }
    CMFCPropertyGridManagerEx* GetManager() const { return m_pManager; }
    // Builds the grid from the item, the item `itemId` of the tree node `node`.
    void Fill(const CTaskData& item, int itemId, HTREEITEM node);
    // A value typed into the open in-place editor goes into the item shown; false when the
    // property refused it.
    bool CommitPendingEdit();
    // Tab brought the keyboard to the grid: the selected row takes it, or the first one.
    void TakeKeyboard();
    // Selects the property of the parameter and opens its in-place editor with the text selected.
    void EditProperty(int paramId);
    void ClearGrid();
    const mq::vigilets::CTaskGridModel& GridModel() const { return m_Model; }
    // Applies the new value of a property as the grid's change event does.
    void OnPropertyChanged(int id, const CString& valueText);

private:
    void OnGridChanged(wxPropertyGridEvent& event);
    // Whether the window is (inside) the grid's open in-place editor.
    bool InCellEditor(wxWindow* window) const;
    // Escape in the in-place editor: the text typed there is dropped and the grid keeps the focus.
    void CancelCellEdit();
    void Apply(const mq::vigilets::CGridEffects& effects);
    // The date dialog of the end date of the item `itemId`, and its answer shown.
    void AskEndDate(int itemId);
    // The property shows the model's value; a drop-down also a value outside its options.
    void ShowValue(wxPGProperty* property, const mq::vigilets::CGridProperty& model);
    // A property whose value is back at its starting value is not marked as changed.
    void ShowChangeMark(int id);
    wxPGProperty* PropertyOf(int id) const;

    CTaskEditor& m_Editor;
    CMFCPropertyGridManagerEx* m_pManager = nullptr;
    mq::vigilets::CTaskGridModel m_Model;
    std::map<CString, wxPGProperty*> m_Groups;
};

class CTaskEditor : public CMFCDialogEx, public CTaskBase, public mq::vigilets::IEditorSeams {
public:
    enum {
        IDC_TOOLBAR_PLACE = 1059,
        IDC_SPLITTER_PLACE = 1060,
        IDC_LINK = 1063,
        IDC_ICON = 1088,
        IDC_TEST = 3,
    };

    CTaskEditor(std::mutex& listLock, CEditorEnvironment environment);
    ~CTaskEditor() override;

    // Before the dialog runs: the layout file, a copy of the vigilet list, the new-vigilet flag and
    // the file to open (empty for a new vigilet).
    void SetVigiletList(const CString& layoutFile, const CTaskList& list, const std::vector<int>& visibleRows,
                        bool newVigilet, const CString& fileToOpen);
    void SetTemplateVariable(const CString& name, const CString& value) { m_Commands.SetTemplateVariable(name, value); }
    bool Create(wxWindow* parent);
    // What the editor hands back once it has ended with `returnCode`.
    CEditorResult Result(int returnCode) const;

    mq::vigilets::CTaskEditorModel& Commands() { return m_Commands; }
    CTaskItemsView* GetItemsView() const { return m_pItems; }
    CTaskPropertyView* GetPropertyView() const { return m_pProperties; }
    CMFCToolbarEx* GetToolbar() const { return m_pToolbar; }
    wxButton* GetTestButton() const { return m_pTest; }
    const CEditorEnvironment& Environment() const { return m_Env; }
    void UpdateToolbar();
    void UpdateTestButton();
    // Once the window shows: a new vigilet, or the file to open.
    void StartUp();
    mq::vigilets::CSoundPlayer& SoundPlayer() { return m_Sound; }

    bool OnInitDialog() override;
    void InitLayout(wxWindow* sizeGrip) override;
    bool Destroy() override;

    // IEditorSeams
    int Message(const CMessageText& text, UINT options, UINT style) override;
    int MessageWithDetail(UINT id, const CString& detail, UINT options, UINT style) override;
    CString ChooseFileToOpen(const CString& filter, const CString& defaultExt) override;
    int PickTaskType(bool inGroup) override;
    void Beep() override;
    bool PlaySound(const CString& path, CString& reason) override;
    int ShowAlert(const CAlertInfo& info) override;
    bool CloseAlert(int id) override;
    std::optional<mq::vigilets::CPageElementsAnswer> PickPageElements(const CString& address,
                                                                      const CString& items) override;
    void HideBalloon() override;
    void CommandsChanged() override { UpdateToolbar(); }
    void ClearGrid() override;
    void FocusTree() override;
    void EditProperty(int paramId) override;
    void SelectionChanged() override;
    void ValuesChanged() override;
    void ModifiedChanged() override;

private:
    void OnCommand(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    // Saves what the grid holds, the value still in a cell's editor included.
    int Save();
    void OnTest(wxCommandEvent& event);

    CEditorEnvironment m_Env;
    mq::vigilets::CTaskEditorModel m_Commands;
    CString m_strFileToOpen;
    CTaskItemsView* m_pItems = nullptr;
    CTaskPropertyView* m_pProperties = nullptr;
    CMFCToolbarEx* m_pToolbar = nullptr;
    wxButton* m_pTest = nullptr;
    mq::vigilets::CSoundPlayer m_Sound;
    bool m_bStarted = false;
    bool m_bClosed = false;
};

// Registers the editor's toolbar and images (also done when an editor is made).
void RegisterEditorResources();
