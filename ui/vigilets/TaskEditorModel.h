// What the vigilet editor's commands do, without windows: a new vigilet, adding, removing, moving,
// copying and pasting items, opening a file, saving, and testing alert and sound items. It works on
// the editor's task model (its item map, plug-in registry and copy of the vigilet list) and on the
// item tree through IEditorTree; everything it asks of the user or the desktop goes through
// IEditorSeams. GUI thread only.
#pragma once

#include "AlertInfo.h"
#include "EditorTree.h"
#include "MessageBoxEx.h"
#include "MessageBoxParams.h"
#include "TaskBase.h"

#include <optional>
#include <vector>

namespace mq::vigilets {

// One tree node while it is moved or copied.
struct CTaskEditorItem {
    CString name;         // column 0
    CString number;       // column 1
    CString description;  // column 2
    int image = -1;
    int selectedImage = -1;
    int id = -1;
    bool expanded = false;
    std::vector<CTaskEditorItem> children;
};

// The web constructor's answer for the page elements: the MonitoringItems text and the address
// the elements were picked on.
struct CPageElementsAnswer {
    CString items;
    CString address;
};

class IEditorSeams {
public:
    virtual ~IEditorSeams() = default;
    // The message box: `text` by string id or as text, the check-box option bit and the style
    // (buttons, icon, default button). The pressed button's id.
    virtual int Message(const CMessageText& text, UINT options, UINT style) = 0;
    // Message `id` with `detail` (which file, and why) in a paragraph under its text; switched off
    // and answered as the message itself where messages are remembered.
    virtual int MessageWithDetail(UINT id, const CString& detail, UINT options, UINT style) {
        return Message(CMessageBoxEx::TextWithDetail(id, detail), options, style);
    }
    // The file to open; empty when cancelled.
    virtual CString ChooseFileToOpen(const CString& filter, const CString& defaultExt) = 0;
    // The task type chosen in the picker; -1 when cancelled.
    virtual int PickTaskType(bool inGroup) = 0;
    virtual void Beep() = 0;
    // Plays a sound file without waiting; false with the reason when it cannot.
    virtual bool PlaySound(const CString& path, CString& reason) = 0;
    virtual int ShowAlert(const CAlertInfo& info) = 0;
    virtual bool CloseAlert(int id) = 0;
    // The web constructor on the address with the current elements; none when nothing is picked.
    virtual std::optional<CPageElementsAnswer> PickPageElements(const CString& address, const CString& items) {
        return std::nullopt;
    }
    // Windows to keep in step; nothing without windows.
    virtual void HideBalloon() {}
    virtual void CommandsChanged() {}
    virtual void ClearGrid() {}
    virtual void FocusTree() {}
    // Selects the property of parameter `paramId` of the item shown and opens its in-place editor.
    virtual void EditProperty(int paramId) {}
    // The program selected a node (the tree tells of the user's selections itself): the property
    // pane follows it as it follows a click.
    virtual void SelectionChanged() {}
    // The program changed values of the vigilet's items: the property pane shows them anew.
    virtual void ValuesChanged() {}
    // The vigilet now holds changes not yet saved, or holds none any more.
    virtual void ModifiedChanged() {}
};

struct CEditorSettings {
    CString defaultTaskName;     // DefaultTaskName
    CString authorName;          // AuthorName
    bool addErrorGroup = false;  // AddErrorGroup
    CString vigiletsFolder;
    CString snapshotsFolder;                 // ResultArchivePath
    CString listPath;                        // "vigilet_list.xml"
    const CImageList* largeIcons = nullptr;  // the 32 x 32 vigilet icons of alerts
};

// The toolbar commands' enabled states.
struct CEditorCommands {
    bool newVigilet = false, addTask = false, copy = false, paste = false, remove = false;
    bool moveUp = false, moveDown = false, open = true, save = false;
};

class CTaskEditorModel {
public:
    static constexpr const char16_t* kOpenFilter =
        u"All supported files|*.ql_*|My Quorrel files (*.ql_vigilet)|*.ql_vigilet|My Quorrel template files "
        u"(*.ql_template)|*.ql_template|All files (*.*)|*";

    CTaskEditorModel(CTaskBase& model, IEditorSeams& seams, CEditorSettings settings);

    void SetTree(IEditorTree* tree) { m_pTree = tree; }
    IEditorTree* GetTree() const { return m_pTree; }
    CTaskBase& Model() { return m_Model; }
    const CEditorSettings& Settings() const { return m_Settings; }
    // A vigilet that is not new has a file of its own, whatever its name becomes.
    void SetNewVigilet(bool isNew) { m_bNewVigilet = m_bFileFromName = isNew; }
    bool IsNewVigilet() const { return m_bNewVigilet; }
    // A name set again takes the new value.
    void SetTemplateVariable(const CString& name, const CString& value) { m_Variables[name] = value; }
    const CTaskVariableMap& GetTemplateVariables() const { return m_Variables; }

    // ---- Commands ----
    bool OnNew();
    void OnAddTask();
    void OnRemoveItem();
    void OnMoveUp() { Move(true); }
    void OnMoveDown() { Move(false); }
    void OnCopyProperties();
    void OnPasteProperties();
    void OnOpen();
    // Loads a vigilet or template file. The template variables the caller set and those the program
    // knows (the folders, a new Id) are filled; a template's address is left for the user.
    bool OpenVigiletFile(const CString& path);
    // OpenVigiletFile; when the file does not load, message 429 says so, with the file and why.
    bool OpenOrTellWhy(const CString& path);
    // What message 429 adds for the file: its path and why it does not load.
    static CString LoadFailureDetail(const CString& path);
    // 1 saved, 2 not saved (told), -1 nothing done. A file name ending with ".ql_template" writes
    // a template: its variables are kept and the vigilet list is left alone. A vigilet is never
    // written with a template variable (the address the user gave a download fills "%url%";
    // anything else left is asked for) nor with the Id of another vigilet of the list.
    int SaveVigilet();
    // Every "Download web page" item has a name of its own.
    bool CheckDownloadNames() const;
    void OnTestItem();
    // Closes the alerts the test button opened.
    void CloseAlerts();
    CEditorCommands GetCommands() const;

    // ---- State the windows read and set ----
    HTREEITEM GetRootNode() const { return m_hRoot; }
    HTREEITEM GetErrorGroupNode() const { return m_hErrorGroup; }
    int GetErrorGroupId() const { return m_nErrorGroupId; }
    // Selects the node in the tree and takes its item as the selected item.
    void Select(HTREEITEM node);
    int GetSelectedItemId() const { return m_nSelectedItemId; }
    void SetSelectedItemId(int id) { m_nSelectedItemId = id; }
    CTaskData* GetSelectedItem();
    bool GetFocusOnOpen() const { return m_bFocusOnOpen; }
    void ClearFocusOnOpen() { m_bFocusOnOpen = false; }
    // Whether the selected item has a test (alert and sound items).
    bool SelectedItemTestable();
    // The path of the last successful save; empty before one.
    const CString& GetSavedPath() const { return m_strSavedPath; }
    int GetSavedEntryIndex() const { return m_nSavedEntry; }
    bool HasSaved() const { return !m_strSavedPath.IsEmpty(); }
    // The file the editor may write without asking: the ".ql_vigilet" it opened, a name it made,
    // its last save.
    const CString& GetVouchedPath() const { return m_strVouchedPath; }
    bool IsClipboardFull() const { return m_bClipboardFull; }
    const std::vector<int>& GetOpenedAlerts() const { return m_OpenedAlerts; }
    // The root item's (Global parameters) item; null without a vigilet.
    CTaskData* GetRootItem();

    // Whether the vigilet holds changes made since it was made, opened or last saved.
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified);
    // The editor's title: "Vigilet Editor", marked while there are changes not yet saved.
    static CString Title(bool modified);

    // For the property pane: the name of a vigilet whose file is still named after it (a new one,
    // or one made from a template, not yet saved) changed, so its file is named again. The new
    // file path, or empty when nothing changed.
    CString RenameNewVigiletFile(const CString& name);

private:
    CTaskData* ItemOf(HTREEITEM node);
    HTREEITEM InsertNode(const CString& text, int image, int id, HTREEITEM parent, const CString& description,
                         HTREEITEM after = nullptr);
    void Move(bool up);
    CTaskEditorItem ReadNode(HTREEITEM node) const;
    HTREEITEM WriteNode(const CTaskEditorItem& item, HTREEITEM parent, HTREEITEM after);
    // Deletes the node and the items of everything below it from the map.
    void RemoveNode(HTREEITEM node);
    void CollectIds(HTREEITEM node, std::vector<int>& ids) const;
    // Empties the map and the tree: no vigilet.
    void CloseVigilet();
    void ShowNewItem(HTREEITEM node);
    void SoundNotPlayed(const CString& path, const CString& reason);
    // The nodes of the vigilet in tree order, the root first.
    std::vector<HTREEITEM> NodesInOrder() const;
    // Notes the values that filling the variables changed in the template just loaded from `path`.
    void RememberTemplateValues(const CString& path);
    // Fills "%url%" with the address given to a download and asks for whatever variable is left.
    // False when one is left (told, and its property opened).
    bool FillTemplateVariables();
    // Gives the vigilet a new Id when it has none of its own: empty, a variable, or the Id of
    // another vigilet of the list than the one saved to `path`. True when it did.
    bool GiveOwnId(CTaskData& global, const CString& path);
    // Writes the template with the variables it was loaded with, where their values are as filled.
    int SaveTemplate(const CString& path);

    CTaskBase& m_Model;
    IEditorSeams& m_Seams;
    CEditorSettings m_Settings;
    IEditorTree* m_pTree = nullptr;

    int m_nSelectedItemId = -1;
    bool m_bFocusOnOpen = false;
    bool m_bNewVigilet = false;
    bool m_bModified = false;
    // The vigilet's file is named after the vigilet's name until it is first written.
    bool m_bFileFromName = false;
    CTaskVariableMap m_Variables;
    // A value of the loaded template as the file has it and as the variables filled it.
    struct CTemplateValue {
        int itemId = -1;
        int32_t position = 0;
        CString raw, filled;
    };
    std::vector<CTemplateValue> m_TemplateValues;
    HTREEITEM m_hRoot = nullptr;
    HTREEITEM m_hErrorGroup = nullptr;
    int m_nErrorGroupId = -1;
    int m_nDownloadCounter = 0;
    std::vector<int> m_OpenedAlerts;
    bool m_bClipboardFull = false;
    CTaskEditorItem m_Clipboard;
    CString m_strSavedPath;
    int m_nSavedEntry = -1;
    CString m_strVouchedPath;
};

// The reason a sound file cannot be played, or none when it is an absolute path to a regular file.
std::optional<CString> SoundFileProblem(const CString& path);

}  // namespace mq::vigilets
