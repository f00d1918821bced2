// Where a view with a toolbar band places its band and its child, without windows.
#pragma once

#include "AnchorMath.h"

namespace mq::ui {

struct CViewExLayout {
    CLayoutRect band;  // empty when there is no band
    CLayoutRect child;
};

// The band across the top with its own height (none when it was not created), the child below
// it with the height that remains, never less than 0.
CViewExLayout LayoutViewEx(int width, int height, bool bandCreated, int bandHeight);

}  // namespace mq::ui
