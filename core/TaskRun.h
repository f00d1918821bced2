// The control block of one run of a vigilet, and the operation that carries a run out. The
// thread manager makes the control block and calls the operation it was given on the run's
// worker thread; the run itself (RunVigilet.cpp) needs nothing of the manager.
#pragma once

#include "CString.h"
#include "PluginBase.h"
#include "TaskData.h"
#include "TaskListEntry.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>

class CRunShortcut;
class CTaskThreadManager;

// Why a run that the end of the program, or the user, stopped did not finish.
inline constexpr char kStoppedByEndText[] = "The end of the program stopped the vigilet.";
inline constexpr char16_t kStoppedByUserText[] = u"The user stopped the vigilet.";

// The control block of one run: its stop and given-up flags and everything the run works on,
// copied from its entry and from the plug-in registry by the thread that starts it, so the run
// shares nothing with the list but the entry fields it reports into (under the scheduler's lock,
// and only until it is given up).
class CTaskRun {
public:
    // Copies the entry's items and path and the module map. Called with `lock` held.
    CTaskRun(CTaskListEntry& entry, const CModuleMap& modules, std::mutex& lock, CRowRepaintSink* sink);
    CTaskRun(const CTaskRun&) = delete;
    CTaskRun& operator=(const CTaskRun&) = delete;

    // The stop request that the run and the plug-ins read.
    const std::atomic<bool>* GetStopFlag() const { return &m_bStop; }
    bool IsStopRequested() const { return m_bStop.load(); }
    void RequestStop() { m_bStop.store(true); }
    bool IsGivenUp() const { return m_bGivenUp.load(); }
    // The stop asked of the run is the end of the program's: said before the stop is requested.
    void MarkProgramEnding() { m_bProgramEnding.store(true); }
    // The end of the program stopped the run (read after the stop request was seen).
    bool IsStoppedByEnd() const { return m_bStop.load() && m_bProgramEnding.load(); }
    // Said by the run function when that stop came while the run was still at its items and no
    // snapshot of it was in place yet: the run does not count as the vigilet's, and its entry has
    // what it had before the run again.
    void MarkCutShort() { m_bCutShort.store(true); }
    bool IsCutShort() const { return m_bCutShort.load(); }
    // Said by the run function as it begins its work on the entry; a run stopped before that did
    // nothing, and no outcome of its own is told.
    void MarkBegun() { m_bBegun.store(true); }
    bool HasBegun() const { return m_bBegun.load(); }

    // The run's own copy of the vigilet's items (nested shape), handed to the plug-ins.
    CTaskDataMap& GetItems() { return m_Items; }
    const CModuleMap& GetModules() const { return m_Modules; }
    const CString& GetPath() const { return m_strPath; }
    // The shortcut of unchanged pages the run may take; null: every page is processed in full.
    CRunShortcut* GetShortcut() const { return m_pShortcut; }
    void SetShortcut(CRunShortcut* shortcut) { m_pShortcut = shortcut; }

    // What went wrong in the run that nothing else reports (an exception out of a plug-in, say):
    // one line each, in the order recorded. The finished-run notice carries the text. Where
    // even the record fails, the line goes to standard error.
    void RecordFailure(std::u16string_view line) noexcept;
    // Only inside a catch block: records "<what> failed: <the exception's text>".
    void RecordCaughtFailure(std::u16string_view what) noexcept;
    CString GetFailures() const;

    // Calls change(entry, sink) under the scheduler's lock, where sink is the run's repaint sink
    // when `repaint` is set and null otherwise. Does nothing once the run has been given up.
    template <class Change>
    void UpdateEntry(bool repaint, Change&& change) {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_pEntry && !m_bGivenUp.load()) change(*m_pEntry, repaint ? m_pSink : nullptr);
    }

private:
    friend class CTaskThreadManager;

    // RecordCaughtFailure with m_Lock held.
    void RecordCaughtFailureLocked(std::u16string_view what) noexcept;
    // Appends the line, followed by " failed: " and the cause when there is one.
    void AppendErrorLocked(std::u16string_view line, const char* cause) noexcept;

    std::mutex& m_Lock;
    CTaskListEntry* m_pEntry;  // guarded by m_Lock; null once the run has been given up
    CRowRepaintSink* m_pSink;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bGivenUp{false};
    std::atomic<bool> m_bBegun{false};
    std::atomic<bool> m_bProgramEnding{false};
    std::atomic<bool> m_bCutShort{false};
    bool m_bEnded = false;  // guarded by m_Lock: the run's end processing is done
    CString m_strFailures;  // guarded by m_Lock
    CTaskDataMap m_Items;
    CModuleMap m_Modules;
    CString m_strPath;
    CRunShortcut* m_pShortcut = nullptr;
};

// Carries out one run on its worker thread; true when the run succeeded. The program's is
// CTaskBase::RunVigilet.
using CRunFunction = std::function<bool(CTaskRun&)>;
