/*
 * Steps through a series of balloon tips. ShowTips advances m_nCurrent to the next item whose text
 * id is not yet in the shown list, asks the host to show it, and starts the auto-hide timer. Hide,
 * reached through OnTimer, OnClick and HideTip, closes the tip and can carry the series on. Each
 * public entry point resets m_nCurrent to -1 before calling ShowTips, so a new series starts at
 * its first item.
 */
#include "BallonTipQueue.h"

#include <algorithm>

bool CBallonTipQueue::IsNotShownYet(int textId) const {
    // With no shown-tip list, every tip counts as new.
    return !m_pShownTips || std::find(m_pShownTips->begin(), m_pShownTips->end(), textId) == m_pShownTips->end();
}

bool CBallonTipQueue::ShowTips(const std::vector<CBallonTipItem>& items, int seconds) {
    if (!m_Host.HasWindow() || !m_Host.OwnerUsable()) {
        m_bShown = false;
        return false;
    }
    m_nSeconds = seconds;
    // Hide passes m_Queue itself, and assigning a vector to itself is skipped.
    if (&items != &m_Queue) m_Queue = items;
    // Each try advances one index. For example, a queue of 3 starting at -1 tries indexes 0, 1 and
    // 2, and passing the end returns false.
    for (size_t tries = 0; tries < m_Queue.size(); ++tries) {
        ++m_nCurrent;
        if (m_nCurrent >= static_cast<int>(m_Queue.size())) {
            m_bShown = false;
            return false;
        }
        const CBallonTipItem& item = m_Queue[static_cast<size_t>(m_nCurrent)];
        if (!IsNotShownYet(item.nTextId)) continue;
        if (m_bShown) {
            m_Host.StopTimer();
            m_Host.HideBalloon();
            m_bShown = false;
        }
        // The id is recorded before ShowBalloon, so a tip whose target is gone still counts as
        // shown.
        if (m_pShownTips) m_pShownTips->push_back(item.nTextId);
        m_nTipX = item.x, m_nTipY = item.y, m_hTipTarget = item.hTarget;
        if (item.nTitleId != 0) m_Host.SetBalloonTitle(item.nTitleId, item.nIcon);
        if (!m_Host.ShowBalloon(item)) continue;
        m_bShown = true;
        if (seconds > 0) m_Host.StartTimer(seconds * 1000);
        return true;
    }
    return false;
}

void CBallonTipQueue::Hide(bool showNext) {
    if (!m_bShown) return;
    m_bShown = false;
    m_Host.StopTimer();
    if (m_Host.HasWindow()) m_Host.HideBalloon();
    // Moves on only while a later item exists. At index 2 of 3, the series ends.
    if (showNext && m_nCurrent < static_cast<int>(m_Queue.size()) - 1) ShowTips(m_Queue, kAutoHideSeconds);
}

void CBallonTipQueue::ShowTipList(const std::vector<CBallonTipItem>& items) {
    if (m_bDisabled || !m_Host.HasWindow()) return;
    m_nCurrent = -1;
    const std::vector<CBallonTipItem> copy = items;  // the caller may pass the queue itself
    ShowTips(copy, kAutoHideSeconds);
}

void CBallonTipQueue::ShowTipAt(int textId, int x, int y, HWND owner) {
    if (m_bDisabled || !m_Host.HasWindow()) return;
    CBallonTipItem item;
    item.nTextId = textId, item.x = x, item.y = y, item.hTarget = owner;
    m_nCurrent = -1;
    ShowTips({item}, kAutoHideSeconds);
}

void CBallonTipQueue::ShowTipAtControl(int textId, int controlId, int /*reserved*/, int dx, int dy) {
    if (m_bDisabled || !m_Host.HasWindow()) return;
    int width = 0, height = 0;
    const HWND control = m_Host.FindControl(controlId, width, height);
    if (!control) return;
    CBallonTipItem item;
    // The tip points at the middle of the control's bottom edge. For example, an 80×20 control
    // with no offsets gives (40, 20).
    item.nTextId = textId, item.x = width / 2 + dx, item.y = height + dy, item.hTarget = control;
    m_nCurrent = -1;
    ShowTips({item}, kAutoHideSeconds);
}

void CBallonTipQueue::SetTitle(int titleId, int icon) {
    if (m_bDisabled || !m_Host.HasWindow()) return;
    m_Host.SetBalloonTitle(titleId, icon);
}

void CBallonTipQueue::UpdatePosition(int dx, int dy) {
    if (m_bDisabled || !m_Host.HasWindow() || !m_bShown) return;
    m_Host.PlaceTip(m_hTipTarget, m_nTipX, m_nTipY, dx, dy);
}

void CBallonTipQueue::OnTimer() {
    m_Host.StopTimer();
    if (m_bShown && m_Host.PointerOnBalloon()) {
        m_Host.StartTimer(kPointerLookMs);
        return;
    }
    Hide(true);
}

void CBallonTipQueue::OnTargetDestroyed(HWND target) {
    // Only the shown tip's own target hides it, and the series does not move on.
    if (m_bShown && target == m_hTipTarget) Hide(false);
}
