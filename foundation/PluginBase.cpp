/*
 * Supplies the default of every plug-in operation and the host-object table that the host fills
 * and plug-ins read. The defaults report an invalid module with no task types, so a plug-in
 * overrides what it offers. Appends to the table run under a mutex while lookups take none: each
 * append writes its entry before raising the count with release ordering, and readers load the
 * count with acquire, so they only ever see finished entries.
 */
#include "PluginBase.h"

#include <algorithm>

CPluginBase::CPluginBase() = default;

CPluginBase::CPluginBase(const CPluginBase& other)
    : m_hMainWnd(other.m_hMainWnd), m_strSettingsPath(other.m_strSettingsPath) {
    // Only the first `count` entries are copied; the rest keep their empty defaults, and the count
    // is published after the entries it covers.
    const int count = other.m_nHostObjectCount.load(std::memory_order_acquire);
    std::copy(other.m_HostObjects, other.m_HostObjects + count, m_HostObjects);
    m_nHostObjectCount.store(count, std::memory_order_release);
}

CPluginBase& CPluginBase::operator=(const CPluginBase& other) {
    if (this == &other) return *this;
    m_hMainWnd = other.m_hMainWnd;
    m_strSettingsPath = other.m_strSettingsPath;
    // The lock keeps an append to this object from interleaving with the copy; only this object's
    // lock is taken, not the source's.
    std::lock_guard lock(m_HostObjectAppendLock);
    const int count = other.m_nHostObjectCount.load(std::memory_order_acquire);
    std::copy(other.m_HostObjects, other.m_HostObjects + count, m_HostObjects);
    // Entries past the copied count are reset, so pairs this object held before the assignment do
    // not linger behind the new count.
    std::fill(m_HostObjects + count, m_HostObjects + kMaxHostObjects, HostObjectEntry());
    m_nHostObjectCount.store(count, std::memory_order_release);
    return *this;
}

void CPluginBase::Initialize(CString settingsPath) {
    // An empty path keeps the path given earlier.
    if (!settingsPath.IsEmpty()) m_strSettingsPath = settingsPath;
}

void CPluginBase::Shutdown() {}

void CPluginBase::ReleaseItemData(CTaskData* /*item*/, bool /*deleteResults*/) {}

void CPluginBase::ReleaseStoreData(std::vector<CTaskRunResult>* /*snapshots*/) {}

int CPluginBase::GetModuleCode() { return MODULE_CODE_NONE; }

CString CPluginBase::GetVersion() { return CString(u"0.0.0.0"); }

bool CPluginBase::IsValidModule() { return false; }

HICON CPluginBase::GetModuleIcon() { return nullptr; }

CString CPluginBase::GetModuleName() { return CString(); }

CString CPluginBase::GetModuleDescription() { return CString(); }

bool CPluginBase::QueryFlag(int /*flag*/) { return false; }

int CPluginBase::GetTaskTypeCount() { return 0; }

int CPluginBase::FindTaskTypeIndex(int /*taskType*/) { return 0; }

int CPluginBase::GetTaskTypeAt(int /*index*/) { return 0; }

HICON CPluginBase::GetTaskTypeIcon(int /*index*/) { return nullptr; }

CString CPluginBase::GetTaskTypeName(int /*index*/) { return CString(); }

CString CPluginBase::GetTaskTypeDescription(int /*index*/) { return CString(); }

int CPluginBase::GetTaskTypeId(int /*index*/) { return 0; }

CParamDataMap* CPluginBase::BuildParameterList(int /*taskType*/) { return nullptr; }

void CPluginBase::FreeParameterList(CParamDataMap* list) { delete list; }

bool CPluginBase::ExecuteTaskItem(CTaskDataMap* /*items*/, int /*itemId*/, const std::atomic<bool>* /*stopFlag*/,
                                  bool* /*runChildren*/) {
    return false;
}

bool CPluginBase::HasExtensions() { return false; }

void CPluginBase::SetMainWindow(HWND handle) { m_hMainWnd = handle; }

void CPluginBase::AddHostObject(int key, void* object) {
    std::lock_guard lock(m_HostObjectAppendLock);
    // A relaxed load is enough because the mutex already orders appends; the release store below
    // is what lock-free readers synchronise with.
    const int count = m_nHostObjectCount.load(std::memory_order_relaxed);
    if (count >= kMaxHostObjects) return;
    m_HostObjects[count].m_nKey = key;
    m_HostObjects[count].m_pObject = object;
    m_nHostObjectCount.store(count + 1, std::memory_order_release);
}

void* CPluginBase::GetHostObject(int key) const {
    const int count = m_nHostObjectCount.load(std::memory_order_acquire);
    // The search starts at the oldest entry, so when a key was added twice, the object added later
    // is never returned.
    for (int i = 0; i < count; ++i) {
        if (m_HostObjects[i].m_nKey == key) return m_HostObjects[i].m_pObject;
    }
    return nullptr;
}
