#include "EditorHandBack.h"

bool HandBackEditorList(CTaskBase& application, const CEditorResult& result, const CString& listPath) {
    // A vigilet saved with the toolbar and then cancelled still belongs in the list.
    if (!result.accepted && result.savedPath.IsEmpty()) return false;
    application.SetVigiletList(result.list, result.visibleRows);
    // The editor's copy holds the run fields of when it opened: the list file is written from the
    // application's own list, which took the live ones.
    return application.SaveVigiletList(listPath);
}
