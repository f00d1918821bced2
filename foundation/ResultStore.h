// The result store: every snapshot of the archive that the program has read, with indexes by
// vigilet name, web address, vigilet Id and age. The host fills it; the analysis plug-in reads
// it in place, under the store's lock, to find a vigilet's previous results.
#pragma once

#include "CString.h"
#include "DateTime.h"
#include "TaskRunResultInfo.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CPluginBase;

// One group of the archive browser's tree: a heading and the references it shows.
struct CResultArchiveGroup {
    CString m_strName;
    std::vector<int64_t> m_Items;
};

class CResultArchivePreviewVariants {
public:
    CResultArchivePreviewVariants() : m_nGeneration(NextGeneration()) {}
    // Copies every member but the lock and the generation, under the lock of both stores.
    CResultArchivePreviewVariants(const CResultArchivePreviewVariants& other);
    CResultArchivePreviewVariants& operator=(const CResultArchivePreviewVariants& other);
    virtual ~CResultArchivePreviewVariants() = default;

    // A reference to one result: snapshot index in the low 32 bits, the result's index within
    // the snapshot in the high 32 bits.
    static int64_t MakeResultReference(int32_t snapshot, int32_t result) {
        return static_cast<int64_t>(static_cast<uint32_t>(snapshot)) | (static_cast<int64_t>(result) << 32);
    }
    static int32_t ReferenceSnapshot(int64_t reference) { return static_cast<int32_t>(reference & 0xFFFFFFFF); }
    static int32_t ReferenceResult(int64_t reference) { return static_cast<int32_t>(reference >> 32); }

    // Adds one run read from the archive, under the store's lock: appends it to the snapshots and
    // files it under its vigilet Id (newest first by date; a tie puts the later-added run first),
    // its name, the param text of each of its results and the date list its date falls in,
    // seen from `now`. A run without results is not added. The result is the run's snapshot
    // index, or -1 when it was not added. A caller that has no more use for the run moves it in.
    int32_t AddRun(CTaskRunResult run, const SYSTEMTIME& now);

    // Empties every list and map, under the store's lock.
    void Clear();

    // Tells one content of the store from another: a new store, Clear and assignment each give
    // the store a generation no store has had before in this process; adding runs and setting
    // removed flags keep it. A window that remembers a result by (generation, reference) drops
    // it when the generation has moved on. Never copied.
    uint64_t GetGeneration() const { return m_nGeneration.load(std::memory_order_acquire); }

    // The store's lock. The host holds it while it adds, clears or replaces; a reader holds it
    // from its lookup until it is done with the record it found. It may be taken again by the
    // thread that holds it.
    std::recursive_mutex& GetLock() const { return m_Lock; }

    CPluginBase* m_pLogicalModule = nullptr;           // the analysis plug-in's object; not used here
    std::vector<CTaskRunResult> m_Snapshots;           // in the order added; position = snapshot index
    std::map<CString, std::vector<int32_t>> m_ByName;  // vigilet name -> snapshot indexes, in the order added
    std::vector<CResultArchiveGroup> m_NameGroups;
    std::map<CString, std::vector<int64_t>> m_ByAddress;  // result param -> result references, in the order added
    std::vector<CResultArchiveGroup> m_AddressGroups;
    std::vector<int32_t> m_Today;
    std::vector<int32_t> m_Yesterday;
    std::vector<int32_t> m_ThisWeek;
    std::vector<int32_t> m_ThisMonth;
    std::vector<int32_t> m_Older;
    std::map<CString, std::vector<int32_t>> m_ById;  // vigilet Id -> snapshot indexes, newest first
    std::vector<CResultArchiveGroup> m_IdGroups;

private:
    void CopyFrom(const CResultArchivePreviewVariants& other);
    void ClearMembers();

    static uint64_t NextGeneration();

    mutable std::recursive_mutex m_Lock;
    std::atomic<uint64_t> m_nGeneration;
};
