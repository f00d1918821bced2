// The data of a column tree, without a window: the items with their tab-joined column texts,
// images and 64-bit data, the columns with their widths, and the text rules of the rows.
// Item handles are the nodes' addresses (HTREEITEM); every operation checks that a handle names
// a living item, so a deleted item's handle finds nothing.
#pragma once

#include "CString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

// The same opaque handle the engine's editor functions take (core/TaskBase.h).
using HTREEITEM = struct CTreeItemTag*;

namespace mq::ui {

// Where InsertItem puts a new item among its siblings: first, last, or after a given sibling.
inline HTREEITEM const kTreeFirst = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF));
inline HTREEITEM const kTreeLast = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFE));

struct CTreeNode {
    CString text;  // column texts joined by tabs
    int image = -1;
    uint64_t data = 0;
    bool expanded = false;
    CTreeNode* parent = nullptr;  // null for a root item
    std::size_t index = 0;        // position among its siblings
    std::vector<std::unique_ptr<CTreeNode>> children;
};

inline CTreeNode* NodeOf(HTREEITEM item) { return reinterpret_cast<CTreeNode*>(item); }
inline HTREEITEM HandleOf(const CTreeNode* node) { return reinterpret_cast<HTREEITEM>(const_cast<CTreeNode*>(node)); }

class CColumnTreeStore {
public:
    // Inserts under `parent` (null: a root item) at `after` (kTreeFirst, kTreeLast or a child of
    // `parent`; anything else appends). Null when `parent` is not an item of this store.
    HTREEITEM Insert(const CString& text, int image, HTREEITEM parent, HTREEITEM after);
    // Removes the item with everything below it; an unknown handle does nothing.
    void Delete(HTREEITEM item);
    void Clear();

    const std::vector<std::unique_ptr<CTreeNode>>& Roots() const { return m_roots; }
    const std::vector<std::unique_ptr<CTreeNode>>& ChildrenOf(const CTreeNode* node) const {
        return node ? node->children : m_roots;
    }
    HTREEITEM Parent(HTREEITEM item) const;
    HTREEITEM FirstChild(HTREEITEM item) const;  // null item: the first root
    HTREEITEM LastChild(HTREEITEM item) const;
    HTREEITEM NextSibling(HTREEITEM item) const;
    HTREEITEM PrevSibling(HTREEITEM item) const;
    // The item to select after deleting `item`: its next sibling, else its previous one, else
    // its parent; null for null.
    HTREEITEM Neighbour(HTREEITEM item) const;
    // Whether the handle names a living item of this store.
    bool Contains(HTREEITEM item) const;

private:
    std::vector<std::unique_ptr<CTreeNode>>& Siblings(CTreeNode* node) {
        return node->parent ? node->parent->children : m_roots;
    }
    const std::vector<std::unique_ptr<CTreeNode>>& Siblings(const CTreeNode* node) const {
        return node->parent ? node->parent->children : m_roots;
    }
    void Forget(const CTreeNode* node);
    std::vector<std::unique_ptr<CTreeNode>> m_roots;
    std::unordered_set<const CTreeNode*> m_live;  // every node of the store, to check handles
};

// The columns of a column tree: at most kMaxTreeColumns, each with its width and format.
class CTreeColumns {
public:
    // Inserts a column at `index` (clamped to the count); -1 for a 17th column.
    int Insert(int index, int width, int format);
    void Clear() {
        m_widths.clear();
        m_formats.clear();
    }
    int Count() const { return static_cast<int>(m_widths.size()); }
    int Width(int column) const { return m_widths.at(column); }
    int Format(int column) const { return m_formats.at(column); }
    void SetWidth(int column, int width) { m_widths.at(column) = width; }
    int TotalWidth() const;
    const std::vector<int>& Widths() const { return m_widths; }
    // The column whose [start, start + width] holds x (a boundary belongs to the left column);
    // -1 for none.
    int ColumnAt(int x) const;

private:
    std::vector<int> m_widths;
    std::vector<int> m_formats;
};

// Column 0 never gets narrower than this.
constexpr int kMinFirstColumnWidth = 100;

// Part `column` of a tab-joined item text; empty when there is none.
CString ColumnText(const CString& itemText, int column);
// The item text with part `column` replaced: every one of `columnCount` parts followed by a tab.
CString ReplaceColumnText(const CString& itemText, int column, const CString& text, int columnCount);
// The first column's first and second line (split at the first ";").
void SplitFirstColumn(const CString& itemText, CString& firstLine, CString& secondLine);
// The lines of a cell's text at `width` pixels, as the rows draw them: broken at blanks (the blanks
// at a break go) and at line breaks, never inside a word: a word wider than the line stands alone
// on its line. `measure` gives a text's width; with `maxLines` above 0 no more lines are made.
std::vector<CString> WrapCellText(const CString& text, int width, const std::function<int(const CString&)>& measure,
                                  int maxLines = 0);
// The info tip of an item text: one trailing tab dropped, every ";" and tab a line break.
CString InfoTipText(const CString& itemText);
// Whether the row of `itemText` is one that find-as-you-type finds for `typed`: the first line
// of its first column begins with the typed text, ignoring case.
bool RowBeginsWith(const CString& itemText, const CString& typed);

}  // namespace mq::ui
