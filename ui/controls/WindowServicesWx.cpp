/*
 * Carries out the engine's window requests on wx windows. Each handle is turned back into a window
 * through the registry and widened to its top-level parent, message boxes go to ShowMessageBoxEx,
 * and the clipboard is read through wx.
 */
#include "WindowServicesWx.h"

#include "WindowRegistry.h"
#include "WxText.h"
#include "XDialogTemplate.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace mq::ui {
namespace {

// Null when the handle is unknown or stale, or when the top-level parent is not a
// wxTopLevelWindow.
wxTopLevelWindow* TopLevelOf(HWND handle) {
    wxWindow* window = WindowOf(handle);
    return window ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window)) : nullptr;
}

void Restore(wxTopLevelWindow* window) {
    if (window->IsIconized()) window->Iconize(false);
    window->Show();
    window->Raise();
}

}  // namespace

bool CWindowServicesWx::ForceForegroundWindow(HWND handle) {
    wxTopLevelWindow* window = TopLevelOf(handle);
    if (!window) return true;
    const bool wasOnTop = window->HasFlag(wxSTAY_ON_TOP);
    // Stay-on-top for the moment lifts the window over the others; the flag is taken off again
    // below only when it was not there before.
    if (!wasOnTop) window->SetWindowStyleFlag(window->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    Restore(window);
    window->SetFocus();
    if (!wasOnTop) window->SetWindowStyleFlag(window->GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
    return true;
}

bool CWindowServicesWx::BringWindowToFront(HWND handle) {
    wxTopLevelWindow* window = TopLevelOf(handle);
    if (!window) return false;
    Restore(window);
    for (wxWindow* other : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(other);
        // Only modal dialogs whose parent is this very window come up with it.
        if (dialog && dialog != window && dialog->IsModal() && dialog->GetParent() == window) Restore(dialog);
    }
    return true;
}

CString CWindowServicesWx::GetClipboardText(HWND) {
    wxClipboardLocker locker;
    if (!locker) return CString();
    // Unicode text is tried first and plain text second; a failed read of one format falls through
    // to the next.
    for (const wxDataFormat format : {wxDataFormat(wxDF_UNICODETEXT), wxDataFormat(wxDF_TEXT)}) {
        if (!wxTheClipboard->IsSupported(format)) continue;
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text)) return FromWx(text.GetText());
    }
    return CString();
}

int CWindowServicesWx::ShowMessageBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                                      const CMessageBoxParams* params) {
    return ShowMessageBoxEx(owner, text, caption, style, params);
}

void InstallWindowServices() {
    // A function-level static: one instance for the whole run, and a second call registers that
    // same instance again.
    static CWindowServicesWx services;
    mq::SetWindowServices(&services);
}

}  // namespace mq::ui
