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

// Asks for `rect` (outer place and size, the window manager's frame included) again when `window`
// is next mapped. Before that the toolkit sizes the window within a frame it guesses from the
// last framed window of the process, and a window manager frames a fixed-size window thinner
// than a resizable one (no grip at the bottom): a dialog opened after a message box would come
// out taller than asked. Once mapped the frame is the window manager's own, and the window is
// sized so that the frame and the window together are `rect`. With `inOneRequest` the place and
// size go to the window manager at once, past the toolkit (as `PlaceOnScreen`): a window with a
// least size can be answered at that size while the toolkit still holds the size asked for as
// its own, and the toolkit then never asks for that size again.
void PlaceWhenMapped(wxWindow* window, const wxRect& rect, bool inOneRequest = false);

// Whether `window` is still to be placed as asked: from a `PlaceWhenMapped` until the window
// manager has answered the place asked for on the map, and from a `PlaceOnScreen` until it has
// answered that. What the window passes through meanwhile (a few pixels, or its least size at the
// screen's corner) is no place anybody chose.
bool IsBeingPlaced(wxWindow* window);

// Puts a top-level `window` that is on the screen at `rect` (outer place and size, the window
// manager's frame included) now, in one request to the window manager; nothing for one that is
// not mapped.
void PlaceOnScreen(wxWindow* window, const wxRect& rect);

// The rectangle of a top-level `window` on the screen, the window manager's frame included, as
// the X server has it: the toolkit's own record of a window's place is worked out from the frame
// it last saw on any window of the process, and is off by a frame's edges after a window framed
// otherwise. The toolkit's record for a window that is not on screen.
wxRect OuterRectOnScreen(wxWindow* window);

// The window manager's frame around a top-level `window` as the X server has it now: the outer
// size less the window's own (left and right together, top and bottom together); zero for a
// window that is not on screen or has no frame.
wxSize FrameShareOnScreen(wxWindow* window);

// Where a top-level `window` is about to be: the outer rectangle last asked for when it was mapped
// or placed, while the window manager has not answered that yet, else `OuterRectOnScreen`. A
// window just mapped is on the X server at the size it was mapped with (a title bar's, for a
// window sized only once mapped) until the window manager has dealt with the size asked for; a
// dialog centred over that came out in the screen's corner.
wxRect OuterRectToBe(wxWindow* window);

}  // namespace mq::ui
