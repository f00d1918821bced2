// The vigilet editor's item tree: reading a vigilet file into it, writing the vigilet from it, and
// the images of its items.
#include "TaskBase.h"

#include "FileSystem.h"
#include "Text.h"
#include "Version.h"
#include "VigiletIo.h"
#include "Xml.h"

#include <tinyxml.h>

namespace {

constexpr const char16_t* kTimeFormat = u"%m/%d/%Y %H:%M:%S";
constexpr uint64_t kMaxVigiletFileBytes = 64ull << 20;

// The built-in images of the task-type image list.
constexpr int kImageVigilet = 0;
constexpr int kImageNoIcon = 2;
constexpr int kImageGroup = 4;
constexpr int kImageErrorGroup = 5;
constexpr int kImageTerminate = 6;

// Reads the Param elements of a TaskItem into the item at positions 1, 2, ... (a Param that names
// no parameter type is kept as an empty parameter of type 0, which the writers leave out).
void ReadParams(const mq::XmlTree& tree, const mq::XmlTree::Element& element, CTaskData& item,
                const CTaskVariableMap* variables) {
    int32_t position = 0;
    for (const auto* p = tree.FirstChild(element, "Param"); p; p = tree.NextSibling(*p, "Param")) {
        // Read in place: a parameter is four texts and more, not copied again.
        auto [it, inserted] = item.m_Params.try_emplace(++position);
        if (!inserted) continue;
        CParamData& param = it->second;
        if (!param.ReadFromXml(tree, *p, variables)) param = CParamData();
        param.m_nPosition = position;
    }
}

// A text as it reads back from the vigilet file it was written to: cut at a NUL, a lone surrogate
// U+FFFD (everything else is written and read as it is).
CString AsReadBack(const CString& text) {
    for (const char16_t c : text.view()) {
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) {
            const std::string utf8 = text.ToUtf8();
            return CString::FromUtf8(std::string_view(utf8).substr(0, utf8.find('\0')));
        }
    }
    return text;
}

// Fills `read`, a new item, as the vigilet file reader reads the TaskItem element that the writer
// makes of `item`: the id, the type from its text, the parameters that have a type name at
// positions 1, 2, ..., each with only what the file holds of it.
void ReadBack(const CTaskData& item, CTaskData& read) {
    read.m_nId = item.m_nId;
    const CParamData* typeParam = item.FindParam(PARAM_ID_TYPE);
    read.m_nType = CTaskBase::TaskTypeFromText(
        AsReadBack(typeParam ? typeParam->m_strValue : CTaskBase::TaskTypeToText(item.m_nType)));
    int32_t position = 0;
    for (const auto& [key, param] : item.m_Params) {
        if (param.ParamTypeToName().IsEmpty()) continue;
        CParamData& copy = read.m_Params[++position];
        copy.m_nPosition = position;
        copy.m_nType = param.m_nType;
        copy.m_strName = AsReadBack(param.m_strName);
        copy.m_strDescription = AsReadBack(param.m_strDescription);
        copy.m_strGroupName = AsReadBack(param.m_strGroupName);
        copy.m_strValue = AsReadBack(param.m_strValue);
        copy.m_nId = param.m_nId;
        copy.m_nMaxSize = param.m_nMaxSize;
        copy.m_nMinValue = param.m_nMinValue;
        copy.m_nMaxValue = param.m_nMaxValue;
        copy.m_bEditable = param.m_bEditable;
        copy.m_bHidden = param.m_bHidden;
        copy.m_bDisabled = param.m_bDisabled;
        copy.m_bSetFocus = param.m_bSetFocus;
        copy.m_bOpenBeforeSaveAsTask = param.m_bOpenBeforeSaveAsTask;
        copy.m_bOpenBeforeSaveAsTemplate = param.m_bOpenBeforeSaveAsTemplate;
    }
}

int32_t LastPosition(const CTaskData& item) { return item.m_Params.empty() ? 0 : item.m_Params.rbegin()->first; }

}  // namespace

HICON CTaskBase::GetTaskTypeIcon(int taskType, int* imageIndex) {
    if (!m_pTaskTypeImages) return nullptr;
    int index = -1;
    switch (taskType) {
        case TASK_TYPE_GLOBAL_PARAMETERS: index = kImageVigilet; break;
        case TASK_TYPE_GROUP: index = kImageGroup; break;
        case TASK_TYPE_ERROR_GROUP: index = kImageErrorGroup; break;
        case TASK_TYPE_TERMINATE_VIGILET: index = kImageTerminate; break;
        default:
            if (CPluginBase* plugin = GetPlugin(ModuleCodeForTaskType(taskType))) {
                const int typeIndex = plugin->FindTaskTypeIndex(taskType);
                if (typeIndex != -1) {
                    if (HICON icon = plugin->GetTaskTypeIcon(typeIndex)) {
                        index = m_pTaskTypeImages->Add(icon);
                        DestroyIconData(icon);
                    }
                }
            }
            if (index < 0) index = kImageNoIcon;
            break;
    }
    if (imageIndex) *imageIndex = index;
    return const_cast<HICON>(m_pTaskTypeImages->GetImage(index));
}

HTREEITEM CTaskBase::InsertItemIntoTree(int id, HTREEITEM parent, IEditorTree* tree) {
    if (!tree) return nullptr;
    CTaskData* item = m_TaskItems.Find(id);
    if (!item) return nullptr;
    const CParamData* name = item->FindParam(PARAM_ID_NAME);
    const CParamData* description = item->FindParam(PARAM_ID_DESCRIPTION);
    item->m_strName = name ? name->m_strValue : CString();
    item->m_strDescription = description ? description->m_strValue : CString();
    int image = -1;
    // The image list owns its images and may move them: the item keeps the index only.
    GetTaskTypeIcon(item->m_nType, &image);
    item->m_nImageIndex = image;
    HTREEITEM node = tree->InsertItem(item->m_strName, image, parent);
    if (!node) return nullptr;
    tree->SetItemData(node, static_cast<uint64_t>(id));
    tree->SetItemText(node, 1, FormatItemNumber(id));
    tree->SetItemText(node, 2, item->m_strDescription);
    return node;
}

bool CTaskBase::LoadTaskItemsToTree(const CString& path, IEditorTree* tree, const CTaskVariableMap* variables) {
    if (!tree) return false;
    mq::XmlTree document;
    if (!mq::vigilet_io::LoadXmlTree(path, kMaxVigiletFileBytes, document)) return false;
    const mq::XmlTree::Element* first = document.FirstChild(*document.Root(), "TaskItem");
    if (!first || TaskTypeFromText(document.Text(*first, "type")) != TASK_TYPE_GLOBAL_PARAMETERS) return false;

    // Adds one TaskItem (without its nested ones) to the item tree and the view.
    auto add = [&](const mq::XmlTree::Element& element, HTREEITEM parent) -> std::pair<int, HTREEITEM> {
        int id = TextToInt(document.Text(element, "id"));
        if (id <= 0 || m_TaskItems.Find(id)) id = NewItemId();
        AddTaskItem(TaskTypeFromText(document.Text(element, "type")), id);
        CTaskData& item = *m_TaskItems.Find(id);
        ReadParams(document, element, item, variables);
        if (item.m_nType == TASK_TYPE_GLOBAL_PARAMETERS) {
            // Every vigilet the editor writes names its file and its last change. The file is the
            // one just read: a path written inside a file never says where the editor writes.
            for (auto& [position, param] : item.m_Params) {
                if (param.m_nId == PARAM_ID_VIGILET_FILENAME || param.m_strName.CompareNoCase(u"Vigilet filename") == 0)
                    param.m_strValue = path;
            }
            if (CParamData* file = item.FindParam(PARAM_ID_VIGILET_FILENAME))
                SetVigiletFileDialog(*file);
            else
                item.AddParam(GlobalParameter(PARAM_ID_VIGILET_FILENAME, path), LastPosition(item) + 1);
            if (!item.FindParam(PARAM_ID_MODIFIED))
                item.AddParam(GlobalParameter(PARAM_ID_MODIFIED, FormatCurrentTime(kTimeFormat)),
                              LastPosition(item) + 1);
        }
        return {id, InsertItemIntoTree(id, parent, tree)};
    };

    const HTREEITEM root = add(*first, nullptr).second;
    for (const auto* element = document.NextSibling(*first, "TaskItem"); element;
         element = document.NextSibling(*element, "TaskItem")) {
        const HTREEITEM node = add(*element, root).second;
        if (!node) continue;
        bool hasChildren = false;
        for (const auto* c = document.FirstChild(*element, "TaskItem"); c; c = document.NextSibling(*c, "TaskItem")) {
            add(*c, node);
            hasChildren = true;
        }
        if (hasChildren) tree->Expand(node, true);
    }
    return true;
}

CString CTaskBase::VigiletFileProblem(const CString& path) {
    std::string problem = mq::XmlFileProblem(path.ToUtf8(), kMaxVigiletFileBytes);
    if (problem.empty()) {
        mq::XmlTree document;
        if (!mq::vigilet_io::LoadXmlTree(path, kMaxVigiletFileBytes, document)) return u"it is not well-formed XML";
        const mq::XmlTree::Element* first = document.FirstChild(*document.Root(), "TaskItem");
        if (!first || TaskTypeFromText(document.Text(*first, "type")) != TASK_TYPE_GLOBAL_PARAMETERS)
            return u"its first TaskItem is not a \"Global parameters\" item";
        return CString();
    }
    return CString::FromUtf8(problem);
}

std::unique_ptr<TiXmlElement> CTaskBase::TaskItemToXml(const IEditorTree* tree, HTREEITEM item,
                                                       bool withoutChildren) const {
    if (!tree || !item) return nullptr;
    const CTaskData* data = m_TaskItems.Find(static_cast<int32_t>(tree->GetItemData(item)));
    if (!data) return nullptr;
    std::unique_ptr<TiXmlElement> element = ItemToXml(*data, false);
    if (!withoutChildren) {
        for (HTREEITEM child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child)) {
            if (std::unique_ptr<TiXmlElement> c = TaskItemToXml(tree, child, false)) element->LinkEndChild(c.release());
        }
    }
    return element;
}

void CTaskBase::PrintTreeItem(mq::XmlPrinter& printer, const IEditorTree* tree, HTREEITEM item,
                              bool withoutChildren) const {
    const CTaskData* data = m_TaskItems.Find(static_cast<int32_t>(tree->GetItemData(item)));
    if (!data) return;
    mq::vigilet_io::OpenTaskItem(printer, *data);
    if (!withoutChildren) {
        for (HTREEITEM child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child))
            PrintTreeItem(printer, tree, child, false);
    }
    printer.Close();
}

CString CTaskBase::TreeFilePath(const IEditorTree* tree) const {
    const HTREEITEM root = tree ? tree->GetRootItem() : nullptr;
    const CTaskData* global = root ? m_TaskItems.Find(static_cast<int32_t>(tree->GetItemData(root))) : nullptr;
    const CParamData* file = global ? global->FindParam(PARAM_ID_VIGILET_FILENAME) : nullptr;
    const CString path = file ? file->m_strValue : CString();
    // Only a full path to a file: a relative one would land wherever the program happens to run.
    if (path.IsEmpty() || path[0] != u'/' || mq::fs::IsDirectory(path.ToUtf8())) return CString();
    return path;
}

bool CTaskBase::WriteFileFromTree(const IEditorTree* tree) const {
    const CString path = TreeFilePath(tree);
    if (path.IsEmpty()) return false;
    const HTREEITEM root = tree->GetRootItem();
    std::string text;
    mq::XmlPrinter printer(text);
    mq::vigilet_io::StartVigiletFile(printer);
    PrintTreeItem(printer, tree, root, true);
    for (HTREEITEM child = tree->GetChildItem(root); child; child = tree->GetNextSiblingItem(child))
        PrintTreeItem(printer, tree, child, false);
    printer.Close();
    return mq::fs::WriteFileAtomic(path.ToUtf8(), text);
}

bool CTaskBase::SaveVigiletFileFromTree(const IEditorTree* tree, const CString& listPath, int* listIndex,
                                        bool keepModificationTime) {
    if (listIndex) *listIndex = -1;
    const CString path = TreeFilePath(tree);
    if (path.IsEmpty()) return false;
    const HTREEITEM root = tree->GetRootItem();
    CTaskData* global = m_TaskItems.Find(static_cast<int32_t>(tree->GetItemData(root)));
    if (!keepModificationTime) {
        if (CParamData* modified = global->FindParam(PARAM_ID_MODIFIED))
            modified->SetValue(FormatCurrentTime(kTimeFormat));
    }
    if (!WriteFileFromTree(tree)) return false;

    // The list entry takes the items as a reading of the file just written gives them (nested
    // shape, one level of children, the first item of an id), made from the tree.
    CTaskDataMap written;
    auto readBack = [this, tree](HTREEITEM node, CTaskDataMap& into) -> CTaskData* {
        const CTaskData* data = m_TaskItems.Find(static_cast<int32_t>(tree->GetItemData(node)));
        if (!data || !into.Insert(data->m_nId, CTaskData())) return nullptr;
        CTaskData* item = into.Find(data->m_nId);
        ReadBack(*data, *item);
        return item;
    };
    readBack(root, written);
    for (HTREEITEM child = tree->GetChildItem(root); child; child = tree->GetNextSiblingItem(child)) {
        CTaskData* item = readBack(child, written);
        if (!item) continue;
        for (HTREEITEM c = tree->GetChildItem(child); c; c = tree->GetNextSiblingItem(c)) readBack(c, item->m_Children);
    }
    const int index = RefreshListEntry(path, &written);
    if (listIndex) *listIndex = index;
    return index != -1 && SaveVigiletList(listPath);
}
