/*
 * Reads task-item parameters from the Param elements of vigilet files and keeps task items and
 * their parameters in keyed maps. Both ReadFromXml overloads only gather the element's attribute
 * values into a fixed array of UTF-8 views. They then share ReadParam, which checks the type
 * first, fills the other fields and substitutes template variables into the value. CTaskDataMap
 * keeps a std::map by id beside a vector of ids in insertion order, and CTaskData keeps its
 * parameters by position. CTaskData leaves its results list to the module that owns it.
 */
#include "TaskData.h"

#include "Text.h"
#include "Version.h"

#include <algorithm>
#include <array>
#include "Xml.h"
#include "XmlTree.h"

#include <tinyxml.h>

namespace {

// Parameter type texts, indexed by code - 1.
constexpr std::array<const char16_t*, PARAM_TYPE_LAST> kParamTypeNames = {
    u"string",
    u"multilinestring",
    u"number",
    u"taskid",
    u"repeat",
    u"datetime",
    u"filename",
    u"path",
    u"taskicon",
    u"logical",
    u"alertanimtype",
    u"logicalsource",
    u"conditiontype",
    u"priority",
    u"date",
    u"weburl",
    u"logicaloper",
    u"errorprocessing",
    u"logtype",
    u"removecombo",
    u"downlremovecombo",
    u"pageelementcombo",
    u"pageelementsource",
    u"pageelementname",
    u"color",
    u"logical2",
};

}  // namespace

// ---------------------------------------------------------------------------------------
// CParamData

int32_t CParamData::ParamTypeFromName(const CString& name) {
    // A linear search over the 26 texts, where a hit at index i is code i + 1: "Number" in any
    // letter case matches index 2 and gives code 3.
    for (std::size_t i = 0; i < kParamTypeNames.size(); ++i) {
        if (mq::EqualsNoCaseAscii(name.view(), kParamTypeNames[i])) return static_cast<int32_t>(i + 1);
    }
    // An empty name also ends here, since no text in the table is empty.
    return PARAM_TYPE_NONE;
}

CString CParamData::ParamTypeToName() const {
    // Rejects 0 and anything past PARAM_TYPE_LAST before indexing, so code 26 reads slot 25 and
    // code 27 gives an empty text.
    if (m_nType < 1 || m_nType > PARAM_TYPE_LAST) return CString();
    return CString(kParamTypeNames[static_cast<std::size_t>(m_nType - 1)]);
}

namespace {

// The attributes of a Param element that the reader takes, in one order.
enum ParamField {
    // Each enumerator is the index of its attribute name in kFieldNames and of its value in
    // ParamFields, so all three must list the fields in the same order.
    kType,
    kName,
    kDescription,
    kGroupName,
    kId,
    kMaxSize,
    kEditable,
    kHidden,
    kDisabled,
    kAskAsTask,
    kAskAsTemplate,
    kSetFocus,
    kMinValue,
    kMaxValue,
    kValue,
    kFieldCount
};
// The names point at string literals, so data() is null-terminated, as TiXmlElement::Attribute
// needs.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {"type",
                                                                   "name",
                                                                   "description",
                                                                   "groupname",
                                                                   "id",
                                                                   "maxsize",
                                                                   "editable",
                                                                   "hidden",
                                                                   "disabled",
                                                                   "openbeforesaveastask",
                                                                   "openbeforesaveastemplate",
                                                                   "setfocus",
                                                                   "minvalue",
                                                                   "maxvalue",
                                                                   "value"};

// The UTF-8 values of those attributes; empty for a missing one.
using ParamFields = std::array<std::string_view, kFieldCount>;

// TextToInt of the text of a UTF-8 value, without making the text when it is short and ASCII.
int32_t IntOf(std::string_view utf8) {
    // Room for 32 UTF-16 units; a value of more bytes takes the full UTF-8 conversion instead.
    char16_t wide[32];
    if (utf8.size() > std::size(wide)) return CCommonFunctions::TextToInt(CString::FromUtf8(utf8));
    for (size_t i = 0; i < utf8.size(); ++i) {
        // A byte of 0x80 or more is part of a multi-byte UTF-8 sequence, so the value falls back
        // to the full conversion; an ASCII byte maps to one UTF-16 unit unchanged.
        if (static_cast<unsigned char>(utf8[i]) >= 0x80) return CCommonFunctions::TextToInt(CString::FromUtf8(utf8));
        wide[i] = static_cast<char16_t>(utf8[i]);
    }
    // A missing attribute yields 0 here, not the -1 that these fields start with; "42" reaches
    // Wtol as the two units of u"42".
    return utf8.empty() ? 0 : mq::Wtol(std::u16string_view(wide, utf8.size()));
}

// IsYes of the text of a UTF-8 value: only the three ASCII letters can be "yes".
bool YesOf(std::string_view utf8) { return mq::EqualsNoCaseAscii(utf8, std::string_view("yes")); }

bool ReadParam(CParamData& param, const ParamFields& fields, const CTaskVariableMap* variables) {
    param.m_nType = CParamData::ParamTypeFromName(CString::FromUtf8(fields[kType]));
    // The type is checked before any other field is written, so a rejected element leaves the
    // parameter as it was.
    if (param.m_nType == PARAM_TYPE_NONE) return false;

    param.m_strName = CString::FromUtf8(fields[kName]);
    param.m_strDescription = CString::FromUtf8(fields[kDescription]);
    param.m_strGroupName = CString::FromUtf8(fields[kGroupName]);
    param.m_nId = IntOf(fields[kId]);
    param.m_nMaxSize = IntOf(fields[kMaxSize]);
    // Each flag is true only for "yes" in any letter case; a missing or other value sets it false.
    param.m_bEditable = YesOf(fields[kEditable]);
    param.m_bHidden = YesOf(fields[kHidden]);
    param.m_bDisabled = YesOf(fields[kDisabled]);
    param.m_bOpenBeforeSaveAsTask = YesOf(fields[kAskAsTask]);
    param.m_bOpenBeforeSaveAsTemplate = YesOf(fields[kAskAsTemplate]);
    param.m_bSetFocus = YesOf(fields[kSetFocus]);
    param.m_nMinValue = IntOf(fields[kMinValue]);
    param.m_nMaxValue = IntOf(fields[kMaxValue]);

    const CString value = CString::FromUtf8(fields[kValue]);
    // A null map and an empty map both skip all substitution, including the file-name case below.
    const bool haveVariables = variables && !variables->empty();

    // The name match ignores case. When the map lacks the file-name variable, the file's own value
    // is kept as written, with no other variable replaced in it.
    if (haveVariables && param.m_strName.CompareNoCase(u"Vigilet filename") == 0) {
        // A template's file name comes from the loader; nothing else is replaced in it.
        auto it = variables->find(CString(kVigiletFilenameVariable));
        param.m_strValue = it != variables->end() ? it->second : value;
        return true;
    }

    param.m_strValue = value;
    if (haveVariables) ReplaceTemplateVariables(param.m_strValue, *variables);
    return true;
}

}  // namespace

void ReplaceTemplateVariables(CString& value, const CTaskVariableMap& variables) {
    // An empty value returns at once, without walking the map.
    if (value.IsEmpty()) return;
    // Keys come in the map's order, and each Replace sees the output of the earlier ones, so a
    // replacement text that holds a later key is itself replaced.
    for (const auto& [key, replacement] : variables) {
        // Empty keys are skipped, and the file-name variable is handled only by ReadParam.
        if (key.IsEmpty() || key.CompareNoCase(kVigiletFilenameVariable) == 0) continue;
        value.Replace(key, replacement);
    }
}

CString FindTemplateVariable(const CString& text) {
    // The variables are checked in this list's order, not by their place in the text: for "%id% at
    // %url%" the result is %url%.
    for (const char16_t* variable : {kUrlVariable, kResultsPathVariable, kVigiletsPathVariable, kIdVariable,
                                     kMonitoringElementsVariable, kVigiletFilenameVariable}) {
        if (text.Find(variable) >= 0) return variable;
    }
    return CString();
}

bool CParamData::ReadFromXml(const TiXmlElement* element, const CTaskVariableMap* variables) {
    if (!element) return false;
    ParamFields fields;
    for (size_t i = 0; i < kFieldCount; ++i) {
        // A missing attribute leaves its slot an empty view. The views point into the element and
        // are turned into CStrings by ReadParam before it returns.
        const char* value = element->Attribute(kFieldNames[i].data());
        if (value) fields[i] = value;
    }
    return ReadParam(*this, fields, variables);
}

bool CParamData::ReadFromXml(const mq::XmlTree& tree, const mq::XmlTree::Element& element,
                             const CTaskVariableMap* variables) {
    // One pass over the attributes (an element holds a name once).
    ParamFields fields;
    // Names are matched by exact bytes. Each attribute stops at its first match, and an attribute
    // not in kFieldNames is ignored.
    for (const auto* a = tree.AttributesBegin(element); a != tree.AttributesEnd(element); ++a) {
        for (size_t i = 0; i < kFieldCount; ++i) {
            if (a->name == kFieldNames[i]) {
                fields[i] = a->value;
                break;
            }
        }
    }
    return ReadParam(*this, fields, variables);
}

// ---------------------------------------------------------------------------------------
// CTaskDataMap

CTaskDataMap::CTaskDataMap() = default;
CTaskDataMap::CTaskDataMap(const CTaskDataMap& other) = default;
CTaskDataMap& CTaskDataMap::operator=(const CTaskDataMap& other) = default;
CTaskDataMap::CTaskDataMap(CTaskDataMap&& other) noexcept = default;
CTaskDataMap& CTaskDataMap::operator=(CTaskDataMap&& other) noexcept = default;

CTaskDataMap::~CTaskDataMap() {
    m_Order.clear();
    m_Map.clear();
}

bool CTaskDataMap::Insert(int32_t id, const CTaskData& item) {
    // emplace leaves an existing entry untouched and reports false, so the order list is appended
    // only for a new id and holds each id once.
    if (!m_Map.emplace(id, item).second) return false;
    m_Order.push_back(id);
    return true;
}

bool CTaskDataMap::Remove(int32_t id) {
    if (m_Map.erase(id) == 0) return false;
    // Erase-remove drops the id from the order list and keeps the other ids in their order.
    m_Order.erase(std::remove(m_Order.begin(), m_Order.end(), id), m_Order.end());
    return true;
}

void CTaskDataMap::RemoveAll() {
    m_Order.clear();
    m_Map.clear();
}

CTaskDataMap::Entry* CTaskDataMap::FindAt(int index) {
    // The index counts along the order list, not the map's key order: after Insert(7) and then
    // Insert(3), index 0 is id 7.
    if (index < 0 || index >= GetCount()) return nullptr;
    auto it = m_Map.find(m_Order[static_cast<std::size_t>(index)]);
    // Null here only if the order list held an id the map lacks, which Insert and Remove do not
    // produce.
    return it != m_Map.end() ? &*it : nullptr;
}

const CTaskDataMap::Entry* CTaskDataMap::FindAt(int index) const {
    // Reuses the non-const lookup, which writes nothing.
    return const_cast<CTaskDataMap*>(this)->FindAt(index);
}

CTaskData* CTaskDataMap::Find(int32_t id) {
    auto it = m_Map.find(id);
    return it != m_Map.end() ? &it->second : nullptr;
}

const CTaskData* CTaskDataMap::Find(int32_t id) const { return const_cast<CTaskDataMap*>(this)->Find(id); }

// ---------------------------------------------------------------------------------------
// CTaskData

CTaskData::CTaskData() : m_strVersion(mq::kVersionText16) {}
CTaskData::CTaskData(const CTaskData& other) = default;
CTaskData& CTaskData::operator=(const CTaskData& other) = default;
CTaskData::CTaskData(CTaskData&& other) noexcept = default;
CTaskData& CTaskData::operator=(CTaskData&& other) noexcept = default;

CTaskData::~CTaskData() {
    m_Params.clear();
    // Only the pointer is dropped; the list stays with the module named in m_nOwnerModule.
    m_pResults = nullptr;
}

bool CTaskData::AddParam(const CParamData& param, int32_t position) {
    auto [it, inserted] = m_Params.emplace(position, param);
    // The stored copy records its own key; a rejected call changes nothing.
    if (inserted) it->second.m_nPosition = position;
    return inserted;
}

CParamData* CTaskData::FindParam(int32_t id) {
    // Walks positions in ascending order, so with the same id at positions 2 and 5, the parameter
    // at position 2 is returned.
    for (auto& [position, param] : m_Params) {
        if (param.m_nId == id) return &param;
    }
    return nullptr;
}

const CParamData* CTaskData::FindParam(int32_t id) const { return const_cast<CTaskData*>(this)->FindParam(id); }

CParamData* CTaskData::GetParam(int32_t position) {
    auto it = m_Params.find(position);
    return it != m_Params.end() ? &it->second : nullptr;
}

const CParamData* CTaskData::GetParam(int32_t position) const {
    return const_cast<CTaskData*>(this)->GetParam(position);
}
