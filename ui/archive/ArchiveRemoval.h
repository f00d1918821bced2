// The archive pane's Remove command without a window: deletes what the selected node stands
// for (a result page, a run with its folder, the results of a web address) from disk, takes
// the nodes out of the tree and sets the store's removed flags. A flag is set under the store's
// lock before its file or folder goes, so that a worker looking for a previous snapshot never
// takes one that is being deleted, and cleared again when the deletion fails. In the groupings
// by date and by name a run is flagged once its folder is gone; in the grouping by web address
// only the deleted results are, and their run once none of its results is left.
#pragma once

#include "ArchiveTreeModel.h"

#include <string>

namespace mq::archive {

struct CRemoveOutcome {
    bool removed = false;          // message 494, else 495
    ArchiveItem select = nullptr;  // the node to select afterwards
};

// Removes the selected node of `tree` (built from the store's content of `generation`); a group
// node is not removed. Nothing happens when the store's content has been replaced since.
CRemoveOutcome RemoveSelectedSnapshots(IArchiveTree& tree, CResultArchivePreviewVariants& store, uint64_t generation,
                                       const std::string& archiveFolder, int grouping);

}  // namespace mq::archive
