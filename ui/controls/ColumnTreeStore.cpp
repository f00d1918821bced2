/*
 * Keeps the items of a column tree as owned nodes in per-parent vectors, where each node's index
 * equals its position, plus a set of every living node's address so that handles can be checked
 * before use. Insert and Delete change one sibling vector and then renumber from the changed
 * position, and the sibling and child walks read those indexes directly. Column widths and formats
 * live apart in two parallel vectors. Free functions split, rebuild, wrap and search the
 * tab-joined item texts that the rows draw.
 */
#include "ColumnTreeStore.h"

#include "ColumnInfo.h"
#include "KeyboardFocus.h"

#include <algorithm>
#include <numeric>

namespace mq::ui {

namespace {

// Rewrites the stored position of each node from `from` to the end; entries before `from` did not
// move, so their index is still right.
void Renumber(std::vector<std::unique_ptr<CTreeNode>>& nodes, std::size_t from) {
    for (std::size_t i = from; i < nodes.size(); ++i) nodes[i]->index = i;
}

}  // namespace

// A null handle is never an item, and any other handle is looked up by address in the live set, so
// the handle of a deleted node or of another store finds nothing.
bool CColumnTreeStore::Contains(HTREEITEM item) const { return item && m_live.count(NodeOf(item)) != 0; }

void CColumnTreeStore::Forget(const CTreeNode* node) {
    m_live.erase(node);
    // Recurses through the whole subtree, so no handle anywhere below a deleted item stays valid.
    for (const auto& child : node->children) Forget(child.get());
}

void CColumnTreeStore::Clear() {
    m_roots.clear();
    m_live.clear();
}

HTREEITEM CColumnTreeStore::Insert(const CString& text, int image, HTREEITEM parent, HTREEITEM after) {
    CTreeNode* p = NodeOf(parent);
    // A non-null parent must be living; a null parent means the root list.
    if (p && !Contains(parent)) return nullptr;
    auto& siblings = p ? p->children : m_roots;
    // The end is the default, which covers kTreeLast and any `after` that is not a sibling.
    std::size_t at = siblings.size();
    if (after == kTreeFirst) {
        at = 0;
    } else if (Contains(after)) {
        const CTreeNode* a = NodeOf(after);
        // `after` counts only when it sits under the same parent and the vector really holds it at
        // its recorded index. E.g. after the sibling at index 2 of 5, the new node goes to 3, and
        // the old 3 and 4 are renumbered 4 and 5.
        if (a->parent == p && a->index < siblings.size() && siblings[a->index].get() == a) at = a->index + 1;
    }
    auto node = std::make_unique<CTreeNode>();
    node->text = text;
    node->image = image;
    node->parent = p;
    CTreeNode* raw = node.get();
    // The address is taken before the unique_ptr moves into the vector; it stays the node's
    // address for its whole life, and so it serves as its handle.
    m_live.insert(raw);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    Renumber(siblings, at);
    return HandleOf(raw);
}

void CColumnTreeStore::Delete(HTREEITEM item) {
    if (!Contains(item)) return;
    CTreeNode* node = NodeOf(item);
    auto& siblings = Siblings(node);
    const std::size_t at = node->index;
    // The position is read and the subtree forgotten before the erase, because erasing destroys
    // the node and all its children.
    Forget(node);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(at));
    Renumber(siblings, at);
}

HTREEITEM CColumnTreeStore::Parent(HTREEITEM item) const {
    return Contains(item) ? HandleOf(NodeOf(item)->parent) : nullptr;
}

HTREEITEM CColumnTreeStore::FirstChild(HTREEITEM item) const {
    // Null asks for the roots through ChildrenOf(nullptr); an unknown non-null handle gives null.
    if (item && !Contains(item)) return nullptr;
    const auto& children = ChildrenOf(NodeOf(item));
    return children.empty() ? nullptr : HandleOf(children.front().get());
}

HTREEITEM CColumnTreeStore::LastChild(HTREEITEM item) const {
    if (item && !Contains(item)) return nullptr;
    const auto& children = ChildrenOf(NodeOf(item));
    return children.empty() ? nullptr : HandleOf(children.back().get());
}

HTREEITEM CColumnTreeStore::NextSibling(HTREEITEM item) const {
    if (!Contains(item)) return nullptr;
    const CTreeNode* node = NodeOf(item);
    const auto& siblings = Siblings(node);
    // The stored index finds the next sibling without a search.
    return node->index + 1 < siblings.size() ? HandleOf(siblings[node->index + 1].get()) : nullptr;
}

HTREEITEM CColumnTreeStore::PrevSibling(HTREEITEM item) const {
    if (!Contains(item)) return nullptr;
    const CTreeNode* node = NodeOf(item);
    return node->index > 0 ? HandleOf(Siblings(node)[node->index - 1].get()) : nullptr;
}

HTREEITEM CColumnTreeStore::Neighbour(HTREEITEM item) const {
    if (!Contains(item)) return nullptr;
    if (HTREEITEM next = NextSibling(item)) return next;
    if (HTREEITEM prev = PrevSibling(item)) return prev;
    // A root's parent is null, so a lone root item gives null.
    return Parent(item);
}

int CTreeColumns::Insert(int index, int width, int format) {
    // A full set refuses the column and changes nothing.
    if (Count() >= kMaxTreeColumns) return -1;
    // E.g. with 3 columns, index 10 inserts at 3 and -2 inserts at 0; the clamped position is what
    // is returned.
    const int at = std::clamp(index, 0, Count());
    m_widths.insert(m_widths.begin() + at, width);
    m_formats.insert(m_formats.begin() + at, format);
    return at;
}

int CTreeColumns::TotalWidth() const { return std::accumulate(m_widths.begin(), m_widths.end(), 0); }

int CTreeColumns::ColumnAt(int x) const {
    int start = 0;
    for (int i = 0; i < Count(); ++i) {
        // Testing `<=` before moving on gives each shared boundary to the left column: widths 100
        // and 50 give column 0 for x = 100, column 1 for 101 to 150, and -1 for 151 or any
        // negative x.
        if (x >= start && x <= start + m_widths[i]) return i;
        start += m_widths[i];
    }
    return -1;
}

CString ColumnText(const CString& itemText, int column) {
    int pos = 0;
    // `pos` may equal the length, so after a trailing tab there is one more, empty, part; a text
    // without a tab has only part 0.
    for (int i = 0; pos <= itemText.GetLength(); ++i) {
        int tab = itemText.Find(u'\t', pos);
        if (tab < 0) tab = itemText.GetLength();
        if (i == column) return itemText.Mid(pos, tab - pos);
        if (tab >= itemText.GetLength()) break;
        pos = tab + 1;
    }
    return CString();
}

CString ReplaceColumnText(const CString& itemText, int column, const CString& text, int columnCount) {
    CString out;
    // Each part is read from the old text, so a missing part becomes empty and parts past
    // columnCount are dropped: "a\tb\t" with column 1 set to "x" and 3 columns gives "a\tx\t\t".
    for (int i = 0; i < columnCount; ++i) {
        out += i == column ? text : ColumnText(itemText, i);
        out += u'\t';
    }
    return out;
}

void SplitFirstColumn(const CString& itemText, CString& firstLine, CString& secondLine) {
    const CString first = ColumnText(itemText, 0);
    // Only the first ';' splits: "Name;x;y" gives "Name" and "x;y", and a column without ';' has
    // an empty second line.
    const int semicolon = first.Find(u';');
    firstLine = semicolon < 0 ? first : first.Left(semicolon);
    secondLine = semicolon < 0 ? CString() : first.Mid(semicolon + 1);
}

std::vector<CString> WrapCellText(const CString& text, int width, const std::function<int(const CString&)>& measure,
                                  int maxLines) {
    std::vector<CString> lines;
    const int length = text.GetLength();
    // With maxLines 0 or below, full() is never true and the number of lines is unbounded.
    auto full = [&] { return maxLines > 0 && static_cast<int>(lines.size()) >= maxLines; };
    for (int paragraph = 0; paragraph < length && !full();) {
        int end = paragraph;
        while (end < length && text[end] != u'\n') ++end;
        // `next` is taken before a '\r' is cut, so a "\r\n" break is stepped over whole; a text
        // that ends in a line break makes no empty line after it.
        const int next = end + 1;
        if (end > paragraph && text[end - 1] == u'\r') --end;
        // Greedy: a line takes words while its text, from its start to the word's end, fits.
        int lineStart = paragraph, lineEnd = -1;
        for (int i = paragraph; i <= end && !full();) {
            int wordStart = i;
            while (wordStart < end && text[wordStart] == u' ') ++wordStart;
            int wordEnd = wordStart;
            while (wordEnd < end && text[wordEnd] != u' ') ++wordEnd;
            if (wordEnd == wordStart && lineEnd >= 0) break;  // only blanks left
            // A line's first word is taken unmeasured, which is how a word wider than `width`
            // stands alone. E.g. "ab cd" too wide as a whole: "ab" ends the line, then "ab cd"
            // fails, so "ab" is pushed and "cd" starts the next line, the blank between them
            // dropped.
            if (lineEnd < 0 || measure(text.Mid(lineStart, wordEnd - lineStart)) <= width) {
                lineEnd = wordEnd;
            } else {
                lines.push_back(text.Mid(lineStart, lineEnd - lineStart));
                lineStart = wordStart;
                lineEnd = wordEnd;
            }
            i = wordEnd;
        }
        // An empty paragraph still yields one empty line, so blank lines between paragraphs are
        // kept.
        if (!full()) lines.push_back(lineEnd < 0 ? CString() : text.Mid(lineStart, lineEnd - lineStart));
        paragraph = next;
    }
    return lines;
}

CString InfoTipText(const CString& itemText) {
    CString tip = itemText;
    // Only one trailing tab goes, the one ReplaceColumnText writes after the last part: "a;b\tc\t"
    // becomes "a\nb\nc".
    if (!tip.IsEmpty() && tip[tip.GetLength() - 1] == u'\t') tip = tip.Left(tip.GetLength() - 1);
    tip.Replace(u';', u'\n');
    tip.Replace(u'\t', u'\n');
    return tip;
}

bool RowBeginsWith(const CString& itemText, const CString& typed) {
    CString first, second;
    // Only the first line is matched, so text after ';' and the other columns never make a row
    // match.
    SplitFirstColumn(itemText, first, second);
    return FindBoxFinds(first, typed);
}

}  // namespace mq::ui
