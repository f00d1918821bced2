#include "TaskData.h"

#include "Text.h"
#include "Version.h"

#include <algorithm>
#include <array>
#include "Xml.h"
#include "XmlTree.h"

#include <tinyxml.h>

using mq::XmlAttributeText;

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
    for (std::size_t i = 0; i < kParamTypeNames.size(); ++i) {
        if (mq::EqualsNoCaseAscii(name.view(), kParamTypeNames[i])) return static_cast<int32_t>(i + 1);
    }
    return PARAM_TYPE_NONE;
}

CString CParamData::ParamTypeToName() const {
    if (m_nType < 1 || m_nType > PARAM_TYPE_LAST) return CString();
    return CString(kParamTypeNames[static_cast<std::size_t>(m_nType - 1)]);
}

namespace {

// Fills `param` from the attributes of a Param element; `text(name)` is an attribute's value,
// empty when it is missing.
template <class AttributeText>
bool ReadParam(CParamData& param, const AttributeText& text, const CTaskVariableMap* variables) {
    param.m_nType = CParamData::ParamTypeFromName(text("type"));
    if (param.m_nType == PARAM_TYPE_NONE) return false;

    param.m_strName = text("name");
    param.m_strDescription = text("description");
    param.m_strGroupName = text("groupname");
    param.m_nId = CCommonFunctions::TextToInt(text("id"));
    param.m_nMaxSize = CCommonFunctions::TextToInt(text("maxsize"));
    param.m_bEditable = CCommonFunctions::IsYes(text("editable"));
    param.m_bHidden = CCommonFunctions::IsYes(text("hidden"));
    param.m_bDisabled = CCommonFunctions::IsYes(text("disabled"));
    param.m_bOpenBeforeSaveAsTask = CCommonFunctions::IsYes(text("openbeforesaveastask"));
    param.m_bOpenBeforeSaveAsTemplate = CCommonFunctions::IsYes(text("openbeforesaveastemplate"));
    param.m_bSetFocus = CCommonFunctions::IsYes(text("setfocus"));
    param.m_nMinValue = CCommonFunctions::TextToInt(text("minvalue"));
    param.m_nMaxValue = CCommonFunctions::TextToInt(text("maxvalue"));

    const CString value = text("value");
    const bool haveVariables = variables && !variables->empty();

    if (haveVariables && param.m_strName.CompareNoCase(u"Vigilet filename") == 0) {
        // A template's file name comes from the loader; nothing else is replaced in it.
        auto it = variables->find(CString(kVigiletFilenameVariable));
        param.m_strValue = it != variables->end() ? it->second : value;
        return true;
    }

    param.m_strValue = value;
    if (haveVariables && !param.m_strValue.IsEmpty()) {
        for (const auto& [key, replacement] : *variables) {
            if (key.IsEmpty() || key.CompareNoCase(kVigiletFilenameVariable) == 0) continue;
            param.m_strValue.Replace(key, replacement);
        }
    }
    return true;
}

}  // namespace

bool CParamData::ReadFromXml(const TiXmlElement* element, const CTaskVariableMap* variables) {
    if (!element) return false;
    return ReadParam(
        *this, [element](const char* name) { return XmlAttributeText(element, name); }, variables);
}

bool CParamData::ReadFromXml(const mq::XmlTree& tree, const mq::XmlTree::Element& element,
                             const CTaskVariableMap* variables) {
    return ReadParam(
        *this, [&](const char* name) { return tree.Text(element, name); }, variables);
}

// ---------------------------------------------------------------------------------------
// CTaskDataMap

CTaskDataMap::CTaskDataMap() = default;
CTaskDataMap::CTaskDataMap(const CTaskDataMap& other) = default;
CTaskDataMap& CTaskDataMap::operator=(const CTaskDataMap& other) = default;

CTaskDataMap::~CTaskDataMap() {
    m_Order.clear();
    m_Map.clear();
}

bool CTaskDataMap::Insert(int32_t id, const CTaskData& item) {
    if (!m_Map.emplace(id, item).second) return false;
    m_Order.push_back(id);
    return true;
}

bool CTaskDataMap::Remove(int32_t id) {
    if (m_Map.erase(id) == 0) return false;
    m_Order.erase(std::remove(m_Order.begin(), m_Order.end(), id), m_Order.end());
    return true;
}

void CTaskDataMap::RemoveAll() {
    m_Order.clear();
    m_Map.clear();
}

CTaskDataMap::Entry* CTaskDataMap::FindAt(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    auto it = m_Map.find(m_Order[static_cast<std::size_t>(index)]);
    return it != m_Map.end() ? &*it : nullptr;
}

const CTaskDataMap::Entry* CTaskDataMap::FindAt(int index) const {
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

CTaskData::~CTaskData() {
    m_Params.clear();
    m_pResults = nullptr;
}

bool CTaskData::AddParam(const CParamData& param, int32_t position) {
    auto [it, inserted] = m_Params.emplace(position, param);
    if (inserted) it->second.m_nPosition = position;
    return inserted;
}

CParamData* CTaskData::FindParam(int32_t id) {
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
