// The program's reading of the snapshot archive into the result store. Reading never changes
// anything under the archive folder: folders that hold no usable run are skipped and left as
// they are, and the temporary folders of runs still being written are passed over.
#include "ArchiveFolders.h"
#include "Failure.h"
#include "PluginBase.h"
#include "ResultStore.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using KnownFolders = std::unordered_set<std::string>;

std::string Utf8(const CString& text) { return CCommonFunctions::ToUtf8(text); }

// A folder path without trailing separators, the form runs are filed and compared under.
std::string NormalizeFolder(const CString& folder) {
    std::string path = Utf8(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

using mq::archive::IsTempFolderName;
using mq::archive::ListRunHolders;

KnownFolders HeldFolders(const CResultArchivePreviewVariants& store) {
    std::lock_guard lock(store.GetLock());
    KnownFolders known;
    known.reserve(store.m_Snapshots.size());
    for (const CTaskRunResult& run : store.m_Snapshots) known.insert(NormalizeFolder(run.m_Info.m_strFolder));
    return known;
}

bool StoreHolds(const CResultArchivePreviewVariants& store, const std::string& folder) {
    for (const CTaskRunResult& run : store.m_Snapshots)
        if (NormalizeFolder(run.m_Info.m_strFolder) == folder) return true;
    return false;
}

// Reads a run folder's description; false when it cannot be read or lists no result.
bool ReadRun(const std::string& folder, CTaskRunResult& run) {
    const CString path = CCommonFunctions::FromUtf8(folder);
    if (!run.m_Info.LoadInfoFile(path, run.m_Results) || run.m_Results.empty()) return false;
    run.m_Info.m_strFolder = path;
    return true;
}

// Reads one run folder (normalized) and adds it to the store unless the store holds it already.
int LoadRun(const std::string& folder, CResultArchivePreviewVariants& store, const SYSTEMTIME& now) {
    if (IsTempFolderName(mq::fs::BaseName(folder)) || mq::fs::Type(folder, false) != mq::fs::EntryType::Directory)
        return -1;
    {
        std::lock_guard lock(store.GetLock());
        if (StoreHolds(store, folder)) return -1;
    }
    CTaskRunResult run;
    if (!ReadRun(folder, run)) return -1;
    std::lock_guard lock(store.GetLock());
    if (StoreHolds(store, folder)) return -1;
    return store.AddRun(std::move(run), now);
}

// The run folders of an archive read by several threads at once, and handed on in their
// listing order: a reader that takes a folder fills its slot, the caller takes the slots in
// order as they become ready.
class ParallelRunReader {
public:
    struct Slot {
        std::string folder;
        std::string splash;  // "/<vigilet folder>/<run folder>"
        bool skip = false;   // the store holds it already
        bool read = false;   // the description was read and lists results
        CTaskRunResult run;
    };

    explicit ParallelRunReader(std::vector<Slot>& slots) : m_slots(slots), m_ready(slots.size()) {}

    // Starts the readers; when none can be started the caller's thread reads everything first.
    void Start() {
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        const size_t wanted =
            std::min<size_t>({hardware, kMaxReaders, (m_slots.size() + kRunsPerReader - 1) / kRunsPerReader});
        for (size_t i = 0; i < wanted; ++i) {
            try {
                m_threads.emplace_back([this] { ReadAll(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        if (m_threads.empty()) ReadAll();
    }

    // Waits until slot `index` is read.
    Slot& Take(size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready[index] != 0; });
        return m_slots[index];
    }

    ~ParallelRunReader() {
        m_next = m_slots.size();  // a caller that left early: the readers take nothing more
        for (std::thread& t : m_threads) t.join();
    }

private:
    static constexpr size_t kMaxReaders = 8;
    static constexpr size_t kRunsPerReader = 64;  // fewer runs are not worth a thread

    void ReadAll() {
        for (size_t i; (i = m_next.fetch_add(1)) < m_slots.size();) {
            Slot& slot = m_slots[i];
            if (!slot.skip) {
                try {
                    slot.read = ReadRun(slot.folder, slot.run);
                } catch (...) {
                    // Out of memory and the like: the run is skipped.
                    mq::ReportCaughtFailure("My Quorrel", "Reading the archived run", slot.folder);
                    slot.read = false;
                }
            }
            {
                std::lock_guard lock(m_mutex);
                m_ready[i] = 1;
            }
            m_changed.notify_all();
        }
    }

    std::vector<Slot>& m_slots;
    std::vector<char> m_ready;  // guarded by m_mutex
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

}  // namespace

bool CResultArchiveOperations::LoadArchive(CString archiveFolder, CResultArchivePreviewVariants* store,
                                           const SplashTextCallback& splashText) {
    if (!store || archiveFolder.IsEmpty()) return false;
    const std::string root = NormalizeFolder(archiveFolder);
    if (!mq::fs::IsDirectory(root)) return false;

    const SYSTEMTIME now = mq::clock::Now();
    const KnownFolders known = HeldFolders(*store);
    std::vector<ParallelRunReader::Slot> slots;
    for (const std::string& vigilet : ListRunHolders(root)) {
        const std::string vigiletFolder = mq::fs::Join(root, vigilet);
        for (const std::string& run : ListRunHolders(vigiletFolder)) {
            ParallelRunReader::Slot& slot = slots.emplace_back();
            slot.folder = mq::fs::Join(vigiletFolder, run);
            slot.splash = "/" + vigilet + "/" + run;
            slot.skip = known.count(slot.folder) != 0;
        }
    }

    // The descriptions are read in parallel; the runs enter the store one by one in listing order.
    ParallelRunReader reader(slots);
    reader.Start();
    for (size_t i = 0; i < slots.size(); ++i) {
        ParallelRunReader::Slot& slot = reader.Take(i);
        if (splashText) splashText(CCommonFunctions::FromUtf8(slot.splash));
        if (slot.read) {
            std::lock_guard lock(store->GetLock());
            store->AddRun(std::move(slot.run), now);  // the store takes the run over
        }
        slot.run = CTaskRunResult();  // what an unread run holds goes at once
    }
    return true;
}

int CResultArchiveOperations::LoadRunInfo(CString runFolder, CResultArchivePreviewVariants* store) {
    if (!store || runFolder.IsEmpty()) return -1;
    return LoadRun(NormalizeFolder(runFolder), *store, mq::clock::Now());
}

bool CResultArchiveOperations::AddRunInfoFile(CString archiveFolder, CString runFolder,
                                              CResultArchivePreviewVariants* store, int* runIndex) {
    if (!store || archiveFolder.IsEmpty() || runFolder.IsEmpty()) return false;
    const int index = LoadRunInfo(runFolder, store);
    if (runIndex) *runIndex = index;
    return index != -1;
}
