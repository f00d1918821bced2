// Paces an update of the windows that many reports can ask for at once (rows of runs that
// start and end, new runs for the archive tree): the first request after a quiet spell runs the
// update on the next turn of the event loop, so that a single change shows at once; requests
// that come while one waits, or within the interval after the last update, are served together
// by one update when the interval is up. Requests are made on the window thread.
#pragma once

#include <wx/timer.h>

#include <chrono>
#include <functional>

namespace mq::ui {

class CUpdatePacer : private wxTimer {
public:
    CUpdatePacer(std::function<void()> update, int intervalMs);
    ~CUpdatePacer() override;
    CUpdatePacer(const CUpdatePacer&) = delete;
    CUpdatePacer& operator=(const CUpdatePacer&) = delete;

    void Request();
    // A new interval, from the next request on.
    void SetInterval(int intervalMs);
    // Drops a waiting update (the windows are going).
    void Cancel();
    bool IsPending() const { return m_bPending; }
    // Updates run so far.
    long Updates() const { return m_nUpdates; }

private:
    void Notify() override;

    std::function<void()> m_Update;
    std::chrono::milliseconds m_Interval;
    std::chrono::steady_clock::time_point m_LastUpdate;
    bool m_bPending = false;
    long m_nUpdates = 0;
};

}  // namespace mq::ui
