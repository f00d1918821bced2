// The window operations of CCommonFunctions (bring a window to the front, read the clipboard).
// The foundation has no windows: the program's window layer installs an implementation at
// start-up; without one (in the plug-ins and the tools) they answer false or "".
#pragma once

#include "CString.h"
#include "Handles.h"

class IWindowFunctions {
public:
    virtual ~IWindowFunctions() = default;
    virtual bool ForceForegroundWindow(HWND window) = 0;
    virtual bool BringWindowToFront(HWND window) = 0;
    virtual CString GetClipboardText(HWND window) = 0;
};

namespace mq {
// Installs `functions` (null removes them); the caller keeps it alive while it is installed.
void SetWindowFunctions(IWindowFunctions* functions);
IWindowFunctions* GetWindowFunctions();
}  // namespace mq
