// A desktop alert as the program describes it, read from an alert item's parameters, and what the
// editor and the main window ask of the alert manager (the window layer implements it).
#pragma once

#include "CString.h"
#include "Handles.h"
#include "ImageList.h"
#include "TaskData.h"

#include <cstdint>

class CAlertInfo {
public:
    CString m_strText;          // the message
    CString m_strTitle;         // the popup's title
    int32_t m_nIconIndex = -1;  // in the 32 x 32 vigilet icons; -1 or an index without image: no icon
    bool m_bBoldText = false;
    uint32_t m_nAnimationType = 0;  // 0 none, 1 unfold, 2 slide, 3 fade
    uint32_t m_nAnimationSpeed = 0;
    uint8_t m_nTransparency = 0;
    bool m_bAutoClose = false;
    int32_t m_nAutoCloseTime = 0;    // seconds
    void* m_pAlertWindow = nullptr;  // the window showing it; not owned
    const CImageList* m_pIconList = nullptr;
    CString m_strVigiletId;  // empty for a test alert
};

// Reads the description from the alert item's parameters 12 (text), 11 (title), 14 (icon index),
// 15 (bold), 7 (animation), 8 (speed), 9 (transparency, its low byte), 26 (auto-close) and 10
// (seconds), and the vigilet Id from the Global parameters item's parameter 34 when one is given.
// With `missingIsEmpty` a missing parameter reads as an empty text; without it a missing one of
// those ten (the Id only when `global` is given) gives false and leaves `info` as it was.
bool ReadAlertInfo(const CTaskData& alertItem, const CTaskData* global, bool missingIsEmpty, CAlertInfo& info);

// The alert manager as its callers see it. GUI thread only.
class IAlertWindows {
public:
    virtual ~IAlertWindows() = default;
    // Shows an alert owned by `owner`; its id, or -1 when nothing was shown.
    virtual int ShowAlert(HWND owner, const CAlertInfo& info) = 0;
    // Closes the alert; false when no alert of that id is recorded.
    virtual bool CloseAlert(int id) = 0;
};
