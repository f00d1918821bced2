// The main window's saved place and size ("WindowPlacement", 44 bytes) and the sizes the window
// takes when it is shown. No window toolkit: the window layer reads the screens and applies the
// rectangles these give.
#pragma once

#include "Types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mq::shell {

struct CRectI {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRectI&) const = default;
};

// The record as the setting keeps it: eleven little-endian 32-bit values.
struct CWindowPlacement {
    static constexpr uint32_t kLength = 44;
    // Show states the record may hold.
    static constexpr uint32_t kHide = 0;
    static constexpr uint32_t kShowNormal = 1;
    static constexpr uint32_t kShowMinimized = 2;
    static constexpr uint32_t kShowMaximized = 3;
    static constexpr uint32_t kMinimize = 6;

    uint32_t length = kLength;
    uint32_t flags = 0;
    uint32_t showCmd = kShowNormal;
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    CRectI normal;

    std::vector<BYTE> ToBytes() const;
    // Null for anything but 44 bytes whose first value is 44: the window is then simply shown.
    static std::optional<CWindowPlacement> FromBytes(const BYTE* bytes, UINT count);
    // What restoring applies: a hidden or minimised window comes back normal.
    CWindowPlacement ForRestore() const;
    bool IsMaximized() const { return showCmd == kShowMaximized; }
    bool operator==(const CWindowPlacement&) const = default;
};

// The size of the window the first time it is shown: the screen, at most 1280 x 1024 each way.
CRectI FirstRunRect(const CRectI& screen);
// The least size a window is placed at, its frame included.
inline constexpr int kLeastWindowWidth = 200;
inline constexpr int kLeastWindowHeight = 150;

// `rect` moved and shrunk onto the screen it overlaps most (the first when it overlaps none), at
// least `minWidth` x `minHeight` where the screen allows: no window opens off screen or
// zero-sized.
CRectI ClampToScreens(const CRectI& rect, const std::vector<CRectI>& screens, int minWidth = kLeastWindowWidth,
                      int minHeight = kLeastWindowHeight);

// Where a dialog opens from its saved rectangle, among the work areas of the screens: the
// rectangle brought onto the screen it overlaps most; none when the dialog is to be centred on
// its owner instead: no saved place (0, 0, what a layout file holds that never kept one) or a
// place on no screen.
std::optional<CRectI> SavedDialogRect(const CRectI& saved, const std::vector<CRectI>& areas);

}  // namespace mq::shell
