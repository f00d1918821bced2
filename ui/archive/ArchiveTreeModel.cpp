/*
 * Builds and updates the archive pane's tree from a copy of the result store.
 * CArchiveTreeSource::Take copies the store under its lock into plain views tagged with the
 * store's generation, and CheckFiles later records which result files exist. CArchiveTreeModel
 * fills any IArchiveTree in one of three groupings: 0 by date bucket, 1 by name, 2 by web address.
 * It then adds single runs with AddRun and answers the lookups and the Previous and Next commands.
 * CArchiveMemoryTree is an IArchiveTree whose nodes own their children, for use without a window.
 */
#include "ArchiveTreeModel.h"

#include "CommonFunctions.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "ParallelFor.h"
#include "ResStrings.h"
#include "ResultStore.h"

#include <algorithm>
#include <mutex>

namespace mq::archive {

namespace {

// Default texts for the resource strings this file loads; 230 takes the label and then the count.
const ResStringEntry kStrings[] = {
    {345, u"Today"},           {347, u"Yesterday"}, {217, u"Last week"},  {218, u"This month"}, {220, u"Older"},
    {230, u"%s;%i snapshots"}, {386, u"Name"},      {213, u"Short text"}, {210, u"Date"},       {433, u"Id"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

using Store = CResultArchivePreviewVariants;

CArchiveRunView ViewOf(const CTaskRunResult& run) {
    CArchiveRunView view;
    view.name = run.m_Info.m_strName;
    view.gtid = run.m_Info.m_strGtid;
    view.dateText = run.m_Info.m_strDate;
    // A run with an invalid date gets key 0, which sorts before every valid date in ascending
    // order.
    view.dateKey = mq::civil::IsValid(run.m_Info.m_Date) ? mq::civil::ToFileTime(run.m_Info.m_Date) : 0;
    view.deleted = run.m_bDeleted;
    view.results.reserve(run.m_Results.size());
    for (const CTaskRunResultData& result : run.m_Results) {
        CArchiveResultView r;
        r.name = result.m_strName;
        r.param = result.m_strParam;
        r.shortText = result.m_strShortText;
        r.fullPath = result.m_strFullPath;
        r.type = result.m_nType;
        r.deleted = result.m_bDeleted;
        view.results.push_back(std::move(r));
    }
    return view;
}

// An empty path counts as missing without a disk lookup.
bool FileThere(const CString& path) { return !path.IsEmpty() && mq::fs::IsRegularFile(path.ToUtf8()); }

// The run's label with the number of its result nodes (string 230).
CString RunText(const CString& label, int count) { return CString::Formatted(LoadResString(230), label, count); }

// Split a reference into its run index and its result index through the store's own decoding.
int32_t SnapshotOf(int64_t reference) { return Store::ReferenceSnapshot(reference); }
int32_t ResultOf(int64_t reference) { return Store::ReferenceResult(reference); }

}  // namespace

// Types 2 and 4 get their own images; every other type gets the generic result image.
int ResultImage(int32_t type) { return type == 2 ? kImageHtmlResult : type == 4 ? kImageElementResult : kImageResult; }

// ---- the copy of the store

CArchiveTreeSource CArchiveTreeSource::Take(const CResultArchivePreviewVariants& store) {
    CArchiveTreeSource source;
    std::lock_guard lock(store.GetLock());
    // The generation is read under the same lock as the content, so the copy and its tag always
    // match.
    source.generation = store.GetGeneration();
    // The store only reads while its lock is held here: the runs are copied on the machine's cores.
    source.runs.resize(store.m_Snapshots.size());
    // Each index fills only its own slot, so the parallel copy writes no shared element; the lock
    // is held until every slot is done.
    mq::ForEachIndex(source.runs.size(), [&](size_t i) { source.runs[i] = ViewOf(store.m_Snapshots[i]); });
    // The five date buckets, in the order Build numbers them: 0 is today and 4 is older.
    source.buckets = {store.m_Today, store.m_Yesterday, store.m_ThisWeek, store.m_ThisMonth, store.m_Older};
    source.byName.assign(store.m_ByName.begin(), store.m_ByName.end());
    source.byAddress.assign(store.m_ByAddress.begin(), store.m_ByAddress.end());
    return source;
}

// Copies one run under the lock and checks its files only after releasing it; false for an index
// the store does not hold.
bool CArchiveTreeSource::TakeRun(const CResultArchivePreviewVariants& store, int32_t index, CArchiveRunView& run,
                                 uint64_t& generation) {
    {
        std::lock_guard lock(store.GetLock());
        if (index < 0 || static_cast<std::size_t>(index) >= store.m_Snapshots.size()) return false;
        run = ViewOf(store.m_Snapshots[static_cast<std::size_t>(index)]);
        generation = store.GetGeneration();
    }
    CheckRunFiles(run);
    return true;
}

// Asks the file system once per result; the callers here run it outside the store's lock.
void CheckRunFiles(CArchiveRunView& run) {
    for (CArchiveResultView& result : run.results) result.exists = FileThere(result.fullPath);
}

void CArchiveTreeSource::CheckFiles() {
    mq::ForEachIndex(runs.size(), [this](size_t i) { CheckRunFiles(runs[i]); });
}

const CArchiveRunView* CArchiveTreeSource::Run(int64_t reference) const {
    const int32_t index = SnapshotOf(reference);
    // Negative data belongs to group and run nodes and must not be decoded into an index.
    if (reference < 0 || index < 0 || static_cast<std::size_t>(index) >= runs.size()) return nullptr;
    return &runs[static_cast<std::size_t>(index)];
}

const CArchiveResultView* CArchiveTreeSource::Result(int64_t reference) const {
    const CArchiveRunView* run = Run(reference);
    const int32_t result = ResultOf(reference);
    if (!run || result < 0 || static_cast<std::size_t>(result) >= run->results.size()) return nullptr;
    return &run->results[static_cast<std::size_t>(result)];
}

// ---- walking a tree

ArchiveItem IArchiveTree::Neighbour(ArchiveItem item) const {
    // Prefers the next sibling, then the previous one, then the parent; the Remove command uses it
    // to choose the next selection.
    if (!item) return nullptr;
    if (ArchiveItem next = NextSibling(item)) return next;
    if (ArchiveItem prev = PrevSibling(item)) return prev;
    return Parent(item);
}

ArchiveItem IArchiveTree::NextInOrder(ArchiveItem item) const {
    // Pre-order step: a null start gives the first root; otherwise the first child, else the next
    // sibling of the nearest ancestor that has one.
    if (!item) return FirstChild(nullptr);
    if (ArchiveItem child = FirstChild(item)) return child;
    for (ArchiveItem node = item; node; node = Parent(node)) {
        if (ArchiveItem next = NextSibling(node)) return next;
    }
    return nullptr;
}

ArchiveItem IArchiveTree::PrevInOrder(ArchiveItem item) const {
    if (!item) return nullptr;
    // Example: if the previous sibling has children a and b, and b has a child c, the step back
    // lands on c; with no previous sibling it lands on the parent.
    ArchiveItem prev = PrevSibling(item);
    if (!prev) return Parent(item);
    // The deepest last descendant of the previous sibling.
    for (ArchiveItem last = LastChild(prev); last; last = LastChild(prev)) prev = last;
    return prev;
}

// ---- the in-memory tree

void CArchiveMemoryTree::Clear() {
    // The roots own every node, so clearing them frees the whole tree.
    m_Roots.clear();
    m_pSelected = nullptr;
    m_nCount = 0;
}

ArchiveItem CArchiveMemoryTree::Insert(ArchiveItem parent, bool first, const CArchiveNodeFields& fields) {
    // A null parent inserts a root; first puts the node before its siblings, otherwise after them.
    auto* owner = static_cast<Node*>(parent);
    auto node = std::make_unique<Node>();
    node->fields = fields;
    node->parent = owner;
    auto& siblings = owner ? owner->children : m_Roots;
    Node* raw = node.get();
    siblings.insert(first ? siblings.begin() : siblings.end(), std::move(node));
    ++m_nCount;
    // The pointer stays valid while the node is owned, because moving the unique_ptr does not move
    // the node.
    return raw;
}

bool CArchiveMemoryTree::Holds(const Node* node, const Node* wanted) const {
    if (node == wanted) return true;
    for (const auto& child : node->children)
        if (Holds(child.get(), wanted)) return true;
    return false;
}

void CArchiveMemoryTree::Delete(ArchiveItem item) {
    auto* node = static_cast<Node*>(item);
    if (!node) return;
    // The selection is cleared when it lies in the removed subtree, so it never points at a freed
    // node.
    if (m_pSelected && Holds(node, static_cast<const Node*>(m_pSelected))) m_pSelected = nullptr;
    auto& siblings = Siblings(node);
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == node; });
    // Erasing the owning pointer frees the node together with all its descendants.
    if (it != siblings.end()) siblings.erase(it);
}

void CArchiveMemoryTree::SetFirstColumnText(ArchiveItem item, const CString& text) {
    if (item) static_cast<Node*>(item)->fields.text = text;
}

void CArchiveMemoryTree::Expand(ArchiveItem item) {
    if (item) static_cast<Node*>(item)->expanded = true;
}

ArchiveItem CArchiveMemoryTree::Parent(ArchiveItem item) const { return item ? NodeOf(item)->parent : nullptr; }

ArchiveItem CArchiveMemoryTree::FirstChild(ArchiveItem item) const {
    const auto& children = item ? NodeOf(item)->children : m_Roots;
    return children.empty() ? nullptr : children.front().get();
}

ArchiveItem CArchiveMemoryTree::LastChild(ArchiveItem item) const {
    const auto& children = item ? NodeOf(item)->children : m_Roots;
    return children.empty() ? nullptr : children.back().get();
}

ArchiveItem CArchiveMemoryTree::NextSibling(ArchiveItem item) const {
    if (!item) return nullptr;
    const auto& siblings = Siblings(NodeOf(item));
    // A linear search of the sibling list; walking all siblings this way takes time quadratic in
    // their number.
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].get() == item) return siblings[i + 1].get();
    return nullptr;
}

ArchiveItem CArchiveMemoryTree::PrevSibling(ArchiveItem item) const {
    if (!item) return nullptr;
    const auto& siblings = Siblings(NodeOf(item));
    for (std::size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == item) return siblings[i - 1].get();
    return nullptr;
}

// A null item reads as a group node, which the Previous and Next searches skip.
int64_t CArchiveMemoryTree::Data(ArchiveItem item) const { return item ? NodeOf(item)->fields.data : kGroupNode; }

CString CArchiveMemoryTree::FirstColumnText(ArchiveItem item) const {
    return item ? NodeOf(item)->fields.text : CString();
}

// ---- orders

bool CArchiveTreeModel::CompareRuns(int64_t a, int64_t b, int grouping, int direction) const {
    // Runs the store no longer holds compare as equal, so the stable sort keeps them where they
    // were.
    const CArchiveRunView* runA = m_Source.Run(a);
    const CArchiveRunView* runB = m_Source.Run(b);
    if (!runA || !runB) return false;
    // Grouping 0 sorts descending unless direction is 0; groupings 1 to 3 sort descending only
    // when direction is 1; any other grouping compares everything as equal.
    bool descending = false;
    if (grouping == 0)
        descending = direction != 0;
    else if (grouping >= 1 && grouping <= 3)
        descending = direction == 1;
    else
        return false;
    // By the parsed date, then by the order the runs were read.
    const std::pair<uint64_t, int32_t> keyA{runA->dateKey, SnapshotOf(a)};
    const std::pair<uint64_t, int32_t> keyB{runB->dateKey, SnapshotOf(b)};
    // Equal dates fall back to the run index, so runs with the same date keep a fixed order in
    // either direction.
    return descending ? keyB < keyA : keyA < keyB;
}

bool CArchiveTreeModel::CompareKeys(const CString& a, const CString& b, int grouping, int direction) {
    if (grouping < 1 || grouping > 3) return false;
    // Direction 1 sorts keys ascending without regard to case, any other direction descending:
    // with direction 0, "b" comes before "a".
    return direction == 1 ? b.CompareNoCase(a) > 0 : a.CompareNoCase(b) > 0;
}

template <typename Ref>
std::vector<Ref> CArchiveTreeModel::Sorted(const std::vector<Ref>& refs, int grouping, int direction) const {
    // The sort runs on a copy; the references the source holds keep their order.
    std::vector<Ref> sorted(refs);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](Ref a, Ref b) { return CompareRuns(a, b, grouping, direction); });
    return sorted;
}

// ---- building

ArchiveItem CArchiveTreeModel::InsertRunItem(IArchiveTree& tree, ArchiveItem parent, int64_t reference, int grouping,
                                             int direction, bool newRunPlacement) {
    const CArchiveRunView* run = m_Source.Run(reference);
    if (!run) return nullptr;
    // Only a newly added run with direction 1 goes to the front; Build always appends at the end.
    const bool first = newRunPlacement && direction == 1;
    const int32_t index = SnapshotOf(reference);

    if (grouping == 0 || grouping == 1) {
        const CString& label = grouping == 0 ? run->name : run->dateText;
        CArchiveNodeFields fields;
        // The label first gets the full result count and is rewritten after the loop with the
        // number of nodes actually inserted: 5 results with 2 missing files end as 3.
        fields.text = RunText(label, static_cast<int>(run->results.size()));
        fields.image = grouping == 0 ? kImageRunOrGroup : kImageNameRun;
        fields.data = kRunNode;
        fields.date = run->dateText;
        if (grouping == 0) fields.id = run->gtid;
        ArchiveItem runNode = tree.Insert(parent, first, fields);
        if (!runNode) return nullptr;
        ArchiveItem firstResult = nullptr;
        int count = 0;
        for (std::size_t i = 0; i < run->results.size(); ++i) {
            const CArchiveResultView& result = run->results[i];
            // Results whose file is missing or that are flagged removed get no node.
            if (!result.exists || result.deleted) continue;
            CArchiveNodeFields child;
            child.text = result.name + u";" + result.param;
            child.image = ResultImage(result.type);
            // The child's data encodes the run index and the result index, which Run and Result
            // decode again.
            child.data = Store::MakeResultReference(index, static_cast<int32_t>(i));
            child.shortText = result.shortText;
            child.date = run->dateText;
            ArchiveItem node = tree.Insert(runNode, false, child);
            if (!node) continue;
            ++count;
            if (!firstResult) firstResult = node;
        }
        tree.SetFirstColumnText(runNode, RunText(label, count));
        // Returns the first result node, or null when the run node was inserted without any result
        // under it.
        return firstResult;
    }
    if (grouping == 2) {
        const CArchiveResultView* result = m_Source.Result(reference);
        if (!result) return nullptr;
        CArchiveNodeFields fields;
        // By address each result is a leaf directly under its address node, labelled with the date
        // and the result's name.
        fields.text = run->dateText + u";" + result->name;
        fields.image = ResultImage(result->type);
        fields.data = reference;
        fields.date = run->dateText;
        fields.id = run->gtid;
        fields.shortText = result->shortText;
        return tree.Insert(parent, first, fields);
    }
    return nullptr;
}

ArchiveItem CArchiveTreeModel::Build(IArchiveTree& tree, int grouping, int direction) {
    tree.Clear();
    m_pToday = nullptr;
    ArchiveItem firstResult = nullptr;
    // Keeps the first result node of the whole build, which Build returns.
    auto remember = [&](ArchiveItem node) {
        if (!firstResult) firstResult = node;
    };
    // A run is listed under a date or a name only while it stands and its first file is there.
    auto listed = [&](int64_t reference) {
        const CArchiveRunView* run = m_Source.Run(reference);
        return run && !run->deleted && !run->results.empty() && run->results.front().exists;
    };

    if (grouping == 0) {
        tree.SetBoldRoots(true);
        static const int kBucketText[5] = {345, 347, 217, 218, 220};
        std::vector<int> order;
        // Direction 1 lists Today first and direction 0 lists Older first; any other direction
        // builds no bucket nodes.
        if (direction == 1)
            order = {0, 1, 2, 3, 4};
        else if (direction == 0)
            order = {4, 3, 2, 1, 0};
        for (int bucket : order) {
            CArchiveNodeFields fields;
            fields.text = LoadResString(static_cast<unsigned>(kBucketText[bucket]));
            fields.image = kImageDateGroup;
            fields.data = kGroupNode;
            ArchiveItem node = tree.Insert(nullptr, false, fields);
            if (!node) continue;
            // Today's node is kept for AddRun, which files every new run there.
            if (bucket == 0) m_pToday = node;
            // The runs within a bucket are sorted by date; runs that are not listed get no node.
            for (int32_t index : Sorted(m_Source.buckets[static_cast<std::size_t>(bucket)], 0, direction)) {
                if (listed(index)) remember(InsertRunItem(tree, node, index, 0, direction, false));
            }
        }
        if (m_pToday) tree.Expand(m_pToday);
    } else if (grouping == 1) {
        tree.SetBoldRoots(true);
        // Names are sorted through an array of indices, so the name pairs themselves stay where
        // they are.
        std::vector<std::size_t> keys(m_Source.byName.size());
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i;
        std::stable_sort(keys.begin(), keys.end(), [&](std::size_t a, std::size_t b) {
            return CompareKeys(m_Source.byName[a].first, m_Source.byName[b].first, 1, direction);
        });
        for (std::size_t key : keys) {
            const std::vector<int32_t> runs = Sorted(m_Source.byName[key].second, 1, direction);
            if (runs.empty()) continue;
            const CArchiveRunView* head = m_Source.Run(runs.front());
            // A name gets no group node when the first run in its sorted order is unknown or
            // flagged removed.
            if (!head || head->deleted) continue;
            CArchiveNodeFields fields;
            fields.text = head->name;
            fields.image = kImageRunOrGroup;
            fields.data = kGroupNode;
            fields.id = head->gtid;
            ArchiveItem node = tree.Insert(nullptr, false, fields);
            if (!node) continue;
            for (int32_t index : runs) {
                if (listed(index)) remember(InsertRunItem(tree, node, index, 1, direction, false));
            }
        }
    } else if (grouping == 2) {
        tree.SetBoldRoots(false);
        std::vector<std::size_t> keys(m_Source.byAddress.size());
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i;
        std::stable_sort(keys.begin(), keys.end(), [&](std::size_t a, std::size_t b) {
            return CompareKeys(m_Source.byAddress[a].first, m_Source.byAddress[b].first, 2, direction);
        });
        for (std::size_t key : keys) {
            CArchiveNodeFields fields;
            fields.text = m_Source.byAddress[key].first;
            fields.image = kImageRunOrGroup;
            fields.data = kRunNode;
            ArchiveItem node = tree.Insert(nullptr, false, fields);
            if (!node) continue;
            bool any = false;
            for (int64_t reference : Sorted(m_Source.byAddress[key].second, 2, direction)) {
                const CArchiveRunView* run = m_Source.Run(reference);
                const CArchiveResultView* result = m_Source.Result(reference);
                // Each reference here names one result; unknown, removed or missing ones are
                // skipped.
                if (!run || !result || run->deleted || result->deleted || !result->exists) continue;
                if (ArchiveItem inserted = InsertRunItem(tree, node, reference, 2, direction, false)) {
                    remember(inserted);
                    any = true;
                }
            }
            // An address whose results were all skipped loses its node again.
            if (!any) tree.Delete(node);
        }
    }
    return firstResult;
}

bool CArchiveTreeModel::AddRun(IArchiveTree& tree, int32_t index, CArchiveRunView run, int grouping, int direction,
                               bool newRunPlacement) {
    // A negative index is rejected before any use as a size.
    if (index < 0) return false;
    // A run the tree was built with, or added before, is there already (a run reported twice,
    // or filed before the rebuild that followed it).
    if (static_cast<std::size_t>(index) < m_Source.runs.size() &&
        !m_Source.runs[static_cast<std::size_t>(index)].results.empty())
        return false;
    // The views grow to cover the index; the slots in between stay empty runs, which the check
    // above counts as not yet added.
    if (static_cast<std::size_t>(index) >= m_Source.runs.size())
        m_Source.runs.resize(static_cast<std::size_t>(index) + 1);
    m_Source.runs[static_cast<std::size_t>(index)] = std::move(run);
    const CArchiveRunView& added = m_Source.runs[static_cast<std::size_t>(index)];

    // The selection is remembered and set again once the insertions below are done.
    const ArchiveItem selected = tree.Selected();
    bool inserted = false;
    // Without a Today node, as when Build got a direction other than 0 or 1, the run is not
    // inserted.
    if (grouping == 0) {
        // A new run is today's, whatever its date says.
        if (m_pToday) inserted = InsertRunItem(tree, m_pToday, index, 0, direction, newRunPlacement) != nullptr;
    } else if (grouping == 1) {
        ArchiveItem vigilet = nullptr;
        // The name node is found by its trimmed text compared without case; when none matches, a
        // new one is appended.
        for (ArchiveItem node = tree.FirstChild(nullptr); node; node = tree.NextSibling(node)) {
            CString text = tree.FirstColumnText(node);
            text.Trim();
            if (text.CompareNoCase(added.name) == 0) {
                vigilet = node;
                break;
            }
        }
        if (!vigilet) {
            CArchiveNodeFields fields;
            fields.text = added.name;
            fields.image = kImageRunOrGroup;
            fields.data = kGroupNode;
            fields.id = added.gtid;
            vigilet = tree.Insert(nullptr, false, fields);
        }
        if (vigilet) inserted = InsertRunItem(tree, vigilet, index, 1, direction, newRunPlacement) != nullptr;
    } else if (grouping == 2) {
        // Each top node is matched with the first result whose address equals its trimmed text;
        // the walk stops once as many nodes as results have matched.
        const std::size_t total = added.results.size();
        std::size_t matched = 0;
        for (ArchiveItem node = tree.FirstChild(nullptr); node && matched < total; node = tree.NextSibling(node)) {
            CString text = tree.FirstColumnText(node);
            text.Trim();
            for (std::size_t j = 0; j < total; ++j) {
                if (text.CompareNoCase(added.results[j].param) != 0) continue;
                const int64_t reference = Store::MakeResultReference(index, static_cast<int32_t>(j));
                if (InsertRunItem(tree, node, reference, 2, direction, newRunPlacement)) inserted = true;
                ++matched;
                break;
            }
        }
        // Only when no result matched any address node is one new node made for each result.
        if (matched == 0) {
            for (std::size_t j = 0; j < total; ++j) {
                CArchiveNodeFields fields;
                fields.text = added.results[j].param;
                fields.image = kImageRunOrGroup;
                fields.data = kRunNode;
                ArchiveItem node = tree.Insert(nullptr, false, fields);
                const int64_t reference = Store::MakeResultReference(index, static_cast<int32_t>(j));
                if (node && InsertRunItem(tree, node, reference, 2, direction, newRunPlacement)) inserted = true;
            }
        }
    }
    if (selected) tree.Select(selected);
    return inserted;
}

// Searches the third level, results under runs under top nodes, and returns the first result of
// the run with that id, compared without case; an empty id finds nothing.
ArchiveItem CArchiveTreeModel::FindVigiletNode(const IArchiveTree& tree, const CString& gtid) const {
    if (gtid.IsEmpty()) return nullptr;
    for (ArchiveItem top = tree.FirstChild(nullptr); top; top = tree.NextSibling(top)) {
        for (ArchiveItem child = tree.FirstChild(top); child; child = tree.NextSibling(child)) {
            for (ArchiveItem leaf = tree.FirstChild(child); leaf; leaf = tree.NextSibling(leaf)) {
                const int64_t data = tree.Data(leaf);
                if (data < 0) continue;
                const CArchiveRunView* run = m_Source.Run(data);
                if (run && run->gtid.CompareNoCase(gtid) == 0) return leaf;
            }
        }
    }
    return nullptr;
}

namespace {

// The start of Previous and Next: the selection, else the first top-level node.
ArchiveItem NavigationStart(const IArchiveTree& tree) {
    if (ArchiveItem selected = tree.Selected()) return selected;
    return tree.FirstChild(nullptr);
}

}  // namespace

// Walks backward in pre-order from the selection, or from the first root, to the nearest node with
// non-negative data, which is a result node.
ArchiveItem CArchiveTreeModel::PreviousResult(const IArchiveTree& tree) {
    ArchiveItem start = NavigationStart(tree);
    for (ArchiveItem node = tree.PrevInOrder(start); node; node = tree.PrevInOrder(node))
        if (tree.Data(node) >= 0) return node;
    return nullptr;
}

ArchiveItem CArchiveTreeModel::NextResult(const IArchiveTree& tree) {
    ArchiveItem start = NavigationStart(tree);
    if (!start) return nullptr;
    // Without a selection the first top-level node is the start; it may be a result itself.
    if (!tree.Selected() && tree.Data(start) >= 0) return start;
    // With a selection the search starts after it, so the selected result itself is never
    // returned.
    for (ArchiveItem node = tree.NextInOrder(start); node; node = tree.NextInOrder(node))
        if (tree.Data(node) >= 0) return node;
    return nullptr;
}

}  // namespace mq::archive
