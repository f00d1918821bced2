// The plug-in registry: reading the plug-in list, loading and binding the libraries, the module
// map and its lookups, and unloading.
#include "TaskBase.h"

#include "DynLib.h"
#include "FileSystem.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

using mq::XmlAttributeText;

namespace {

// The plug-in list is a few lines; anything far larger is not one.
constexpr uint64_t kMaxPluginListBytes = 1 << 20;

// A plain file name: one path component, no folder parts, no control characters.
bool IsPlainFileName(const std::string& name) {
    // Empty, "." and "..", and names over 255 bytes are refused before any character is checked.
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (unsigned char ch : name) {
        // Both slash kinds, control bytes below 0x20 and DEL are refused; bytes of 0x80 and above
        // pass, so UTF-8 names are allowed.
        if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7F) return false;
    }
    return true;
}

}  // namespace

CTaskBase::~CTaskBase() = default;

// Each destroyed icon pointer is set to null, so a second call for the same record destroys
// nothing twice.
void CTaskBase::DestroyIcons(CModuleData& record) {
    if (record.m_hModuleIcon) {
        DestroyIconData(record.m_hModuleIcon);
        record.m_hModuleIcon = nullptr;
    }
    for (int i = 0; i < record.m_TaskTypes.GetCount(); ++i) {
        CTaskDataMap::Entry* entry = record.m_TaskTypes.FindAt(i);
        if (entry && entry->second.m_hIcon) {
            DestroyIconData(entry->second.m_hIcon);
            entry->second.m_hIcon = nullptr;
        }
    }
}

// Returns the resolved path, or an empty string when the name is not plain, either path fails to
// resolve, the target is not a regular file, or it lies outside the resolved folder.
std::string CTaskBase::ResolveLibraryPath(const CString& modulesFolder, const CString& fileName) {
    const std::string name = fileName.ToUtf8();
    if (!IsPlainFileName(name)) return {};
    const std::string folder = mq::fs::RealPath(modulesFolder.ToUtf8());
    const std::string real = mq::fs::RealPath((modulesFolder + fileName).ToUtf8());
    if (folder.empty() || real.empty() || !mq::fs::IsRegularFile(real)) return {};
    // Both sides are compared after RealPath, so the check applies to the path RealPath yields
    // rather than to the name as written.
    if (!mq::fs::IsInside(folder, real)) return {};
    return real;
}

bool CTaskBase::LoadModules(const CString& listPath, const CString& modulesFolder) {
    std::string bytes;
    // False only for a list that cannot be read or lacks the expected structure; a plug-in that is
    // skipped or fails to load still leaves the result true.
    if (!mq::fs::ReadFile(listPath.ToUtf8(), bytes, kMaxPluginListBytes)) return false;
    TiXmlDocument doc;
    if (!mq::ParseXml(doc, bytes)) return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    const TiXmlElement* list = root->FirstChildElement("Modules");
    if (!list) return false;
    const TiXmlNode* first = list->FirstChild();
    // The first child of Modules must itself be an element; a list starting with text or a comment
    // is rejected as a whole.
    if (!first || !first->ToElement()) return false;

    for (const TiXmlNode* node = first; node; node = node->NextSibling()) {
        const TiXmlElement* element = node->ToElement();
        if (!element) continue;
        CModuleData record;
        record.m_strFilename = XmlAttributeText(element, "filename");
        record.m_strLibraryPath = modulesFolder + record.m_strFilename;
        if (!mq::fs::Exists(record.m_strLibraryPath.ToUtf8())) continue;
        // Not a plain name, or not a file inside the modules folder: never loaded.
        if (ResolveLibraryPath(modulesFolder, record.m_strFilename).empty()) continue;
        record.m_strName = XmlAttributeText(element, "name");
        record.m_strDescription = XmlAttributeText(element, "description");
        record.m_strVer = XmlAttributeText(element, "ver");
        record.m_strReleaseDate = XmlAttributeText(element, "release_date");
        // A provisional code: LoadModule replaces it with the plug-in's own code when the plug-in
        // object is created.
        record.m_nCode = mq::Wtol(XmlAttributeText(element, "code").view());
        LoadModule(&record);
    }
    return true;
}

bool CTaskBase::LoadModule(CModuleData* record) {
    if (!record) return false;
    // The library is always opened by its absolute, resolved path.
    const std::string path = mq::fs::RealPath(record->m_strLibraryPath.ToUtf8());
    if (path.empty() || !mq::fs::IsRegularFile(path)) return false;
    mq::CDynamicLibrary library;
    if (!library.Open(path)) return false;
    // The handle returned by Release is kept in the record, and UnloadModules closes it.
    record->m_hModule = library.Release();
    record->m_pObject = nullptr;
    record->m_hModuleIcon = nullptr;

    auto getPluginClass =
        reinterpret_cast<GetPluginClassProc>(mq::CDynamicLibrary::SymbolOf(record->m_hModule, kPluginExportName));
    // Without the export, or with a null object, the record is still stored under the code from
    // the list, with no task types.
    if (getPluginClass) {
        CPluginBase* plugin = static_cast<CPluginBase*>(getPluginClass());
        record->m_pObject = plugin;
        if (plugin) {
            plugin->Initialize(m_strModuleSettingsPath);
            record->m_hModuleIcon = plugin->GetModuleIcon();
            record->m_strModuleName = plugin->GetModuleName();
            record->m_strModuleDescription = plugin->GetModuleDescription();
            record->m_nCode = plugin->GetModuleCode();
            for (int index = 0; index < plugin->GetTaskTypeCount(); ++index) {
                CTaskData descriptor;
                descriptor.m_hIcon = plugin->GetTaskTypeIcon(index);
                descriptor.m_strName = plugin->GetTaskTypeName(index);
                descriptor.m_strDescription = plugin->GetTaskTypeDescription(index);
                descriptor.m_nId = plugin->GetTaskTypeId(index);
                descriptor.m_nIndex = index;
                const int key = plugin->GetTaskTypeAt(index);
                // Task types are keyed by GetTaskTypeAt; for a repeated key the insert fails and
                // the later descriptor's icon is destroyed at once.
                if (!record->m_TaskTypes.Insert(key, descriptor) && descriptor.m_hIcon) {
                    DestroyIconData(descriptor.m_hIcon);  // the first descriptor of the type stays
                }
            }
        }
    }
    if (CModuleData* replaced = FindModule(record->m_nCode)) {
        // The later entry wins. The earlier library stays loaded as it was; only the icons the
        // host owns are given back.
        DestroyIcons(*replaced);
    }
    // The record is copied into the map, so later changes to the caller's record do not reach the
    // stored one.
    m_Modules[record->m_nCode] = *record;
    return true;
}

// Order per record: Shutdown on the plug-in, then its icons, then the library handle. Records stay
// in the map with null object and handle.
void CTaskBase::UnloadModules() {
    for (auto& [code, record] : m_Modules) {
        if (record.m_pObject) {
            record.m_pObject->Shutdown();
            record.m_pObject = nullptr;
        }
        DestroyIcons(record);  // before the library that made them is closed
        if (record.m_hModule) {
            mq::CDynamicLibrary::CloseHandle(record.m_hModule);
            record.m_hModule = nullptr;
        }
    }
}

// Null both for an unknown code and for a module loaded without a plug-in object.
CPluginBase* CTaskBase::GetPluginByCode(int code) const {
    const CModuleData* record = FindModule(code);
    return record ? record->m_pObject : nullptr;
}

CModuleData* CTaskBase::FindModule(int code) {
    auto it = m_Modules.find(code);
    return it == m_Modules.end() ? nullptr : &it->second;
}

const CModuleData* CTaskBase::FindModule(int code) const {
    auto it = m_Modules.find(code);
    return it == m_Modules.end() ? nullptr : &it->second;
}

// The copied records carry the same library handles and plug-in pointers as the source; a null
// image list keeps the current one.
void CTaskBase::CopyModules(const CModuleMap& source, CImageList* typeImages) {
    m_Modules = source;
    if (typeImages) m_pTaskTypeImages = typeImages;
}
