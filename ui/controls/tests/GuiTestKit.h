// Helpers for tests of real windows: the wx application is started by the test main on the
// display of $DISPLAY; these pump its events while a test waits.
#pragma once

#include <wx/gdicmn.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxDialog;
class wxToolBar;
class wxWindow;

namespace mq::test {

// Processes pending events until `done` holds or `boundMs` passed; the result of `done`.
// The bound is generous: it only keeps a broken test from hanging.
bool WaitFor(const std::function<bool()>& done, int boundMs = 60000);
// Processes the events pending now, and those they cause, for about `ms`.
void Pump(int ms = 50);
// With $MQ_SCREENSHOT_DIR set, saves the screen there as <name>.png, to look at by eye.
void Screenshot(const char* name);
// The modal dialog on screen now other than `besides`, or null.
wxDialog* ShownModalDialog(const wxWindow* besides = nullptr);
// The lines of standard error that fail the running test (a Gtk-CRITICAL, pixman's complaint),
// written by it or by the processes it started; taken, they no longer fail it.
std::vector<std::string> TakeStandardErrorFaults();
// The middle of the toolbar button of `command`, on the screen; (-1, -1) when it has none.
wxPoint ToolbarButtonPoint(wxToolBar* toolbar, int command);
// A click on the toolbar button of `command` as a user gives it: the pointer goes to the button
// until the button lights up under it, then presses and lets go there. A window the window manager
// still places while the pointer goes gets the pointer again where the button now is. Whether the
// button lit up.
bool ClickToolbarButton(wxToolBar* toolbar, int command);
// This process's icon in the notification area as the tray shows it: the screen rectangle of its
// tray icon window while a tray host has embedded it, else an empty one.
wxRect TrayIconOnScreen();
// The text of the find-as-you-type box that a letter typed into a list or tree opened, while it
// shows; none while no such box shows.
std::optional<std::string> ShownFindBoxText();
// A double click of the left button where the pointer is, as a device sends it. The toolkit takes
// the second press as the click's second half only if it handles it within the double-click time,
// on its own clock, after the first; on a machine too busy to run the program for that long, two
// quick clicks would be two single ones. While the click is handled the time is long, as a slow
// hand's setting has it; it is put back once the program has seen both releases.
void DoubleClick();
// A message box's text as it shows, wrapped to the box's width, made comparable with the text it
// was given: every run of breaks and blanks becomes one space.
inline std::string FlatBoxText(const std::string& text) {
    std::string one;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || one.empty() || one.back() != ' ') one += blank ? ' ' : c;
    }
    return one;
}
// A message box's text with every blank and break taken out, for a text with a word longer than
// the box's line (a long path), which the box breaks inside the word.
inline std::string WithoutBlanks(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\n') kept += c;
    return kept;
}

}  // namespace mq::test
