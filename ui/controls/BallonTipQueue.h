// The queue behind the balloon tips: which tip of a series comes next, the list of tips already
// shown this run, and the auto-hide timing. No display: the balloon window (BallonToolTip.h) is
// the host that shows and hides, and tests drive the queue with a fake host.
#pragma once

#include "Handles.h"

#include <vector>

// One queued tip.
struct CBallonTipItem {
    int nTitleId = 0;  // 0: no title of its own
    int nTextId = 0;   // also the tip's identity in the shown-tip list
    int x = 0, y = 0;  // in the target window's client coordinates
    HWND hTarget = 0;
    int nIcon = 1;  // 1: information
};

class CBallonTipQueue {
public:
    // What the queue asks of the screen.
    class IHost {
    public:
        virtual ~IHost() = default;
        virtual bool HasWindow() const = 0;
        // The owner exists and is not minimised.
        virtual bool OwnerUsable() const = 0;
        // Shows `item` with the title (0: the current one); false when its target cannot take
        // a tip (the target window is gone).
        virtual bool ShowBalloon(const CBallonTipItem& item) = 0;
        virtual void HideBalloon() = 0;
        // Places the tip on screen at the target's point less (dx, dy), each unless -1.
        virtual void PlaceTip(HWND target, int x, int y, int dx, int dy) = 0;
        virtual void SetBalloonTitle(int titleId, int icon) = 0;
        virtual void StartTimer(int milliseconds) = 0;
        virtual void StopTimer() = 0;
        // The control `controlId` of the owner and its client size; 0 when there is none.
        virtual HWND FindControl(int controlId, int& width, int& height) const = 0;
        // The mouse pointer is on the tip on screen.
        virtual bool PointerOnBalloon() const = 0;
    };

    static constexpr int kAutoHideSeconds = 10;
    // A tip whose time ran out while the pointer was on it goes once a look this much later finds
    // the pointer gone: it never vanishes from under a click aimed at it.
    static constexpr int kPointerLookMs = 500;

    CBallonTipQueue(IHost& host, std::vector<int>* shownTips) : m_Host(host), m_pShownTips(shownTips) {}

    void ShowTipList(const std::vector<CBallonTipItem>& items);
    void ShowTipAt(int textId, int x, int y, HWND owner);
    void ShowTipAtControl(int textId, int controlId, int reserved, int dx, int dy);
    void HideTip(bool showNext) { Hide(showNext); }
    void SetTitle(int titleId, int icon);
    void SetDisabled(bool disabled) { m_bDisabled = disabled; }
    bool IsDisabled() const { return m_bDisabled; }
    void UpdatePosition(int dx, int dy);
    bool IsShown() const { return m_bShown; }
    void GetTipPosition(int& x, int& y, HWND& target) const { x = m_nTipX, y = m_nTipY, target = m_hTipTarget; }
    // The auto-hide timer ran out (while the pointer is not on the tip), or the tip was clicked:
    // the next tip of the series follows.
    void OnTimer();
    void OnClick() { Hide(true); }
    // The target window of the tip on screen is gone.
    void OnTargetDestroyed(HWND target);

    bool ShowTips(const std::vector<CBallonTipItem>& items, int seconds);
    void Hide(bool showNext);
    bool IsNotShownYet(int textId) const;
    int CurrentIndex() const { return m_nCurrent; }

private:
    IHost& m_Host;
    std::vector<int>* m_pShownTips;
    bool m_bDisabled = false;
    bool m_bShown = false;
    int m_nCurrent = -1;
    std::vector<CBallonTipItem> m_Queue;
    int m_nTipX = 0, m_nTipY = 0;
    HWND m_hTipTarget = 0;
    int m_nSeconds = 0;
};
