// Walks through a window by Tab as a user does, and checks what each stop shows: a stop is a
// control on the screen, enabled, that draws that it has the keyboard. GUI thread only.
#pragma once

#include <wx/gdicmn.h>

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
class wxWindow;

namespace mq::test {

// One stop of a walk: the toolkit's widget that held the keyboard.
struct CSeenStop {
    GtkWidget* widget = nullptr;
    std::string kind;    // its type, as the toolkit names it (GtkButton, GtkEntry, wxPizza...)
    std::string label;   // the label or name of the window it belongs to, to name it in messages
    wxRect screen;       // where it is on the screen
    bool shown = false;  // drawn on the screen, at least 4 x 4 pixels
    bool enabled = false;
};

// The toolkit's widget that holds the keyboard in the top-level window of `window`; null for none.
GtkWidget* KeyboardWidget(const wxWindow* window);
CSeenStop DescribeStop(GtkWidget* widget);
std::string Describe(const CSeenStop& stop);
// Whether the stop is `control`'s widget or inside it.
bool Holds(const CSeenStop& stop, const wxWindow* control);
// The pixels of `rect` on the screen, as the X server shows them.
std::string ScreenPixels(const wxRect& rect);

// Presses Tab (Shift+Tab when `backward`) in the window of `window` and waits until the window has
// dealt with it: the toolkit has handed the key on, a page view's engine has had it (a script run
// after the key comes back after it, and whatever the engine gave back to the window for the key
// comes before), and what the program put off to after the key has run. No guessed time: a busy
// machine only makes it take longer.
void PressTab(wxWindow* window, bool backward = false);

// Presses Tab (Shift+Tab when `backward`) in the window of `window` and follows the keyboard until
// it comes back to the first stop it reached, leaves the window, or `most` presses; the stops in
// the order reached, each once.
std::vector<CSeenStop> WalkByTab(wxWindow* window, bool backward = false, int most = 40);

// Goes round the ring `stops` (as WalkByTab found it, the keyboard back on its first stop) once more by
// the same key, and checks every stop: shown, enabled, and drawn otherwise with the keyboard than
// without it. With $MQ_SCREENSHOT_DIR set, takes a screenshot <shots>_<n> at each stop.
// The failures, one line each; none when every stop shows the keyboard.
std::vector<std::string> StopsNotShowingKeyboard(wxWindow* window, const std::vector<CSeenStop>& stops,
                                                 bool backward = false, const char* shots = nullptr);

// Walks round the window's ring by Tab (Shift+Tab when `backward`) from where the keyboard is, and
// fails the running test for each stop that does not show the keyboard, naming the ring; the
// stops found. Screenshots as StopsNotShowingKeyboard takes them.
std::vector<CSeenStop> ExpectEveryStopShowsTheKeyboard(wxWindow* window, const char* shots, bool backward = false);

}  // namespace mq::test
