// Where the keyboard is, shown from the start. GTK draws a window's focus ring only once a key
// has been pressed in it, so a window that gives its first control the keyboard when it opens
// would show no ring on it, and a menu opened by a key would mark no item. These helpers give
// the keyboard with its mark on, and mark the first item of a menu that a key opened. A control
// that is disabled or hidden never gets the keyboard from them. GUI thread only.
#pragma once

#include "CString.h"

typedef struct _GtkWidget GtkWidget;
class wxDataViewCtrl;
class wxMenu;
class wxWindow;

namespace mq::ui {

// The top-level window of `window` draws its focus ring from now on, as after a key press.
void ShowFocusRing(wxWindow* window);
// Whether the top-level window of `window` draws its focus ring now.
bool FocusRingShown(const wxWindow* window);

// The first control under `parent`, in tab order, that can take the keyboard: shown, enabled and
// taking the focus; of a group of radio buttons only the chosen one. A page view (a web view)
// is passed by: it takes the keyboard only when the user goes into it. Null when there is none.
wxWindow* FirstKeyboardControl(wxWindow* parent);
// `control` takes the keyboard with its ring drawn; false (and nothing changes) when it cannot
// take it.
bool GiveKeyboard(wxWindow* control);

// The page view `view` (a web view, or a window that holds one) takes the keyboard in its page, as
// a click into the page gives it, with its ring drawn; false when it has no page view.
bool GiveKeyboardToPage(wxWindow* view);

// While `control` holds the keyboard it draws a frame in the selection's colour along its edges,
// over what it draws itself: for controls whose own drawing shows nothing of the keyboard (a page
// view, a list the toolkit draws the same with and without it). Done once per control.
void FrameWhileKeyboard(wxWindow* control);
// The same for a widget of the toolkit (a page view's engine view).
void FrameWhileKeyboard(GtkWidget* widget);

// Called just before `menu` pops up: when a key press is what asked for it, the menu marks its
// first item that can be chosen as soon as it shows, so Return runs it and Down goes on to the
// next. A menu the pointer opened marks nothing.
void MarkFirstItemWhenOpenedByKey(wxMenu& menu);

// The find-as-you-type box that a letter typed into a list or tree opens takes the keyboard while
// it shows. With this, F10, the other function keys, the menu key and the window's Ctrl and Alt
// keys close it as Escape does and then go to the window as if typed in the view, so F10 still
// reaches the ribbon; the box opens under the view's right end.
void LetWindowKeysThroughFindBox(wxDataViewCtrl& view);
// Whether a key (a GDK key value, with Ctrl or Alt held) pressed in such a box goes on to the
// window: the function keys, the menu key, keys with Alt, and keys with Ctrl other than the
// box's own editing keys.
bool FindBoxPassesKeyOn(unsigned keyval, bool ctrl, bool alt);
// Whether the text typed into such a box finds a row that shows `shownText`: the text begins
// with the typed text, ignoring case. An empty typed text finds nothing.
bool FindBoxFinds(const CString& shownText, const CString& typed);

}  // namespace mq::ui
