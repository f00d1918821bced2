// What the vigilet editor hands back to the application when it ends: its copy of the vigilet
// list, taken into the application's list, which is then written to the list file.
#pragma once

#include "TaskBase.h"

struct CEditorResult {
    bool accepted = false;  // the editor ended with OK
    CString savedPath;      // the vigilet it saved last; empty when it saved none
    CTaskList list;         // the editor's copy of the vigilet list
    std::vector<int> visibleRows;
};

// After OK, or after Cancel once the editor has saved a vigilet: the application takes the
// editor's list (entries that run or wait keep their places and every entry its live run fields)
// and writes the list file from its own list. False, changing nothing, otherwise; also false when
// the list file cannot be written (the list is taken all the same).
bool HandBackEditorList(CTaskBase& application, const CEditorResult& result, const CString& listPath);
