// What the task item picker lists: one node per loaded module (ascending module code) with the
// task types it offers, then the host's own items under "System groups and tasks". Inside a group
// no group type is offered, so groups nest one level only.
#pragma once

#include "CString.h"
#include "Handles.h"
#include "PluginBase.h"

#include <cstdint>
#include <vector>

namespace mq::vigilets {

// The data of a node that is not a task type.
inline constexpr uint64_t kNotATaskType = 0xFFFFFF;

struct CPickerNode {
    enum EImage { kIconOfItsOwn, kSystemGroup, kGroup, kErrorGroup, kTerminate };
    CString name;
    CString description;  // the second column
    uint64_t data = kNotATaskType;
    EImage image = kIconOfItsOwn;
    HICON icon = nullptr;  // kIconOfItsOwn: the module's or the type's icon (the registry's), may be null
    std::vector<CPickerNode> children;
};

// The top-level nodes, modules first.
std::vector<CPickerNode> BuildPickerNodes(const CModuleMap& modules, bool inGroup);
// The node to select when the picker opens: the first task type of a module; null when there is none.
const CPickerNode* FirstModuleTypeNode(const std::vector<CPickerNode>& nodes);
// The task type a node's data chooses; -1 when it chooses none (a module or the system group).
int AcceptedTaskType(uint64_t data);

}  // namespace mq::vigilets
