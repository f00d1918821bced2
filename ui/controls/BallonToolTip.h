// The program's usage hints: balloon tips that point at a place in a window and come one after
// another (CBallonTipQueue decides which and when). Each window that shows hints owns one. The
// balloon is a popup with a title, an icon, the text wrapped at 300 pixels and a close button;
// it never takes the focus, and a click on it (or on its close button) shows the next tip. The
// balloon takes the whole click, press and release, so none of it reaches the window under it.
// Owners call UpdatePosition from their own move handler. GUI thread only.
#pragma once

#include "BallonTipQueue.h"

#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class wxWindow;
class CBallonPopup;

// The name of a balloon tip's window (wxWindow::GetName), and of its close button.
inline constexpr char kBalloonWindowName[] = "balloon-tip";
inline constexpr char kBalloonCloseName[] = "balloon-close";

class CMFCBallonToolTip : public CBallonTipQueue::IHost {
public:
    // Standard icons of the title.
    enum { kIconNone = 0, kIconInfo = 1, kIconWarning = 2, kIconError = 3 };
    static constexpr int kMaxTipWidth = 300;

    CMFCBallonToolTip();
    ~CMFCBallonToolTip() override;
    CMFCBallonToolTip(const CMFCBallonToolTip&) = delete;
    CMFCBallonToolTip& operator=(const CMFCBallonToolTip&) = delete;

    // Creates the balloon for `owner`; `shownTips` (the application's list, may be null) keeps
    // the text ids already shown. A title id of -1 sets no title. `style` is kept for callers
    // that pass one; the balloon has one look.
    bool Create(wxWindow* owner, std::vector<int>* shownTips, int titleId, int titleIcon, long style = 0);
    void ShowTipList(const std::vector<CBallonTipItem>& items) { m_Queue->ShowTipList(items); }
    void ShowTipAt(int textId, int x, int y);
    void ShowTipAtControl(int textId, int controlId, int reserved, int dx, int dy) {
        m_Queue->ShowTipAtControl(textId, controlId, reserved, dx, dy);
    }
    void HideTip(bool showNext) { m_Queue->HideTip(showNext); }
    void SetTitle(int titleId, int icon) { m_Queue->SetTitle(titleId, icon); }
    void SetDisabled(bool disabled) { m_Queue->SetDisabled(disabled); }
    void UpdatePosition(int dx = -1, int dy = -1) { m_Queue->UpdatePosition(dx, dy); }
    bool IsShown() const { return m_Queue->IsShown(); }
    void GetTipPosition(int& x, int& y, HWND& target) const { m_Queue->GetTipPosition(x, y, target); }

    // The balloon window, and the screen point its pointer touches.
    wxWindow* GetBalloon() const;
    wxPoint GetPointerScreenPoint() const;
    // The text shown now.
    wxString GetShownText() const;

private:
    bool HasWindow() const override;
    bool OwnerUsable() const override;
    bool ShowBalloon(const CBallonTipItem& item) override;
    void HideBalloon() override;
    void PlaceTip(HWND target, int x, int y, int dx, int dy) override;
    void SetBalloonTitle(int titleId, int icon) override;
    void StartTimer(int milliseconds) override;
    void StopTimer() override;
    HWND FindControl(int controlId, int& width, int& height) const override;
    bool PointerOnBalloon() const override;

    void WatchTarget(wxWindow* target);
    void OnTargetDestroyed(wxWindowDestroyEvent& event);

    std::unique_ptr<CBallonTipQueue> m_Queue;
    wxWindow* m_pOwner = nullptr;
    HWND m_hOwner = 0;
    HWND m_hPopup = 0;
    CBallonPopup* m_pPopup = nullptr;
    wxWindow* m_pWatched = nullptr;
    CString m_strTitle;
    int m_nTitleIcon = kIconInfo;
    wxTimer m_Timer;
};
