// The state that the application object keeps for its windows. No window toolkit here: the
// window layer shows the alerts and fills these records; the message memory is MessageBoxEx.h.
#pragma once

#include "CString.h"
#include "MessageBoxEx.h"

#include <map>

// The open desktop alerts, kept by the window layer.
class CAlertWindowManager {
public:
    CAlertWindowManager() = default;

    std::map<int, void*> m_OpenAlerts;  // alert id -> the window layer's alert window
    CString m_strTitle;
    CString m_strText;
    int m_nCurrentAlert = -1;  // no alert
};
