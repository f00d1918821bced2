#include "RibbonKeyboard.h"

#include "CommandTable.h"
#include "KeyboardFocus.h"

#include <wx/anybutton.h>
#include <wx/dc.h>
#include <wx/eventfilter.h>
#include <wx/hyperlink.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/settings.h>

#include <algorithm>
#include <optional>

namespace mq::shell {

namespace {

// The keyboards of the open ribbons, for the art that draws them.
std::vector<const CRibbonKeyboard*>& Keyboards() {
    static std::vector<const CRibbonKeyboard*> keyboards;
    return keyboards;
}

std::optional<RibbonKey> KeyOf(const wxKeyEvent& event) {
    const int modifiers = event.GetModifiers();
    const int key = event.GetKeyCode();
    if (key == WXK_TAB && (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT))
        return modifiers == wxMOD_SHIFT ? RibbonKey::BackTab : RibbonKey::Tab;
    if (modifiers != wxMOD_NONE) return std::nullopt;
    switch (key) {
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT: return RibbonKey::Left;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT: return RibbonKey::Right;
        case WXK_UP:
        case WXK_NUMPAD_UP: return RibbonKey::Up;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN: return RibbonKey::Down;
        case WXK_HOME:
        case WXK_NUMPAD_HOME: return RibbonKey::Home;
        case WXK_END:
        case WXK_NUMPAD_END: return RibbonKey::End;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: return RibbonKey::Enter;
        case WXK_SPACE:
        case WXK_NUMPAD_SPACE: return RibbonKey::Space;
        case WXK_ESCAPE: return RibbonKey::Escape;
        case WXK_F10: return RibbonKey::F10;
        default: return std::nullopt;
    }
}

bool IsInside(const wxWindow* window, const wxWindow* container) {
    for (; window; window = window->GetParent()) {
        if (window == container) return true;
    }
    return false;
}

}  // namespace

// Sees the key releases and clicks that the frame's own handlers never get.
class CRibbonKeyboard::CFilter : public wxEventFilter {
public:
    explicit CFilter(CRibbonKeyboard& keyboard) : m_Keyboard(keyboard) { wxEvtHandler::AddFilter(this); }
    ~CFilter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
            type == wxEVT_MIDDLE_DOWN) {
            auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
            if (window && wxGetTopLevelParent(window) == &m_Keyboard.m_Frame) m_Keyboard.OnInput(event);
        }
        return Event_Skip;
    }

private:
    CRibbonKeyboard& m_Keyboard;
};

CRibbonKeyboard::CRibbonKeyboard(wxWindow& frame, wxRibbonBar& ribbon, CHost host)
    : m_Frame(frame), m_Ribbon(ribbon), m_Host(std::move(host)) {
    m_Frame.Bind(wxEVT_CHAR_HOOK, &CRibbonKeyboard::OnCharHook, this);
    m_Frame.Bind(wxEVT_IDLE, &CRibbonKeyboard::OnIdle, this);
    m_Frame.Bind(wxEVT_ACTIVATE, &CRibbonKeyboard::OnActivate, this);
    m_pFilter = new CFilter(*this);
    Keyboards().push_back(this);
}

CRibbonKeyboard::~CRibbonKeyboard() {
    Keyboards().erase(std::remove(Keyboards().begin(), Keyboards().end(), this), Keyboards().end());
    delete m_pFilter;
    m_Frame.Unbind(wxEVT_ACTIVATE, &CRibbonKeyboard::OnActivate, this);
    m_Frame.Unbind(wxEVT_IDLE, &CRibbonKeyboard::OnIdle, this);
    m_Frame.Unbind(wxEVT_CHAR_HOOK, &CRibbonKeyboard::OnCharHook, this);
}

int CRibbonKeyboard::GetFocusedCommand() const {
    return m_Nav.GetPlace() == CRibbonKeyNav::Place::Element ? CommandOfWxId(m_Marked.wxId) : 0;
}

bool CRibbonKeyboard::IsTabMarked(const wxWindow* ribbon) {
    return std::any_of(Keyboards().begin(), Keyboards().end(), [ribbon](const CRibbonKeyboard* keyboard) {
        return &keyboard->m_Ribbon == ribbon && keyboard->IsOnTab();
    });
}

bool CRibbonKeyboard::IsButtonMarked(const wxWindow* bar, const wxRect& rect) {
    return std::any_of(Keyboards().begin(), Keyboards().end(), [bar, &rect](const CRibbonKeyboard* keyboard) {
        return keyboard->m_Nav.GetPlace() == CRibbonKeyNav::Place::Element && keyboard->m_Marked.bar == bar &&
               keyboard->m_Marked.bar->GetItemRect(keyboard->m_Marked.wxId) == rect;
    });
}

void CRibbonKeyboard::NoteKeyTakenWithAlt(long time) {
    m_nAltTakenTime = time;
    m_bAltAlone = false;
}

void CRibbonKeyboard::OnCharHook(wxKeyEvent& event) {
    // A key with Alt held (Alt+D) makes it no lone Alt, also when a window's handler takes the
    // key here so that no key-down follows.
    if (event.GetKeyCode() != WXK_ALT) m_bAltAlone = false;
    // The focus may have gone elsewhere since the last key.
    if (IsOnRibbon() && !HasFocusInside()) Stop(false);
    const std::optional<RibbonKey> key = KeyOf(event);
    if (event.GetKeyCode() == 'F' && event.GetModifiers() == wxMOD_ALT) {
        const std::vector<wxWindow*> bar = BarButtons();
        if (bar.empty() || !bar.front()->IsEnabled()) return event.Skip();
        if (IsOnRibbon()) Stop(true);
        PressBarButton(bar.front());
    } else if (key == RibbonKey::F10 && !IsOnRibbon()) {
        Start();
    } else if (key && IsOnRibbon()) {
        Step(*key);
    } else {
        event.Skip();
    }
}

void CRibbonKeyboard::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (!IsOnRibbon() || HasFocusInside()) return;
    // A view of this window took the keyboard by itself (its page finished loading, it appeared
    // under the pointer): the keyboard stays on the ribbon. A click has already ended it; a key
    // that opened another window ends it now.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && wxGetTopLevelParent(focus) == &m_Frame)
        ShowPlace();
    else
        Stop(false);
}

void CRibbonKeyboard::OnActivate(wxActivateEvent& event) {
    event.Skip();
    // Alt+Tab to another window: its release may come back here, and is no lone Alt.
    if (!event.GetActive()) m_bAltAlone = false;
}

void CRibbonKeyboard::OnInput(const wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP) {
        // A click: the pointer takes over.
        m_bAltAlone = false;
        if (IsOnRibbon()) Stop(false);
        return;
    }
    const auto& key = static_cast<const wxKeyEvent&>(event);
    const bool alt = key.GetKeyCode() == WXK_ALT;
    if (type == wxEVT_KEY_DOWN) {
        // An Alt pressed before a key taken with it (its press may come late, from a web page).
        const bool heldForTakenKey = m_nAltTakenTime >= 0 && key.GetTimestamp() <= m_nAltTakenTime;
        m_bAltAlone = alt && (key.GetModifiers() & ~wxMOD_ALT) == 0 && !heldForTakenKey;
    } else if (alt && m_bAltAlone) {
        m_bAltAlone = false;
        if (IsOnRibbon() && HasFocusInside())
            Stop(true);
        else
            Start();
    }
}

void CRibbonKeyboard::Start() {
    if (m_Ribbon.GetPageCount() == 0 || !m_Ribbon.IsShownOnScreen()) return;
    wxWindow* focus = wxWindow::FindFocus();
    m_pCameFrom = focus && !IsInside(focus, &m_Ribbon) ? focus : nullptr;
    m_nStartPage = m_Ribbon.GetActivePage();
    m_Nav.Enter();
    m_Ribbon.SetFocus();
    ShowPlace();
}

void CRibbonKeyboard::Stop(bool giveBack) {
    m_Nav.Leave();
    ShowPlace();
    if (!giveBack) return;
    wxWindow* target = m_pCameFrom.get();
    // Back where it came from while that page still shows; else to the view now shown.
    if (!target || m_Ribbon.GetActivePage() != m_nStartPage || !target->IsShownOnScreen()) {
        target = m_Host.viewWindow ? m_Host.viewWindow() : nullptr;
    }
    if (target) target->SetFocus();
    m_pCameFrom = nullptr;
}

void CRibbonKeyboard::Step(RibbonKey key) {
    const std::vector<CElement> elements = Elements();
    const std::vector<wxWindow*> bar = BarButtons();
    std::vector<CNavBox> barBoxes;
    for (wxWindow* button : bar) {
        const wxRect rect = button->GetScreenRect();
        barBoxes.push_back({rect.x, rect.y, rect.width, rect.height, button->IsEnabled()});
    }
    const CRibbonKeyNav::CStep step =
        m_Nav.Key(key, m_Ribbon.GetActivePage(), static_cast<int>(m_Ribbon.GetPageCount()), Boxes(elements), barBoxes);
    switch (step.action) {
        case CRibbonKeyNav::Action::Leave: Stop(true); return;
        case CRibbonKeyNav::Action::ChangeTab: ChangeTab(step.tab); return;
        case CRibbonKeyNav::Action::Press: Press(elements[static_cast<size_t>(step.element)]); return;
        case CRibbonKeyNav::Action::PressBar: PressBarButton(bar[static_cast<size_t>(step.element)]); return;
        case CRibbonKeyNav::Action::None: break;
    }
    const int index = m_Nav.GetElement();
    const bool onBar = m_Nav.GetPlace() == CRibbonKeyNav::Place::Bar;
    m_pBarButton =
        onBar && index >= 0 && index < static_cast<int>(bar.size()) ? bar[static_cast<size_t>(index)] : nullptr;
    m_Marked = !onBar && index >= 0 && index < static_cast<int>(elements.size()) ? elements[static_cast<size_t>(index)]
                                                                                 : CElement{};
    ShowPlace();
}

void CRibbonKeyboard::ChangeTab(int tab) {
    // As a click on the tab: the page may refuse, then the bar changes and says so.
    wxRibbonPage* page = m_Ribbon.GetPage(static_cast<size_t>(tab));
    if (!page) return;
    wxRibbonBarEvent query(wxEVT_RIBBONBAR_PAGE_CHANGING, m_Ribbon.GetId(), page);
    query.SetEventObject(&m_Ribbon);
    m_Ribbon.ProcessWindowEvent(query);
    if (!query.IsAllowed()) return;
    m_Ribbon.SetActivePage(static_cast<size_t>(tab));
    wxRibbonBarEvent changed(wxEVT_RIBBONBAR_PAGE_CHANGED, m_Ribbon.GetId(), page);
    changed.SetEventObject(&m_Ribbon);
    m_Ribbon.ProcessWindowEvent(changed);
    // The view shown may have taken the focus (the browser's address box): the keyboard stays.
    m_Ribbon.SetFocus();
    ShowPlace();
}

void CRibbonKeyboard::Press(const CElement& element) {
    if (element.link) {
        Stop(true);
        wxHyperlinkEvent click(element.link, element.wxId, static_cast<wxHyperlinkCtrl*>(element.link)->GetURL());
        element.link->GetEventHandler()->ProcessEvent(click);
        return;
    }
    wxRibbonButtonBar* bar = element.bar;
    if (RibbonElementKind(CommandOfWxId(element.wxId)) == ElementKind::Dropdown) {
        // The menu opens under the button, which stays marked while it shows.
        wxRibbonButtonBarEvent open(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, element.wxId, bar,
                                    bar->GetItemById(element.wxId));
        open.SetEventObject(bar);
        bar->ProcessWindowEvent(open);
        Stop(true);
        return;
    }
    Stop(true);
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, element.wxId, bar, bar->GetItemById(element.wxId));
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);
}

void CRibbonKeyboard::ShowPlace() {
    if (m_Nav.GetPlace() != CRibbonKeyNav::Place::Element) m_Marked = {};
    if (m_Nav.GetPlace() != CRibbonKeyNav::Place::Bar) m_pBarButton = nullptr;
    if (IsOnRibbon()) {
        // A link and a button of the bar show their own focus; the tab and the ribbon's buttons
        // are drawn by the art.
        wxWindow* target = m_Marked.link ? m_Marked.link : m_pBarButton ? m_pBarButton.get() : &m_Ribbon;
        if (wxWindow::FindFocus() != target) target->SetFocus();
        if (m_pBarButton) mq::ui::ShowFocusRing(target);
    }
    m_Ribbon.Refresh(false);
    if (m_pShownBar && m_pShownBar != m_Marked.bar) m_pShownBar->Refresh(false);
    if (m_Marked.bar) m_Marked.bar->Refresh(false);
    m_pShownBar = m_Marked.bar;
}

bool CRibbonKeyboard::HasFocusInside() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return IsInside(focus, &m_Ribbon) || (m_Host.bar && IsInside(focus, m_Host.bar));
}

std::vector<wxWindow*> CRibbonKeyboard::BarButtons() const {
    std::vector<wxWindow*> buttons;
    if (!m_Host.bar || !m_Host.bar->IsShownOnScreen()) return buttons;
    for (wxWindow* child : m_Host.bar->GetChildren()) {
        if (wxDynamicCast(child, wxAnyButton) && child->IsShown()) buttons.push_back(child);
    }
    return buttons;
}

void CRibbonKeyboard::PressBarButton(wxWindow* button) {
    // As a click on it, once the keyboard is back in the view: a menu opens under the button.
    Stop(true);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

std::vector<CRibbonKeyboard::CElement> CRibbonKeyboard::Elements() const {
    std::vector<CElement> elements;
    const int active = m_Ribbon.GetActivePage();
    wxRibbonPage* page = active >= 0 ? m_Ribbon.GetPage(static_cast<size_t>(active)) : nullptr;
    if (!page) return elements;
    // The panels' elements in the order they were added.
    for (wxWindow* child : page->GetChildren()) {
        auto* panel = wxDynamicCast(child, wxRibbonPanel);
        if (!panel || !panel->IsShown()) continue;
        for (wxWindow* item : panel->GetChildren()) {
            if (auto* bar = wxDynamicCast(item, wxRibbonButtonBar)) {
                for (size_t n = 0; n < bar->GetButtonCount(); ++n)
                    elements.push_back({bar, nullptr, bar->GetItemId(bar->GetItem(n))});
            } else if (auto* link = wxDynamicCast(item, wxHyperlinkCtrl)) {
                elements.push_back({nullptr, link, link->GetId()});
            }
        }
    }
    return elements;
}

std::vector<CNavBox> CRibbonKeyboard::Boxes(const std::vector<CElement>& elements) const {
    std::vector<CNavBox> boxes;
    for (const CElement& element : elements) {
        wxRect rect;
        if (element.bar) {
            rect = element.bar->GetItemRect(element.wxId);
            rect.SetPosition(element.bar->ClientToScreen(rect.GetPosition()));
        } else {
            rect = element.link->GetScreenRect();
        }
        const bool enabled = !m_Host.isEnabled || m_Host.isEnabled(CommandOfWxId(element.wxId));
        boxes.push_back({rect.x, rect.y, rect.width, rect.height, enabled});
    }
    return boxes;
}

// ---- art

namespace {

// The mark: a frame in the desktop's selection colour along the element's edge.
void DrawKeyboardMark(wxDC& dc, const wxRect& rect) {
    const wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    dc.SetPen(wxPen(colour, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRoundedRectangle(wxRect(rect).Deflate(1), 2.0);
}

template <class Base>
class CKeyboardMarkArt : public Base {
public:
    wxRibbonArtProvider* Clone() const override {
        auto* copy = new CKeyboardMarkArt<Base>;
        this->CloneTo(copy);
        wxColour primary, secondary, tertiary;
        this->GetColourScheme(&primary, &secondary, &tertiary);
        copy->SetColourScheme(primary, secondary, tertiary);
        // The scheme sets the disabled label's colour again: the copy keeps this one's.
        copy->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR,
                        this->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR));
        return copy;
    }
    void DrawTab(wxDC& dc, wxWindow* wnd, const wxRibbonPageTabInfo& tab) override {
        if (!tab.active || !CRibbonKeyboard::IsTabMarked(wnd)) return Base::DrawTab(dc, wnd, tab);
        Base::DrawTab(dc, wnd, tab);
        DrawKeyboardMark(dc, tab.rect);
    }
    void DrawButtonBarButton(wxDC& dc, wxWindow* wnd, const wxRect& rect, wxRibbonButtonKind kind, long state,
                             const wxString& label, const wxBitmap& large, const wxBitmap& small) override {
        const bool marked = CRibbonKeyboard::IsButtonMarked(wnd, rect);
        // An enabled button under the keyboard looks as under the pointer, and carries the mark.
        if (marked && !(state & (wxRIBBON_BUTTONBAR_BUTTON_DISABLED | wxRIBBON_BUTTONBAR_BUTTON_HOVER_MASK |
                                 wxRIBBON_BUTTONBAR_BUTTON_ACTIVE_MASK)))
            state |= wxRIBBON_BUTTONBAR_BUTTON_NORMAL_HOVERED;
        Base::DrawButtonBarButton(dc, wnd, rect, kind, state, label, large, small);
        if (marked) DrawKeyboardMark(dc, rect);
    }
};

}  // namespace

wxRibbonArtProvider* NewRibbonArt(bool aui) {
    if (aui) return new CKeyboardMarkArt<wxRibbonAUIArtProvider>;
    return new CKeyboardMarkArt<wxRibbonMSWArtProvider>;
}

}  // namespace mq::shell
