/*
 * Carries out the list entry's field changes, date reads, schedule lookups, list filter and run
 * bookkeeping. Each setter changes a value, and its display text where there is one, then posts a
 * repaint for the row named by m_strPath. Schedule lookups read the Global parameters item in
 * m_Items. FillFromGlobalParameters copies that item's texts and then derives priority, next run
 * and progress from them. A run's snapshot is stored by KeepFinishedRun and ends with
 * ForgetFinishedRun or RestoreFinishedRun; GetFinishedRun reads it in between.
 */
#include "TaskListEntry.h"

#include "CommonFunctions.h"
#include "TaskTypes.h"

namespace {

constexpr const char16_t* kRunTimeFormat = u"%m/%d/%Y %H:%M:%S";

// The multiply is widened to 64 bits, because a position of 30,000,000 times 100 would leave the
// int range. Division truncates, so 199 of 200 gives 99. A total of 0 or less gives 0 instead of
// dividing by zero.
int Percent(int position, int total) {
    if (total <= 0) return 0;
    return static_cast<int>(static_cast<int64_t>(position) * 100 / total);
}

}  // namespace

void CTaskListEntry::Repaint(CRowRepaintSink* sink) const {
    if (sink) sink->PostRowRepaint(m_strPath);
}

void CTaskListEntry::RequestRepaint(CRowRepaintSink* sink) const { Repaint(sink); }

void CTaskListEntry::SetState(int state, CRowRepaintSink* sink) {
    m_nState = state;
    Repaint(sink);
}

void CTaskListEntry::SetResultCount(int count, CRowRepaintSink* sink) {
    m_nResultCount = count;
    m_strResultCount.Format(u"%i", count);
    Repaint(sink);
}

void CTaskListEntry::SetLastRunStatus(int status, CRowRepaintSink* sink) {
    m_nLastRunStatus = status;
    m_strLastRunStatus = mq::LastRunStatusToText(status);
    Repaint(sink);
}

void CTaskListEntry::SetLastRunTime(const CString* text, CRowRepaintSink* sink) {
    // A null text stamps the current local time, while a given empty text is kept empty.
    m_strLastRun = text ? *text : CCommonFunctions::FormatCurrentTime(kRunTimeFormat);
    Repaint(sink);
}

// Posts no repaint. The total is stored because later SetProgress calls read it.
void CTaskListEntry::BeginProgress(int total, int position) {
    m_nProgressTotal = total;
    m_nProgress = Percent(position, total);
    m_strProgress.Format(u"%i%%", m_nProgress);
}

// If BeginProgress never set a total, the total is 0 and every position reads 0%.
void CTaskListEntry::SetProgress(int position, CRowRepaintSink* sink) {
    m_nProgress = Percent(position, m_nProgressTotal);
    m_strProgress.Format(u"%i%%", m_nProgress);
    Repaint(sink);
}

SYSTEMTIME CTaskListEntry::GetLastRunSystemTime() const { return CCommonFunctions::ParseDateTime(m_strLastRun); }
SYSTEMTIME CTaskListEntry::GetNextRunSystemTime() const { return CCommonFunctions::ParseDateTime(m_strNextRun); }
SYSTEMTIME CTaskListEntry::GetEndDateSystemTime() const { return CCommonFunctions::ParseDateTime(m_strEndDate); }
SYSTEMTIME CTaskListEntry::GetCreatedSystemTime() const { return CCommonFunctions::ParseDateTime(m_strCreated); }
SYSTEMTIME CTaskListEntry::GetStartSystemTime() const { return CCommonFunctions::ParseDateTime(m_strStart); }

// Tries the remembered parameter position first and accepts it only when the parameter there has
// the repeat-period id, since the default 0 may hold another parameter. Otherwise it searches by
// id and remembers the new position, so a stale position costs only that search.
int CTaskListEntry::GetScheduleType() const {
    const CTaskData* global = mq::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, m_Items);
    if (!global) return SCHEDULE_NONE;
    const CParamData* repeat = global->GetParam(m_RepeatPosition.value.load(std::memory_order_relaxed));
    if (!repeat || repeat->m_nId != PARAM_ID_REPEAT_PERIOD) {
        repeat = global->FindParam(PARAM_ID_REPEAT_PERIOD);
        if (!repeat) return SCHEDULE_NONE;
        m_RepeatPosition.value.store(repeat->m_nPosition, std::memory_order_relaxed);
    }
    return mq::ScheduleTypeFromText(repeat->m_strValue);
}

CString CTaskListEntry::GetNextRunTime(const SYSTEMTIME* base, CTimeOperation* result) const {
    const SYSTEMTIME next =
        CTimeOperation::NextRunTime(GetScheduleType(), base ? *base : SYSTEMTIME{}, GetStartSystemTime());
    if (result) result->SetCurrent(next);
    return CTimeOperation::FormatRunDate(next);
}

CScheduleTexts CTaskListEntry::GetScheduleTexts() const {
    CScheduleTexts texts;
    texts.m_nScheduleType = GetScheduleType();
    texts.m_strStart = m_strStart;
    texts.m_strEndDate = m_strEndDate;
    texts.m_strLastRun = m_strLastRun;
    texts.m_strCreated = m_strCreated;
    return texts;
}

bool CTaskListEntry::IsDue(const SYSTEMTIME& now) const {
    return CTimeOperation::IsScheduleDue(GetScheduleType(), m_strStart, m_strEndDate, m_strLastRun, m_strCreated, now);
}

void CTaskListEntry::FillFromGlobalParameters(const CTaskData& global) {
    struct TextField {
        int id;
        CString CTaskListEntry::*field;
    };
    static constexpr TextField kFields[] = {
        {PARAM_ID_NAME, &CTaskListEntry::m_strName},
        {PARAM_ID_DESCRIPTION, &CTaskListEntry::m_strDescription},
        {PARAM_ID_START_DATE, &CTaskListEntry::m_strStart},
        {PARAM_ID_REPEAT_PERIOD, &CTaskListEntry::m_strRepeatPeriod},
        {PARAM_ID_MODIFIED, &CTaskListEntry::m_strModified},
        {PARAM_ID_CREATED, &CTaskListEntry::m_strCreated},
        {PARAM_ID_AUTHOR, &CTaskListEntry::m_strAuthor},
        {PARAM_ID_PRIORITY, &CTaskListEntry::m_strPriority},
        {PARAM_ID_END_DATE, &CTaskListEntry::m_strEndDate},
        {PARAM_ID_VIGILET_ID, &CTaskListEntry::m_strId},
    };
    // A parameter missing from the item leaves its field unchanged, with no clearing.
    for (const TextField& f : kFields) {
        if (const CParamData* param = global.FindParam(f.id)) this->*f.field = param->m_strValue;
    }
    if (const CParamData* icon = global.FindParam(PARAM_ID_ICON))
        m_nIcon = CCommonFunctions::TextToInt(icon->m_strValue);
    // Priority is read only after the table has filled m_strPriority. The next run takes its start
    // from m_strStart set here, but its schedule type from m_Items, not from the given item.
    m_nPriority = mq::PriorityFromText(m_strPriority);
    UpdateNextRun();
    // Keeps the current total and shows 0%.
    BeginProgress(m_nProgressTotal, 0);
}

void CTaskListEntry::UpdateNextRun() {
    // An entry that never ran counts from its creation time. When both texts are empty or
    // unreadable, the base is zero.
    const SYSTEMTIME base = CCommonFunctions::ParseDateTime(m_strLastRun.IsEmpty() ? m_strCreated : m_strLastRun);
    m_strNextRun = GetNextRunTime(&base);
}

bool CTaskListEntry::MatchesDateFilter(int filter) const {
    if (filter == FILTER_ALL) return true;
    const unsigned bits = static_cast<unsigned>(filter);
    // In unsigned arithmetic ~bits + 1 equals -bits, so the AND keeps only the lowest set bit.
    // Filter 6 (this week plus this month) gives 2, and only the week test applies. A filter of 0,
    // or an unknown bit, reaches the default case and passes.
    const unsigned lowest = bits & (~bits + 1);

    bool (CTimeOperation::*test)(const SYSTEMTIME&) const = nullptr;
    switch (lowest) {
        case FILTER_TODAY: test = &CTimeOperation::IsToday; break;
        case FILTER_THIS_WEEK: test = &CTimeOperation::IsThisWeek; break;
        case FILTER_THIS_MONTH: test = &CTimeOperation::IsThisMonth; break;
        case FILTER_YESTERDAY: test = &CTimeOperation::IsYesterday; break;
        case FILTER_TOMORROW: test = &CTimeOperation::IsTomorrow; break;
        case FILTER_RUNNING: return m_nState == VIGILET_STATE_RUNNING;
        case FILTER_DISABLED: return m_nState == VIGILET_STATE_DISABLED;
        default: return true;
    }
    // A date filter passes an entry with no last run, one whose last or next run falls in the
    // period, or one with an empty next-run text.
    const CTimeOperation today;
    if (m_strLastRun.IsEmpty() || (today.*test)(GetLastRunSystemTime())) return true;
    return m_strNextRun.IsEmpty() || (today.*test)(GetNextRunSystemTime());
}

// A slot number alone makes the entry busy, whatever its state.
bool CTaskListEntry::IsBusy() const {
    return m_nState == VIGILET_STATE_WAITING || m_nState == VIGILET_STATE_RUNNING ||
           m_nState == VIGILET_STATE_STOPPING || m_nThreadSlot != -1;
}

// The snapshot is copied along with the fields, so a kept finished run carries over into this
// entry.
void CTaskListEntry::TakeRunFieldsFrom(const CTaskListEntry& live) {
    m_pListCtrl = live.m_pListCtrl;
    m_nState = live.m_nState;
    m_nThreadSlot = live.m_nThreadSlot;
    m_nProgress = live.m_nProgress;
    m_nProgressTotal = live.m_nProgressTotal;
    m_strProgress = live.m_strProgress;
    m_strLastRun = live.m_strLastRun;
    m_nLastRunStatus = live.m_nLastRunStatus;
    m_strLastRunStatus = live.m_strLastRunStatus;
    m_strLastRunError = live.m_strLastRunError;
    m_nResultCount = live.m_nResultCount;
    m_strResultCount = live.m_strResultCount;
    m_FinishedRun = live.m_FinishedRun;
}

// The disabled and idle states stay as they are.
void CTaskListEntry::ResetTransientState() {
    if (m_nState == VIGILET_STATE_WAITING || m_nState == VIGILET_STATE_RUNNING || m_nState == VIGILET_STATE_STOPPING)
        m_nState = VIGILET_STATE_NONE;
    m_nThreadSlot = -1;
    m_FinishedRun.reset();
}

// Goes through GetFinishedRun, so a second call while a snapshot is kept does not overwrite it
// with the run's interim fields.
void CTaskListEntry::KeepFinishedRun() { m_FinishedRun = GetFinishedRun(); }

// The snapshot is moved out and cleared before the setters run, so afterwards the entry's own
// fields hold its last run. The setters get no sink and post no repaint, and they rebuild the
// status and count texts.
void CTaskListEntry::RestoreFinishedRun() {
    if (!m_FinishedRun) return;
    const CFinishedRun before = std::move(*m_FinishedRun);
    m_FinishedRun.reset();
    SetLastRunTime(&before.m_strLastRun);
    SetLastRunStatus(before.m_nLastRunStatus);
    SetResultCount(before.m_nResultCount);
    m_strLastRunError = before.m_strLastRunError;
}

CTaskListEntry::CFinishedRun CTaskListEntry::GetFinishedRun() const {
    if (m_FinishedRun) return *m_FinishedRun;
    return {m_strLastRun, m_nLastRunStatus, m_nResultCount, m_strLastRunError};
}
