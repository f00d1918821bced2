#include "VigiletListSaver.h"

#include <exception>
#include <system_error>

CVigiletListSaver::CVigiletListSaver(std::function<bool()> write, std::chrono::milliseconds floor,
                                     std::chrono::milliseconds retry)
    : m_Write(std::move(write)), m_Floor(floor), m_Retry(retry) {}

CVigiletListSaver::~CVigiletListSaver() { Stop(); }

bool CVigiletListSaver::Start() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_bStarted || m_bStopping) return m_bStarted;
    try {
        m_Thread = std::thread(&CVigiletListSaver::Main, this);
    } catch (const std::system_error&) {
        return false;
    }
    m_bStarted = true;
    return true;
}

void CVigiletListSaver::RunEnded() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        ++m_nMarked;
        m_bIdle = false;
    }
    m_Wake.notify_one();
}

void CVigiletListSaver::SetEnabled(bool enabled) {
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // Disabled, the file is the user's from now on: a write under way lands first.
        if (!enabled) m_WriteEnded.wait(lock, [this] { return !m_bWriting; });
        if (m_bEnabled == enabled) return;
        m_bEnabled = enabled;
        m_bIdle = false;
    }
    m_Wake.notify_one();
}

void CVigiletListSaver::Hold() {
    std::lock_guard<std::mutex> guard(m_Lock);
    ++m_nHolds;
}

void CVigiletListSaver::Release() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_nHolds > 0) --m_nHolds;
        if (m_nHolds > 0) return;
        m_bIdle = false;
    }
    m_Wake.notify_one();
}

void CVigiletListSaver::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bStopping = true;
        thread = std::move(m_Thread);
    }
    m_Wake.notify_one();
    if (thread.joinable()) thread.join();
}

bool CVigiletListSaver::Finish() {
    Stop();
    uint64_t covered = 0;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_nWritten >= m_nMarked || !MayWrite()) return true;
        covered = m_nMarked;
    }
    bool written = false;
    try {
        written = m_Write();
    } catch (const std::exception&) {
        // Out of memory for the text.
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    ++m_nWrites;
    if (written) m_nWritten = covered;
    return written;
}

uint64_t CVigiletListSaver::Writes() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_nWrites;
}

bool CVigiletListSaver::WaitSettled(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Settled.wait_for(lock, bound, [this] { return m_bIdle && m_nSeen == m_nMarked; });
}

std::chrono::steady_clock::time_point CVigiletListSaver::NextWriteDue() const {
    if (!m_bWroteOnce) return {};
    // Only what a failed write held is left: it waits for the retry pause.
    if (m_bFailing && m_nAttempted == m_nMarked) return m_LastWrite + m_Retry;
    return m_LastWrite + m_Floor;
}

void CVigiletListSaver::Main() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_bStopping) {
        m_nSeen = m_nMarked;
        const bool pending = m_nWritten < m_nMarked && MayWrite();
        const Clock::time_point due = NextWriteDue();
        if (pending && Clock::now() >= due) {
            // Every change marked so far is in what this write reads.
            const uint64_t covered = m_nMarked;
            m_bWriting = true;
            lock.unlock();
            bool written = false;
            try {
                written = m_Write();
            } catch (const std::exception&) {
                // Out of memory for the text: tried again like any failed write.
            }
            // The first failure in a row, or the success after failures; told without the lock
            // (only this thread changes m_bFailing).
            if (m_OnFailure && written == m_bFailing) m_OnFailure(!written);
            lock.lock();
            m_bWriting = false;
            m_WriteEnded.notify_all();
            m_LastWrite = Clock::now();
            m_bWroteOnce = true;
            m_bFailing = !written;
            m_nAttempted = covered;
            if (written) m_nWritten = covered;
            ++m_nWrites;
            continue;
        }
        // Nothing to write now: settled until the next change, or the pause's end.
        m_bIdle = true;
        m_Settled.notify_all();
        if (pending)
            m_Wake.wait_until(lock, due);
        else
            m_Wake.wait(lock);
        m_bIdle = false;
    }
    m_bIdle = true;
    m_Settled.notify_all();
}
