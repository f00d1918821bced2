// The program's images by the resource ids the design names. Each id holds one image (an icon)
// or a strip (the images of a toolbar, by index). An image is a freedesktop icon name, taken
// from the icon theme through wxArtProvider, with the project's own SVG compiled in for when
// the theme has no such icon or the machine has no theme at all. GUI thread only.
#pragma once

#include <wx/bmpbndl.h>

#include <cstddef>
#include <vector>

namespace mq::ui {

struct CImageSpec {
    const char* iconName;  // freedesktop name; null: only the SVG
    const char* svg;       // the project's own drawing; null: nothing without the theme
};

// Resource ids of the images the message box shows for the icon bits of its style.
inline constexpr int kIconStop = 32513;
inline constexpr int kIconQuestion = 32514;
inline constexpr int kIconExclamation = 32515;
inline constexpr int kIconInformation = 32516;
// The close cross of balloons and bars.
inline constexpr int kImageClose = 32600;

// Adds (or replaces) the images of `resourceId`.
void RegisterImages(int resourceId, std::vector<CImageSpec> images);
bool HasImages(int resourceId);
std::size_t ImageCount(int resourceId);
// Image `index` of `resourceId` at `size`; an invalid bundle when there is none.
wxBitmapBundle GetImage(int resourceId, std::size_t index, wxSize size);
// A freedesktop icon by name, or the SVG when the theme has none.
wxBitmapBundle GetNamedImage(const char* iconName, const char* svg, wxSize size);

}  // namespace mq::ui
