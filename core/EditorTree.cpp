// The editor's item tree kept in memory.
#include "EditorTree.h"

#include <algorithm>

CMemoryEditorTree::CNode* CMemoryEditorTree::Node(HTREEITEM item) const {
    auto* node = reinterpret_cast<const CNode*>(item);
    return item && m_live.count(node) ? const_cast<CNode*>(node) : nullptr;
}

size_t CMemoryEditorTree::IndexOf(const CNode* node) const {
    const auto& siblings = Siblings(node);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node) return i;
    }
    return siblings.size();
}

HTREEITEM CMemoryEditorTree::InsertItem(const CString& text, int image, HTREEITEM parent, HTREEITEM after) {
    CNode* parentNode = Node(parent);
    if (parent && !parentNode) return nullptr;
    const bool first = after == kTreeItemFirst;
    CNode* afterNode = first ? nullptr : Node(after);
    if (after && !first && (!afterNode || afterNode->parent != parentNode)) return nullptr;
    auto node = std::make_unique<CNode>();
    node->texts[0] = text;
    node->image = image;
    node->parent = parentNode;
    CNode* raw = node.get();
    auto& siblings = parentNode ? parentNode->children : m_roots;
    const size_t at = first ? 0 : afterNode ? IndexOf(afterNode) + 1 : siblings.size();
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    m_live.insert(raw);
    return Handle(raw);
}

void CMemoryEditorTree::Forget(const CNode* node) {
    for (const auto& child : node->children) Forget(child.get());
    m_live.erase(node);
    if (m_pSelected == Handle(node)) m_pSelected = nullptr;
}

bool CMemoryEditorTree::DeleteItem(HTREEITEM item) {
    CNode* node = Node(item);
    if (!node) return false;
    Forget(node);
    auto& siblings = Siblings(node);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(IndexOf(node)));
    return true;
}

void CMemoryEditorTree::DeleteAllItems() {
    m_roots.clear();
    m_live.clear();
    m_pSelected = nullptr;
}

HTREEITEM CMemoryEditorTree::GetRootItem() const { return m_roots.empty() ? nullptr : Handle(m_roots.front().get()); }

HTREEITEM CMemoryEditorTree::GetChildItem(HTREEITEM item) const {
    const CNode* node = Node(item);
    return node && !node->children.empty() ? Handle(node->children.front().get()) : nullptr;
}

HTREEITEM CMemoryEditorTree::GetNextSiblingItem(HTREEITEM item) const {
    const CNode* node = Node(item);
    if (!node) return nullptr;
    const auto& siblings = Siblings(node);
    const size_t i = IndexOf(node);
    return i + 1 < siblings.size() ? Handle(siblings[i + 1].get()) : nullptr;
}

HTREEITEM CMemoryEditorTree::GetPrevSiblingItem(HTREEITEM item) const {
    const CNode* node = Node(item);
    if (!node) return nullptr;
    const size_t i = IndexOf(node);
    return i > 0 ? Handle(Siblings(node)[i - 1].get()) : nullptr;
}

HTREEITEM CMemoryEditorTree::GetParentItem(HTREEITEM item) const {
    const CNode* node = Node(item);
    return node && node->parent ? Handle(node->parent) : nullptr;
}

uint64_t CMemoryEditorTree::GetItemData(HTREEITEM item) const {
    const CNode* node = Node(item);
    return node ? node->data : 0;
}

bool CMemoryEditorTree::SetItemData(HTREEITEM item, uint64_t data) {
    CNode* node = Node(item);
    if (!node) return false;
    node->data = data;
    return true;
}

CString CMemoryEditorTree::GetItemText(HTREEITEM item, int column) const {
    const CNode* node = Node(item);
    return node && column >= 0 && column < kColumns ? node->texts[column] : CString();
}

void CMemoryEditorTree::SetItemText(HTREEITEM item, int column, const CString& text) {
    if (CNode* node = Node(item); node && column >= 0 && column < kColumns) node->texts[column] = text;
}

int CMemoryEditorTree::GetItemImage(HTREEITEM item) const {
    const CNode* node = Node(item);
    return node ? node->image : -1;
}

bool CMemoryEditorTree::Expand(HTREEITEM item, bool expand) {
    CNode* node = Node(item);
    if (!node) return false;
    node->expanded = expand;
    return true;
}

bool CMemoryEditorTree::IsItemExpanded(HTREEITEM item) const {
    const CNode* node = Node(item);
    return node && node->expanded;
}

bool CMemoryEditorTree::SelectItem(HTREEITEM item) {
    if (item && !Node(item)) return false;
    m_pSelected = item;
    return true;
}
