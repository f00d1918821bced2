/*
 * Builds the tree the task item picker shows. BuildPickerNodes makes one node per module that has
 * a plugin object, with a child for each task type that has a registered record. It then appends
 * the system group last. FirstModuleTypeNode and AcceptedTaskType read that tree back: the first
 * picks the initial selection, and the second turns a node's data into a task type.
 */
#include "TaskPickerModel.h"

#include "ResStrings.h"
#include "TaskBase.h"
#include "VigiletStrings.h"

namespace mq::vigilets {

std::vector<CPickerNode> BuildPickerNodes(const CModuleMap& modules, bool inGroup) {
    // Called before any node is built.
    RegisterVigiletStrings();
    std::vector<CPickerNode> nodes;
    for (const auto& [code, module] : modules) {
        CPluginBase* plugin = module.m_pObject;
        // A module without a plugin object gets no node at all, not even an empty one.
        if (!plugin) continue;
        CPickerNode node;
        node.name = module.GetName();
        node.description = module.GetDescription();
        node.icon = module.m_hModuleIcon;
        const int count = module.GetTaskTypeCount();
        for (int i = 0; i < count; ++i) {
            const int type = plugin->GetTaskTypeAt(i);
            if (inGroup && CTaskBase::IsGroupType(type)) continue;
            const CTaskData* record = module.FindTaskType(type);
            // Types without a registered record are left out, so a module node can end up with no
            // children.
            if (!record) continue;
            CPickerNode child;
            child.name = record->m_strName;
            child.description = record->m_strDescription;
            child.data = static_cast<uint64_t>(record->m_nId);
            child.icon = record->m_hIcon;
            node.children.push_back(std::move(child));
        }
        // A module node keeps the default data kNotATaskType, which AcceptedTaskType maps to -1.
        nodes.push_back(std::move(node));
    }

    CPickerNode system;
    system.name = LoadResString(434);
    system.image = CPickerNode::kSystemGroup;
    auto item = [](unsigned name, unsigned description, int type, CPickerNode::EImage image) {
        CPickerNode node;
        node.name = LoadResString(name);
        node.description = LoadResString(description);
        node.data = static_cast<uint64_t>(type);
        node.image = image;
        return node;
    };
    // Inside a group, the two group items are left out and only the terminate item remains.
    if (!inGroup) {
        system.children.push_back(item(412, 438, TASK_TYPE_GROUP, CPickerNode::kGroup));
        system.children.push_back(item(413, 436, TASK_TYPE_ERROR_GROUP, CPickerNode::kErrorGroup));
    }
    system.children.push_back(item(254, 255, TASK_TYPE_TERMINATE_VIGILET, CPickerNode::kTerminate));
    nodes.push_back(std::move(system));
    return nodes;
}

const CPickerNode* FirstModuleTypeNode(const std::vector<CPickerNode>& nodes) {
    // `i + 1 < size` skips the last node, which is always the system group, so only module nodes
    // are searched; with zero or one node the loop does not run and null is returned.
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        if (!nodes[i].children.empty()) return &nodes[i].children.front();
    }
    return nullptr;
}

int AcceptedTaskType(uint64_t data) {
    // Both kNotATaskType and any value below 1 give -1; for example, data 0 gives -1, and data 5
    // gives 5.
    return data == kNotATaskType || static_cast<int64_t>(data) < 1 ? -1 : static_cast<int>(data);
}

}  // namespace mq::vigilets
