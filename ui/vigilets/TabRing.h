// Tab and Shift+Tab in a dialog go round its main controls in a fixed order, whatever the
// control holding the keyboard does with Tab itself (a property grid keeps it in its cell editor,
// a column tree hands it to its header). Ctrl+Tab and Ctrl+Shift+Tab do the same. GUI thread only.
#pragma once

#include <wx/window.h>

#include <functional>
#include <vector>

struct CTabStop {
    // The stop holds the keyboard while the focus is this window or inside it.
    wxWindow* window = nullptr;
    // Gives the stop the keyboard; empty: the window takes the focus.
    std::function<void()> enter;
    // Before the keyboard leaves the stop; false keeps it there (a value its cell refuses).
    std::function<bool()> leave;
};

// Hooks the keys on `dialog`; `stops` gives the ring, in order, each time a key comes.
void RingTabKeys(wxWindow* dialog, std::function<std::vector<CTabStop>()> stops);
// The stop of `stops` that holds the keyboard of `dialog` now; -1 for none.
int StopHoldingKeyboard(wxWindow* dialog, const std::vector<CTabStop>& stops);
