// Window handles for wx windows. The engine and the plug-ins know a window only by an integer
// handle (HWND, platform/Handles.h); this registry hands each wx window a non-zero number on
// first request and forgets it when the window is destroyed, so a stale number finds no window.
// Numbers are never reused within a run. GUI thread only.
#pragma once

#include "Handles.h"

class wxWindow;

namespace mq::ui {

// The handle of `window`, made on first request; 0 for no window.
HWND HandleOf(wxWindow* window);
// The window of `handle`; null for 0, an unknown number or a window that was destroyed.
wxWindow* WindowOf(HWND handle);

}  // namespace mq::ui
