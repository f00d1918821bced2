/*
 * Places the band and the child of a view with a toolbar band from sizes alone, without windows.
 */
#include "ViewLayout.h"

#include <algorithm>

namespace mq::ui {

CViewExLayout LayoutViewEx(int width, int height, bool bandCreated, int bandHeight) {
    CViewExLayout layout;
    const int band = bandCreated ? std::max(0, bandHeight) : 0;
    if (bandCreated) layout.band = {0, 0, width, band};
    // With height 20 and band 30, the child starts at 30 with height 0 rather than -10.
    layout.child = {0, band, width, band + std::max(0, height - band)};
    return layout;
}

}  // namespace mq::ui
