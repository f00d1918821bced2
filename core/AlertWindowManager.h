// The open desktop alerts: which alert ids are open in which popup, and what a popup does from
// its description. The popups themselves are the window layer's (IAlertPopups); this class
// keeps only their handles, which name no window once it is gone, so an alert that closed by
// itself is never touched again.
//
// Ids are never reused: a new alert never closes an open one. Each alert keeps its own
// description, the vigilet Id of its link included. GUI thread only; OnShowAlert's reading
// (ReadAlert) may run on any thread, the caller posting the copy it gives.
#pragma once

#include "AlertInfo.h"
#include "CString.h"
#include "Handles.h"
#include "TaskData.h"

#include <map>

// What the window layer does for the manager.
class IAlertPopups {
public:
    virtual ~IAlertPopups() = default;
    // Creates and shows the popup of alert `id`; its handle, or 0 when none could be made.
    virtual HWND CreatePopup(HWND owner, int id, const CAlertInfo& info) = 0;
    // Closes the popup; nothing when its window is gone already.
    virtual void ClosePopup(HWND popup) = 0;
};

// How a popup shows an alert, from its description.
struct CAlertPopupParams {
    static constexpr int kDefaultStepMs = 30;
    int animation = 0;            // 0 none, 1 unfold, 2 slide, 3 fade
    int stepMs = kDefaultStepMs;  // the animation's speed: 1 to 200 ms a step, 1 read as 2
    int alpha = 255;              // 255 opaque
    int autoCloseMs = 0;          // 0: stays until closed

    static CAlertPopupParams From(const CAlertInfo& info);
    bool operator==(const CAlertPopupParams&) const = default;
};

class CAlertWindowManager : public IAlertWindows {
public:
    struct CAlertRecord {
        CAlertInfo info;
        HWND window = 0;
        HWND owner = 0;
    };

    CAlertWindowManager() = default;
    ~CAlertWindowManager() override = default;
    CAlertWindowManager(const CAlertWindowManager&) = delete;
    CAlertWindowManager& operator=(const CAlertWindowManager&) = delete;

    // The window layer's popups; without them no alert is shown.
    void SetPopups(IAlertPopups* popups) { m_pPopups = popups; }

    // -1 without an owner, without popups or when the popup could not be made.
    int ShowAlert(HWND owner, const CAlertInfo& info) override;
    // False when no alert of that id is recorded; otherwise its popup is closed (when it still
    // exists) and the record forgotten.
    bool CloseAlert(int id) override;
    // A popup closed: forgets its alert. True when it was found or no alert is recorded.
    bool OnAlertClosed(HWND window);

    // The record of an open alert; null when there is none.
    const CAlertRecord* Find(int id) const;
    const std::map<int, CAlertRecord>& Alerts() const { return m_OpenAlerts; }
    int NextId() const { return m_nNextId; }

    // What "AFX_WM_SHOW_ALERT" asks for: the alert item `itemId` and the Global parameters item
    // (id 1) looked up in `items`, top level first, then among children. False when `items` is
    // null, either item or any of the ten parameters is missing. The icon list is `largeIcons`;
    // an index without an image there shows none.
    static bool ReadAlert(int itemId, const CTaskDataMap* items, const CImageList* largeIcons, CAlertInfo& info);

    // Where alerts open: (-1, -1) is the bottom right of the work area.
    int m_nPositionX = -1;
    int m_nPositionY = -1;

private:
    IAlertPopups* m_pPopups = nullptr;
    std::map<int, CAlertRecord> m_OpenAlerts;
    int m_nNextId = 0;
};
