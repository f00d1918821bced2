/*
 * Forwards the window operations of CCommonFunctions to the implementation installed through
 * mq::SetWindowFunctions; while none is installed, each answers false or an empty text, and the
 * installed object is called directly without being copied or owned.
 */
#include "WindowFunctions.h"

#include "CommonFunctions.h"

namespace {
IWindowFunctions* g_pFunctions = nullptr;
}

namespace mq {
void SetWindowFunctions(IWindowFunctions* functions) { g_pFunctions = functions; }
IWindowFunctions* GetWindowFunctions() { return g_pFunctions; }
}  // namespace mq

bool CCommonFunctions::ForceForegroundWindow(HWND window) {
    return g_pFunctions && g_pFunctions->ForceForegroundWindow(window);
}

bool CCommonFunctions::BringWindowToFront(HWND window) {
    return g_pFunctions && g_pFunctions->BringWindowToFront(window);
}

CString CCommonFunctions::GetClipboardText(HWND window) {
    return g_pFunctions ? g_pFunctions->GetClipboardText(window) : CString();
}
