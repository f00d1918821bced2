// The state that the application object keeps for its windows. No window toolkit here: the
// window layer shows the message boxes and alerts and fills these records.
#pragma once

#include "CString.h"

#include <map>

// Message boxes by string id with remembered answers: the table of messages, the path of the
// answers file ("messages.xml") and the answers remembered so far.
class CMessageBoxEx {
public:
    CMessageBoxEx() = default;
    virtual ~CMessageBoxEx() = default;

    struct MessageRecord {
        unsigned m_nId = 0;
        bool m_bShow = true;
        int m_nResult = 0;
    };

    void SetAnswersFilePath(const CString& path) { m_strAnswersFilePath = path; }
    const CString& GetAnswersFilePath() const { return m_strAnswersFilePath; }

protected:
    std::map<unsigned, MessageRecord> m_MessageTable;  // empty until the window layer fills it
    CString m_strAnswersFilePath;
    std::map<unsigned, int> m_RememberedAnswers;
};

// The open desktop alerts, kept by the window layer.
class CAlertWindowManager {
public:
    CAlertWindowManager() = default;

    std::map<int, void*> m_OpenAlerts;  // alert id -> the window layer's alert window
    CString m_strTitle;
    CString m_strText;
    int m_nCurrentAlert = -1;  // no alert
};
