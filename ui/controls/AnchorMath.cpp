/*
 * Works out how a child rectangle follows a resized client area. Axis moves one axis's two edges,
 * ApplyAnchor runs it for both axes and then pins glued edges, and AnchorKeepsRoom tries the move
 * on a copy to check that the size stays positive.
 */
#include "AnchorMath.h"

namespace mq::ui {

namespace {

void Axis(bool nearAnchor, bool farAnchor, int& lo, int& hi, int oldLo, int oldHi, int newLo, int newHi) {
    if (farAnchor) {
        hi += newHi - oldHi;
        if (!nearAnchor) lo += newHi - oldHi;
    } else if (!nearAnchor) {
        // Each half is truncated on its own. For example, a width going from 100 to 151 gives
        // 151/2 - 100/2 = 75 - 50 = 25, so both edges move by 25.
        const int d = (newHi - newLo) / 2 - (oldHi - oldLo) / 2;
        lo += d;
        hi += d;
    }
}

}  // namespace

void ApplyAnchor(uint32_t flags, CLayoutRect& r, const CLayoutRect& before, const CLayoutRect& now) {
    Axis(flags & ANCHOR_LEFT, flags & ANCHOR_RIGHT, r.left, r.right, before.left, before.right, now.left, now.right);
    Axis(flags & ANCHOR_TOP, flags & ANCHOR_BOTTOM, r.top, r.bottom, before.top, before.bottom, now.top, now.bottom);
    // Glue runs after the anchors, so a glued edge takes the client edge whatever the anchors
    // computed.
    if (flags & GLUE_TOP) r.top = now.top;
    if (flags & GLUE_LEFT) r.left = now.left;
    if (flags & GLUE_RIGHT) r.right = now.right;
    if (flags & GLUE_BOTTOM) r.bottom = now.bottom;
}

bool AnchorKeepsRoom(uint32_t flags, CLayoutRect item, const CLayoutRect& before, const CLayoutRect& now) {
    // These are measured before the move, so a child that already had no width or height is not
    // held to having one.
    const bool wide = item.Width() > 0, high = item.Height() > 0;
    ApplyAnchor(flags, item, before, now);
    return (!wide || item.Width() > 0) && (!high || item.Height() > 0);
}

}  // namespace mq::ui
