/*
 * Carries out the IFrameWindows calls against the app object m_App. Each dialog method copies
 * settings and pointers to shared app objects into an environment, creates the dialog with new,
 * runs it modally, reads its result, and destroys it on every path. The editor reaches the page
 * constructor through a callback into RunConstructor. Messages, problem boxes and popup menus go
 * to the app, the window services or the owner window.
 */
#include "FrameWindows.h"

#include "AppGlobal.h"
#include "AppPropertySheet.h"
#include "KeyboardFocus.h"
#include "MainFrame.h"
#include "MessageBoxParams.h"
#include "TaskConstructorDlg.h"
#include "TaskEditor.h"
#include "TaskView.h"
#include "WindowRegistry.h"
#include "WindowServices.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <wx/menu.h>
#include <wx/window.h>

CEditorResult CFrameWindows::RunEditor(wxWindow* parent, const CEditorRequest& request) {
    CEditorEnvironment env;
    // The environment is filled from the app on every call, so changes saved in the settings sheet
    // reach the next editor.
    env.settings.defaultTaskName = m_App.GetValue(u"DefaultTaskName");
    env.settings.authorName = m_App.GetValue(u"AuthorName");
    env.settings.addErrorGroup = m_App.GetBool(u"AddErrorGroup");
    env.settings.vigiletsFolder = m_App.m_strVigiletsFolder;
    env.settings.snapshotsFolder = m_App.m_strSnapshotsFolder;
    env.settings.listPath = m_App.m_strVigiletListPath;
    env.settings.largeIcons = &m_App.m_LargeTaskImages;
    env.dataFolder = m_App.m_strDataFolder;
    env.modules = &m_App.m_TaskModel.GetModules();
    // Both image lists are locals whose addresses go into env; they live until RunEditor returns,
    // which is after the editor has been destroyed.
    CImageList taskImages;
    env.taskImages = &taskImages;
    wxImageList icons(16, 16, true, 87);
    FillVigiletIcons(icons);
    env.smallVigiletIcons = &icons;
    env.messages = &m_App;
    env.shownTips = &m_App.m_ShownTips;
    // The test button of an alert item shows real alerts.
    env.alerts = &m_App.m_AlertManager;
    env.showBalloonTips = m_App.GetBool(u"ShowBallonTooltip");
    // Called by the editor while it runs; when no window is active, the constructor is parented to
    // the editor's own parent.
    env.pickPageElements = [this, parent](const CString& address, const CString& items) {
        // Over the editor, which is the active window while its property asks.
        wxWindow* owner = wxGetActiveWindow();
        return RunConstructor(owner ? owner : parent, address, items);
    };

    // Created with new and released only through Destroy, on both the failure path and the normal
    // path.
    auto* editor = new CTaskEditor(m_App.m_ThreadManager.GetLock(), env);
    editor->SetVigiletList(request.layoutPath, request.list, request.visibleRows, request.newVigilet, request.file);
    for (const auto& [name, value] : request.variables) editor->SetTemplateVariable(name, value);
    // If creation fails, a default-constructed CEditorResult is returned.
    if (!editor->Create(parent)) {
        editor->Destroy();
        return {};
    }
    const int code = editor->ShowModal();
    // The result is read before Destroy, since the editor cannot be used afterwards.
    CEditorResult result = editor->Result(code);
    editor->Destroy();
    return result;
}

std::optional<mq::vigilets::CPageElementsAnswer> CFrameWindows::RunWebConstructor(wxWindow* parent,
                                                                                  const CString& address) {
    // Empty items make SetPage receive nullptr for the items.
    return RunConstructor(parent, address, CString());
}

std::optional<mq::vigilets::CPageElementsAnswer> CFrameWindows::RunConstructor(wxWindow* parent, const CString& address,
                                                                               const CString& items) {
    mq::vigilets::CConstructorEnvironment env;
    env.dataFolder = m_App.m_strDataFolder;
    // Prefers the main frame's private temp folder and falls back to the app's temp folder when
    // there is no main frame or it gives an empty path.
    env.tempFolder = m_App.m_pMainFrame ? m_App.m_pMainFrame->Lifecycle().PrivateTempFolder() : CString();
    if (env.tempFolder.IsEmpty()) env.tempFolder = m_App.m_strTempFolder;
    env.showBalloonTips = m_App.GetBool(u"ShowBallonTooltip");
    env.shownTips = &m_App.m_ShownTips;
    // Read here, on the GUI thread; the worker gets copies and never logs them.
    env.useProxy = m_App.GetBool(u"ProxyEnable");
    env.proxyLogin = m_App.GetProtectedString(u"ProxyLogin");
    env.proxyPassword = m_App.GetProtectedString(u"ProxyPassword");
    env.messages = &m_App;
    // The environment, proxy strings included, is moved into the dialog, so no copy remains here.
    auto* dialog = new mq::vigilets::CTaskConstructorDlg(std::move(env));
    dialog->SetPage(m_App.m_strDataFolder + mq::vigilets::kConstructorLayoutFile, &address,
                    items.IsEmpty() ? nullptr : &items, true);
    if (!dialog->Create(parent)) {
        dialog->Destroy();
        return std::nullopt;
    }
    std::optional<mq::vigilets::CPageElementsAnswer> answer;
    // Only OK yields an answer, built from the dialog before it is destroyed; Cancel or closing
    // gives nullopt.
    if (dialog->ShowModal() == wxID_OK)
        answer = mq::vigilets::CPageElementsAnswer{dialog->WriteItemsXml(), dialog->GetItemsAddress()};
    dialog->Destroy();
    return answer;
}

// The cast gives null when the parent is not the main frame.
bool CFrameWindows::RunSettings(wxWindow* parent) { return ShowSettingsSheet(dynamic_cast<CMainFrame*>(parent)); }

bool CFrameWindows::ShowVigiletSnapshots(const CString& vigiletId) {
    // Returns false when there is no main frame.
    return m_App.m_pMainFrame && m_App.m_pMainFrame->ShowVigiletSnapshotsInArchive(vigiletId);
}

int CFrameWindows::Message(UINT id, UINT options, UINT style, int defaultButton) {
    // Yes/No boxes go to AskYesNo with the type bits cleared from the style; other boxes go to
    // ShowMessage, owned by the app's top window, where defaultButton is not used.
    if ((style & MB_TYPEMASK) == MB_YESNO) return m_App.AskYesNo(id, options, style & ~MB_TYPEMASK, defaultButton);
    return m_App.ShowMessage(id, options, style, mq::ui::HandleOf(wxTheApp ? wxTheApp->GetTopWindow() : nullptr));
}

void CFrameWindows::ShowProblems(wxWindow* parent, const CString& text) {
    // Without window services nothing is shown.
    if (IWindowServices* services = mq::GetWindowServices())
        services->ShowMessageBox(mq::ui::HandleOf(parent), CMessageText(text), 401u, MB_ICONEXCLAMATION, nullptr);
}

int CFrameWindows::TrackMenu(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint) {
    mq::ui::MarkFirstItemWhenOpenedByKey(menu);
    const int chosen = owner->GetPopupMenuSelectionFromUser(menu, owner->ScreenToClient(screenPoint));
    // wxID_NONE, meaning the menu was dismissed, becomes 0 as the interface requires.
    return chosen == wxID_NONE ? 0 : chosen;
}
