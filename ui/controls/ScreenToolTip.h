// Tooltips that stay on the screen they are shown on, whatever their text: GTK's own tooltip wraps
// at word boundaries only, so one long word (a keyword, an address) makes a single line that runs
// off both edges, and a text of megabytes takes seconds to lay out.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace mq::ui {

// How a tooltip's text is laid out: the widest line in characters of the font's average width
// and the most lines, for a screen (work area) of `screenWidth` x `screenHeight` pixels with the
// pointer `pointerY` pixels below its top, in a font whose average character is `charWidth`
// pixels wide and whose lines are `lineHeight` pixels apart.
struct CToolTipShape {
    int widthChars = 0;
    int maxLines = 0;
    // The most characters worth handing to the layout; a longer text is cut there.
    int maxChars = 0;
};
CToolTipShape ToolTipShape(int textChars, int screenWidth, int screenHeight, int pointerY, int charWidth,
                           int lineHeight);

// Shows `utf8` in `tooltip` as a label that breaks anywhere it must (between words where it can)
// and lies within the screen of the pointer; a text that does not fit is cut with an ellipsis.
// `widget` is the widget whose tooltip it is. Returns false for an empty text (no tooltip).
bool SetScreenToolTip(GtkTooltip* tooltip, GtkWidget* widget, std::string_view utf8);

// From now on, in this process, the toolkit's tooltips take no pointer input: a click where a
// tooltip lies reaches the control under it. A tooltip opens below the pointer, over the next
// button of a column (the ribbon's "Stop" over "Stop all"); a click made as the pointer arrives
// there, before the tooltip has gone, went to the tooltip and did nothing. Done once per process,
// whatever the number of calls. GUI thread only.
void LetClicksThroughToolTips();

}  // namespace mq::ui
