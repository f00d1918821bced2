// The least room of a scrolling control as the toolkit counts it.
#pragma once

#include <wx/window.h>

namespace mq::ui {

// Makes the toolkit's least size of a scrolling control (its scroll bars' least length, its
// header) the control's minimum size, so that a sizer never gives it less: a scroll bar given
// less room than it needs is a fault the toolkit reports, as the window holding the control is
// made small.
void KeepScrollBarRoom(wxWindow& control);

}  // namespace mq::ui
