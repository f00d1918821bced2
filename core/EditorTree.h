// The vigilet editor's item tree as the task model sees it: a tree of items, each with its column
// texts (name, item number, description), an image and 64-bit data (the item id). The editor's
// window implements it over its column tree; CMemoryEditorTree keeps the same tree in memory for
// code that runs without windows (tests, benchmarks). Item handles are opaque and never null for
// a living item. GUI thread only.
#pragma once

#include "CString.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

// The same opaque handle the window layer's column tree uses.
using HTREEITEM = struct CTreeItemTag*;
// As `after` of InsertItem: the new item becomes the first of its siblings (the column tree's value).
inline HTREEITEM const kTreeItemFirst = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF));

class IEditorTree {
public:
    virtual ~IEditorTree() = default;

    // Inserts an item under `parent` (null: a root item), after the sibling `after` (null: last;
    // kTreeItemFirst: first).
    // Null when the parent or the sibling is not an item of the tree.
    virtual HTREEITEM InsertItem(const CString& text, int image, HTREEITEM parent, HTREEITEM after = nullptr) = 0;
    // Deletes the item and everything below it.
    virtual bool DeleteItem(HTREEITEM item) = 0;
    virtual void DeleteAllItems() = 0;

    virtual HTREEITEM GetRootItem() const = 0;  // the first root item
    virtual HTREEITEM GetChildItem(HTREEITEM item) const = 0;
    virtual HTREEITEM GetNextSiblingItem(HTREEITEM item) const = 0;
    virtual HTREEITEM GetPrevSiblingItem(HTREEITEM item) const = 0;
    virtual HTREEITEM GetParentItem(HTREEITEM item) const = 0;

    virtual uint64_t GetItemData(HTREEITEM item) const = 0;
    virtual bool SetItemData(HTREEITEM item, uint64_t data) = 0;
    // Column 0 is the item's text.
    virtual CString GetItemText(HTREEITEM item, int column) const = 0;
    virtual void SetItemText(HTREEITEM item, int column, const CString& text) = 0;
    virtual int GetItemImage(HTREEITEM item) const = 0;

    virtual bool Expand(HTREEITEM item, bool expand) = 0;
    virtual bool IsItemExpanded(HTREEITEM item) const = 0;
    virtual HTREEITEM GetSelectedItem() const = 0;
    virtual bool SelectItem(HTREEITEM item) = 0;
};

class CMemoryEditorTree : public IEditorTree {
public:
    static constexpr int kColumns = 3;

    HTREEITEM InsertItem(const CString& text, int image, HTREEITEM parent, HTREEITEM after = nullptr) override;
    bool DeleteItem(HTREEITEM item) override;
    void DeleteAllItems() override;

    HTREEITEM GetRootItem() const override;
    HTREEITEM GetChildItem(HTREEITEM item) const override;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const override;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const override;
    HTREEITEM GetParentItem(HTREEITEM item) const override;

    uint64_t GetItemData(HTREEITEM item) const override;
    bool SetItemData(HTREEITEM item, uint64_t data) override;
    CString GetItemText(HTREEITEM item, int column) const override;
    void SetItemText(HTREEITEM item, int column, const CString& text) override;
    int GetItemImage(HTREEITEM item) const override;

    bool Expand(HTREEITEM item, bool expand) override;
    bool IsItemExpanded(HTREEITEM item) const override;
    HTREEITEM GetSelectedItem() const override { return m_pSelected; }
    bool SelectItem(HTREEITEM item) override;

    // The number of living items.
    size_t GetCount() const { return m_live.size(); }

private:
    struct CNode {
        CString texts[kColumns];
        int image = -1;
        uint64_t data = 0;
        bool expanded = false;
        CNode* parent = nullptr;
        std::vector<std::unique_ptr<CNode>> children;
    };
    CNode* Node(HTREEITEM item) const;
    std::vector<std::unique_ptr<CNode>>& Siblings(CNode* node) {
        return node->parent ? node->parent->children : m_roots;
    }
    const std::vector<std::unique_ptr<CNode>>& Siblings(const CNode* node) const {
        return node->parent ? node->parent->children : m_roots;
    }
    size_t IndexOf(const CNode* node) const;
    void Forget(const CNode* node);
    static HTREEITEM Handle(const CNode* node) { return reinterpret_cast<HTREEITEM>(const_cast<CNode*>(node)); }

    std::vector<std::unique_ptr<CNode>> m_roots;
    std::unordered_set<const CNode*> m_live;
    HTREEITEM m_pSelected = nullptr;
};
