// The window operations of CCommonFunctions (bring a window to the front, read the clipboard).
// The foundation has no windows: the program's window layer installs an implementation at
// start-up; without one (in the plug-ins and the tools) they answer false or "".
#pragma once

#include "CString.h"
#include "Handles.h"

// Each answers as a program without windows does until an implementation overrides it.
class IWindowFunctions {
public:
    virtual ~IWindowFunctions() = default;
    virtual bool ForceForegroundWindow(HWND window) { return false; }
    virtual bool BringWindowToFront(HWND window) { return false; }
    virtual CString GetClipboardText(HWND window) { return CString(); }
};

namespace mq {
// Installs `functions` (null removes them); the caller keeps it alive while it is installed.
void SetWindowFunctions(IWindowFunctions* functions);
IWindowFunctions* GetWindowFunctions();
}  // namespace mq
