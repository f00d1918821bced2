/*
 * Builds a run's failure text. Each public record call takes the shared scheduler lock and hands
 * off to AppendErrorLocked, and the Locked variant reaches it directly when the caller already
 * holds the lock.
 */
#include "TaskRun.h"

#include "Failure.h"

CTaskRun::CTaskRun(CTaskListEntry& entry, const CModuleMap& modules, std::mutex& lock, CRowRepaintSink* sink)
    : m_Lock(lock), m_pEntry(&entry), m_pSink(sink), m_Items(entry.m_Items), m_Modules(modules),
      m_strPath(entry.m_strPath) {}

void CTaskRun::RecordFailure(std::u16string_view line) noexcept {
    std::lock_guard<std::mutex> guard(m_Lock);
    AppendErrorLocked(line, nullptr);
}

void CTaskRun::RecordCaughtFailure(std::u16string_view what) noexcept {
    std::lock_guard<std::mutex> guard(m_Lock);
    RecordCaughtFailureLocked(what);
}

void CTaskRun::RecordCaughtFailureLocked(std::u16string_view what) noexcept {
    AppendErrorLocked(what, mq::CurrentExceptionText());
}

// Lines are joined by a newline, with none before the first. A failure while appending, such as an
// allocation failure, is reported here instead of escaping the noexcept function.
void CTaskRun::AppendErrorLocked(std::u16string_view line, const char* cause) noexcept {
    try {
        if (!m_strFailures.IsEmpty()) m_strFailures += u"\n";
        m_strFailures += line;
        if (cause) m_strFailures += u" failed: " + CString(cause);
    } catch (...) {
        mq::ReportCaughtFailure("My Quorrel", "Recording a failure of a run");
    }
}

CString CTaskRun::GetFailures() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_strFailures;
}
