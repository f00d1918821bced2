// The arithmetic of the anchor layout of resizable dialogs, without windows: how a child's
// rectangle follows its dialog's client area from one size to the next.
#pragma once

#include <cstdint>

namespace mq::ui {

enum : uint32_t {
    ANCHOR_TOP = 0x1,
    ANCHOR_LEFT = 0x2,
    ANCHOR_RIGHT = 0x4,
    ANCHOR_BOTTOM = 0x8,
    GLUE_TOP = 0x100,
    GLUE_LEFT = 0x200,
    GLUE_RIGHT = 0x400,
    GLUE_BOTTOM = 0x800,
};

struct CLayoutRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const CLayoutRect&, const CLayoutRect&) = default;
};

// Moves `item` (in client coordinates) for a client area that went from `before` to `now`.
// Per axis: both anchors stretch, the far anchor alone moves, the near one alone keeps the
// place, none keeps the child centred (each half truncated). The glue flags then pin edges.
void ApplyAnchor(uint32_t flags, CLayoutRect& item, const CLayoutRect& before, const CLayoutRect& now);

// Whether `item` keeps room of its own (a width and a height above zero, where it had them) in
// the client area `now`. A client area too small for a child is one the window never keeps (the
// window manager's passing size as it maps the window): the layout waits for the next one.
bool AnchorKeepsRoom(uint32_t flags, CLayoutRect item, const CLayoutRect& before, const CLayoutRect& now);

}  // namespace mq::ui
