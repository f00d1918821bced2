// Writes the vigilet list file once runs have ended, on a thread of its own, so that a crash or a
// kill loses only the runs still going: a run's last run, status and result count are on disk
// well within a second of its end, also when runs end together, and the program's window never
// waits for the disk.
//
// When. A run that ends while the thread is idle is written at once. Runs that end while a write
// is under way, or within the floor after it, are written by one write at the floor's end: a
// burst of ends costs a few writes, not one each. What a failed write held is tried again after
// the retry pause, or with the next run's end, so that runs reach the file once it can be
// written again.
//
// Threads. RunEnded may be called from any thread, with any lock held (the workers call it with
// the scheduler's lock held): it only marks the list as changed and wakes the saver's thread.
// The other operations belong to the thread that owns the saver (the GUI thread). The saver's
// thread writes through the given function, which takes what locks it needs itself; the saver
// holds no lock of its own while it writes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CVigiletListSaver {
public:
    static constexpr std::chrono::milliseconds kDefaultFloor{200};
    static constexpr std::chrono::milliseconds kDefaultRetry{5000};

    // `write` writes the list once and tells whether it succeeded; `floor` is the least pause
    // between the end of one write and the start of the next, `retry` the pause after a failed
    // write before it is tried again. The thread starts with the first Start.
    explicit CVigiletListSaver(std::function<bool()> write, std::chrono::milliseconds floor = kDefaultFloor,
                               std::chrono::milliseconds retry = kDefaultRetry);
    // Stop.
    ~CVigiletListSaver();
    CVigiletListSaver(const CVigiletListSaver&) = delete;
    CVigiletListSaver& operator=(const CVigiletListSaver&) = delete;

    // Starts the thread (once; nothing after Stop). False when no thread could be made: the list
    // is then written only where the program writes it anyway.
    bool Start();
    // Called on the saver's thread, with no lock of the saver held, when writes begin to fail
    // (true: the first failure after a success, or the first write failing) and when one
    // succeeds after failures (false). Set before Start.
    void SetFailureHandler(std::function<void(bool failing)> handler) { m_OnFailure = std::move(handler); }
    // A run has ended: the list is written at once, or after the pause that follows a write under
    // way.
    void RunEnded();
    // Whether the list may be written: only while the program holds the list that the file had
    // (it was read, or there was none). Changes marked while it may not are written once it may.
    // Disabling waits for a write under way: once it returns, nothing more reaches the file.
    void SetEnabled(bool enabled);
    // While held (counted), nothing is written: another copy of the list is being worked on and
    // written elsewhere (the vigilet editor's). What ended meanwhile is written after the last
    // Release.
    void Hold();
    void Release();
    // Waits for a write under way, then ends the thread; nothing is written afterwards.
    void Stop();
    // Stop, then, on the calling thread, one last write of what ended since the last write that
    // succeeded, when the list may be written. False when that write was made and failed.
    bool Finish();

    // For tests: the writes made so far, and a wait (up to `bound`) until the thread has seen
    // every change marked and written what it may now write. False when the bound passed.
    uint64_t Writes() const;
    bool WaitSettled(std::chrono::milliseconds bound);

private:
    void Main();
    // With the lock held: whether the thread has something to write now or later.
    bool MayWrite() const { return m_bEnabled && m_nHolds == 0; }

    // With the lock held: when the next write may begin.
    std::chrono::steady_clock::time_point NextWriteDue() const;

    const std::function<bool()> m_Write;
    std::function<void(bool)> m_OnFailure;
    const std::chrono::milliseconds m_Floor;
    const std::chrono::milliseconds m_Retry;
    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Settled;
    std::condition_variable m_WriteEnded;
    std::thread m_Thread;
    uint64_t m_nMarked = 0;     // RunEnded calls
    uint64_t m_nSeen = 0;       // marks the thread has taken in
    uint64_t m_nWritten = 0;    // marks covered by a write that succeeded
    uint64_t m_nAttempted = 0;  // marks covered by the last write, whether or not it succeeded
    uint64_t m_nWrites = 0;
    bool m_bIdle = false;     // the thread waits, having written what it may now write
    bool m_bWriting = false;  // a write is under way, outside the lock
    bool m_bEnabled = false;
    int m_nHolds = 0;
    bool m_bStarted = false;
    bool m_bStopping = false;
    std::chrono::steady_clock::time_point m_LastWrite{};  // when the last write ended
    bool m_bWroteOnce = false;
    bool m_bFailing = false;  // the last write failed
};
