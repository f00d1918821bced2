// Desktop alerts: a small tool window on top, without taskbar entry, at the bottom right of the
// work area (each new one above those still open), with the program's small icon and the
// alert's title in its caption. Its content (CAlertDlg) shows the icon, the message and the link
// "Open snapshots". It opens with its animation, takes its opacity, closes itself after its
// auto-close time, and tells its owner when it closes (MQ_EVT_CLOSE_POPUP). GUI thread only.
#pragma once

#include "AlertWindowManager.h"
#include "WindowPlacement.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <functional>

class wxStaticBitmap;

// A popup closes: sent to its owner before the popup is destroyed; GetExtraLong() is the
// popup's handle.
wxDECLARE_EVENT(MQ_EVT_CLOSE_POPUP, wxCommandEvent);
// The link of an alert was clicked: sent to the popup's owner; GetString() is the alert's
// vigilet Id (never empty: a test alert's link does nothing).
wxDECLARE_EVENT(MQ_EVT_ALERT_LINK, wxCommandEvent);

namespace mq::shell {
// Where a popup `size` opens in `workArea`: at its bottom right, above the popups in `open`
// that it would cover; back at the bottom when there is no room above.
CRectI PlaceAlert(const CRectI& workArea, int width, int height, const std::vector<CRectI>& open);
}  // namespace mq::shell

// A link text: underlined only while the pointer is over it; a click sends wxEVT_BUTTON.
class CMFCLinkCtrl : public wxStaticText {
public:
    CMFCLinkCtrl(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size);
    void SimulateClick();

private:
    void SetHover(bool hover);
};

// The alert's content: dialog 325's layout.
class CAlertDlg : public wxPanel {
public:
    enum { kLinkId = 1007, kTextId = 1021, kIconId = 1022 };
    CAlertDlg(wxWindow* parent, const CAlertInfo& info);
    // Builds the controls from the alert.
    bool OnInitDialog();
    // The link: nothing for an alert without vigilet Id; otherwise the owner is told.
    void OnClickLink();

    wxStaticText* GetTextCtrl() const { return m_pText; }
    wxStaticBitmap* GetIconCtrl() const { return m_pIcon; }
    CMFCLinkCtrl* GetLink() const { return m_pLink; }

private:
    CAlertInfo m_Info;
    wxStaticText* m_pText = nullptr;
    wxStaticBitmap* m_pIcon = nullptr;
    CMFCLinkCtrl* m_pLink = nullptr;
};

class CAlertWnd : public wxFrame {
public:
    // Makes the popup; Start shows it.
    CAlertWnd(wxWindow* owner, int id, const CAlertInfo& info);
    ~CAlertWnd() override;
    // Places the popup (`position` (-1, -1): the bottom right of the work area) and opens it.
    void Start(int positionX, int positionY);

    int GetAlertId() const { return m_nId; }
    const CAlertInfo& GetInfo() const { return m_Info; }
    const CAlertPopupParams& GetParams() const { return m_Params; }
    CAlertDlg* GetContent() const { return m_pContent; }
    wxWindow* GetOwnerWindow() const { return m_pOwner; }
    bool IsAnimating() const { return m_AnimTimer.IsRunning(); }
    // The open popups, oldest first.
    static const std::vector<CAlertWnd*>& OpenPopups();

private:
    void OnClose(wxCloseEvent& event);
    void OnAnimationStep();
    void ShowFinal();

    wxWindow* m_pOwner;
    int m_nId;
    CAlertInfo m_Info;
    CAlertPopupParams m_Params;
    CAlertDlg* m_pContent = nullptr;
    wxTimer m_AnimTimer;  // each its own owner: its events reach its own handler
    wxTimer m_CloseTimer;
    wxRect m_Final;
    int m_nStep = 0;
    bool m_bClosing = false;
};

// The window layer's popups for the alert manager.
class CAlertPopups : public IAlertPopups {
public:
    explicit CAlertPopups(const CAlertWindowManager& manager) : m_Manager(manager) {}
    HWND CreatePopup(HWND owner, int id, const CAlertInfo& info) override;
    void ClosePopup(HWND popup) override;

private:
    const CAlertWindowManager& m_Manager;
};
