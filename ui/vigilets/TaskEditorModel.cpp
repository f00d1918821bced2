/*
 * Carries out the vigilet editor's commands on a tree reached through IEditorTree. The task items
 * live in the CTaskBase model, and every effect on the window (messages, focus, grid, toolbar,
 * sounds, alerts) is asked of IEditorSeams. Each tree node's item data holds the id of its
 * CTaskData, so ItemOf, ReadNode and WriteNode translate between nodes and items. m_hRoot is the
 * node of the global-parameters item and is null while no vigilet is open. New, open, add, remove,
 * move, copy and paste change the tree and the model together, then call SetModified, Select and
 * CommandsChanged so the window follows. Most commands return early while m_pTree is null.
 */
#include "TaskEditorModel.h"

#include "FileSystem.h"
#include "Guid.h"
#include "ResStrings.h"
#include "VigiletFactory.h"
#include "VigiletIo.h"
#include "VigiletStrings.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>

namespace mq::vigilets {
namespace {

// Every yes/no question defaults to No, so pressing Enter never removes, replaces or closes
// anything.
constexpr UINT kAskStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

// Case-insensitive suffix test. The length check keeps Right from being asked for more characters
// than the text has; for example "a.QL_VIGILET" matches ".ql_vigilet".
bool EndsWithNoCase(const CString& text, const char16_t* suffix) {
    const CString end(suffix);
    return text.GetLength() >= end.GetLength() && text.Right(end.GetLength()).CompareNoCase(end) == 0;
}

// An item without the parameter gives an empty string, so callers need no null check.
CString ParamValue(const CTaskData& item, int id) {
    const CParamData* param = item.FindParam(id);
    return param ? param->m_strValue : CString();
}

}  // namespace

// Returns the reason a sound file cannot be tested, or nullopt when it can. The checks run in
// order: absolute path first, then existence, then regular file. An empty path fails the first
// check before it is indexed.
std::optional<CString> SoundFileProblem(const CString& path) {
    if (path.IsEmpty() || path[0] != u'/') return CString(u"The path is not a full path.");
    const std::string file = path.ToUtf8();
    if (!mq::fs::Exists(file)) return CString(u"The file does not exist.");
    // A FIFO would block the player's open and a device never ends.
    if (!mq::fs::IsRegularFile(file)) return CString(u"It is not a regular file.");
    return std::nullopt;
}

// The vigilet and option strings are registered here so that the messages and option texts the
// commands load are available from the first command on.
CTaskEditorModel::CTaskEditorModel(CTaskBase& model, IEditorSeams& seams, CEditorSettings settings)
    : m_Model(model), m_Seams(seams), m_Settings(std::move(settings)) {
    RegisterVigiletStrings();
    CTaskBase::RegisterOptionTexts();
}

// Both a null node and a missing tree give null, and so does an id the model no longer holds.
CTaskData* CTaskEditorModel::ItemOf(HTREEITEM node) {
    return node && m_pTree ? m_Model.GetTaskItems().Find(static_cast<int32_t>(m_pTree->GetItemData(node))) : nullptr;
}

CTaskData* CTaskEditorModel::GetRootItem() { return ItemOf(m_hRoot); }

// This goes by the stored id, not the tree's selection, so it stays -1, and gives null, after a
// null selection or CloseVigilet.
CTaskData* CTaskEditorModel::GetSelectedItem() { return m_Model.GetTaskItems().Find(m_nSelectedItemId); }

bool CTaskEditorModel::SelectedItemTestable() {
    const CTaskData* item = GetSelectedItem();
    return item && (item->m_nType == TASK_TYPE_SHOW_ALERT_WINDOW || item->m_nType == TASK_TYPE_PLAY_SOUND);
}

// The id is stored before SelectionChanged so the seam already sees the new item through
// GetSelectedItem. A null node stores -1.
void CTaskEditorModel::Select(HTREEITEM node) {
    if (!m_pTree) return;
    m_pTree->SelectItem(node);
    m_nSelectedItemId = node ? static_cast<int>(m_pTree->GetItemData(node)) : -1;
    m_Seams.SelectionChanged();
}

// Column 0 gets the name, column 1 the item number formatted from the id, and column 2 the
// description. A failed insert returns null before any item data is set.
HTREEITEM CTaskEditorModel::InsertNode(const CString& text, int image, int id, HTREEITEM parent,
                                       const CString& description, HTREEITEM after) {
    HTREEITEM node = m_pTree->InsertItem(text, image, parent, after);
    if (!node) return nullptr;
    m_pTree->SetItemData(node, static_cast<uint64_t>(id));
    m_pTree->SetItemText(node, 1, CTaskBase::FormatItemNumber(id));
    m_pTree->SetItemText(node, 2, description);
    return node;
}

// The seam hears only real changes, so repeated SetModified(true) calls during edits cost nothing.
void CTaskEditorModel::SetModified(bool modified) {
    if (modified == m_bModified) return;
    m_bModified = modified;
    m_Seams.ModifiedChanged();
}

// The title is the fixed resource text, with a leading "*" only while unsaved changes exist.
CString CTaskEditorModel::Title(bool modified) { return (modified ? CString(u"*") : CString()) + LoadResString(379); }

// These are the shared steps after a node is added: mark the vigilet as changed, put focus on the
// tree, select the new node, and refresh the toolbar.
void CTaskEditorModel::ShowNewItem(HTREEITEM node) {
    SetModified(true);
    m_bFocusOnOpen = true;
    m_Seams.FocusTree();
    Select(node);
    m_Seams.CommandsChanged();
}

// With no vigilet open, only "new" is enabled. Copy needs a selected task that is neither the root
// nor a group. Paste needs a full clipboard and a selected root or group, because pasted copies
// always go into a container.
CEditorCommands CTaskEditorModel::GetCommands() const {
    CEditorCommands commands;
    const bool open = m_hRoot != nullptr;
    commands.newVigilet = !open;
    commands.addTask = commands.remove = commands.moveUp = commands.moveDown = commands.save = open;
    if (open && m_pTree) {
        const HTREEITEM selected = m_pTree->GetSelectedItem();
        const CTaskData* item =
            selected ? m_Model.GetTaskItems().Find(static_cast<int32_t>(m_pTree->GetItemData(selected))) : nullptr;
        const bool group = item && CTaskBase::IsGroupType(item->m_nType);
        commands.copy = selected && selected != m_hRoot && !group;
        commands.paste = m_bClipboardFull && selected && (selected == m_hRoot || group);
    }
    return commands;
}

// Refuses while a vigilet is open; it must first be closed, as OnOpen and RemoveNode on the root
// do. The file name is made unique in the vigilets folder from the default name.
bool CTaskEditorModel::OnNew() {
    m_Seams.HideBalloon();
    if (!m_pTree || m_hRoot) return false;
    CString name = m_Settings.defaultTaskName;
    if (name.IsEmpty()) name = LoadResString(143);
    const CString file = CTaskBase::MakeUniqueVigiletFileName(name, m_Settings.vigiletsFolder);
    const int id = m_Model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    // If the global item cannot be built, its id is handed back so no orphan item stays in the
    // model.
    if (!m_Model.CreateGlobalParametersItem(
            id, name, CString(), m_Settings.authorName, CCommonFunctions::FormatCurrentTime(LoadResString(385)),
            LoadResString(240), LoadResString(192), LoadResString(164), file, LoadResString(248), LoadResString(253))) {
        m_Model.RemoveTaskItem(id);
        return false;
    }
    m_hRoot = InsertNode(name, 0, id, nullptr, CString());
    m_bNewVigilet = true;
    m_bFileFromName = true;
    m_TemplateValues.clear();
    // The path the editor chose itself is vouched for, so the first save to it asks no overwrite
    // question.
    m_strVouchedPath = file;
    // The optional error group gets its own node under the root. Its id and handle are remembered
    // so RemoveNode and Move can keep them current.
    if (m_Settings.addErrorGroup) {
        const int groupId = m_Model.AddTaskItem(TASK_TYPE_ERROR_GROUP);
        if (m_Model.CreateGroupItem(groupId, LoadResString(403), CString(), true)) {
            m_nErrorGroupId = groupId;
            m_hErrorGroup = InsertNode(LoadResString(403), 5, groupId, m_hRoot, LoadResString(402));
        } else {
            m_Model.RemoveTaskItem(groupId);
        }
    }
    // A vigilet that was only just made counts as unchanged, unlike an added task (ShowNewItem).
    SetModified(false);
    m_bFocusOnOpen = true;
    m_Seams.FocusTree();
    Select(m_hRoot);
    m_pTree->Expand(m_hRoot, true);
    m_Seams.CommandsChanged();
    return true;
}

// The new task goes into the selected group or the root. A selected plain task is replaced by its
// parent, and no selection falls back to the root.
void CTaskEditorModel::OnAddTask() {
    m_Seams.HideBalloon();
    if (!m_pTree || !m_hRoot) return;
    HTREEITEM target = m_pTree->GetSelectedItem();
    if (const CTaskData* item = ItemOf(target); item && !CTaskBase::IsGroupType(item->m_nType))
        target = m_pTree->GetParentItem(target);
    if (!target) target = m_hRoot;
    // The picker learns whether the target is a group below the root. Any type below 1 means the
    // user chose nothing.
    const int type = m_Seams.PickTaskType(target != m_hRoot);
    if (type < 1) return;

    HTREEITEM node = nullptr;
    if (type == TASK_TYPE_GROUP || type == TASK_TYPE_ERROR_GROUP) {
        const bool errorGroup = type == TASK_TYPE_ERROR_GROUP;
        const CString name = LoadResString(errorGroup ? 403 : 396);
        const int id = m_Model.AddTaskItem(type);
        if (m_Model.CreateGroupItem(id, name, CString(), errorGroup))
            node = InsertNode(name, errorGroup ? 5 : 4, id, target, CString());
        else
            m_Model.RemoveTaskItem(id);
    } else if (type == TASK_TYPE_TERMINATE_VIGILET) {
        // A terminate item has no plug-in, so its two parameters are built here at list positions
        // 1 and 2: a visible multi-line description and a hidden name.
        CParamDataMap list;
        CParamData& description = list[1];
        description.m_nId = PARAM_ID_DESCRIPTION;
        description.m_strName = LoadResString(399);
        description.m_nType = PARAM_TYPE_MULTILINESTRING;
        description.m_strDescription = LoadResString(400);
        description.m_nMaxSize = 1024;
        description.m_bOpenBeforeSaveAsTemplate = true;
        description.m_strGroupName = LoadResString(559);
        CParamData& name = list[2];
        name.m_nId = PARAM_ID_NAME;
        name.m_strName = LoadResString(144);
        name.m_nType = PARAM_TYPE_STRING;
        name.m_nMaxSize = 255;
        name.m_bHidden = true;
        name.m_strValue = LoadResString(254);
        name.m_strGroupName = LoadResString(566);
        const int id = m_Model.AddTaskItem(type);
        if (m_Model.SetTaskItemParameters(id, list, LoadResString(254), CString()))
            node = InsertNode(LoadResString(254), 6, id, target, CString());
        else
            m_Model.RemoveTaskItem(id);
    } else {
        // Any other type comes from the plug-in that owns its module code. No plug-in, or no
        // parameter list, ends the command without an item.
        CPluginBase* plugin = m_Model.GetPlugin(CTaskBase::ModuleCodeForTaskType(type));
        CParamDataMap* list = plugin ? plugin->BuildParameterList(type) : nullptr;
        if (!list) return;
        const int index = plugin->FindTaskTypeIndex(type);
        const int id = m_Model.AddTaskItem(type);
        CString name = plugin->GetTaskTypeName(index);
        // Each new web-page download gets a running three-digit suffix: the type name "Page"
        // becomes "Page 001", then "Page 002". CheckDownloadNames needs distinct download names.
        if (type == TASK_TYPE_DOWNLOAD_WEB_PAGE) name = CString::Formatted(u"%s %.3i", name, ++m_nDownloadCounter);
        if (m_Model.SetTaskItemParameters(id, *list, name, CString())) {
            int image = -1;
            // The type's icon index is stored on the item as well as on the node, so both show the
            // same image.
            m_Model.GetTaskTypeIcon(type, &image);
            m_Model.GetTaskItems().Find(id)->m_nImageIndex = image;
            node = InsertNode(name, image, id, target, CString());
        } else {
            m_Model.RemoveTaskItem(id);
        }
        // The plug-in frees what it made, also when no item came of it.
        plugin->FreeParameterList(list);
    }
    if (node) ShowNewItem(node);
}

// Depth-first: the node's own id comes before those of its descendants. RemoveNode needs every id
// in the subtree, because deleting a tree node takes its children with it.
void CTaskEditorModel::CollectIds(HTREEITEM node, std::vector<int>& ids) const {
    ids.push_back(static_cast<int>(m_pTree->GetItemData(node)));
    for (HTREEITEM child = m_pTree->GetChildItem(node); child; child = m_pTree->GetNextSiblingItem(child))
        CollectIds(child, ids);
}

// The ids and the node to select next are read before DeleteItem, since the handles of the subtree
// are gone afterwards. The next node is the next sibling, else the previous one, else the parent.
void CTaskEditorModel::RemoveNode(HTREEITEM node) {
    std::vector<int> ids;
    CollectIds(node, ids);
    const bool root = node == m_hRoot;
    HTREEITEM next = m_pTree->GetNextSiblingItem(node);
    if (!next) next = m_pTree->GetPrevSiblingItem(node);
    if (!next) next = m_pTree->GetParentItem(node);
    m_pTree->DeleteItem(node);
    for (int id : ids) {
        m_Model.RemoveTaskItem(id);
        if (id == m_nErrorGroupId) m_nErrorGroupId = -1, m_hErrorGroup = nullptr;
        // A removed item's id is given out again: the clipboard must not paste whatever gets it,
        // nor a template's value go back into it.
        if (m_bClipboardFull && id == m_Clipboard.id) m_bClipboardFull = false;
        std::erase_if(m_TemplateValues, [id](const CTemplateValue& v) { return v.itemId == id; });
    }
    // Removing the root means the whole vigilet goes. CloseVigilet clears everything and leaves it
    // unmodified, so none of the usual follow-up applies.
    if (root) {
        CloseVigilet();
        return;
    }
    SetModified(true);
    Select(next);
}

// Resets every piece of per-vigilet state to the "nothing open" values. After this m_hRoot is
// null, GetCommands offers only "new", and the grid is emptied.
void CTaskEditorModel::CloseVigilet() {
    m_Model.ClearTaskItems();
    if (m_pTree) m_pTree->DeleteAllItems();
    m_hRoot = m_hErrorGroup = nullptr;
    m_nErrorGroupId = -1;
    m_nSelectedItemId = -1;
    m_bClipboardFull = false;
    m_bFileFromName = false;
    m_TemplateValues.clear();
    SetModified(false);
    m_Seams.ClearGrid();
}

void CTaskEditorModel::OnRemoveItem() {
    m_Seams.HideBalloon();
    if (!m_pTree) return;
    const HTREEITEM node = m_pTree->GetSelectedItem();
    if (!node) return;
    const CTaskData* item = ItemOf(node);
    // The confirmation text depends on what goes: the whole vigilet, a group with its contents, or
    // a single task.
    const unsigned message = node == m_hRoot ? 414 : item && CTaskBase::IsGroupType(item->m_nType) ? 415 : 416;
    if (m_Seams.Message(message, MB_DONOTASKAGAIN, kAskStyle) != IDYES) return;
    RemoveNode(node);
    m_Seams.CommandsChanged();
}

// Copies a subtree out of the tree, with all three column texts, the image, the id and the
// expanded state. Only tree data is copied; the CTaskData items stay where they are.
CTaskEditorItem CTaskEditorModel::ReadNode(HTREEITEM node) const {
    CTaskEditorItem item;
    item.name = m_pTree->GetItemText(node, 0);
    item.number = m_pTree->GetItemText(node, 1);
    item.description = m_pTree->GetItemText(node, 2);
    item.image = item.selectedImage = m_pTree->GetItemImage(node);
    item.id = static_cast<int>(m_pTree->GetItemData(node));
    item.expanded = m_pTree->IsItemExpanded(node);
    for (HTREEITEM child = m_pTree->GetChildItem(node); child; child = m_pTree->GetNextSiblingItem(child))
        item.children.push_back(ReadNode(child));
    return item;
}

// Rebuilds a subtree read by ReadNode, with the same ids, so the nodes still point at the same
// items. Children are appended in order, and the node is expanded last so that it has children to
// show.
HTREEITEM CTaskEditorModel::WriteNode(const CTaskEditorItem& item, HTREEITEM parent, HTREEITEM after) {
    HTREEITEM node = m_pTree->InsertItem(item.name, item.image, parent, after);
    if (!node) return nullptr;
    m_pTree->SetItemData(node, static_cast<uint64_t>(item.id));
    m_pTree->SetItemText(node, 1, item.number);
    m_pTree->SetItemText(node, 2, item.description);
    for (const CTaskEditorItem& child : item.children) WriteNode(child, node, nullptr);
    if (item.expanded) m_pTree->Expand(node, true);
    return node;
}

// Moving up or down swaps the selected node with its neighbour. Without a neighbour in that
// direction it only beeps.
void CTaskEditorModel::Move(bool up) {
    m_Seams.HideBalloon();
    if (!m_pTree) return;
    const HTREEITEM selected = m_pTree->GetSelectedItem();
    if (!selected) return;
    const HTREEITEM other = up ? m_pTree->GetPrevSiblingItem(selected) : m_pTree->GetNextSiblingItem(selected);
    if (!other) {
        m_Seams.Beep();
        return;
    }
    // The upper node is written again below the lower one, then deleted.
    const HTREEITEM upper = up ? other : selected;
    const HTREEITEM lower = up ? selected : other;
    // For example, with siblings A, B and B moving up: upper is A, so A is written again after B
    // and the old A deleted, leaving B, A. The selected B keeps its handle; a node moved down is
    // selected through its new handle.
    const HTREEITEM moved = WriteNode(ReadNode(upper), m_pTree->GetParentItem(upper), lower);
    if (!moved) return;
    // The error group's handle changes when it is rewritten, so the stored handle must follow it.
    if (upper == m_hErrorGroup) m_hErrorGroup = moved;
    m_pTree->DeleteItem(upper);
    SetModified(true);
    Select(up ? selected : moved);
}

void CTaskEditorModel::OnCopyProperties() {
    if (!m_pTree) return;
    const HTREEITEM node = m_pTree->GetSelectedItem();
    if (!node) return;
    // Only the node itself is kept, not its children, and nothing is taken from the model yet. The
    // item is copied at paste time, from whatever the stored id then holds.
    m_Clipboard = ReadNode(node);
    m_Clipboard.children.clear();
    m_bClipboardFull = true;
    m_Seams.CommandsChanged();
}

void CTaskEditorModel::OnPasteProperties() {
    if (!m_pTree || !m_bClipboardFull) return;
    const HTREEITEM target = m_pTree->GetSelectedItem();
    if (!target) return;
    // The pasted item is a full copy under a new id. The clipboard's id and number then move to
    // the copy, so a second paste copies the first copy. It goes in as the first child of the
    // selected root or group.
    const CTaskData* source = m_Model.GetTaskItems().Find(m_Clipboard.id);
    if (!source) return;
    const CTaskData copy(*source);
    m_Clipboard.id = m_Model.InsertTaskItem(copy);
    m_Clipboard.number = CTaskBase::FormatItemNumber(m_Clipboard.id);
    const HTREEITEM node = WriteNode(m_Clipboard, target, kTreeItemFirst);
    if (!node) return;
    SetModified(true);
    Select(node);
    m_Seams.CommandsChanged();
}

// An open vigilet is closed only after the user agrees. Declining ends the command, and so does an
// empty path from the file dialog.
void CTaskEditorModel::OnOpen() {
    m_Seams.HideBalloon();
    if (m_Model.GetTaskItemCount() > 0) {
        if (m_Seams.Message(426, MB_DONOTASKAGAIN, kAskStyle) != IDYES) return;
        CloseVigilet();
        m_Seams.CommandsChanged();
    }
    const CString path = m_Seams.ChooseFileToOpen(kOpenFilter, u"ql_vigilet");
    if (!path.IsEmpty()) OpenOrTellWhy(path);
}

bool CTaskEditorModel::OpenOrTellWhy(const CString& path) {
    if (OpenVigiletFile(path)) return true;
    m_Seams.MessageWithDetail(429, LoadFailureDetail(path), MB_DONOTSHOWAGAIN, MB_OK | MB_ICONINFORMATION);
    return false;
}

// When CTaskBase cannot name the problem, a generic reason stands in, so the message always says
// why.
CString CTaskEditorModel::LoadFailureDetail(const CString& path) {
    CString why = CTaskBase::VigiletFileProblem(path);
    if (why.IsEmpty()) why = u"it cannot be read";
    return CString::Formatted(u"The file %s cannot be read: %s.", path, why);
}

bool CTaskEditorModel::OpenVigiletFile(const CString& path) {
    if (path.IsEmpty() || !m_pTree) return false;
    // The defaults the factory fills for a vigilet made from an address are built first. The
    // values in m_Variables, including this file's name, then override them by name.
    m_Variables[kVigiletFilenameVariable] = path;
    // The variables the program knows, as it fills them for a vigilet made from an address,
    // where the caller gave no value of its own; the address is not known here.
    CTaskVariableMap variables = CVigiletFactory::TemplateVariables(
        CString(), m_Settings.snapshotsFolder, m_Settings.vigiletsFolder, mq::NewGuidString(), std::nullopt);
    for (const auto& [name, value] : m_Variables) variables[name] = value;
    if (!m_Model.LoadTaskItemsToTree(path, m_pTree, &variables)) {
        // The terminal is told as well as the box.
        std::fprintf(stderr, "QLMain: %s\n  %s: %s\n", VigiletString(429).ToUtf8().c_str(), path.ToUtf8().c_str(),
                     CTaskBase::VigiletFileProblem(path).ToUtf8().c_str());
        return false;
    }
    m_hRoot = m_pTree->GetRootItem();
    m_bNewVigilet = false;
    m_bFileFromName = false;
    m_TemplateValues.clear();
    if (CTaskData* global = GetRootItem()) {
        CParamData* file = global->FindParam(PARAM_ID_VIGILET_FILENAME);
        // Any file not ending in ".ql_vigilet" is treated as a template, and the filled-in values
        // are remembered first so SaveTemplate can put the variables back.
        if (EndsWithNoCase(path, u".ql_vigilet")) {
            m_strVouchedPath = path;
        } else {
            RememberTemplateValues(path);
            // A template: the vigilet made from it gets a file of its own in the vigilets folder,
            // so the template is never overwritten and two vigilets never share a file.
            const CString folder = mq::vigilet_io::WithSlash(m_Settings.vigiletsFolder);
            const CString loaded = file ? file->m_strValue : CString();
            // The template's own file name is kept only if it lies directly in the vigilets
            // folder, ends in ".ql_vigilet" and does not exist yet. For example, with folder
            // "/v/", "/v/news.ql_vigilet" that is absent is kept, but "/v/sub/news.ql_vigilet" or
            // an existing file gets a unique name made from the vigilet's Name.
            const CString rest = loaded.Left(folder.GetLength()) == folder ? loaded.Mid(folder.GetLength()) : CString();
            const bool keep = !folder.IsEmpty() && !rest.IsEmpty() && rest.Find(u'/') < 0 &&
                              EndsWithNoCase(rest, u".ql_vigilet") && !mq::fs::Exists(loaded.ToUtf8());
            m_strVouchedPath =
                keep ? loaded : CTaskBase::MakeUniqueVigiletFileName(ParamValue(*global, PARAM_ID_NAME), folder);
            // A name made here follows later renames through RenameNewVigiletFile; a kept name
            // does not.
            m_bFileFromName = !keep;
            if (file) file->SetValue(m_strVouchedPath);
            // A new vigilet, as one made with "New vigilet": its author is the user's (the
            // template's stays only while the user has set none), it is created and modified now,
            // and a start the template leaves open is now as well (without a start only a
            // "Once only" vigilet ever runs).
            CParamData* author = global->FindParam(PARAM_ID_AUTHOR);
            if (author && !m_Settings.authorName.IsEmpty()) author->SetValue(m_Settings.authorName);
            const CString now = CCommonFunctions::FormatCurrentTime(LoadResString(385));
            for (int id : {PARAM_ID_CREATED, PARAM_ID_MODIFIED}) {
                if (CParamData* stamp = global->FindParam(id)) stamp->SetValue(now);
            }
            CParamData* start = global->FindParam(PARAM_ID_START_DATE);
            // Only a blank start is filled. A start the template sets stays as it is.
            if (start && CString(start->m_strValue).Trim().IsEmpty()) start->SetValue(now);
        }
    }
    // A freshly opened file or template counts as unchanged. The tree is focused, expanded and
    // selected only when the load produced a root.
    SetModified(false);
    if (m_hRoot) {
        m_bFocusOnOpen = true;
        m_Seams.FocusTree();
        m_pTree->Expand(m_hRoot, true);
        Select(m_hRoot);
        m_Seams.CommandsChanged();
    }
    return true;
}

// Every web-page download needs a non-empty name that no other download has. For example, two
// downloads both named "Page 001" make this return false, and so does one with no name.
bool CTaskEditorModel::CheckDownloadNames() const {
    std::vector<CString> names;
    const CTaskDataMap& items = m_Model.GetTaskItems();
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry || entry->second.m_nType != TASK_TYPE_DOWNLOAD_WEB_PAGE) continue;
        const CString name = ParamValue(entry->second, PARAM_ID_NAME);
        if (name.IsEmpty() || std::find(names.begin(), names.end(), name) != names.end()) return false;
        names.push_back(name);
    }
    return true;
}

// Returns -1 when the save is refused or cancelled before anything is written, 1 when written, and
// 2 when the write failed. The checks run in this order: download names, an open vigilet, a name,
// template variables (vigilets only), the overwrite question, then the write.
int CTaskEditorModel::SaveVigilet() {
    m_Seams.HideBalloon();
    if (!CheckDownloadNames()) {
        m_Seams.Message(573, 0, MB_OK | MB_ICONERROR);
        return -1;
    }
    CTaskData* global = GetRootItem();
    if (!m_pTree || m_Model.GetTaskItemCount() == 0 || !global) return -1;
    // A nameless vigilet would be a row without a name and a hidden file: the name is asked for.
    if (CString(ParamValue(*global, PARAM_ID_NAME)).Trim().IsEmpty()) {
        m_Seams.Message(IDS_NAME_REQUIRED, 0, MB_OK | MB_ICONERROR);
        Select(m_hRoot);
        m_Seams.EditProperty(PARAM_ID_NAME);
        return -1;
    }
    // A file name ending in ".ql_template" makes this a template save, which keeps its variables
    // unfilled and skips FillTemplateVariables and GiveOwnId.
    const bool asTemplate = EndsWithNoCase(ParamValue(*global, PARAM_ID_VIGILET_FILENAME), u".ql_template");
    if (!asTemplate && !FillTemplateVariables()) return -1;
    // A path taken from inside a file, or chosen in the file dialog, is not written over unasked.
    const CString path = ParamValue(*global, PARAM_ID_VIGILET_FILENAME);
    // The question comes only for a path other than the one the editor vouched for, and only when
    // a regular file already exists there.
    if (!path.IsEmpty() && path != m_strVouchedPath && mq::fs::IsRegularFile(path.ToUtf8())) {
        const CString question = CString::Formatted(LoadResString(IDS_FILE_EXISTS_REPLACE), path);
        if (m_Seams.Message(question, 0, kAskStyle) != IDYES) return -1;
    }
    if (asTemplate) return SaveTemplate(path);
    // The grid is refreshed only if GiveOwnId really replaced the Id.
    if (GiveOwnId(*global, path)) m_Seams.ValuesChanged();
    int index = -1;
    // A save counts only when the list entry's index comes back. That path then becomes both the
    // saved and the vouched one, so later saves to it ask nothing.
    if (m_Model.SaveVigiletFileFromTree(m_pTree, m_Settings.listPath, &index, m_bNewVigilet) && index != -1) {
        m_strSavedPath = m_strVouchedPath = path;
        m_nSavedEntry = index;
        m_bNewVigilet = false;
        m_bFileFromName = false;
        SetModified(false);
        m_Seams.Message(424, MB_DONOTSHOWAGAIN, MB_OK | MB_ICONINFORMATION);
        return 1;
    }
    m_Seams.Message(425, 0, MB_OK | MB_ICONERROR);
    return 2;
}

// Pre-order from the root: a parent comes before its children, and siblings in tree order. The
// walk goes through std::function so the lambda can call itself.
std::vector<HTREEITEM> CTaskEditorModel::NodesInOrder() const {
    std::vector<HTREEITEM> nodes;
    if (!m_pTree) return nodes;
    const std::function<void(HTREEITEM)> walk = [&](HTREEITEM node) {
        nodes.push_back(node);
        for (HTREEITEM child = m_pTree->GetChildItem(node); child; child = m_pTree->GetNextSiblingItem(child))
            walk(child);
    };
    if (m_hRoot) walk(m_hRoot);
    return nodes;
}

// Loads the same file a second time, unfilled, into a throwaway model with its own mutex and an
// in-memory tree. For each parameter whose raw value differs from the value shown, it records the
// item id, the position and both values.
void CTaskEditorModel::RememberTemplateValues(const CString& path) {
    m_TemplateValues.clear();
    std::mutex lock;
    CTaskBase raw(lock);
    CMemoryEditorTree rawTree;
    if (!raw.LoadTaskItemsToTree(path, &rawTree, nullptr)) return;
    // Both trees are read from the one file: their nodes pair up in order.
    const std::function<void(HTREEITEM, HTREEITEM)> pair = [&](HTREEITEM shown, HTREEITEM read) {
        // The two trees are walked in step, sibling by sibling and child list by child list.
        // Pairing stops at the end of the shorter list.
        for (; shown && read; shown = m_pTree->GetNextSiblingItem(shown), read = rawTree.GetNextSiblingItem(read)) {
            const int id = static_cast<int>(m_pTree->GetItemData(shown));
            const CTaskData* item = m_Model.GetTaskItems().Find(id);
            const CTaskData* original = raw.GetTaskItems().Find(static_cast<int32_t>(rawTree.GetItemData(read)));
            if (item && original) {
                for (const auto& [position, param] : item->m_Params) {
                    const CParamData* before = original->GetParam(position);
                    if (before && before->m_strValue != param.m_strValue)
                        m_TemplateValues.push_back({id, position, before->m_strValue, param.m_strValue});
                }
            }
            pair(m_pTree->GetChildItem(shown), rawTree.GetChildItem(read));
        }
    };
    pair(m_hRoot, rawTree.GetRootItem());
}

bool CTaskEditorModel::FillTemplateVariables() {
    const std::vector<HTREEITEM> nodes = NodesInOrder();
    // The address the user gave the page: the first download's that is not a variable itself.
    CString address;
    for (HTREEITEM node : nodes) {
        const CTaskData* item = ItemOf(node);
        if (!item || item->m_nType != TASK_TYPE_DOWNLOAD_WEB_PAGE) continue;
        CString url = ParamValue(*item, PARAM_ID_URL);
        if (!url.Trim().IsEmpty() && FindTemplateVariable(url).IsEmpty()) {
            address = url;
            break;
        }
    }
    if (!address.IsEmpty()) {
        // The same filling as the template's loading, with the address.
        const CTaskVariableMap fill{{kUrlVariable, address}};
        bool changed = false;
        for (HTREEITEM node : nodes) {
            CTaskData* item = ItemOf(node);
            if (!item) continue;
            for (auto& [position, param] : item->m_Params) {
                CString value = param.m_strValue;
                ReplaceTemplateVariables(value, fill);
                if (value == param.m_strValue) continue;
                param.SetValue(value);
                changed = true;
                // A changed name or description is also written to the node's column. A changed
                // root name may rename a file whose name was made from it.
                if (param.m_nId == PARAM_ID_NAME) {
                    m_pTree->SetItemText(node, 0, value);
                    if (node == m_hRoot) RenameNewVigiletFile(value);
                } else if (param.m_nId == PARAM_ID_DESCRIPTION) {
                    m_pTree->SetItemText(node, 2, value);
                }
            }
        }
        if (changed) m_Seams.ValuesChanged();
    }

    // Whatever is left is the user's to give: where a download asks for its address first. The
    // vigilet's Id is the program's (GiveOwnId).
    const auto findLeft = [&](bool addressOnly, HTREEITEM& at, const CParamData*& in, CString& variable) {
        for (HTREEITEM node : nodes) {
            const CTaskData* item = ItemOf(node);
            if (!item || (addressOnly && item->m_nType != TASK_TYPE_DOWNLOAD_WEB_PAGE)) continue;
            for (const auto& [position, param] : item->m_Params) {
                if ((addressOnly && param.m_nId != PARAM_ID_URL) ||
                    (node == m_hRoot && param.m_nId == PARAM_ID_VIGILET_ID))
                    continue;
                variable = FindTemplateVariable(param.m_strValue);
                if (variable.IsEmpty()) continue;
                at = node, in = &param;
                return true;
            }
        }
        return false;
    };
    HTREEITEM node = nullptr;
    const CParamData* param = nullptr;
    CString variable;
    // Nothing left means the save may go on. Otherwise the user is told which parameter of which
    // node still holds which variable, and that parameter is opened for editing.
    if (!findLeft(true, node, param, variable) && !findLeft(false, node, param, variable)) return true;
    const unsigned text = variable == kUrlVariable ? IDS_ADDRESS_LEFT : IDS_VARIABLE_LEFT;
    const int paramId = param->m_nId;
    m_Seams.Message(CString::Formatted(LoadResString(text), param->m_strName, m_pTree->GetItemText(node, 0), variable),
                    0, MB_OK | MB_ICONERROR);
    Select(node);
    m_Seams.EditProperty(paramId);
    return false;
}

// The existing Id is kept only if it is non-blank, holds no variable and belongs to no other
// vigilet at another path. Otherwise a new GUID replaces it, and true tells the caller the grid
// must be refreshed.
bool CTaskEditorModel::GiveOwnId(CTaskData& global, const CString& path) {
    CParamData* param = global.FindParam(PARAM_ID_VIGILET_ID);
    if (!param) return false;
    CString id = param->m_strValue;
    if (!id.Trim().IsEmpty() && FindTemplateVariable(id).IsEmpty() && !m_Model.IsIdOfAnotherVigilet(id, path))
        return false;
    param->SetValue(mq::NewGuidString());
    return true;
}

int CTaskEditorModel::SaveTemplate(const CString& path) {
    // The variables go back where the values are still as they filled them, for the write only.
    std::vector<std::pair<CParamData*, CString>> shown;
    // Only values still exactly as the template filled them get their raw text back; a value the
    // user changed is written as changed. The raw text is assigned directly, not through SetValue.
    for (const CTemplateValue& v : m_TemplateValues) {
        CTaskData* item = m_Model.GetTaskItems().Find(v.itemId);
        CParamData* param = item ? item->GetParam(v.position) : nullptr;
        if (!param || param->m_strValue != v.filled) continue;
        shown.emplace_back(param, param->m_strValue);
        param->m_strValue = v.raw;
    }
    const bool written = m_Model.WriteFileFromTree(m_pTree);
    // The values shown are restored whether or not the write succeeded, so the editor never keeps
    // showing raw template text.
    for (auto& [param, value] : shown) param->m_strValue = value;
    if (!written) {
        m_Seams.Message(425, 0, MB_OK | MB_ICONERROR);
        return 2;
    }
    m_strVouchedPath = path;
    SetModified(false);
    m_Seams.Message(424, MB_DONOTSHOWAGAIN, MB_OK | MB_ICONINFORMATION);
    return 1;
}

// Returns the new file name, or empty when nothing was renamed. That happens when the name is not
// driving the file name, there is no root item, the name is blank, or no unique name could be
// made.
CString CTaskEditorModel::RenameNewVigiletFile(const CString& name) {
    CTaskData* global = GetRootItem();
    // A blank name names no file: the file keeps its name until the vigilet has one.
    if (!m_bFileFromName || !global || CString(name).Trim().IsEmpty()) return CString();
    const CString file = CTaskBase::MakeUniqueVigiletFileName(name, m_Settings.vigiletsFolder);
    if (file.IsEmpty()) return file;
    if (CParamData* param = global->FindParam(PARAM_ID_VIGILET_FILENAME)) param->SetValue(file);
    m_strVouchedPath = file;
    return file;
}

void CTaskEditorModel::SoundNotPlayed(const CString& path, const CString& reason) {
    CString text = CString::Formatted(LoadResString(IDS_SOUND_CANT_PLAY), path);
    // The reason, when there is one, goes on a line of its own under the formatted text.
    if (!reason.IsEmpty()) text += CString(u"\n") + reason;
    m_Seams.Message(text, 0, MB_OK | MB_ICONERROR);
}

void CTaskEditorModel::OnTestItem() {
    const CTaskData* item = GetSelectedItem();
    if (!item) return;
    if (item->m_nType == TASK_TYPE_PLAY_SOUND) {
        const CString path = ParamValue(*item, PARAM_ID_SOUND_FILE);
        // The file is checked before the player is asked, so a missing, relative or non-regular
        // path gets a specific reason.
        if (const std::optional<CString> problem = SoundFileProblem(path)) {
            SoundNotPlayed(path, *problem);
            return;
        }
        CString reason;
        if (!m_Seams.PlaySound(path, reason)) SoundNotPlayed(path, reason);
    } else if (item->m_nType == TASK_TYPE_SHOW_ALERT_WINDOW) {
        CAlertInfo info;
        ReadAlertInfo(*item, nullptr, true, info);
        info.m_pIconList = m_Settings.largeIcons;
        // Without a large-icon list, or without an image at the item's index, the index becomes -1
        // so the test alert shows no icon.
        if (!info.m_pIconList || !info.m_pIconList->GetImage(info.m_nIconIndex)) info.m_nIconIndex = -1;
        const int id = m_Seams.ShowAlert(info);
        // An id of -1 means no alert opened. Every other id is kept so CloseAlerts can close it
        // later.
        if (id != -1) m_OpenedAlerts.push_back(id);
    }
}

// Each alert the tests opened is closed once, and the list is emptied so a second call does
// nothing.
void CTaskEditorModel::CloseAlerts() {
    for (int id : m_OpenedAlerts) m_Seams.CloseAlert(id);
    m_OpenedAlerts.clear();
}

}  // namespace mq::vigilets
