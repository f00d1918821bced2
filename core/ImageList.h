// An image list as the engine keeps it: the size and colour flags of its images and the icons
// added to it. No window toolkit: the window layer turns it into a real image list and fills it
// from its own resources.
#pragma once

#include "Handles.h"
#include "Types.h"

#include <vector>

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
public:
    // Sets the image size and flags; the list starts empty. False for a size below 1.
    bool Create(int cx, int cy, UINT flags, int initial, int grow) {
        if (cx < 1 || cy < 1) return false;
        m_cx = cx;
        m_cy = cy;
        m_flags = flags;
        m_images.clear();
        m_images.reserve(initial > 0 ? static_cast<size_t>(initial) : 0);
        m_created = true;
        return true;
    }
    bool IsCreated() const { return m_created; }
    // Adds a copy of the icon; its index, or -1 when the list was not created or the icon is null.
    int Add(const CIconData* icon) {
        if (!m_created || !icon) return -1;
        m_images.push_back(*icon);
        return static_cast<int>(m_images.size()) - 1;
    }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    const CIconData* GetImage(int index) const {
        return index >= 0 && index < GetImageCount() ? &m_images[static_cast<size_t>(index)] : nullptr;
    }
    int GetWidth() const { return m_cx; }
    int GetHeight() const { return m_cy; }
    UINT GetFlags() const { return m_flags; }
    void DeleteImageList() {
        m_images.clear();
        m_created = false;
    }

private:
    bool m_created = false;
    int m_cx = 0;
    int m_cy = 0;
    UINT m_flags = 0;
    std::vector<CIconData> m_images;
};
