#include "XMLAppSettings.h"

#include "FileSystem.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using mq::XmlAttributeText;

namespace {

// The scrambling table of protected texts: the same ten 16-bit values in every deliverable.
constexpr uint16_t kScrambleTable[] = {4455, 28295, 20322, 20309, 4202, 65358, 43033, 2426, 33104, 31445};
constexpr size_t kScrambleTableSize = sizeof(kScrambleTable) / sizeof(kScrambleTable[0]);

// settings.xml holds protected values: only its owner may read it.
constexpr unsigned kSettingsFileMode = 0600;

void AppendAttribute(std::string& out, const char* name, const CString& value) {
    mq::AppendXmlAttribute(out, name, CCommonFunctions::ToUtf8(value));
}

// The document of the settings: groups in ascending order of their version text, the settings
// of a group in ascending order of their names. Printed here rather than by TinyXML's printer,
// which passes a "&#x" already in a value through unescaped and so changes the value.
std::string PrintSettings(const CSettingParamMap& settings) {
    std::map<CString, std::vector<const CSettingParam*>> groups;
    for (const auto& [name, param] : settings) groups[param.m_strVersion].push_back(&param);

    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";
    if (groups.empty()) {
        out += "<AppSettings />\n";
        return out;
    }
    out += "<AppSettings>\n";
    for (const auto& [version, params] : groups) {
        out += "    <AppSettingsItem";
        AppendAttribute(out, "ver", version);
        out += ">\n";
        for (const CSettingParam* param : params) {
            out += "        <Param";
            AppendAttribute(out, "name", param->m_strName);
            AppendAttribute(out, "value", param->m_strValue);
            AppendAttribute(out, "default", param->m_strDefault);
            AppendAttribute(out, "editable", CCommonFunctions::BoolToYesNo(param->m_bEditable));
            out += " />\n";
        }
        out += "    </AppSettingsItem>\n";
    }
    out += "</AppSettings>\n";
    return out;
}

// Reads the settings of a parsed document. The groups are the first "AppSettingsItem" child
// of the root and every element after it, whatever its name; within a group the same holds for
// "Param". The first occurrence of a name wins.
void ReadSettings(const TiXmlElement* root, CSettingParamMap& settings) {
    for (const TiXmlElement* group = root->FirstChildElement("AppSettingsItem"); group;
         group = group->NextSiblingElement()) {
        const CString version = XmlAttributeText(group, "ver");
        for (const TiXmlElement* element = group->FirstChildElement("Param"); element;
             element = element->NextSiblingElement()) {
            CSettingParam param;
            param.m_strName = XmlAttributeText(element, "name");
            param.m_strValue = XmlAttributeText(element, "value");
            param.m_strDefault = XmlAttributeText(element, "default");
            param.m_strVersion = version;
            param.m_bEditable = CCommonFunctions::IsYes(XmlAttributeText(element, "editable"));
            settings.emplace(param.m_strName, std::move(param));
        }
    }
}

}  // namespace

CXMLAppSettings::CXMLAppSettings(const CXMLAppSettings& other) {
    std::shared_lock lock(other.m_SettingsLock);
    m_Settings = other.m_Settings;
    m_bModified = other.m_bModified;
}

CXMLAppSettings& CXMLAppSettings::operator=(const CXMLAppSettings& other) {
    if (this == &other) return *this;
    CSettingParamMap settings;
    bool modified;
    {
        std::shared_lock lock(other.m_SettingsLock);
        settings = other.m_Settings;
        modified = other.m_bModified;
    }
    std::unique_lock lock(m_SettingsLock);
    m_Settings = std::move(settings);
    m_bModified = modified;
    return *this;
}

bool CXMLAppSettings::LoadSettings(const CString& path, const CString& /*version*/) {
    CSettingParamMap settings;
    bool loaded = false;
    std::string bytes;
    const std::string file = ToMultiByte(path, 0);
    if (!file.empty() && mq::fs::IsRegularFile(file) && mq::fs::ReadFile(file, bytes)) {
        TiXmlDocument document;
        const TiXmlElement* root = mq::ParseXml(document, bytes) ? document.RootElement() : nullptr;
        if (root) {
            ReadSettings(root, settings);
            loaded = true;
        }
    }
    std::unique_lock lock(m_SettingsLock);
    m_Settings = std::move(settings);
    return loaded;
}

bool CXMLAppSettings::SaveSettings(const CString& path) {
    std::unique_lock lock(m_SettingsLock);
    if (!m_bModified) return true;
    const std::string file = ToMultiByte(path, 0);
    if (file.empty()) return false;
    if (!mq::fs::WriteFileAtomic(file, PrintSettings(m_Settings), kSettingsFileMode)) return false;
    m_bModified = false;
    return true;
}

const CSettingParam* CXMLAppSettings::FindLocked(const CString& name) const {
    const auto it = m_Settings.find(name);
    return it == m_Settings.end() ? nullptr : &it->second;
}

CString CXMLAppSettings::GetValue(const CString& name, bool useDefault) const {
    std::shared_lock lock(m_SettingsLock);
    const CSettingParam* param = FindLocked(name);
    if (!param) return CString();
    return useDefault ? param->m_strDefault : param->m_strValue;
}

int32_t CXMLAppSettings::GetInt(const CString& name, bool useDefault) const {
    return TextToInt(GetValue(name, useDefault));
}

bool CXMLAppSettings::GetBool(const CString& name, bool useDefault) const {
    const CString value = GetValue(name, useDefault);
    return IsYes(value) || value == u"1";
}

BYTE* CXMLAppSettings::GetBinary(const CString& name, bool useDefault, UINT* length) const {
    const CString text = GetValue(name, useDefault);
    std::vector<BYTE> bytes;
    CString token;
    for (const char16_t c : text.view()) {
        if (c == u';') {
            bytes.push_back(static_cast<BYTE>(TextToInt(token) & 0xFF));
            token.Empty();
        } else {
            token += c;
        }
    }
    // A last token without its ";" is not a byte.
    if (bytes.empty()) return nullptr;
    BYTE* result = new BYTE[bytes.size()];
    std::memcpy(result, bytes.data(), bytes.size());
    if (length) *length = static_cast<UINT>(bytes.size());
    return result;
}

CString CXMLAppSettings::GetProtectedString(const CString& name, bool useDefault) const {
    UINT count = 0;
    const std::unique_ptr<BYTE[]> bytes(GetBinary(name, useDefault, &count));
    if (!bytes) return CString();
    std::u16string scrambled(count / 2, u'\0');
    for (size_t i = 0; i < scrambled.size(); ++i) {
        scrambled[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return ScrambleText(CString(std::move(scrambled)));
}

bool CXMLAppSettings::SetValue(const CString& name, const CString& value) {
    std::unique_lock lock(m_SettingsLock);
    const auto it = m_Settings.find(name);
    if (it == m_Settings.end()) return false;
    it->second.m_strValue = value;
    m_bModified = true;
    return true;
}

bool CXMLAppSettings::SetInt(const CString& name, int32_t value) {
    return SetValue(name, CString::Formatted(u"%i", value));
}

bool CXMLAppSettings::SetBool(const CString& name, bool value) { return SetValue(name, BoolToYesNo(value)); }

bool CXMLAppSettings::SetBinary(const CString& name, const BYTE* bytes, UINT count) {
    if (!bytes) return false;
    CString text;
    for (UINT i = 0; i < count; ++i) text.AppendFormat(u"%i;", static_cast<int>(bytes[i]));
    return SetValue(name, text);
}

bool CXMLAppSettings::SetProtectedString(const CString& name, const CString& text) {
    // The byte count comes from the scrambled text, low byte of each code unit first.
    const CString scrambled = ScrambleText(text);
    std::vector<BYTE> bytes;
    bytes.reserve(static_cast<size_t>(scrambled.GetLength()) * 2);
    for (const char16_t unit : scrambled.view()) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    static const BYTE kNoBytes = 0;  // an empty text stores the empty list, not a failure
    return SetBinary(name, bytes.empty() ? &kNoBytes : bytes.data(), static_cast<UINT>(bytes.size()));
}

CString CXMLAppSettings::ScrambleText(const CString& text) {
    // Every code unit, 0 included, so that descrambling gives back exactly what was scrambled.
    std::u16string result(text.view());
    for (size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char16_t>(result[i] ^ kScrambleTable[i % kScrambleTableSize]);
    }
    return CString(std::move(result));
}

bool CXMLAppSettings::IsModified() const {
    std::shared_lock lock(m_SettingsLock);
    return m_bModified;
}
