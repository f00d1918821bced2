/*
 * Packs the placement record into eleven little-endian values and back, and works out where
 * windows open: the first-run size centred on a screen, or a saved rectangle brought onto the
 * screen it overlaps most.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace mq::shell {
namespace {

// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void Put(std::vector<BYTE>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// The index counts values, not bytes: index 7 reads bytes 28 to 31, the normal rectangle's left.
uint32_t Get(const BYTE* bytes, int index) {
    const BYTE* p = bytes + index * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Rectangles that only touch or miss give 0; the product is taken in 64 bits.
int64_t Overlap(const CRectI& a, const CRectI& b) {
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::vector<BYTE> CWindowPlacement::ToBytes() const {
    std::vector<BYTE> out;
    out.reserve(kLength);
    // The record's order: length, flags, show state, minimised and maximised positions, then the
    // normal rectangle, signed values as their bit patterns.
    for (uint32_t value :
         {length, flags, showCmd, uint32_t(minX), uint32_t(minY), uint32_t(maxX), uint32_t(maxY), uint32_t(normal.left),
          uint32_t(normal.top), uint32_t(normal.right), uint32_t(normal.bottom)})
        Put(out, value);
    return out;
}

std::optional<CWindowPlacement> CWindowPlacement::FromBytes(const BYTE* bytes, UINT count) {
    // The count and the stored length must both be 44, so a truncated or resized record is refused
    // before any value is read.
    if (!bytes || count != kLength || Get(bytes, 0) != kLength) return std::nullopt;
    CWindowPlacement placement;
    placement.length = Get(bytes, 0);
    placement.flags = Get(bytes, 1);
    placement.showCmd = Get(bytes, 2);
    placement.minX = static_cast<int32_t>(Get(bytes, 3));
    placement.minY = static_cast<int32_t>(Get(bytes, 4));
    placement.maxX = static_cast<int32_t>(Get(bytes, 5));
    placement.maxY = static_cast<int32_t>(Get(bytes, 6));
    placement.normal = {static_cast<int32_t>(Get(bytes, 7)), static_cast<int32_t>(Get(bytes, 8)),
                        static_cast<int32_t>(Get(bytes, 9)), static_cast<int32_t>(Get(bytes, 10))};
    return placement;
}

CWindowPlacement CWindowPlacement::ForRestore() const {
    CWindowPlacement restored = *this;
    // A maximised window stays maximised; only hidden and minimised states change.
    if (showCmd == kHide || showCmd == kMinimize || showCmd == kShowMinimized) restored.showCmd = kShowNormal;
    return restored;
}

CRectI FirstRunRect(const CRectI& screen) {
    // On a 1920 x 1080 screen at 0,0: 1280 x 1024 at left 320, top 28.
    const int width = std::min(screen.Width(), 1280);
    const int height = std::min(screen.Height(), 1024);
    const int left = screen.left + (screen.Width() - width) / 2;
    const int top = screen.top + (screen.Height() - height) / 2;
    return {left, top, left + width, top + height};
}

CRectI ClampToScreens(const CRectI& rect, const std::vector<CRectI>& screens, int minWidth, int minHeight) {
    if (screens.empty()) return rect;
    // Starts at the first screen with overlap 0: only a strictly larger overlap moves the choice,
    // so the first screen wins ties and the no-overlap case.
    const CRectI* best = &screens.front();
    int64_t bestOverlap = 0;
    for (const CRectI& screen : screens) {
        const int64_t overlap = Overlap(rect, screen);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &screen;
        }
    }
    const CRectI& screen = *best;
    // The minimum is capped by the screen so clamp's bounds stay ordered: a 150-wide screen with
    // minWidth 200 gives width 150.
    const int width = std::clamp(rect.Width(), std::min(minWidth, screen.Width()), screen.Width());
    const int height = std::clamp(rect.Height(), std::min(minHeight, screen.Height()), screen.Height());
    // On no screen at all: centred on the first.
    const int left = bestOverlap == 0 ? screen.left + (screen.Width() - width) / 2
                                      : std::clamp(rect.left, screen.left, screen.right - width);
    const int top = bestOverlap == 0 ? screen.top + (screen.Height() - height) / 2
                                     : std::clamp(rect.top, screen.top, screen.bottom - height);
    return {left, top, left + width, top + height};
}

std::optional<CRectI> SavedDialogRect(const CRectI& saved, const std::vector<CRectI>& areas) {
    if (saved.left == 0 && saved.top == 0) return std::nullopt;
    if (areas.empty()) return saved;
    const bool onAScreen =
        std::any_of(areas.begin(), areas.end(), [&](const CRectI& area) { return Overlap(saved, area) > 0; });
    if (!onAScreen) return std::nullopt;
    // With a least size of 1 x 1, only sizes beyond the work area, or below 1, change.
    return ClampToScreens(saved, areas, 1, 1);
}

}  // namespace mq::shell
