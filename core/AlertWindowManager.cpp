/*
 * Turns alert descriptions into popup settings and keeps the open alerts by id. The popups
 * themselves are made and closed through IAlertPopups. ShowAlert records an alert only once its
 * popup exists. CloseAlert drops a record when the caller closes an alert, and OnAlertClosed drops
 * it when the popup closed by itself. ReadAlert builds a description from the item map, with icons
 * checked against the large icon list.
 */
#include "AlertWindowManager.h"

#include "TaskBase.h"

#include <climits>

CAlertPopupParams CAlertPopupParams::From(const CAlertInfo& info) {
    CAlertPopupParams params;
    // Animation types above 3 fall back to 0, no animation.
    params.animation = info.m_nAnimationType <= 3 ? static_cast<int>(info.m_nAnimationType) : 0;
    // Speeds outside 1 to 200 keep the 30 ms default; 1 becomes 2 and 50 stays 50 ms a step.
    if (info.m_nAnimationSpeed >= 1 && info.m_nAnimationSpeed <= 200)
        params.stepMs = info.m_nAnimationSpeed == 1 ? 2 : static_cast<int>(info.m_nAnimationSpeed);
    // A value of 0 would make the alert invisible and unclickable: it shows opaque.
    params.alpha = info.m_nTransparency == 0 ? 255 : info.m_nTransparency;
    // Seconds become milliseconds. From INT_MAX / 1000 (2147483) upward the result is INT_MAX, so
    // the multiplication cannot overflow; 5 seconds gives 5000.
    if (info.m_bAutoClose && info.m_nAutoCloseTime > 0)
        params.autoCloseMs = info.m_nAutoCloseTime >= INT_MAX / 1000 ? INT_MAX : info.m_nAutoCloseTime * 1000;
    return params;
}

int CAlertWindowManager::ShowAlert(HWND owner, const CAlertInfo& info) {
    if (!owner || !m_pPopups) return -1;
    const int id = m_nNextId;
    const HWND window = m_pPopups->CreatePopup(owner, id, info);
    // The id advances only after a popup was made, so a failed attempt uses no id.
    if (!window) return -1;
    ++m_nNextId;
    CAlertRecord& record = m_OpenAlerts[id];
    record.info = info;
    record.info.m_pAlertWindow = reinterpret_cast<void*>(window);
    record.window = window;
    record.owner = owner;
    return id;
}

bool CAlertWindowManager::CloseAlert(int id) {
    const auto it = m_OpenAlerts.find(id);
    if (it == m_OpenAlerts.end()) return false;
    const HWND window = it->second.window;
    // Closing reports back through OnAlertClosed, which may erase the record first.
    if (window && m_pPopups) m_pPopups->ClosePopup(window);
    // Erasing by key does nothing when OnAlertClosed has already removed the record.
    m_OpenAlerts.erase(id);
    return true;
}

bool CAlertWindowManager::OnAlertClosed(HWND window) {
    if (m_OpenAlerts.empty()) return true;
    for (auto it = m_OpenAlerts.begin(); it != m_OpenAlerts.end(); ++it) {
        if (it->second.window == window) {
            m_OpenAlerts.erase(it);
            return true;
        }
    }
    return false;
}

const CAlertWindowManager::CAlertRecord* CAlertWindowManager::Find(int id) const {
    const auto it = m_OpenAlerts.find(id);
    return it == m_OpenAlerts.end() ? nullptr : &it->second;
}

bool CAlertWindowManager::ReadAlert(int itemId, const CTaskDataMap* items, const CImageList* largeIcons,
                                    CAlertInfo& info) {
    if (!items) return false;
    // Item 1 is the Global parameters item, which holds the vigilet Id.
    const CTaskData* global = CTaskBase::FindItemInMap(1, *items);
    const CTaskData* alert = CTaskBase::FindItemInMap(itemId, *items);
    if (!global || !alert) return false;
    CAlertInfo read;
    if (!ReadAlertInfo(*alert, global, false, read)) return false;
    read.m_pIconList = largeIcons;
    read.m_pAlertWindow = nullptr;
    // An icon index with no list or no image there is reset to -1, so the alert shows no icon.
    if (read.m_nIconIndex != -1 && (!largeIcons || !largeIcons->GetImage(read.m_nIconIndex))) read.m_nIconIndex = -1;
    info = read;
    return true;
}
