/*
 * Desktop alert popups. CAlertPopups::CreatePopup makes a CAlertWnd for an owner window. The
 * frame's constructor builds its CAlertDlg content and records itself in a process-wide list,
 * oldest first. Start then picks the final rectangle, either from a given position or by stacking
 * above the other popups still open, arms the auto-close timer, and either shows the popup at once
 * or runs a timer-driven opening animation. Closing, whether by the user, the close timer or
 * ClosePopup, goes through OnClose: it stops both timers, tells the owner, then destroys the
 * frame, whose destructor leaves the list.
 */
#include "AlertWnd.h"

#include "ImageTable.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>

wxDEFINE_EVENT(MQ_EVT_CLOSE_POPUP, wxCommandEvent);
wxDEFINE_EVENT(MQ_EVT_ALERT_LINK, wxCommandEvent);

using mq::ui::ToWx;

namespace {

// Steps of an opening animation.
constexpr int kAnimationSteps = 10;

// The program's icon in the popups' captions.
constexpr int kProgramIcon = 128;

const wxColour kLinkColour(100, 99, 96);
const wxColour kLinkHoverColour(238, 171, 63);

// Pixels are row-major 32-bit values laid out as alpha, red, green, blue from the high byte down;
// 0x80FF0000, for example, gives red 255 at alpha 128. A non-positive size or a pixel buffer
// shorter than width×height gives an invalid bitmap, which the caller skips.
wxBitmap BitmapOf(const CIconData& icon) {
    if (icon.width < 1 || icon.height < 1 || icon.pixels.size() < static_cast<size_t>(icon.width) * icon.height)
        return wxBitmap();
    wxImage image(icon.width, icon.height);
    image.InitAlpha();
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const uint32_t p = icon.pixels[static_cast<size_t>(y) * icon.width + x];
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            image.SetAlpha(x, y, (p >> 24) & 0xFF);
        }
    }
    return wxBitmap(image);
}

// wxRect's GetRight/GetBottom are inclusive, so +1 turns them into exclusive edges: x 10 and width
// 5 give left 10, right 15.
mq::shell::CRectI ToRectI(const wxRect& rect) { return {rect.x, rect.y, rect.GetRight() + 1, rect.GetBottom() + 1}; }

// A function-local static list of every popup between its constructor and its destructor, in
// creation order.
std::vector<CAlertWnd*>& Popups() {
    static std::vector<CAlertWnd*> popups;
    return popups;
}

}  // namespace

namespace mq::shell {

// Starts flush with the work area's bottom right. An open rectangle that overlaps the place pushes
// the place to sit right on top of it. For example, with the bottom at 1000, a height of 100 and
// one popup at 900–1000, the place becomes 800–900. Edges that only touch do not count as overlap.
CRectI PlaceAlert(const CRectI& workArea, int width, int height, const std::vector<CRectI>& open) {
    const int left = workArea.right - width;
    CRectI place{left, workArea.bottom - height, workArea.right, workArea.bottom};
    auto covers = [&](const CRectI& other) {
        return place.left < other.right && other.left < place.right && place.top < other.bottom &&
               other.top < place.bottom;
    };
    // Passes repeat because moving above one popup can put the place over another popup that the
    // loop has already checked.
    for (bool moved = true; moved;) {
        moved = false;
        for (const CRectI& other : open) {
            if (covers(other)) {
                place.top = other.top - height;
                place.bottom = other.top;
                moved = true;
            }
        }
        // No room left above: the popup goes back to the bottom corner and overlaps what is there.
        if (place.top < workArea.top) return {left, workArea.bottom - height, workArea.right, workArea.bottom};
    }
    return place;
}

}  // namespace mq::shell

// ---- link

CMFCLinkCtrl::CMFCLinkCtrl(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                           const wxSize& size)
    : wxStaticText(parent, id, label, pos, size) {
    SetForegroundColour(kLinkColour);
    SetCursor(wxCursor(wxCURSOR_HAND));
    // Each hover handler calls Skip so the mouse event still reaches default processing.
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
        SetHover(true);
        event.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        SetHover(false);
        event.Skip();
    });
    // The release is not skipped; SimulateClick turns it into the control's button event.
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { SimulateClick(); });
}

// The wxEVT_BUTTON carries the link's own id and is processed synchronously by the parent.
// CAlertDlg binds it by kLinkId.
void CMFCLinkCtrl::SimulateClick() {
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(click);
}

// Underline and colour change together; Refresh repaints the text in the new style at once.
void CMFCLinkCtrl::SetHover(bool hover) {
    wxFont font = GetFont();
    font.SetUnderlined(hover);
    SetFont(font);
    SetForegroundColour(hover ? kLinkHoverColour : kLinkColour);
    Refresh();
}

// ---- content

CAlertDlg::CAlertDlg(wxWindow* parent, const CAlertInfo& info) : wxPanel(parent, wxID_ANY), m_Info(info) {}

// Positions and sizes are in dialog units, so the layout scales with the font. The popup calls
// this right after construction, before it fits its sizer.
bool CAlertDlg::OnInitDialog() {
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto sized = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetMinSize(sized(226, 68));
    m_pIcon = new wxStaticBitmap(this, kIconId, wxBitmapBundle(), at(3, 3), sized(20, 20));
    m_pText = new wxStaticText(this, kTextId, wxString(), at(29, 3), sized(194, 49), wxST_NO_AUTORESIZE);
    m_pLink = new CMFCLinkCtrl(this, kLinkId, "Open snapshots", at(3, 54), wxDefaultSize);
    if (m_Info.m_bBoldText) {
        wxFont bold = m_pText->GetFont();
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        m_pText->SetFont(bold);
    }
    if (!m_Info.m_strText.IsEmpty()) {
        m_pText->SetLabel(ToWx(m_Info.m_strText));
        // The static text has a fixed size (wxST_NO_AUTORESIZE), so the message is wrapped to that
        // width instead of widening the control.
        m_pText->Wrap(m_pText->GetSize().x);
    }
    if (m_Info.m_nIconIndex != -1 && m_Info.m_pIconList) {
        if (const CIconData* icon = m_Info.m_pIconList->GetImage(m_Info.m_nIconIndex)) {
            wxBitmap bitmap = BitmapOf(*icon);
            if (bitmap.IsOk()) {
                const wxSize size = m_pIcon->GetSize();
                // An icon of another size is rescaled to the 20×20 dialog-unit box rather than
                // shown clipped or small.
                if (bitmap.GetSize() != size)
                    bitmap = wxBitmap(bitmap.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
                m_pIcon->SetBitmap(bitmap);
            }
        }
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickLink(); }, kLinkId);
    return true;
}

void CAlertDlg::OnClickLink() {
    // Alerts without a vigilet Id ignore the link. The event also needs a CAlertWnd parent that
    // has an owner.
    if (m_Info.m_strVigiletId.IsEmpty()) return;
    auto* popup = dynamic_cast<CAlertWnd*>(GetParent());
    wxWindow* owner = popup ? popup->GetOwnerWindow() : nullptr;
    if (!owner) return;
    wxCommandEvent link(MQ_EVT_ALERT_LINK);
    link.SetString(ToWx(m_Info.m_strVigiletId));
    link.SetEventObject(popup);
    owner->GetEventHandler()->ProcessEvent(link);  // the alert stays open
}

// ---- popup

CAlertWnd::CAlertWnd(wxWindow* owner, int id, const CAlertInfo& info)
    : wxFrame(owner, wxID_ANY, ToWx(info.m_strTitle), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR),
      m_pOwner(owner), m_nId(id), m_Info(info), m_Params(CAlertPopupParams::From(info)) {
    wxIcon icon;
    icon.CopyFromBitmap(mq::ui::GetImage(kProgramIcon, 0, wxSize(16, 16)).GetBitmap(wxSize(16, 16)));
    if (icon.IsOk()) SetIcon(icon);
    m_pContent = new CAlertDlg(this, info);
    // Must run before SetSizerAndFit, or the fit would measure an empty panel.
    m_pContent->OnInitDialog();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pContent, 1, wxEXPAND);
    SetSizerAndFit(sizer);
    Bind(wxEVT_CLOSE_WINDOW, &CAlertWnd::OnClose, this);
    // Each timer only calls back into this popup, which stops both timers in OnClose before the
    // popup is destroyed.
    m_AnimTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnAnimationStep(); });
    m_CloseTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(true); });
    // Registered so later popups stack above this one and OpenPopups can list it.
    Popups().push_back(this);
}

CAlertWnd::~CAlertWnd() {
    auto& popups = Popups();
    // Runs when the deferred Destroy deletes the frame. Until then m_bClosing keeps Start from
    // stacking new popups against it.
    popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
}

const std::vector<CAlertWnd*>& CAlertWnd::OpenPopups() { return Popups(); }

void CAlertWnd::Start(int positionX, int positionY) {
    // Uses the work area of the owner's display; with no owner, or an owner not on any display, it
    // uses display 0.
    const int displayIndex = m_pOwner ? wxDisplay::GetFromWindow(m_pOwner) : wxNOT_FOUND;
    const wxRect work =
        wxDisplay(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex)).GetClientArea();
    const wxSize size = GetSize();
    if (positionX == -1 && positionY == -1) {
        std::vector<mq::shell::CRectI> open;
        for (CAlertWnd* other : Popups()) {
            // Uses other popups' final rectangles rather than their current ones, so popups still
            // animating are stacked correctly.
            if (other != this && !other->m_bClosing) open.push_back(ToRectI(other->m_Final));
        }
        const mq::shell::CRectI place = mq::shell::PlaceAlert(ToRectI(work), size.x, size.y, open);
        m_Final = wxRect(place.left, place.top, size.x, size.y);
    } else {
        m_Final = wxRect(positionX, positionY, size.x, size.y);
    }
    // The auto-close countdown starts now, so the animation time counts towards it.
    if (m_Params.autoCloseMs > 0) m_CloseTimer.StartOnce(m_Params.autoCloseMs);
    // Animation 3 is a fade and needs window transparency; without it the popup simply appears in
    // its final state.
    const bool fade = m_Params.animation == 3 && CanSetTransparent();
    if (m_Params.animation == 0 || (m_Params.animation == 3 && !fade)) {
        ShowFinal();
        return;
    }
    m_nStep = 0;
    // The first step runs before Show, so the window first appears at step 1's geometry rather
    // than at full size.
    OnAnimationStep();
    Show();
    m_AnimTimer.Start(m_Params.stepMs);
}

void CAlertWnd::OnAnimationStep() {
    // Steps 1 to 9 draw intermediate frames; at step 10 the timer stops and the final state is
    // shown. Animation values other than 1–3 change nothing between steps.
    if (++m_nStep >= kAnimationSteps) {
        m_AnimTimer.Stop();
        ShowFinal();
        return;
    }
    // For example, at step 3 part is 0.3: the unfold makes a 300-pixel width 90, the slide puts a
    // 100-pixel popup 70 pixels below its place, and the fade turns alpha 255 into 76.
    const double part = static_cast<double>(m_nStep) / kAnimationSteps;
    switch (m_Params.animation) {
        case 1: {  // unfold from the bottom right corner
            // At least one pixel, so the early steps never set a zero size.
            const int w = std::max(1, static_cast<int>(m_Final.width * part));
            const int h = std::max(1, static_cast<int>(m_Final.height * part));
            SetSize(m_Final.GetRight() + 1 - w, m_Final.GetBottom() + 1 - h, w, h);
            break;
        }
        case 2:  // slide up from below its place
            SetSize(m_Final.x, m_Final.y + static_cast<int>(m_Final.height * (1 - part)), m_Final.width,
                    m_Final.height);
            break;
        case 3:  // fade in
            SetSize(m_Final);
            // Fade steps run only when the check in Start found transparency supported.
            SetTransparent(static_cast<wxByte>(m_Params.alpha * part));
            break;
    }
}

void CAlertWnd::ShowFinal() {
    SetSize(m_Final);
    // Without a compositor the opacity is skipped.
    if (CanSetTransparent()) SetTransparent(static_cast<wxByte>(m_Params.alpha));
    Show();
}

void CAlertWnd::OnClose(wxCloseEvent&) {
    // The flag stops a second close request from notifying the owner or destroying the frame
    // twice.
    if (m_bClosing) return;
    m_bClosing = true;
    m_AnimTimer.Stop();
    m_CloseTimer.Stop();
    if (m_pOwner) {
        wxCommandEvent closed(MQ_EVT_CLOSE_POPUP);
        // The owner gets the handle while the window still exists, so it can still match the
        // handle to its records.
        closed.SetExtraLong(static_cast<long>(mq::ui::HandleOf(this)));
        closed.SetEventObject(this);
        m_pOwner->GetEventHandler()->ProcessEvent(closed);
    }
    Hide();
    // Destroy is deferred, so the destructor, and with it removal from the popup list, happens
    // later.
    Destroy();
}

// ---- the manager's popups

HWND CAlertPopups::CreatePopup(HWND owner, int id, const CAlertInfo& info) {
    // Returns 0 when the handle has no wx window. The popup belongs to wx's window tree and
    // deletes itself through Destroy on close. The manager's position values are passed to Start,
    // where (-1, -1) means stacking in the bottom right.
    wxWindow* ownerWindow = mq::ui::WindowOf(owner);
    if (!ownerWindow) return 0;
    auto* popup = new CAlertWnd(ownerWindow, id, info);
    popup->Start(m_Manager.m_nPositionX, m_Manager.m_nPositionY);
    return mq::ui::HandleOf(popup);
}

void CAlertPopups::ClosePopup(HWND handle) {
    // A handle that is not an alert popup is ignored; Close(true) takes the normal OnClose path.
    if (auto* popup = dynamic_cast<CAlertWnd*>(mq::ui::WindowOf(handle))) popup->Close(true);
}
