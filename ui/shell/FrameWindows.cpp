#include "FrameWindows.h"

#include "AppGlobal.h"
#include "MessageBoxParams.h"
#include "TaskEditor.h"
#include "TaskView.h"
#include "WindowRegistry.h"

#include <wx/app.h>

#include <wx/menu.h>
#include <wx/window.h>

CEditorResult CFrameWindows::RunEditor(wxWindow* parent, const CEditorRequest& request) {
    CEditorEnvironment env;
    env.settings.defaultTaskName = m_App.GetValue(u"DefaultTaskName");
    env.settings.authorName = m_App.GetValue(u"AuthorName");
    env.settings.addErrorGroup = m_App.GetBool(u"AddErrorGroup");
    env.settings.vigiletsFolder = m_App.m_strVigiletsFolder;
    env.settings.listPath = m_App.m_strVigiletListPath;
    env.settings.largeIcons = &m_App.m_LargeTaskImages;
    env.dataFolder = m_App.m_strDataFolder;
    env.modules = &m_App.m_TaskModel.GetModules();
    CImageList taskImages;
    env.taskImages = &taskImages;
    wxImageList icons(16, 16, true, 87);
    FillVigiletIcons(icons);
    env.smallVigiletIcons = &icons;
    env.messages = &m_App;
    env.shownTips = &m_App.m_ShownTips;
    env.showBalloonTips = m_App.GetBool(u"ShowBallonTooltip");

    auto* editor = new CTaskEditor(m_App.m_ThreadManager.GetLock(), env);
    editor->SetVigiletList(request.layoutPath, request.list, request.visibleRows, request.newVigilet, request.file);
    for (const auto& [name, value] : request.variables) editor->SetTemplateVariable(name, value);
    if (!editor->Create(parent)) {
        editor->Destroy();
        return {};
    }
    const int code = editor->ShowModal();
    CEditorResult result = editor->Result(code);
    editor->Destroy();
    return result;
}

// The web constructor, the settings sheet and the archive pane come with their own windows;
// until then these commands stop where those windows would open.
std::optional<CString> CFrameWindows::RunWebConstructor(wxWindow*, const CString&) { return std::nullopt; }

bool CFrameWindows::RunSettings(wxWindow*) { return false; }

bool CFrameWindows::ShowVigiletSnapshots(const CString&) { return false; }

int CFrameWindows::Message(UINT id, UINT options, UINT style, int defaultButton) {
    if ((style & MB_TYPEMASK) == MB_YESNO) return m_App.AskYesNo(id, options, style & ~MB_TYPEMASK, defaultButton);
    return m_App.ShowMessage(id, options, style, mq::ui::HandleOf(wxTheApp ? wxTheApp->GetTopWindow() : nullptr));
}

int CFrameWindows::TrackMenu(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint) {
    const int chosen = owner->GetPopupMenuSelectionFromUser(menu, owner->ScreenToClient(screenPoint));
    return chosen == wxID_NONE ? 0 : chosen;
}
