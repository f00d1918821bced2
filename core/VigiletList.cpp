// The vigilet list: the list file "vigilet_list.xml", the refresh of one entry after its file
// was written, row lookups and the editor's copy of the list.
#include "TaskBase.h"

#include "FileSystem.h"
#include "MovedPaths.h"
#include "ParallelFor.h"
#include "VigiletIo.h"
#include "XmlTree.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// A list of ten thousand vigilets is well below a megabyte per thousand.
constexpr uint64_t kMaxListFileBytes = 256ull << 20;

// Something inside the vigilets folder (links resolved), else empty.
CString FileInsideFolder(const CString& vigiletsFolder, const CString& name) {
    const CString joined = vigiletsFolder + name;
    const std::string file = joined.ToUtf8();
    if (mq::fs::IsMissing(file) || !mq::fs::IsInside(vigiletsFolder.ToUtf8(), file)) return CString();
    return joined;
}

// The file of a list element: an absolute path as stored, else a path relative to the vigilets
// folder that stays inside it, else, for a path written on Windows (a list brought over from
// there), the file of its name directly in the vigilets folder. Empty when none names anything.
// What is there need not be a readable file (a FIFO, a path too long for the system): its entry
// stays, with the reason, as for a file that cannot be read.
CString ResolveListedPath(const CString& stored, const CString& vigiletsFolder) {
    if (stored.IsEmpty()) return CString();
    if (stored[0] == u'/' && !mq::fs::IsMissing(stored.ToUtf8())) return stored;
    if (stored.GetLength() <= 2 || vigiletsFolder.IsEmpty()) return CString();
    if (const CString joined = FileInsideFolder(vigiletsFolder, stored); !joined.IsEmpty()) return joined;
    if (!mq::IsWindowsFormPath(stored)) return CString();
    const CString name = mq::LastPathComponent(stored);
    if (name.IsEmpty() || name == u"." || name == u"..") return CString();
    return FileInsideFolder(vigiletsFolder, name);
}

// The file a path names, as the system knows it (links followed): two spellings of one file, or
// a link and its target, give the same. None when nothing is there.
using FileIdentity = std::pair<dev_t, ino_t>;
std::optional<FileIdentity> IdentityOf(const CString& path) {
    struct stat st {};
    if (path.IsEmpty() || ::stat(path.ToUtf8().c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// A saved run state that only a live run can hold reads as idle, so that a vigilet saved while it
// ran is not stuck after a crash. "Vigilet disabled" stays.
int StateFromList(const CString& text) {
    const int state = CTaskBase::StateFromText(text);
    return state == VIGILET_STATE_DISABLED ? state : VIGILET_STATE_NONE;
}

// What became of a list element: its file not found (or not where it may be), listed before,
// unreadable, or read.
enum class EntryLoad { Unlisted, Duplicate, Unreadable, Current, OtherVersion };

// Keeps an entry whose file could not be read: why, for the list's row and the user, and its
// file's name in place of the name its Global parameters would have given.
EntryLoad Unreadable(CTaskListEntry& entry, const CString& why) {
    entry.m_strFileProblem = why.IsEmpty() ? CString(u"it cannot be read") : why;
    entry.m_strName = mq::LastPathComponent(entry.m_strPath);
    return EntryLoad::Unreadable;
}

// Reads the entry's vigilet file into its items and fills the entry from its Global parameters.
EntryLoad LoadEntryFile(CTaskListEntry& entry) {
    try {
        bool versionDiffers = false;
        if (!CTaskBase::LoadVigiletFile(entry.m_strPath, entry.m_Items, nullptr, &versionDiffers))
            return Unreadable(entry, CTaskBase::VigiletFileProblem(entry.m_strPath));
        if (versionDiffers) {
            entry.m_nState = VIGILET_STATE_DISABLED;
            entry.m_strState = CTaskBase::StateToText(VIGILET_STATE_DISABLED);
        }
        if (const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, entry.m_Items))
            entry.FillFromGlobalParameters(*global);
        return versionDiffers ? EntryLoad::OtherVersion : EntryLoad::Current;
    } catch (const std::exception&) {
        entry.m_Items.RemoveAll();
        return Unreadable(entry, u"there was not enough memory to read it");
    }
}

// A copy of the entry without its items.
CTaskListEntry CopyWithoutItems(CTaskListEntry& entry) {
    CTaskDataMap items;
    items.Swap(entry.m_Items);
    CTaskListEntry copy = entry;
    entry.m_Items.Swap(items);
    return copy;
}

// Gives `target` the fields of `source` and moves its items over (`source` is left without).
void MoveEntry(CTaskListEntry& target, CTaskListEntry& source) {
    CTaskDataMap items;
    items.Swap(source.m_Items);
    target = source;
    target.m_Items.Swap(items);
}

struct ListRecord {
    CString path, status, nextRun, lastRun, lastRunStatus;
    int resultCount = 0;
};

}  // namespace

std::unique_lock<std::mutex> CTaskBase::LockList() const { return std::unique_lock<std::mutex>(*m_pListLock); }

bool CTaskBase::LoadVigiletList(const CString& listPath, const CString& vigiletsFolder,
                                std::vector<CString>* otherVersionPaths, std::vector<CString>* droppedPaths,
                                std::vector<CString>* duplicatePaths, std::vector<CString>* unreadablePaths) {
    ClearVigiletList();

    // Without its folder (a disk not mounted, a documents folder moved away) every entry would
    // look missing: the list is not read, so that nothing of it is dropped.
    if (!vigiletsFolder.IsEmpty() && !mq::fs::IsDirectory(vigiletsFolder.ToUtf8())) return false;

    mq::XmlTree document;
    if (!mq::vigilet_io::LoadXmlTree(listPath, kMaxListFileBytes, document)) return false;

    // The list file's own fields first, an entry per element.
    const CString folder = mq::vigilet_io::WithSlash(vigiletsFolder);
    CTaskList pending;
    std::vector<CString> stored;
    for (const mq::XmlTree::Element* element = document.FirstChild(*document.Root(), "Task"); element;
         element = document.NextSibling(*element, "Task")) {
        CTaskListEntry entry;
        stored.push_back(document.Text(*element, "path"));
        entry.m_nState = StateFromList(document.Text(*element, "status"));
        entry.m_strState = StateToText(static_cast<unsigned>(entry.m_nState));
        entry.m_strNextRun = document.Text(*element, "nextrun");
        entry.m_strLastRun = document.Text(*element, "lastrun");
        entry.m_strLastRunStatus = document.Text(*element, "lastrun_status");
        entry.m_nLastRunStatus = LastRunStatusFromText(entry.m_strLastRunStatus);
        entry.m_strResultCount = document.Text(*element, "result_count");
        entry.m_nResultCount = TextToInt(entry.m_strResultCount);
        pending.push_back(std::move(entry));
    }

    // Then the files they name, found and read on the machine's cores: each entry is touched by
    // one thread.
    std::vector<EntryLoad> outcome(pending.size(), EntryLoad::Unlisted);
    std::vector<std::optional<FileIdentity>> identity(pending.size());
    mq::ForEachIndex(pending.size(), [&](size_t i) {
        pending[i].m_strPath = ResolveListedPath(stored[i], folder);
        if (pending[i].m_strPath.IsEmpty()) return;
        identity[i] = IdentityOf(pending[i].m_strPath);
        outcome[i] = LoadEntryFile(pending[i]);
    });

    // One entry per file, however its path is written: two entries would run the same vigilet
    // twice at once. The first entry stays. A file that is there but cannot be read keeps its
    // entry (its runs so far are the user's): it does not run until it reads again.
    std::unordered_set<std::u16string> listed;
    std::set<FileIdentity> listedFiles;
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (outcome[i] == EntryLoad::Unlisted) {
            if (droppedPaths) droppedPaths->push_back(stored[i]);
        } else if (!listed.insert(pending[i].m_strPath.str()).second ||
                   (identity[i] && !listedFiles.insert(*identity[i]).second)) {
            outcome[i] = EntryLoad::Duplicate;
            if (duplicatePaths) duplicatePaths->push_back(stored[i]);
        } else {
            if (outcome[i] == EntryLoad::OtherVersion && otherVersionPaths)
                otherVersionPaths->push_back(pending[i].m_strPath);
            if (outcome[i] == EntryLoad::Unreadable && unreadablePaths)
                unreadablePaths->push_back(pending[i].m_strPath);
            ++kept;
        }
    }

    // The entries stay where they were read; only when some are left out are the others moved.
    CTaskList loaded;
    if (kept == pending.size()) {
        loaded = std::move(pending);
    } else {
        for (size_t i = 0; i < pending.size(); ++i)
            if (outcome[i] != EntryLoad::Unlisted && outcome[i] != EntryLoad::Duplicate)
                loaded.push_back(std::move(pending[i]));
    }
    std::vector<int> rows(loaded.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);

    auto lock = LockList();
    m_VigiletList = std::move(loaded);
    m_VisibleRows = std::move(rows);
    return true;
}

std::string CTaskBase::VigiletListText(SavedStates states) {
    std::vector<ListRecord> records;
    {
        auto lock = LockList();
        records.reserve(m_VigiletList.size());
        for (CTaskListEntry& entry : m_VigiletList) {
            if (entry.m_bDeleted) continue;
            const bool resting = states == SavedStates::Resting && entry.m_nState != VIGILET_STATE_DISABLED;
            const CString state = StateToText(static_cast<unsigned>(resting ? VIGILET_STATE_NONE : entry.m_nState));
            if (states == SavedStates::AsTheyAre) {
                entry.m_strState = state;
                entry.m_strLastRunStatus = LastRunStatusToText(entry.m_nLastRunStatus);
                entry.m_strResultCount.Format(u"%i", entry.m_nResultCount);
            }
            // The file holds finished runs only: a run under way is there once it has ended.
            CTaskListEntry::CFinishedRun finished = entry.GetFinishedRun();
            records.push_back({entry.m_strPath, state, entry.m_strNextRun, std::move(finished.m_strLastRun),
                               LastRunStatusToText(finished.m_nLastRunStatus), finished.m_nResultCount});
        }
    }

    std::string text;
    mq::XmlPrinter printer(text);
    printer.Declaration("1.0", "utf-8", "yes");
    printer.Open("TaskList");
    for (const ListRecord& record : records) {
        if (record.path.IsEmpty() || mq::fs::IsMissing(record.path.ToUtf8())) continue;
        printer.Open("Task");
        printer.Attribute("path", record.path.view());
        printer.Attribute("status", record.status.view());
        printer.Attribute("nextrun", record.nextRun.view());
        printer.Attribute("lastrun", record.lastRun.view());
        printer.Attribute("lastrun_status", record.lastRunStatus.view());
        printer.Attribute("result_count", record.resultCount);
        printer.Close();
    }
    printer.Close();
    return text;
}

bool CTaskBase::SaveVigiletList(const CString& listPath, SavedStates states) {
    if (listPath.IsEmpty()) return false;
    // One write of a list file at a time, its text taken inside: of two writers (the window's
    // thread and the one that writes after runs), the one that took its text later renames last.
    static std::mutex writeLock;
    std::lock_guard<std::mutex> guard(writeLock);
    return mq::fs::WriteFileAtomic(listPath.ToUtf8(), VigiletListText(states));
}

int CTaskBase::FindLiveEntry(const CString& path) const {
    for (size_t i = 0; i < m_VigiletList.size(); ++i) {
        if (!m_VigiletList[i].m_bDeleted && m_VigiletList[i].m_strPath == path) return static_cast<int>(i);
    }
    return -1;
}

CString CTaskBase::ListedSpelling(const CString& path) const {
    std::vector<CString> live;
    {
        auto lock = LockList();
        if (FindLiveEntry(path) >= 0) return path;
        live.reserve(m_VigiletList.size());
        for (const CTaskListEntry& entry : m_VigiletList)
            if (!entry.m_bDeleted) live.push_back(entry.m_strPath);
    }
    // The files are looked at without the lock: runs go on meanwhile.
    const std::optional<FileIdentity> file = IdentityOf(path);
    if (!file) return path;
    for (const CString& listed : live)
        if (IdentityOf(listed) == file) return listed;
    return path;
}

int CTaskBase::UpdateVigiletListEntry(const CString& path, const CTaskListEntry* entry) {
    if (entry) {
        CTaskListEntry fresh = *entry;
        fresh.m_strPath = ListedSpelling(path);
        return PutListEntry(fresh, true);
    }
    CTaskDataMap items;
    const bool read = LoadVigiletFile(path, items);
    return RefreshListEntry(path, read ? &items : nullptr);
}

int CTaskBase::RefreshListEntry(const CString& written, CTaskDataMap* items) {
    // A file listed under another spelling keeps its entry and the path it is listed by.
    const CString path = ListedSpelling(written);
    // The entries hold a vigilet's items: they are moved between entries, never copied.
    CTaskListEntry fresh;
    {
        auto lock = LockList();
        const int found = FindLiveEntry(path);
        if (found >= 0) {
            CTaskListEntry& live = m_VigiletList[static_cast<size_t>(found)];
            fresh = CopyWithoutItems(live);
            if (!items) fresh.m_Items = live.m_Items;
        }
    }
    fresh.m_strPath = path;
    if (items) {
        fresh.m_strFileProblem.Empty();
        fresh.m_Items.Swap(*items);
        if (const CTaskData* global = FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, fresh.m_Items))
            fresh.FillFromGlobalParameters(*global);
    }
    return PutListEntry(fresh, false);
}

int CTaskBase::PutListEntry(CTaskListEntry& fresh, bool given) {
    CTaskDataMap replaced;  // the old items, freed once the lock is given back
    auto lock = LockList();
    const int found = FindLiveEntry(fresh.m_strPath);
    if (found >= 0) {
        CTaskListEntry& live = m_VigiletList[static_cast<size_t>(found)];
        // The run fields of the file's own entry are live: a run may have changed them meanwhile.
        if (!given || live.IsBusy()) {
            fresh.TakeRunFieldsFrom(live);
            fresh.UpdateNextRun();
        } else {
            fresh.ResetTransientState();
        }
        replaced.Swap(live.m_Items);
        MoveEntry(live, fresh);
        return found;
    }
    fresh.ResetTransientState();  // nothing points at a new entry
    MoveEntry(m_VigiletList.emplace_back(), fresh);
    const int index = static_cast<int>(m_VigiletList.size()) - 1;
    m_VisibleRows.push_back(index);
    return index;
}

int CTaskBase::FindVisibleRow(const CString& path) const {
    auto lock = LockList();
    for (size_t row = 0; row < m_VisibleRows.size(); ++row) {
        const int index = m_VisibleRows[row];
        if (index < 0 || static_cast<size_t>(index) >= m_VigiletList.size()) continue;
        const CTaskListEntry& entry = m_VigiletList[static_cast<size_t>(index)];
        if (!entry.m_bDeleted && entry.m_strPath == path) return static_cast<int>(row);
    }
    return -1;
}

CTaskListEntry* CTaskBase::GetVigiletListEntry(int index) {
    auto lock = LockList();
    if (index < 0 || static_cast<size_t>(index) >= m_VigiletList.size()) return nullptr;
    return &m_VigiletList[static_cast<size_t>(index)];
}

int CTaskBase::GetVigiletCount() const {
    auto lock = LockList();
    return static_cast<int>(m_VigiletList.size());
}

void CTaskBase::SetVigiletList(CTaskList list, const std::vector<int>& visibleRows) {
    auto lock = LockList();
    const size_t liveCount = m_VigiletList.size();

    // The run fields of the live entries, by path: a run may have moved on since the copy was taken.
    std::unordered_map<CString, CTaskListEntry> liveByPath;
    std::unordered_map<CString, size_t> busyByPath;
    std::vector<bool> occupied(liveCount, false);
    for (size_t p = 0; p < liveCount; ++p) {
        const CTaskListEntry& live = m_VigiletList[p];
        if (live.IsBusy()) {
            // A slot or the queue points at this entry: it keeps its place and its vigilet.
            occupied[p] = true;
            busyByPath.emplace(live.m_strPath, p);
        }
        if (!live.m_bDeleted) liveByPath.emplace(live.m_strPath, live);
    }

    // Where each entry of the copy goes: onto the busy entry of its vigilet, else onto the lowest
    // place that holds no busy entry, else at the end.
    std::vector<size_t> place(list.size());
    std::vector<bool> onBusy(list.size(), false);
    for (size_t j = 0; j < list.size(); ++j) {
        const auto busy = busyByPath.find(list[j].m_strPath);
        if (busy == busyByPath.end()) continue;
        place[j] = busy->second;
        onBusy[j] = true;
        busyByPath.erase(busy);  // a path listed twice gets the busy entry once
    }
    std::vector<bool> used(occupied);
    size_t next = 0;
    for (size_t j = 0; j < list.size(); ++j) {
        if (onBusy[j]) continue;
        while (next < used.size() && used[next]) ++next;
        place[j] = next;
        if (next < used.size())
            used[next] = true;
        else
            used.push_back(true);
        ++next;
    }

    std::vector<bool> filled(used.size(), false);
    for (size_t j = 0; j < list.size(); ++j) {
        CTaskListEntry copy = std::move(list[j]);
        const auto live = liveByPath.find(copy.m_strPath);
        if (live != liveByPath.end()) {
            copy.TakeRunFieldsFrom(live->second);
            copy.UpdateNextRun();
        }
        if (!onBusy[j]) copy.ResetTransientState();
        if (place[j] < m_VigiletList.size())
            m_VigiletList[place[j]] = std::move(copy);
        else
            m_VigiletList.push_back(std::move(copy));
        filled[place[j]] = true;
    }
    // Places the copy does not fill are not destroyed: a slot or the queue may point at them.
    for (size_t p = 0; p < m_VigiletList.size(); ++p) {
        if (!filled[p]) m_VigiletList[p].m_bDeleted = true;
    }

    m_VisibleRows.clear();
    for (int row : visibleRows) {
        if (row >= 0 && static_cast<size_t>(row) < list.size()) m_VisibleRows.push_back(static_cast<int>(place[row]));
    }
}

bool CTaskBase::IsIdOfAnotherVigilet(const CString& id, const CString& path) const {
    auto lock = LockList();
    return std::any_of(m_VigiletList.begin(), m_VigiletList.end(), [&](const CTaskListEntry& entry) {
        return !entry.m_bDeleted && entry.m_strId.CompareNoCase(id) == 0 && entry.m_strPath.CompareNoCase(path) != 0;
    });
}

void CTaskBase::GetVigiletList(CTaskList& list, std::vector<int>& visibleRows) const {
    auto lock = LockList();
    list = m_VigiletList;
    visibleRows = m_VisibleRows;
}

void CTaskBase::ClearVigiletList() {
    auto lock = LockList();
    m_VigiletList.clear();
    m_VisibleRows.clear();
}
