// Toolbar resources as tables: for each button its command id, the string id of its prompt and
// tooltip ("prompt\ntooltip", string id = command id) and its image in the toolbar's image
// strip (ImageTable.h); a command id of 0 is a separator.
#pragma once

#include <vector>

namespace mq::ui {

struct CToolbarButton {
    int commandId;   // 0: separator
    int imageIndex;  // -1: no image (a place another control takes)
};

// The buttons of toolbar `toolbarId`, or null when there is no such toolbar.
const std::vector<CToolbarButton>* FindToolbar(int toolbarId);
// Adds (or replaces) a toolbar.
void RegisterToolbar(int toolbarId, std::vector<CToolbarButton> buttons);

}  // namespace mq::ui
