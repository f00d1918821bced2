/*
 * Keeps every loaded snapshot run in one list and indexes it by vigilet id, run name, result
 * address and age bucket, always as positions into that list. AddRun, Clear, copying and
 * assignment hold the store's recursive lock. Copying, assignment and Clear each take a new
 * generation number from a counter shared by all stores. Positions are 32-bit, so AddRun refuses
 * runs that would not fit.
 */
#include "ResultStore.h"

#include <algorithm>
#include <limits>

namespace {

// A run's date as a sortable number; 0 (older than any real date) when it is not a valid date.
uint64_t DateKey(const CTaskRunResult& run) { return mq::civil::ToFileTime(run.m_Info.m_Date); }

// Going through a day count handles month and year ends: 1 March 2024 becomes 29 February 2024.
SYSTEMTIME DayBefore(const SYSTEMTIME& day) {
    int year = 0, month = 0, dayOfMonth = 0;
    mq::civil::CivilFromDays(mq::civil::DaysFromCivil(day.wYear, day.wMonth, day.wDay) - 1, year, month, dayOfMonth);
    return mq::civil::MakeSystemTime(year, month, dayOfMonth);
}

}  // namespace

uint64_t CResultArchivePreviewVariants::NextGeneration() {
    // One counter serves every store; adding one to the previous value means the first number
    // handed out is 1.
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

CResultArchivePreviewVariants::CResultArchivePreviewVariants(const CResultArchivePreviewVariants& other)
    : m_nGeneration(NextGeneration()) {
    std::lock_guard<std::recursive_mutex> lock(other.m_Lock);
    CopyFrom(other);
}

CResultArchivePreviewVariants& CResultArchivePreviewVariants::operator=(const CResultArchivePreviewVariants& other) {
    if (this == &other) return *this;
    // scoped_lock takes both locks together, so two stores assigned to each other from two threads
    // do not deadlock.
    std::scoped_lock lock(m_Lock, other.m_Lock);
    CopyFrom(other);
    m_nGeneration.store(NextGeneration(), std::memory_order_release);
    return *this;
}

void CResultArchivePreviewVariants::CopyFrom(const CResultArchivePreviewVariants& other) {
    m_pLogicalModule = other.m_pLogicalModule;
    m_Snapshots = other.m_Snapshots;
    m_ByName = other.m_ByName;
    m_NameGroups = other.m_NameGroups;
    m_ByAddress = other.m_ByAddress;
    m_AddressGroups = other.m_AddressGroups;
    m_Today = other.m_Today;
    m_Yesterday = other.m_Yesterday;
    m_ThisWeek = other.m_ThisWeek;
    m_ThisMonth = other.m_ThisMonth;
    m_Older = other.m_Older;
    m_ById = other.m_ById;
    m_IdGroups = other.m_IdGroups;
}

void CResultArchivePreviewVariants::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // m_pLogicalModule is kept; only the snapshots and their indexes are emptied.
    ClearMembers();
    m_nGeneration.store(NextGeneration(), std::memory_order_release);
}

void CResultArchivePreviewVariants::ClearMembers() {
    m_Snapshots.clear();
    m_ByName.clear();
    m_NameGroups.clear();
    m_ByAddress.clear();
    m_AddressGroups.clear();
    m_Today.clear();
    m_Yesterday.clear();
    m_ThisWeek.clear();
    m_ThisMonth.clear();
    m_Older.clear();
    m_ById.clear();
    m_IdGroups.clear();
}

int32_t CResultArchivePreviewVariants::AddRun(CTaskRunResult run, const SYSTEMTIME& now) {
    // A run with no results is never stored, and -1 tells the caller that nothing was added.
    if (run.m_Results.empty()) return -1;

    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Snapshot and result positions are stored as int32_t, so a store or run that would overflow
    // it is refused.
    if (m_Snapshots.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -1;
    if (run.m_Results.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -1;

    const int32_t index = static_cast<int32_t>(m_Snapshots.size());
    m_Snapshots.push_back(std::move(run));
    const CTaskRunResult& added = m_Snapshots.back();

    // By vigilet Id: newest first, so that the first match of a search is the latest snapshot.
    // Among equal dates the run added later goes first.
    std::vector<int32_t>& byId = m_ById[added.m_Info.m_strGtid];
    const uint64_t date = DateKey(added);
    // Inserts before the first run that is not newer. Example: dates 30, 20, 10 and a new run
    // dated 20 give 30, new, 20, 10; a run with an invalid date has key 0 and goes last.
    auto pos = std::find_if(byId.begin(), byId.end(), [&](int32_t other) {
        return DateKey(m_Snapshots[static_cast<std::size_t>(other)]) <= date;
    });
    byId.insert(pos, index);

    m_ByName[added.m_Info.m_strName].push_back(index);

    for (std::size_t i = 0; i < added.m_Results.size(); ++i) {
        // Each result is indexed by its m_strParam, so one address can lead to results of many
        // runs.
        m_ByAddress[added.m_Results[i].m_strParam].push_back(MakeResultReference(index, static_cast<int32_t>(i)));
    }

    const SYSTEMTIME& when = added.m_Info.m_Date;
    // A run or current time that is not a valid date puts the run in the oldest bucket.
    if (!mq::civil::IsValid(when) || !mq::civil::IsValid(now)) {
        m_Older.push_back(index);
    } else if (mq::civil::IsSameDay(when, DayBefore(now))) {
        m_Yesterday.push_back(index);
    } else if (mq::civil::IsSameDay(when, now)) {
        m_Today.push_back(index);
    } else if (mq::civil::IsThisWeek(when, now)) {
        m_ThisWeek.push_back(index);
    } else if (mq::civil::IsThisMonth(when, now)) {
        m_ThisMonth.push_back(index);
    } else {
        m_Older.push_back(index);
    }
    return index;
}
