#include "BallonToolTip.h"

#include "ImageTable.h"
#include "PlaceOnMap.h"
#include "ResStrings.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/popupwin.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <array>

namespace {

const ResStringEntry kStrings[] = {{531, u"How to use tips"}};
const mq::CResStringRegistrar kRegistrar(kStrings);

constexpr int kArrowHeight = 12;  // the pointer above the body
constexpr int kArrowX = 24;       // where the pointer's tip stands from the left edge
constexpr int kPadding = 8;

wxBitmapBundle TitleIcon(int icon) {
    const wxSize size(16, 16);
    switch (icon) {
        case CMFCBallonToolTip::kIconInfo: return mq::ui::GetImage(mq::ui::kIconInformation, 0, size);
        case CMFCBallonToolTip::kIconWarning: return mq::ui::GetImage(mq::ui::kIconExclamation, 0, size);
        case CMFCBallonToolTip::kIconError: return mq::ui::GetImage(mq::ui::kIconStop, 0, size);
        default: return wxBitmapBundle();
    }
}

}  // namespace

// The balloon: a body with a pointer on top, whose tip is the target point.
class CBallonPopup : public wxPopupWindow {
public:
    CBallonPopup(wxWindow* owner, std::function<void()> clicked)
        : wxPopupWindow(owner, wxBORDER_NONE | wxFRAME_SHAPED), m_Clicked(std::move(clicked)) {
        SetName(kBalloonWindowName);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // The window colours: themes give tooltips translucent colours a plain window cannot show.
        const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        const wxColour fore = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        SetBackgroundColour(back);
        SetForegroundColour(fore);
        m_pIcon = new wxStaticBitmap(this, wxID_ANY, wxBitmapBundle());
        m_pTitle = new wxStaticText(this, wxID_ANY, wxString());
        m_pTitle->SetFont(GetFont().Bold());
        m_pClose = new wxStaticBitmap(this, wxID_ANY, mq::ui::GetImage(mq::ui::kImageClose, 0, wxSize(16, 16)));
        m_pClose->SetName(kBalloonCloseName);
        m_pText = new wxStaticText(this, wxID_ANY, wxString());
        for (wxWindow* w : {static_cast<wxWindow*>(m_pTitle), static_cast<wxWindow*>(m_pText)})
            w->SetForegroundColour(fore);
        auto* title = new wxBoxSizer(wxHORIZONTAL);
        title->Add(m_pIcon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        title->Add(m_pTitle, 1, wxALIGN_CENTER_VERTICAL);
        title->Add(m_pClose, 0, wxALIGN_TOP | wxLEFT, 8);
        auto* body = new wxBoxSizer(wxVERTICAL);
        m_pTopGap = body->AddSpacer(kArrowHeight);
        body->Add(title, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kPadding);
        body->Add(m_pText, 0, wxALL, kPadding);
        m_pBottomGap = body->AddSpacer(kArrowHeight);
        m_pBottomGap->Show(false);
        SetSizer(body);
        Bind(wxEVT_PAINT, &CBallonPopup::OnPaint, this);
        // A modal dialog takes the input of its window group: in a group of its own, the balloon
        // still takes its clicks over a modal dialog (the wizard's tips cover its buttons until
        // clicked away).
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, GTK_WINDOW(GetHandle()));
        g_object_unref(group);
        // A click closes the balloon once its button comes up: closed on the press, the balloon
        // would leave the release to the window under it, where the web views take the pair for
        // a click on the element there.
        for (wxWindow* w :
             {static_cast<wxWindow*>(this), static_cast<wxWindow*>(m_pIcon), static_cast<wxWindow*>(m_pTitle),
              static_cast<wxWindow*>(m_pClose), static_cast<wxWindow*>(m_pText)}) {
            for (const wxEventTypeTag<wxMouseEvent>& press :
                 {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK})
                w->Bind(press, [this](wxMouseEvent&) { m_bPressed = true; });
            for (const wxEventTypeTag<wxMouseEvent>& release : {wxEVT_LEFT_UP, wxEVT_RIGHT_UP}) {
                w->Bind(release, [this](wxMouseEvent&) {
                    if (!m_bPressed) return;
                    m_bPressed = false;
                    CallAfter([this] { m_Clicked(); });
                });
            }
        }
        Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
            event.Skip();
            m_bPressed = false;
        });
    }

    void SetContent(const CString& title, int icon, const CString& text) {
        const wxBitmapBundle image = title.IsEmpty() ? wxBitmapBundle() : TitleIcon(icon);
        m_pIcon->SetBitmap(image);
        m_pIcon->Show(image.IsOk());
        m_pTitle->SetLabelText(mq::ui::ToWx(title));
        m_pText->SetLabelText(mq::ui::ToWx(text));
        m_pText->Wrap(CMFCBallonToolTip::kMaxTipWidth);
        GetSizer()->SetMinSize(wxSize(kArrowX * 2 + 8, -1));
        Layout();
        Fit();
        Reshape();
    }
    // Puts the pointer's tip on `point` (screen), the body below it, or above it where the screen
    // ends below; the body stays on the screen of `window`, the pointer moving along its edge.
    void PointAt(const wxPoint& point, const wxWindow* window) {
        m_Point = point;
        int display = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
        if (display == wxNOT_FOUND) display = wxDisplay::GetFromPoint(point);
        const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
        const wxSize size = GetSize();
        const int left = std::max(area.x, std::min(point.x - kArrowX, area.GetRight() + 1 - size.x));
        const bool above = point.y + size.y > area.GetBottom() + 1 && point.y - size.y >= area.y;
        const int arrowX = std::clamp(point.x - left, kArrowX / 2, std::max(kArrowX / 2, size.x - kArrowX / 2));
        if (arrowX != m_nArrowX || above != m_bAbove) {
            m_nArrowX = arrowX;
            m_bAbove = above;
            m_pTopGap->Show(!above);
            m_pBottomGap->Show(above);
            Layout();
            Reshape();
            Refresh();
        }
        Move(left, above ? point.y - size.y : point.y);
    }
    // Shows the balloon where it was last placed. A popup shown again comes back where it was last
    // shown, whatever it was moved to while hidden: the place is asked for again once it is mapped.
    void ShowPlaced() {
        if (!IsShown()) mq::ui::MoveWhenMapped(this, GetPosition());
        Show();
    }
    wxPoint PointerTip() const { return m_Point; }
    wxString Text() const { return m_pText->GetLabelText(); }

private:
    // The body's rectangle and the pointer's three corners, the tip first, `spread` to each side.
    wxRect Body() const {
        const wxSize size = GetClientSize();
        return wxRect(0, m_bAbove ? 0 : kArrowHeight, size.x, size.y - kArrowHeight);
    }
    std::array<wxPoint, 3> Arrow(int spread) const {
        const int height = GetClientSize().y;
        const int tip = m_bAbove ? height : 0;
        const int base = m_bAbove ? height - kArrowHeight - 1 : kArrowHeight + 1;
        return {wxPoint(m_nArrowX, tip), wxPoint(m_nArrowX - spread, base), wxPoint(m_nArrowX + spread, base)};
    }
    // The body and the pointer; nothing around them.
    void Reshape() {
        wxRegion shape(Body());
        const std::array<wxPoint, 3> arrow = Arrow(11);
        shape.Union(wxRegion(3, arrow.data()));
        SetShape(shape);
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxColour border = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
        dc.SetPen(wxPen(border));
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.DrawRectangle(Body());
        const std::array<wxPoint, 3> arrow = Arrow(10);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawPolygon(3, arrow.data());
        dc.SetPen(wxPen(border));
        dc.DrawLine(arrow[0], arrow[1]);
        dc.DrawLine(arrow[0], arrow[2]);
    }

    std::function<void()> m_Clicked;
    wxStaticBitmap* m_pIcon;
    wxStaticText* m_pTitle;
    wxStaticBitmap* m_pClose;
    wxStaticText* m_pText;
    wxSizerItem* m_pTopGap;
    wxSizerItem* m_pBottomGap;
    wxPoint m_Point;
    bool m_bPressed = false;  // a mouse button went down on the balloon and is not up yet
    int m_nArrowX = kArrowX;  // where the pointer stands from the body's left edge
    bool m_bAbove = false;    // the body above the target point, the pointer at its bottom
};

CMFCBallonToolTip::CMFCBallonToolTip() {
    m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_Queue->OnTimer(); });
}

CMFCBallonToolTip::~CMFCBallonToolTip() {
    m_Timer.Stop();
    if (m_Queue) m_Queue->Hide(false);
    if (m_pWatched && mq::ui::WindowOf(mq::ui::HandleOf(m_pWatched)) == m_pWatched) {
        m_pWatched->Unbind(wxEVT_DESTROY, &CMFCBallonToolTip::OnTargetDestroyed, this);
    }
    if (wxWindow* popup = mq::ui::WindowOf(m_hPopup)) delete popup;
}

bool CMFCBallonToolTip::Create(wxWindow* owner, std::vector<int>* shownTips, int titleId, int titleIcon,
                               long /*style*/) {
    if (!owner || m_pPopup) return false;
    m_pOwner = owner;
    m_hOwner = mq::ui::HandleOf(owner);
    m_Queue = std::make_unique<CBallonTipQueue>(*this, shownTips);
    m_pPopup = new CBallonPopup(owner, [this] { m_Queue->OnClick(); });
    m_hPopup = mq::ui::HandleOf(m_pPopup);
    if (titleId != -1) SetBalloonTitle(titleId, titleIcon);
    return true;
}

void CMFCBallonToolTip::ShowTipAt(int textId, int x, int y) { m_Queue->ShowTipAt(textId, x, y, m_hOwner); }

wxWindow* CMFCBallonToolTip::GetBalloon() const { return mq::ui::WindowOf(m_hPopup); }

wxPoint CMFCBallonToolTip::GetPointerScreenPoint() const { return GetBalloon() ? m_pPopup->PointerTip() : wxPoint(); }

wxString CMFCBallonToolTip::GetShownText() const { return GetBalloon() && IsShown() ? m_pPopup->Text() : wxString(); }

bool CMFCBallonToolTip::HasWindow() const { return GetBalloon() && mq::ui::WindowOf(m_hOwner); }

bool CMFCBallonToolTip::OwnerUsable() const {
    wxWindow* owner = mq::ui::WindowOf(m_hOwner);
    if (!owner) return false;
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(owner));
    return !top || !top->IsIconized();
}

bool CMFCBallonToolTip::ShowBalloon(const CBallonTipItem& item) {
    wxWindow* target = mq::ui::WindowOf(item.hTarget);
    if (!target || !GetBalloon()) return false;
    m_pPopup->SetContent(m_strTitle, m_nTitleIcon, LoadResString(static_cast<unsigned>(item.nTextId)));
    m_pPopup->PointAt(target->ClientToScreen(wxPoint(item.x, item.y)), target);
    WatchTarget(target);
    m_pPopup->ShowPlaced();
    return true;
}

void CMFCBallonToolTip::HideBalloon() {
    if (GetBalloon()) m_pPopup->Hide();
    WatchTarget(nullptr);
}

void CMFCBallonToolTip::PlaceTip(HWND target, int x, int y, int dx, int dy) {
    wxWindow* window = mq::ui::WindowOf(target);
    if (!window) window = GetBalloon();
    if (!window) return;
    wxPoint point = window->ClientToScreen(wxPoint(x, y));
    if (dx != -1) point.x -= dx;
    if (dy != -1) point.y -= dy;
    m_pPopup->PointAt(point, window);
}

void CMFCBallonToolTip::SetBalloonTitle(int titleId, int icon) {
    m_strTitle = LoadResString(static_cast<unsigned>(titleId));
    m_nTitleIcon = icon;
}

void CMFCBallonToolTip::StartTimer(int milliseconds) { m_Timer.StartOnce(milliseconds); }

void CMFCBallonToolTip::StopTimer() { m_Timer.Stop(); }

HWND CMFCBallonToolTip::FindControl(int controlId, int& width, int& height) const {
    wxWindow* owner = mq::ui::WindowOf(m_hOwner);
    wxWindow* control = owner ? owner->FindWindow(controlId) : nullptr;
    if (!control) return 0;
    const wxSize size = control->GetClientSize();
    width = size.x, height = size.y;
    return mq::ui::HandleOf(control);
}

bool CMFCBallonToolTip::PointerOnBalloon() const {
    const wxWindow* balloon = GetBalloon();
    return balloon && balloon->IsShown() && balloon->GetScreenRect().Contains(wxGetMousePosition());
}

void CMFCBallonToolTip::WatchTarget(wxWindow* target) {
    if (m_pWatched == target) return;
    if (m_pWatched) m_pWatched->Unbind(wxEVT_DESTROY, &CMFCBallonToolTip::OnTargetDestroyed, this);
    m_pWatched = target;
    if (m_pWatched) m_pWatched->Bind(wxEVT_DESTROY, &CMFCBallonToolTip::OnTargetDestroyed, this);
}

void CMFCBallonToolTip::OnTargetDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_pWatched) return;  // a child of the target
    m_pWatched->Unbind(wxEVT_DESTROY, &CMFCBallonToolTip::OnTargetDestroyed, this);
    const HWND target = mq::ui::HandleOf(m_pWatched);
    m_pWatched = nullptr;
    m_Queue->OnTargetDestroyed(target);
}
