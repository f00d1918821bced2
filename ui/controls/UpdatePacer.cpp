#include "UpdatePacer.h"

#include <algorithm>

namespace mq::ui {

CUpdatePacer::CUpdatePacer(std::function<void()> update, int intervalMs)
    : m_Update(std::move(update)), m_Interval(std::max(0, intervalMs)) {}

CUpdatePacer::~CUpdatePacer() { wxTimer::Stop(); }

void CUpdatePacer::Request() {
    if (m_bPending) return;
    m_bPending = true;
    std::chrono::milliseconds wait(0);
    if (m_nUpdates > 0) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_LastUpdate);
        wait = std::max(std::chrono::milliseconds(0), m_Interval - since);
    }
    // A one-shot timer even without a wait: the update runs after the events already queued,
    // which may ask for it too.
    StartOnce(static_cast<int>(std::max<long long>(1, wait.count())));
}

void CUpdatePacer::SetInterval(int intervalMs) { m_Interval = std::chrono::milliseconds(std::max(0, intervalMs)); }

void CUpdatePacer::Cancel() {
    wxTimer::Stop();
    m_bPending = false;
}

void CUpdatePacer::Notify() {
    m_bPending = false;
    m_LastUpdate = std::chrono::steady_clock::now();
    ++m_nUpdates;
    if (m_Update) m_Update();
}

}  // namespace mq::ui
