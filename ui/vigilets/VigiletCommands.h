// What the main window's vigilet commands do to the vigilet list, without a window: run, stop,
// disable or enable, remove and duplicate the vigilets of the selected rows, and which of them
// are enabled. Rows are rows of the list (indices into the visible rows).
//
// Threads: GUI thread. Entry fields that runs change are read and written under the scheduler's
// lock; the scheduler's own operations take that lock themselves and are called without it.
#pragma once

#include "TaskBase.h"
#include "TaskThreadManager.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace mq::vigilets {

// Run (112): a selected row, a focused row, and the focused vigilet neither running nor disabled.
bool IsRunEnabled(bool anySelected, int focusedState);
// Stop (116): a selected row and the focused vigilet running or waiting for a slot.
bool IsStopEnabled(bool anySelected, int focusedState);

// The name of a copy: "<name> 001", "<name> 002", ... the first that no name of `taken` equals,
// ignoring case.
CString DuplicateName(const CString& name, const std::vector<CString>& taken);

// What Run says of the selected vigilets whose files cannot be read, in one line.
CString UnreadableRunText(const std::vector<std::pair<CString, CString>>& unreadable);

class CVigiletCommands {
public:
    // `sink` receives the repaint requests of the rows a command changes (may be null).
    CVigiletCommands(CTaskBase& tasks, CTaskThreadManager& scheduler, CRowRepaintSink* sink = nullptr)
        : m_Tasks(tasks), m_Scheduler(scheduler), m_pSink(sink) {}

    struct CRunResult {
        int started = 0;  // started or queued
        // The selected vigilets whose files still cannot be read: path and why.
        std::vector<std::pair<CString, CString>> unreadable;
    };
    // Starts every selected vigilet that is not running (a full scheduler queues it); the
    // scheduler refuses disabled ones. A vigilet whose file could not be read is read again
    // first: mended meanwhile, it runs; else it is named in the result.
    CRunResult Run(const std::vector<int>& rows);
    // Stops the run of every selected vigilet that runs and takes every selected one that waits
    // for a slot out of the queue.
    void Stop(const std::vector<int>& rows);
    // Disabled ones become idle; the others are stopped when they run, taken out of the waiting
    // queue when they wait, and disabled.
    void Toggle(const std::vector<int>& rows);

    struct CRemoveResult {
        int removed = 0;     // vigilet files deleted
        bool saved = false;  // the list file was written
    };
    // Stops the selected vigilets that run, deletes their files and marks their entries deleted;
    // a file that cannot be deleted keeps its entry. The visible rows keep the rest in order; the
    // list file is written. Snapshots are not touched.
    CRemoveResult Remove(const std::vector<int>& rows, const CString& listPath);

    // Copies every selected vigilet under a new name, Id and file in `vigiletsFolder`, with the
    // run data of a vigilet that never ran; writes each copy and adds it to the list (and the
    // visible rows), then writes the list file when a copy was made. The copies' paths.
    std::vector<CString> Duplicate(const std::vector<int>& rows, const CString& vigiletsFolder,
                                   const CString& listPath);

private:
    std::mutex& Lock() { return m_Scheduler.GetLock(); }
    // The entry of a visible row, or null; the caller holds the lock.
    CTaskListEntry* EntryLocked(int row);
    std::vector<CTaskListEntry*> SelectedEntries(const std::vector<int>& rows);
    // An entry whose file could not be read has it read again; empty when it now reads, else why
    // not (also put into the entry for its row).
    CString ReadFileAgain(CTaskListEntry* entry);

    CTaskBase& m_Tasks;
    CTaskThreadManager& m_Scheduler;
    CRowRepaintSink* m_pSink;
};

}  // namespace mq::vigilets
