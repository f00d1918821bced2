// The built-in items of a vigilet (Global parameters, Group, Error group), the vigilet file
// format with its reader and writer, and the file name of a new vigilet.
#include "TaskBase.h"

#include "FileSystem.h"
#include "Guid.h"
#include "Text.h"
#include "Version.h"
#include "VigiletIo.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

using mq::XmlAttributeText;

// The extension without its dot; the file name suffixes and the file dialog's default extension
// are built from it.
constexpr const char16_t* kVigiletExtension = u"ql_vigilet";
// The format of the Created and Modified values: month, day and four-digit year, then a 24-hour
// time with seconds.
constexpr const char16_t* kTimeFormat = u"%m/%d/%Y %H:%M:%S";
// A vigilet file is a few kilobytes; page-element lists make it larger, never this large.
constexpr uint64_t kMaxVigiletFileBytes = 64ull << 20;

// Bits combined in ParamSpec::flags; MakeParam turns each bit into its own bool on CParamData.
enum ParamFlag : unsigned {
    EDITABLE = 1,
    SET_FOCUS = 2,
    ASK_AS_TASK = 4,      // openbeforesaveastask
    ASK_AS_TEMPLATE = 8,  // openbeforesaveastemplate
    HIDDEN = 16,
    DISABLED = 32,
};

// One row of a built-in item's parameter table; MakeParam copies every field except `flags`
// unchanged into a CParamData.
struct ParamSpec {
    int id;
    const char16_t* name;
    const char16_t* description;
    int type;
    int maxSize;
    unsigned flags;
    const char16_t* group;
};

// Group names that the table rows store as each parameter's m_strGroupName.
constexpr const char16_t* kMain = u"Main";
constexpr const char16_t* kDateAndTime = u"Date and time";
constexpr const char16_t* kOther = u"Other";
constexpr const char16_t* kSystem = u"System";
// Shared by the Type rows of all three tables, so Global parameters, groups and modules give the
// same Type name and description.
constexpr const char16_t* kTypeName = u"Type";
constexpr const char16_t* kTypeDescription = u"The type of the vigilet item.";

// The Global parameters item, by position 1..15.
constexpr ParamSpec kGlobalParams[] = {
    {PARAM_ID_NAME, u"Name",
     u"Describe a vigilet shortly. It will be shown in the vigilet list and used in a filename of a vigilet.",
     PARAM_TYPE_STRING, 255, EDITABLE | SET_FOCUS | ASK_AS_TASK | ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_ICON, u"Icon", u"The visual symbol of a vigilet. It will be shown in the vigilet list.",
     PARAM_TYPE_TASKICON, -1, ASK_AS_TASK | ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_DESCRIPTION, u"Description",
     u"The description of a vigilet. It will be shown in the vigilet list. Use the \"...\" button for type a "
     u"multiline description.",
     PARAM_TYPE_MULTILINESTRING, 1024, ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_AUTHOR, u"Author",
     u"The author of the vigilet. You can set default author name on program settings dialog.", PARAM_TYPE_STRING, 255,
     EDITABLE | ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_VIGILET_FILENAME, u"Vigilet filename", u"Click the \"...\" button for change it.", PARAM_TYPE_FILENAME,
     260, ASK_AS_TASK | ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_PRIORITY, u"Priority",
     u"The priority of run of the vigilet. The vigilet with highest priority will be started at first if the "
     u"program has some vigilets with one start time.",
     PARAM_TYPE_PRIORITY, -1, ASK_AS_TASK | ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_START_DATE, u"Start date & time", u"The day and time of start vigilet.", PARAM_TYPE_DATETIME, 50, 0,
     kDateAndTime},
    {PARAM_ID_REPEAT_PERIOD, u"Repeat period", u"The repeat vigilet period.", PARAM_TYPE_REPEAT, -1,
     ASK_AS_TASK | ASK_AS_TEMPLATE, kDateAndTime},
    {PARAM_ID_END_DATE, u"End date", u"The vigilet will not be started after this date.", PARAM_TYPE_DATE, -1,
     ASK_AS_TASK | ASK_AS_TEMPLATE, kDateAndTime},
    {PARAM_ID_ERROR_PROCESSING, u"Error processing", u"Select error processing variant. ", PARAM_TYPE_ERRORPROCESSING,
     -1, ASK_AS_TASK, kOther},
    {PARAM_ID_LOGGING_TYPE, u"Logging type",
     u"Select logging type variant. The messages will be saving to Protocol Window.", PARAM_TYPE_LOGTYPE, -1,
     HIDDEN | DISABLED | ASK_AS_TASK, kOther},
    {PARAM_ID_CREATED, u"Created", u"The creation time of the vigilet.", PARAM_TYPE_STRING, -1, DISABLED, kSystem},
    {PARAM_ID_MODIFIED, u"Modified", u"The modified time of the vigilet.", PARAM_TYPE_STRING, -1, DISABLED, kSystem},
    {PARAM_ID_TYPE, kTypeName, kTypeDescription, PARAM_TYPE_STRING, -1, DISABLED, kSystem},
    {PARAM_ID_VIGILET_ID, u"Id", u"Id", PARAM_TYPE_STRING, -1, DISABLED, kSystem},
};

// Group and Error group items, by position 1..3.
constexpr ParamSpec kGroupParams[] = {
    {PARAM_ID_NAME, u"Group name", u"The group name.", PARAM_TYPE_STRING, 255,
     EDITABLE | SET_FOCUS | ASK_AS_TASK | ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_DESCRIPTION, u"Description",
     u"The group description.  Use the \"...\" button for type a multiline description.", PARAM_TYPE_MULTILINESTRING,
     1024, ASK_AS_TEMPLATE, kMain},
    {PARAM_ID_TYPE, kTypeName, kTypeDescription, PARAM_TYPE_STRING, -1, DISABLED, kSystem},
};

// The Type parameter that SetTaskItemParameters adds after a module's own parameters.
constexpr ParamSpec kModuleTypeParam = {PARAM_ID_TYPE, kTypeName, kTypeDescription, PARAM_TYPE_STRING, -1,
                                        DISABLED,      kSystem};

// Fields the row does not hold, such as min and max value or the file dialog settings, keep
// CParamData's defaults.
CParamData MakeParam(const ParamSpec& row, const CString& value) {
    CParamData param;
    param.m_nId = row.id;
    param.m_strName = row.name;
    param.m_strDescription = row.description;
    param.m_nType = row.type;
    param.m_nMaxSize = row.maxSize;
    param.m_bEditable = (row.flags & EDITABLE) != 0;
    param.m_bSetFocus = (row.flags & SET_FOCUS) != 0;
    param.m_bOpenBeforeSaveAsTask = (row.flags & ASK_AS_TASK) != 0;
    param.m_bOpenBeforeSaveAsTemplate = (row.flags & ASK_AS_TEMPLATE) != 0;
    param.m_bHidden = (row.flags & HIDDEN) != 0;
    param.m_bDisabled = (row.flags & DISABLED) != 0;
    param.m_strGroupName = row.group;
    param.m_strValue = value;
    return param;
}

// The pointer refers into `s`; the temporaries from ToUtf8 passed to it live until the end of the
// full expression, so each SetAttribute call reads valid text.
const char* Utf8(const std::string& s) { return s.c_str(); }

// The yes/no attributes of a Param element, in their order.
std::array<std::pair<const char*, bool>, 6> YesNoAttributes(const CParamData& param) {
    // Both writers, ParamToXml and OpenTaskItem, use this order, so the attributes come out the
    // same either way.
    return {{{"editable", param.m_bEditable},
             {"hidden", param.m_bHidden},
             {"disabled", param.m_bDisabled},
             {"setfocus", param.m_bSetFocus},
             {"openbeforesaveastask", param.m_bOpenBeforeSaveAsTask},
             {"openbeforesaveastemplate", param.m_bOpenBeforeSaveAsTemplate}}};
}

// Inserts the item of one TaskItem element into `items` and reads its Param elements into it
// (positions 1, 2, ... in document order; a Param that names no parameter type is kept as an
// empty parameter of type 0). Null, with nothing read, when the id is taken: the first item of
// an id stays.
CTaskData* ReadItem(const mq::XmlTree& tree, const mq::XmlTree::Element& element, CTaskDataMap& items,
                    const CTaskVariableMap* variables) {
    const int id = CCommonFunctions::TextToInt(tree.Text(element, "id"));
    // A second TaskItem with an id already inserted is skipped; for a top-level item,
    // LoadVigiletFile then skips its children too.
    if (!items.Insert(id, CTaskData())) return nullptr;
    CTaskData& item = *items.Find(id);  // filled in place: parameters are not copied again
    item.m_nId = id;
    // The type attribute's text is turned into the item's numeric type.
    item.m_nType = CTaskBase::TaskTypeFromText(tree.Text(element, "type"));
    // Pre-incremented below, so the first Param gets position 1.
    int32_t position = 0;
    for (const auto* p = tree.FirstChild(element, "Param"); p; p = tree.NextSibling(*p, "Param")) {
        // The map's operator[] creates the slot for this position.
        CParamData& param = item.m_Params[++position];
        // A Param that fails to read is reset but keeps its position: with three Params where the
        // second fails, positions 1, 2 and 3 exist and 2 is an empty parameter of type 0.
        if (!param.ReadFromXml(tree, *p, variables)) param = CParamData();
        param.m_nPosition = position;
    }
    return &item;
}

}  // namespace

// The Param elements of type-0 parameters are left out.
std::unique_ptr<TiXmlElement> CTaskBase::ItemToXml(const CTaskData& item, bool withChildren) {
    // Builds a TinyXML element; the caller receives ownership.
    auto element = std::make_unique<TiXmlElement>("TaskItem");
    const CParamData* typeParam = item.FindParam(PARAM_ID_TYPE);
    // The value of a Type parameter wins over the item's numeric type, so a type text read from a
    // file is written back as it was.
    const CString typeText = typeParam ? typeParam->m_strValue : CTaskBase::TaskTypeToText(item.m_nType);
    element->SetAttribute("type", Utf8(typeText.ToUtf8()));
    element->SetAttribute("id", item.m_nId);
    for (const auto& [position, param] : item.m_Params) {
        // release() hands ownership to the parent element, since TinyXML's LinkEndChild takes over
        // the pointer.
        if (std::unique_ptr<TiXmlElement> p = CTaskBase::ParamToXml(param)) element->LinkEndChild(p.release());
    }
    // Children are written with withChildren false, so only one level below the item is written.
    if (withChildren) {
        // Walked by index; an index for which FindAt gives null is skipped.
        for (int i = 0; i < item.m_Children.GetCount(); ++i) {
            if (const CTaskDataMap::Entry* child = item.m_Children.FindAt(i))
                element->LinkEndChild(ItemToXml(child->second, false).release());
        }
    }
    return element;
}

// ---- Built-in items ----

bool CTaskBase::SetTaskItemParameters(int id, const CParamDataMap& params, const CString& name,
                                      const CString& description) {
    // The item must already be in m_TaskItems; otherwise false and nothing changes.
    CTaskData* item = m_TaskItems.Find(id);
    if (!item) return false;
    // Starting from the count and taking the highest position puts Type after every copied
    // parameter: positions 1, 2 and 5 give a count of 3 and a highest of 5, so Type goes to 6;
    // with no parameters it goes to 1.
    int last = static_cast<int>(params.size());
    for (const auto& [position, source] : params) {
        CParamData param(source);
        // Only the Name parameter takes `name`, and only when `name` is not empty; m_strName below
        // is set even to an empty name.
        if (param.m_nId == PARAM_ID_NAME && !name.IsEmpty()) param.SetValue(name);
        item->AddParam(param, position);
        last = std::max(last, position);
    }
    item->AddParam(MakeParam(kModuleTypeParam, TaskTypeToText(item->m_nType)), last + 1);
    item->m_strName = name;
    item->m_strDescription = description;
    return true;
}

bool CTaskBase::CreateGlobalParametersItem(int id, const CString& name, const CString& description,
                                           const CString& author, const CString& start, const CString& endDate,
                                           const CString& priority, const CString& repeatPeriod,
                                           const CString& fileName, const CString& errorProcessing,
                                           const CString& loggingType) {
    CTaskData* item = m_TaskItems.Find(id);
    if (!item) return false;
    // One reading of the clock, so Created and Modified start equal.
    const CString now = FormatCurrentTime(kTimeFormat);
    // Values in the order of the kGlobalParams rows: Icon empty, Type the Global parameters type
    // text, Id a new GUID string.
    const CString values[] = {name,
                              CString(),
                              description,
                              author,
                              fileName,
                              priority,
                              start,
                              repeatPeriod,
                              endDate,
                              errorProcessing,
                              loggingType,
                              now,
                              now,
                              TaskTypeToText(TASK_TYPE_GLOBAL_PARAMETERS),
                              mq::NewGuidString()};
    // Checks only that the counts match; the order of `values` must still follow the table by
    // hand.
    static_assert(std::size(values) == std::size(kGlobalParams));
    // Positions 1 to 15, one for each table row.
    for (size_t i = 0; i < std::size(kGlobalParams); ++i)
        item->AddParam(GlobalParameter(kGlobalParams[i].id, values[i]), static_cast<int32_t>(i + 1));
    item->m_strName = name;
    item->m_strDescription = description;
    return true;
}

// A linear search of the table; an id that is not in it gives a default CParamData.
CParamData CTaskBase::GlobalParameter(int id, const CString& value) {
    for (const ParamSpec& row : kGlobalParams) {
        if (row.id != id) continue;
        CParamData param = MakeParam(row, value);
        // The file name parameter also gets the file dialog settings that MakeParam does not set.
        if (id == PARAM_ID_VIGILET_FILENAME) SetVigiletFileDialog(param);
        return param;
    }
    return CParamData();
}

void CTaskBase::SetVigiletFileDialog(CParamData& param) {
    param.m_bOpenFileDialog = true;
    param.m_strDefaultExt = kVigiletExtension;
    // Filter text in pairs of a label and a pattern, separated by "|" and ended by "||".
    param.m_strFileFilter = u"My Quorrel files (*.ql_vigilet)|*.ql_vigilet|All files (*.*)|*.*||";
}

// For an error group the Description parameter holds the fixed text, while m_strDescription still
// takes `description`.
bool CTaskBase::CreateGroupItem(int id, const CString& name, const CString& description, bool errorGroup) {
    CTaskData* item = m_TaskItems.Find(id);
    if (!item) return false;
    const CString values[] = {
        name,
        errorGroup ? CString(u"Run this group if any task isn't successfully executed.") : description,
        TaskTypeToText(errorGroup ? TASK_TYPE_ERROR_GROUP : TASK_TYPE_GROUP),
    };
    // Positions 1 to 3, in the order of kGlobalParams' sibling table kGroupParams.
    for (size_t i = 0; i < std::size(kGroupParams); ++i)
        item->AddParam(MakeParam(kGroupParams[i], values[i]), static_cast<int32_t>(i + 1));
    item->m_strName = name;
    item->m_strDescription = description;
    return true;
}

// ---- Vigilet files ----

std::unique_ptr<TiXmlElement> CTaskBase::ParamToXml(const CParamData& param) {
    // A type without a name gives null, and the callers write no Param element for it.
    const CString typeName = param.ParamTypeToName();
    if (typeName.IsEmpty()) return nullptr;
    auto element = std::make_unique<TiXmlElement>("Param");
    element->SetAttribute("name", Utf8(param.m_strName.ToUtf8()));
    element->SetAttribute("description", Utf8(param.m_strDescription.ToUtf8()));
    element->SetAttribute("groupname", Utf8(param.m_strGroupName.ToUtf8()));
    element->SetAttribute("id", param.m_nId);
    element->SetAttribute("type", Utf8(typeName.ToUtf8()));
    element->SetAttribute("maxsize", param.m_nMaxSize);
    element->SetAttribute("value", Utf8(param.m_strValue.ToUtf8()));
    // Each flag is written as "yes" or "no".
    for (const auto& [attribute, value] : YesNoAttributes(param))
        element->SetAttribute(attribute, value ? "yes" : "no");
    element->SetAttribute("minvalue", param.m_nMinValue);
    element->SetAttribute("maxvalue", param.m_nMaxValue);
    return element;
}

namespace mq::vigilet_io {

// LoadVigiletFile compares this ver attribute, ignoring letter case, to decide whether the file is
// of another version.
void StartVigiletFile(XmlPrinter& printer) {
    printer.Declaration("1.0", "utf-8", "yes");
    printer.Open("Task");
    printer.Attribute("ver", std::string_view(mq::kVersionText));
}

// Each Param element is closed here; the TaskItem element stays open.
void OpenTaskItem(XmlPrinter& printer, const CTaskData& item) {
    const CParamData* typeParam = item.FindParam(PARAM_ID_TYPE);
    printer.Open("TaskItem");
    // As in ItemToXml, the Type parameter's value is preferred to the numeric type.
    printer.Attribute("type", (typeParam ? typeParam->m_strValue : CTaskBase::TaskTypeToText(item.m_nType)).view());
    printer.Attribute("id", item.m_nId);
    // Parameters go out in the order the map iterates them, and those whose type has no name are
    // left out.
    for (const auto& [position, param] : item.m_Params) {
        const CString typeName = param.ParamTypeToName();
        if (typeName.IsEmpty()) continue;
        printer.Open("Param");
        printer.Attribute("name", param.m_strName.view());
        printer.Attribute("description", param.m_strDescription.view());
        printer.Attribute("groupname", param.m_strGroupName.view());
        printer.Attribute("id", param.m_nId);
        printer.Attribute("type", typeName.view());
        printer.Attribute("maxsize", param.m_nMaxSize);
        printer.Attribute("value", param.m_strValue.view());
        for (const auto& [attribute, value] : YesNoAttributes(param))
            printer.Attribute(attribute, std::string_view(value ? "yes" : "no"));
        printer.Attribute("minvalue", param.m_nMinValue);
        printer.Attribute("maxvalue", param.m_nMaxValue);
        printer.Close();
    }
}

}  // namespace mq::vigilet_io

// Builds the whole text in memory: a Task root, a TaskItem per top-level item, and its children as
// TaskItem elements nested inside it.
std::string CTaskBase::VigiletFileText(const CTaskDataMap& items) {
    std::string text;
    mq::XmlPrinter printer(text);
    mq::vigilet_io::StartVigiletFile(printer);
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry) continue;
        mq::vigilet_io::OpenTaskItem(printer, entry->second);
        for (int c = 0; c < entry->second.m_Children.GetCount(); ++c) {
            if (const CTaskDataMap::Entry* child = entry->second.m_Children.FindAt(c)) {
                mq::vigilet_io::OpenTaskItem(printer, child->second);
                // A child is closed at once, so nothing is written below the second level.
                printer.Close();
            }
        }
        printer.Close();
    }
    printer.Close();
    return text;
}

bool CTaskBase::SaveVigiletFile(const CString& path, const CTaskDataMap& items) {
    // An empty item map or an empty path writes nothing and gives false.
    if (items.GetCount() == 0 || path.IsEmpty()) return false;
    // The whole text is handed to WriteFileAtomic in one call.
    return mq::fs::WriteFileAtomic(path.ToUtf8(), VigiletFileText(items));
}

bool CTaskBase::LoadVigiletFile(const CString& path, CTaskDataMap& target, const CTaskVariableMap* variables,
                                bool* versionDiffers) {
    mq::XmlTree tree;
    // A file that is missing, larger than the cap or does not parse gives false, and `target` is
    // left untouched.
    if (!mq::vigilet_io::LoadXmlTree(path, kMaxVigiletFileBytes, tree)) return false;
    // Never null here: LoadXmlTree succeeds only with a root.
    const mq::XmlTree::Element& root = *tree.Root();

    // Cleared only after the file parsed, so a failed read keeps the old items.
    target.RemoveAll();
    // Set only when the root is named Task; otherwise the caller's value stays. A missing ver
    // counts as a different version.
    if (versionDiffers && root.name == "Task") {
        const std::string_view* ver = tree.Find(root, "ver");
        *versionDiffers = !ver || !mq::EqualsNoCaseAscii(*ver, std::string_view(mq::kVersionText));
    }
    // The root's name is not checked; any TaskItem directly below it is read.
    for (const auto* element = tree.FirstChild(root, "TaskItem"); element;
         element = tree.NextSibling(*element, "TaskItem")) {
        CTaskData* item = ReadItem(tree, *element, target, variables);
        // A duplicate top-level id drops that item and all of its children.
        if (!item) continue;
        // Children go into the item's own m_Children, with the first of any repeated id kept;
        // TaskItems nested deeper are not read.
        for (const auto* c = tree.FirstChild(*element, "TaskItem"); c; c = tree.NextSibling(*c, "TaskItem"))
            ReadItem(tree, *c, item->m_Children, variables);
    }
    // True even when the file holds no TaskItem, leaving `target` empty.
    return true;
}

CString CTaskBase::MakeUniqueVigiletFileName(const CString& name, const CString& folder) {
    // An empty folder gives an empty base: nothing is listed and the result is a bare file name.
    const CString base = mq::vigilet_io::WithSlash(folder);

    // Names already in the folder, in lower case: a name in another letter case is taken too.
    std::vector<mq::fs::DirEntry> entries;
    // The listing's result is not checked; a failed listing leaves `entries` empty, and FileExists
    // below still catches names in use.
    if (!base.IsEmpty()) mq::fs::ListDirectory(base.ToUtf8(), entries);
    std::unordered_set<std::u16string> taken;
    for (const mq::fs::DirEntry& entry : entries) {
        CString lower = CString::FromUtf8(entry.name);
        taken.insert(lower.MakeLower().str());
    }

    // Of entries.size() + 1 distinct names at least one is free.
    for (size_t n = 0; n <= entries.size() + 1; ++n) {
        // The first candidate is the bare name; later ones add a four-digit number, so n = 3 gives
        // "_0003.ql_vigilet".
        const CString suffix = n == 0 ? CString::Formatted(u".%s", kVigiletExtension)
                                      : CString::Formatted(u"_%.4i.%s", static_cast<long long>(n), kVigiletExtension);
        // Keeps the name and its suffix within 255 UTF-8 bytes: ".ql_vigilet" is 11 bytes, so room
        // is 244, while "_0003.ql_vigilet" is 16 bytes, leaving 239.
        const size_t room = 255 - suffix.ToUtf8().size();
        CString fileName = MakeValidFileName(name, u"-", room) + suffix;
        CString lower = fileName;
        // Compared in lower case, so a name that differs only in letter case counts as taken.
        if (taken.count(lower.MakeLower().str())) continue;
        const CString path = base + fileName;
        // Also catches a file the listing did not show.
        if (FileExists(path)) continue;
        return path;
    }
    // Empty when every candidate was taken.
    return CString();
}

bool CTaskBase::ReadMonitoringItems(const CString& text, const CString& /*tempFolder*/, CMonitoringItemList* items,
                                    int32_t& counter) {
    // A null list or an empty text gives false without parsing; otherwise the parse's result and
    // `counter` come from ParseMonitoringItems.
    if (!items || text.IsEmpty()) return false;
    return ParseMonitoringItems(text, *items, counter);
}
