/*
 * Carries out the Remove command on the selected tree node. RemoveSelectedSnapshots works out what
 * the node stands for and drives a CRemover. For each item the remover sets the store's deleted
 * flag under the store's lock, deletes the file or folder through RemoveResultFile or
 * RemoveRunFolder outside that lock, and clears the flag again on failure. Every store access
 * first checks that the store's generation still equals the one the tree was built from. Indices
 * from an outdated tree therefore never touch replaced content.
 */
#include "ArchiveRemoval.h"

#include "ArchiveFiles.h"
#include "ResultStore.h"

#include <mutex>
#include <set>

namespace mq::archive {

namespace {

using Store = CResultArchivePreviewVariants;

// Holds the store, the tree's generation and the archive path for one Remove command, and collects
// the runs whose results it removed.
class CRemover {
public:
    CRemover(Store& store, uint64_t generation, const std::string& archiveFolder)
        : m_Store(store), m_nGeneration(generation), m_strArchive(archiveFolder) {}

    // Deletes one result page; true when it is gone (also when it was gone already).
    bool RemoveResult(int64_t reference) {
        std::string folder, file;
        // Flag sets the deleted mark before the file is touched and reads the folder and file
        // names under the same lock.
        if (!Flag(reference, true, &folder, &file)) return false;
        const ERemoveResult result = RemoveResultFile(m_strArchive, folder, file);
        // kMissing counts as success because the page is gone either way; the run is noted so that
        // FlagEmptiedRuns can check it.
        if (result == ERemoveResult::kRemoved || result == ERemoveResult::kMissing) {
            m_Touched.insert(Store::ReferenceSnapshot(reference));
            return true;
        }
        // The deletion failed or was refused, so the mark is taken back.
        Flag(reference, false, nullptr, nullptr);
        return false;
    }

    // Deletes the folder of the run of `reference`; true when it is gone.
    bool RemoveFolder(int64_t reference) {
        const int32_t index = Store::ReferenceSnapshot(reference);
        std::string folder;
        {
            std::lock_guard lock(m_Store.GetLock());
            CTaskRunResult* run = Run(index);
            if (!run) return false;
            folder = run->m_Info.m_strFolder.ToUtf8();
            // The run is flagged under the lock before its folder is deleted outside it.
            run->m_bDeleted = true;
        }
        const ERemoveResult result = RemoveRunFolder(m_strArchive, folder);
        if (result == ERemoveResult::kRemoved || result == ERemoveResult::kMissing) return true;
        // The lock is taken again and the run looked up anew; if the store was replaced meanwhile,
        // Run returns null and nothing is unflagged.
        std::lock_guard lock(m_Store.GetLock());
        if (CTaskRunResult* run = Run(index)) run->m_bDeleted = false;
        return false;
    }

    // Flags the runs whose results are all removed (the grouping by web address).
    void FlagEmptiedRuns() {
        std::lock_guard lock(m_Store.GetLock());
        for (int32_t index : m_Touched) {
            CTaskRunResult* run = Run(index);
            if (!run) continue;
            bool left = false;
            // A run is flagged only when none of its results is left standing, which includes a
            // run with no results at all.
            for (const CTaskRunResultData& result : run->m_Results) left = left || !result.m_bDeleted;
            if (!left) run->m_bDeleted = true;
        }
    }

private:
    // Under the lock: the run, when the store still holds the content the tree was built from.
    CTaskRunResult* Run(int32_t index) {
        // Once the generation has changed, every lookup fails; otherwise the index is checked
        // against the current snapshot count.
        if (m_Store.GetGeneration() != m_nGeneration || index < 0 ||
            static_cast<std::size_t>(index) >= m_Store.m_Snapshots.size())
            return nullptr;
        return &m_Store.m_Snapshots[static_cast<std::size_t>(index)];
    }

    // Used both to set and to clear the mark; folder and file are filled in only when non-null.
    bool Flag(int64_t reference, bool deleted, std::string* folder, std::string* file) {
        std::lock_guard lock(m_Store.GetLock());
        CTaskRunResult* run = Run(Store::ReferenceSnapshot(reference));
        const int32_t i = Store::ReferenceResult(reference);
        if (!run || i < 0 || static_cast<std::size_t>(i) >= run->m_Results.size()) return false;
        CTaskRunResultData& result = run->m_Results[static_cast<std::size_t>(i)];
        result.m_bDeleted = deleted;
        if (folder) *folder = run->m_Info.m_strFolder.ToUtf8();
        if (file) *file = result.m_strFileName.ToUtf8();
        return true;
    }

    Store& m_Store;
    uint64_t m_nGeneration;
    std::string m_strArchive;
    // Run indices whose results were removed, each held once by the set.
    std::set<int32_t> m_Touched;
};

}  // namespace

CRemoveOutcome RemoveSelectedSnapshots(IArchiveTree& tree, Store& store, uint64_t generation,
                                       const std::string& archiveFolder, int grouping) {
    CRemoveOutcome outcome;
    ArchiveItem item = tree.Selected();
    // With no selection, or a store rebuilt since, the outcome reports no removal and selects
    // nothing.
    if (!item || store.GetGeneration() != generation) return outcome;
    const int64_t data = tree.Data(item);
    if (data == kGroupNode) return outcome;
    // The neighbour is taken before any deletion, while the node is still linked into the tree.
    outcome.select = tree.Neighbour(item);
    ArchiveItem parent = tree.Parent(item);
    CRemover remover(store, generation, archiveFolder);
    const bool byAddress = grouping == 2;

    if (data == kRunNode) {
        // A run node (by date, by name) or an address node (by web address).
        int64_t last = -1;
        bool all = true, any = false;
        // The next sibling is read before the child may be deleted.
        for (ArchiveItem child = tree.FirstChild(item); child;) {
            ArchiveItem next = tree.NextSibling(child);
            const int64_t reference = tree.Data(child);
            // Children with negative data are not results; they are skipped and make the removal
            // count as incomplete.
            if (reference >= 0 && remover.RemoveResult(reference)) {
                tree.Delete(child);
                last = reference;
                any = true;
            } else {
                all = false;
            }
            child = next;
        }
        // By address the node goes only when every child went. By date or name the run folder is
        // removed as soon as any child went, found through the last removed reference. Example:
        // with three children of which two are removed, the address node stays with one child,
        // while by date the whole folder is deleted.
        if (byAddress) {
            remover.FlagEmptiedRuns();
            if (any && all) tree.Delete(item);
            outcome.removed = any && all;
        } else if (any && remover.RemoveFolder(last)) {
            tree.Delete(item);
            outcome.removed = true;
        }
        // A node that still has children stays selected.
        if (!outcome.removed && tree.FirstChild(item)) outcome.select = item;
    } else {
        outcome.removed = remover.RemoveResult(data);
        if (outcome.removed) tree.Delete(item);
        if (byAddress) remover.FlagEmptiedRuns();
        // The last result of its run (by date, by name) or of its address took its parent along.
        if (outcome.removed && parent && !tree.FirstChild(parent)) {
            // The emptied parent is about to go, so the selection moves to the parent's neighbour.
            outcome.select = tree.Neighbour(parent);
            if (byAddress) {
                tree.Delete(parent);
            } else if (remover.RemoveFolder(data)) {
                tree.Delete(parent);
            } else {
                outcome.removed = false;
            }
        }
    }
    return outcome;
}

}  // namespace mq::archive
