// A top-level window's place as the program asks for it, kept when the window manager maps it.
// A window manager places a window by its own rule while it maps it (a dialog often in the
// screen's free corner), and a busy one does so after the first turn of the event loop, when the
// window's own record still holds the place asked for: the place is asked for once more when the
// window is mapped. GUI thread only.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace mq::ui {

// Asks for `at` (the outer top-left corner, screen coordinates) again when `window` is next
// mapped; nothing for a window that is not a top-level GTK window.
void MoveWhenMapped(wxWindow* window, const wxPoint& at);

}  // namespace mq::ui
