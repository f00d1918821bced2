/*
 * Builds and runs the program's message box on wx and GTK. CXDialogTemplate's constructor resolves
 * the texts and button spec, measures the message font, computes a layout and records one item per
 * control. Run resolves the owner, builds a CXMessageDialog from those items, disables the owner
 * and runs the dialog modally, then re-enables the owner and gives back its focus. Every live box
 * sits in s_OpenBoxes, which copying, test stepping and stop requests search. Countdown and
 * disabled period tick on CBoxTimers; system-modal stop boxes use the toolkit's own dialog
 * instead.
 */
#include "XDialogTemplate.h"

#include "ImageTable.h"
#include "PlaceOnMap.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <functional>

#include <gtk/gtk.h>

using namespace mq::msgbox;
using mq::ui::FromWx;
using mq::ui::ToWx;

namespace {

// Milliseconds between ticks of every box timer, read each time one starts; 0 leaves the ticking
// to StepTimers.
int g_nTimerPeriod = 1000;
constexpr int kIconSize = 32;

wxFont MessageFont() { return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT); }

wxColour ToColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The toolkit's own keyboard focus in a window, kept while the window is disabled and given back
// as it was once it is enabled again. Disabling a window takes the focus from the control in it;
// a control that holds the focus without taking it when asked (the list of a property grid's
// cell) would not get it back by being asked, and the window's keys, Escape among them, would
// then reach no control at all.
class CKeptFocus {
public:
    // The GTK widget and its focus widget are recorded only when the handle is a GtkWindow;
    // otherwise both stay null and GiveBack does nothing. The weak pointers null these fields if
    // GTK destroys the widgets first.
    explicit CKeptFocus(wxWindow* window) {
        GtkWidget* top = window ? window->GetHandle() : nullptr;
        if (!top || !GTK_IS_WINDOW(top)) return;
        m_pWindow = top;
        m_pFocus = gtk_window_get_focus(GTK_WINDOW(top));
        g_object_add_weak_pointer(G_OBJECT(m_pWindow), reinterpret_cast<gpointer*>(&m_pWindow));
        if (m_pFocus) g_object_add_weak_pointer(G_OBJECT(m_pFocus), reinterpret_cast<gpointer*>(&m_pFocus));
    }
    // Only fields still set are unregistered; a field already nulled by its weak pointer has no
    // registration left.
    ~CKeptFocus() {
        if (m_pWindow) g_object_remove_weak_pointer(G_OBJECT(m_pWindow), reinterpret_cast<gpointer*>(&m_pWindow));
        if (m_pFocus) g_object_remove_weak_pointer(G_OBJECT(m_pFocus), reinterpret_cast<gpointer*>(&m_pFocus));
    }
    CKeptFocus(const CKeptFocus&) = delete;
    CKeptFocus& operator=(const CKeptFocus&) = delete;

    void GiveBack() {
        // Nothing to do if either widget is gone or the focus is already where it was.
        if (!m_pWindow || !m_pFocus || gtk_window_get_focus(GTK_WINDOW(m_pWindow)) == m_pFocus) return;
        // A widget that moved to another window, or was made insensitive or hidden, is not given
        // the focus.
        if (gtk_widget_get_toplevel(m_pFocus) != m_pWindow || !gtk_widget_is_sensitive(m_pFocus) ||
            !gtk_widget_get_visible(m_pFocus))
            return;
        // Can-focus is switched on just for the grab, so a widget that refuses the focus when
        // asked still takes it; its own setting is put back afterwards.
        const bool canFocus = gtk_widget_get_can_focus(m_pFocus);
        gtk_widget_set_can_focus(m_pFocus, TRUE);
        gtk_widget_grab_focus(m_pFocus);
        gtk_widget_set_can_focus(m_pFocus, canFocus);
    }

private:
    GtkWidget* m_pWindow = nullptr;
    GtkWidget* m_pFocus = nullptr;
};

// Picks an image by the style's icon bits: none for 0, stop, question and information for their
// own values, and exclamation for any other value.
wxBitmapBundle StyleIcon(UINT style) {
    switch (style & MB_ICONMASK) {
        case 0: return wxBitmapBundle();
        case MB_ICONHAND: return mq::ui::GetImage(mq::ui::kIconStop, 0, wxSize(kIconSize, kIconSize));
        case MB_ICONQUESTION: return mq::ui::GetImage(mq::ui::kIconQuestion, 0, wxSize(kIconSize, kIconSize));
        case MB_ICONASTERISK: return mq::ui::GetImage(mq::ui::kIconInformation, 0, wxSize(kIconSize, kIconSize));
        default: return mq::ui::GetImage(mq::ui::kIconExclamation, 0, wxSize(kIconSize, kIconSize));
    }
}

wxBitmapBundle BoxIcon(const CMessageBoxParams& params, UINT style) {
    const wxSize size(kIconSize, kIconSize);
    // The low 16 bits of nIconId are the image id, so 0x00010065 gives 0x0065. It is used only
    // when the image table holds it; after it come a named image, then the style's icon.
    if (const int id = static_cast<int>(params.nIconId & 0xFFFF); id != 0 && mq::ui::HasImages(id)) {
        return mq::ui::GetImage(id, 0, size);
    }
    if (!params.strIconName.IsEmpty()) {
        const std::string name = params.strIconName.ToUtf8();
        const wxBitmapBundle named = mq::ui::GetNamedImage(name.c_str(), nullptr, size);
        if (named.IsOk()) return named;
    }
    return StyleIcon(style);
}

// The window a box belongs to and opens over. A stale owner gives none. One that is not on the
// screen (hidden, or not shown yet) would put the box wherever its own record says, often the
// screen's corner: the box goes to the window the user acts in, as without an owner, or else to
// the nearest window above the owner that shows.
wxWindow* ResolveOwner(HWND owner) {
    // A non-zero owner that the registry no longer knows means the window is gone, and the box
    // then gets no owner rather than another one.
    wxWindow* given = owner ? mq::ui::WindowOf(owner) : nullptr;
    if (owner && !given) return nullptr;
    if (given && given->IsShownOnScreen()) return given;
    wxWindow* active = wxGetActiveWindow();
    // The app's top window stands in only when there is neither an owner nor an active window.
    if (!active && !given) active = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // The active window's chain is searched before the owner's. Each step goes to the top-level
    // parent of the current top-level's parent, and the first one that is shown wins.
    for (wxWindow* window : {active, given}) {
        for (wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr; top;
             top = top->GetParent() ? wxGetTopLevelParent(top->GetParent()) : nullptr) {
            if (top->IsShown()) return top;
        }
    }
    return nullptr;
}

// The box's outer top-left corner, centred over `owner` as the screen shows it (the window
// manager's frames included), or over the screen without one, and kept on that screen.
wxPoint CentredOver(wxWindow* owner, const wxSize& size) {
    // No owner, or an owner on no display, uses display 0.
    const int index = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    wxRect over = area;
    // A top-level owner is measured by OuterRectToBe so its frame counts; a child is measured by
    // its screen rectangle.
    if (owner) over = owner->IsTopLevel() ? mq::ui::OuterRectToBe(owner) : owner->GetScreenRect();
    wxPoint at(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
    // Clamped so the box stays inside the client area. With an area 1920 wide from x 0 and a box
    // 400 wide, any x above 1520 becomes 1520; a box wider than the area is pinned at the left
    // edge, as the max is applied last.
    at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.x));
    at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - size.y));
    return at;
}

// The icon control: draws its image at (0, 0).
class CXIconCtrl : public wxWindow {
public:
    CXIconCtrl(wxWindow* parent, int id, const wxBitmapBundle& icon, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxTRANSPARENT_WINDOW), m_Icon(icon) {
        // The paint handler clears the whole area to the background colour, then draws the icon at
        // 32 by 32 whatever the control's size.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBackground(GetBackgroundColour());
            dc.Clear();
            dc.DrawBitmap(m_Icon.GetBitmap(wxSize(kIconSize, kIconSize)), 0, 0, true);
        });
    }
    // A picture: nothing for the keyboard to do, so Tab passes it by.
    bool AcceptsFocus() const override { return false; }

private:
    wxBitmapBundle m_Icon;
};

// The message text: the lines the box broke it into, drawn one under the other at the message
// font's line height, only those a repaint reaches, so that a message of thousands of lines costs
// no more to show than its part on screen. Its label is the message as shown.
class CXMessageText : public wxControl {
public:
    CXMessageText(wxWindow* parent, int id, const wxString& lines, int lineHeight, const wxPoint& pos,
                  const wxSize& size)
        : wxControl(parent, id, pos, size, wxBORDER_NONE), m_nLineHeight(std::max(1, lineHeight)),
          m_Lines(wxSplit(lines, '\n', '\0')) {
        SetLabelText(lines);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBackground(wxBrush(GetBackgroundColour()));
            dc.Clear();
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            const wxRect area = GetUpdateRegion().GetBox();
            const size_t first = static_cast<size_t>(std::max(0, area.GetTop() / m_nLineHeight));
            const size_t last =
                std::min(m_Lines.size(), static_cast<size_t>(std::max(0, area.GetBottom() / m_nLineHeight)) + 1);
            for (size_t i = first; i < last; ++i) dc.DrawText(m_Lines[i], 0, static_cast<int>(i) * m_nLineHeight);
        });
    }
    bool AcceptsFocus() const override { return false; }

private:
    int m_nLineHeight;
    wxArrayString m_Lines;
};

}  // namespace

// A timer of the box. With a period of 0 it is only armed, and ticks when a test steps it.
class CBoxTimer {
public:
    // The handler is kept twice, for the wx timer's ticks and for Step, so a test tick runs the
    // same code as a real one.
    template <typename Handler>
    void Bind(Handler handler) {
        m_Timer.Bind(wxEVT_TIMER, [handler](wxTimerEvent&) { handler(); });
        m_Tick = handler;
    }
    void Start() {
        // Armed apart from the wx timer, so with a period of 0 the timer counts as running even
        // though wx never ticks it.
        m_bArmed = true;
        if (g_nTimerPeriod > 0) m_Timer.Start(g_nTimerPeriod);
    }
    void Stop() {
        m_bArmed = false;
        m_Timer.Stop();
    }
    bool IsRunning() const { return m_bArmed; }
    // A tick from outside does nothing once Stop has disarmed the timer.
    void Step() {
        if (m_bArmed) m_Tick();
    }

private:
    wxTimer m_Timer;
    std::function<void()> m_Tick;
    bool m_bArmed = false;
};

// The box on screen.
class CXMessageDialog : public wxDialog {
public:
    // A failed Create returns before any control, handler or s_OpenBoxes entry exists and leaves
    // m_bCreated false, which Run checks.
    CXMessageDialog(CXDialogTemplate& box, wxWindow* owner) : m_Box(box) {
        const CMessageBoxParams& p = box.m_Params;
        long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
        if (box.m_nStyle & MB_TOPMOST) style |= wxSTAY_ON_TOP;
        if (!Create(owner, wxID_ANY, ToWx(box.m_strCaption), wxDefaultPosition, wxDefaultSize, style)) return;
        m_bCreated = true;
        SetFont(MessageFont());
        // Escape gets no default handling; OnCharHook decides what it does.
        SetEscapeId(wxID_NONE);
        const bool vista = p.dwOptions & MBO_VISTALOOK;
        // A background colour of its own comes from the params, else from the window colour for
        // the Vista look. With neither, m_Background stays invalid and the statics take the
        // dialog's button-face colour.
        if (p.crBackground != kDefaultColor) {
            m_Background = ToColour(p.crBackground);
        } else if (vista) {
            m_Background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        }
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

        for (const auto& item : box.m_Items) {
            const wxPoint pos(item->m_Rect.left, item->m_Rect.top);
            const wxSize size(item->m_Rect.Width(), item->m_Rect.Height());
            wxWindow* control = nullptr;
            // The icon is matched by id before the class, as it is a static item too; its bundle
            // is kept in m_Icon.
            if (item->m_nId == CXDialogTemplate::kIconId) {
                control = new CXIconCtrl(this, item->m_nId, m_Icon = BoxIcon(p, box.m_nStyle), pos, size);
            } else if (item->m_nClass == CXDialogItem::kStatic) {
                control =
                    new CXMessageText(this, item->m_nId, ToWx(box.m_strWrappedMessage), box.m_nLineHeight, pos, size);
            } else if (item->m_nId == IDCHECKBOX) {
                m_pCheck = new wxCheckBox(this, item->m_nId, ToWx(item->m_strText), pos, size);
                control = m_pCheck;
            } else {
                auto* button = new wxButton(this, item->m_nId, ToWx(item->m_strText), pos, size);
                // The button whose id is the spec's default becomes m_pDefault, which takes the
                // focus and which the countdown relabels.
                if (item->m_nId == box.m_Spec.defaultId) m_pDefault = button;
                control = button;
            }
            // Both statics, the icon and the message, take the band's colour so that they sit on
            // it unseen.
            if (item->m_nClass == CXDialogItem::kStatic) {
                control->SetBackgroundColour(m_Background.IsOk() ? m_Background : GetBackgroundColour());
            }
            if (p.crText != kDefaultColor && item->m_nClass == CXDialogItem::kStatic)
                control->SetForegroundColour(ToColour(p.crText));
            // A click anywhere stops the countdown.
            control->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
                StopCountdown();
                e.Skip();
            });
        }
        // SetDefault makes Enter press this button.
        if (m_pDefault) m_pDefault->SetDefault();
        // The client size comes from the computed layout, as do each control's position and size.
        SetClientSize(box.m_Layout.client.Width(), box.m_Layout.client.Height());

        // The custom paint handler is bound only when a background colour was chosen.
        if (m_Background.IsOk()) {
            SetBackgroundStyle(wxBG_STYLE_PAINT);
            Bind(wxEVT_PAINT, &CXMessageDialog::OnPaint, this);
        }
        // The dialog's own binding covers clicks between the controls, as a mouse event reaches
        // only the window under it.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            StopCountdown();
            e.Skip();
        });
        // Every button click, whatever its id, goes to OnCommand with that id.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCommand(static_cast<UINT>(e.GetId())); });
        Bind(wxEVT_CHAR_HOOK, &CXMessageDialog::OnCharHook, this);
        Bind(wxEVT_CLOSE_WINDOW, &CXMessageDialog::OnClose, this);
        Bind(wxEVT_INIT_DIALOG, &CXMessageDialog::OnInitDialog, this);
        m_Countdown.Bind([this] { OnCountdown(); });
        m_DisabledTimer.Bind([this] { OnDisabledTick(); });

        // Asked again as the window manager maps the box, which may otherwise place it by a rule
        // of its own.
        const wxPoint at = p.x != 0 || p.y != 0 ? wxPoint(p.x, p.y) : CentredOver(owner, GetSize());
        // The point is the params' x and y unless both are 0; otherwise the box is centred over
        // the owner by the dialog's outer size.
        Move(at);
        mq::ui::MoveWhenMapped(this, at);
        // Registered only after a successful build, and the destructor takes it out, so the list
        // holds the live boxes with the newest last.
        s_OpenBoxes.push_back(this);
    }
    ~CXMessageDialog() override {
        s_OpenBoxes.erase(std::remove(s_OpenBoxes.begin(), s_OpenBoxes.end(), this), s_OpenBoxes.end());
    }

    bool Created() const { return m_bCreated; }
    // Both timers stop before the modal loop ends, so no tick reaches a box that is already
    // answered. Ending is skipped when the dialog is not modal.
    void EndWith(int result) {
        m_Countdown.Stop();
        m_DisabledTimer.Stop();
        if (IsModal()) EndModal(result);
    }

    void StepTimers() {
        m_Countdown.Step();
        m_DisabledTimer.Step();
    }

    static std::vector<CXMessageDialog*> s_OpenBoxes;

private:
    void OnInitDialog(wxInitDialogEvent&) {
        // Copied from the template as the dialog initialises, so each count starts from the
        // template's full seconds.
        m_nTimeout = m_Box.m_nTimeout;
        m_nDisabled = m_Box.m_nDisabled;
        const bool canClose = CanClose(m_Box.m_Spec);
        // While the box is disabled, its buttons and close box are off; a countdown, if there is
        // one, still runs alongside.
        if (m_nDisabled > 0) {
            SetButtonsEnabled(false);
            EnableCloseButton(false);
            m_DisabledTimer.Start();
        } else {
            EnableCloseButton(canClose);
        }
        if (m_pDefault) m_pDefault->SetFocus();
        if (m_nTimeout > 0) m_Countdown.Start();
        if (m_Box.m_nStyle & MB_SETFOREGROUND) Raise();
        Raise();
    }

    void SetButtonsEnabled(bool enable) {
        // Ids 1 to IDCUSTOM4 are tried, and only children found there that are wxButtons change.
        for (int id = 1; id <= IDCUSTOM4; ++id) {
            if (auto* button = dynamic_cast<wxButton*>(FindWindow(id))) button->Enable(enable);
        }
    }

    void StopCountdown() {
        // When the timer is not armed there is nothing to stop and no label to restore.
        if (!m_Countdown.IsRunning()) return;
        m_Countdown.Stop();
        // The default button's own label is put back only if the countdown had replaced it.
        if (m_pDefault && m_bCountdownShown) m_pDefault->SetLabel(m_strDefaultText);
    }

    void OnCountdown() {
        // Each tick while seconds remain shows them on the default button and counts down. With a
        // timeout of 3, the ticks show 3, 2 and 1, and the fourth tick ends the box.
        if (m_nTimeout > 0) {
            // The original label is saved once, before the first countdown text replaces it.
            if (!m_bCountdownShown && m_pDefault) m_strDefaultText = m_pDefault->GetLabel();
            m_bCountdownShown = true;
            if (m_pDefault) m_pDefault->SetLabel(ToWx(CountdownText(FromWx(m_strDefaultText), m_nTimeout)));
            --m_nTimeout;
            return;
        }
        m_Countdown.Stop();
        // The MB_TIMEOUT flag keeps OnCommand from stopping the countdown again; the flagged
        // command goes on to ResultOfCommand as it is.
        OnCommand(static_cast<UINT>(m_Box.m_Spec.defaultId) | MB_TIMEOUT);
    }

    void OnDisabledTick() {
        // Counts like the countdown but shows it in the caption. After it reaches 0, the next tick
        // enables the buttons, sets the close box by the spec, restores the caption and focus, and
        // repaints.
        if (m_nDisabled > 0) {
            SetTitle(ToWx(DisabledCaption(m_Box.m_strCaption, m_nDisabled)));
            --m_nDisabled;
            return;
        }
        m_DisabledTimer.Stop();
        SetButtonsEnabled(true);
        EnableCloseButton(CanClose(m_Box.m_Spec));
        SetTitle(ToWx(m_Box.m_strCaption));
        if (m_pDefault) m_pDefault->SetFocus();
        Refresh();
    }

    void OnCommand(UINT command) {
        // A command flagged MB_TIMEOUT comes from the countdown itself, which has stopped already.
        if (!(command & MB_TIMEOUT)) StopCountdown();
        // Report runs the caller's callback with the message and its user data; whether the box
        // then ends is left to ResultOfCommand, as for any command.
        if (command == IDREPORT && m_Box.m_Params.pReportCallback) {
            m_Box.m_Params.pReportCallback(m_Box.m_strMessage, m_Box.m_Params.dwReportUserData);
        }
        // Help has no help file to open: the box stays, as it does for Report.
        const CCommandOutcome outcome = ResultOfCommand(command, m_pCheck && m_pCheck->IsChecked(), m_Box.m_Spec);
        if (outcome.ends) EndWith(outcome.result);
    }

    void OnCharHook(wxKeyEvent& event) {
        // Ctrl+C is handled first and swallowed whatever else the box does.
        if (m_Box.OnCopyKey(event)) return;
        if (event.GetKeyCode() == WXK_ESCAPE) {
            // Escape backs out: as Cancel, else as No; never as Yes, and never while disabled.
            const int answer = EscapeAnswer(m_Box.m_Spec);
            // Escape is refused while the disabled period still counts down with its timer armed.
            if (answer && (m_nDisabled <= 0 || !m_DisabledTimer.IsRunning())) {
                StopCountdown();
                EndWith(answer);
            }
            return;
        }
        // Any other key goes on to the dialog's normal handling.
        event.Skip();
    }

    void OnClose(wxCloseEvent& event) {
        // A close is refused while the disabled period runs or when the spec gives no way to
        // close.
        const bool refused = m_DisabledTimer.IsRunning() || !CanClose(m_Box.m_Spec);
        if (refused && event.CanVeto()) {
            event.Veto();
            return;
        }
        // A close that cannot be vetoed ends the box with -1 rather than as Cancel.
        if (refused) {
            EndWith(-1);  // the window goes whatever the box says
            return;
        }
        // An allowed close counts as the Cancel button.
        OnCommand(IDCANCEL);
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetPen(*wxTRANSPARENT_PEN);
        // The whole client area is painted button face first; then the top, down to the message
        // rectangle's bottom, gets the chosen background.
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.DrawRectangle(0, 0, size.x, size.y);
        dc.SetBrush(wxBrush(m_Background));
        dc.DrawRectangle(0, 0, size.x, m_Box.m_Layout.text.bottom);
    }

    CXDialogTemplate& m_Box;
    bool m_bCreated = false;
    wxBitmapBundle m_Icon;
    wxColour m_Background;
    wxButton* m_pDefault = nullptr;
    wxCheckBox* m_pCheck = nullptr;
    CBoxTimer m_Countdown;
    CBoxTimer m_DisabledTimer;
    int m_nTimeout = 0;
    int m_nDisabled = 0;
    bool m_bCountdownShown = false;
    wxString m_strDefaultText;
};

std::vector<CXMessageDialog*> CXMessageDialog::s_OpenBoxes;

CXDialogTemplate::CXDialogTemplate(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                                   const CMessageBoxParams* params)
    : m_hOwner(owner), m_nStyle(style) {
    // Without params, the defaults of CMessageBoxParams stand.
    if (params) m_Params = *params;
    m_strMessage = ResolveText(text, false);
    m_strCaption = ResolveText(caption, true);
    m_Entries = EntryTexts(style, m_Params);
    m_Spec = MakeBoxSpec(style, SplitCustomButtons(CustomButtonsText(m_Params)), m_Params.pReportCallback != nullptr);
    m_nTimeout = EffectiveSeconds(m_Params.nTimeoutSeconds);
    m_nDisabled = EffectiveSeconds(m_Params.nDisabledSeconds);
    // Without an application there is nothing to measure with, so there is no layout and no items,
    // and Run returns -1.
    if (!wxTheApp) return;

    wxScreenDC dc;
    dc.SetFont(MessageFont());
    CBoxMetrics metrics;
    const wxSize letters = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The width of the 52 letters over 26 is twice the average letter width, and adding 1 before
    // halving rounds it: a width of 364 gives 14, then 7.
    metrics.bx = (letters.GetWidth() / 26 + 1) / 2;
    metrics.by = letters.GetHeight();
    wxWindow* ownerWindow = ResolveOwner(owner);
    // The owner's display gives the screen width; no owner, or a window on no display, uses
    // display 0.
    const int display = ownerWindow ? wxDisplay::GetFromWindow(ownerWindow) : 0;
    metrics.screenWidth = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetGeometry().GetWidth();
    metrics.systemIconWidth = kIconSize;
    // Room for an icon is kept only when an icon will actually be drawn.
    if (BoxIcon(m_Params, style).IsOk()) metrics.iconWidth = metrics.iconHeight = kIconSize;
    metrics.lineHeight = dc.GetTextExtent("My").GetHeight();
    m_nLineHeight = metrics.lineHeight;
    const auto line = [&dc](const CString& s) { return dc.GetTextExtent(ToWx(s)).GetWidth(); };
    // Stores the wrapped text for the message control as a side effect. It answers the width
    // WrapText reports and the height of all lines: three newlines make 4 lines, which is 64
    // pixels at a line height of 16.
    const auto wrapped = [this, &line](const CString& message, int maxWidth) {
        int width = 0;
        m_strWrappedMessage = WrapText(message, maxWidth, line, width);
        const auto lines = std::count(m_strWrappedMessage.view().begin(), m_strWrappedMessage.view().end(), u'\n') + 1;
        return std::make_pair(width, static_cast<int>(lines) * m_nLineHeight);
    };
    m_Layout = ComputeLayout(style, m_Params, m_Spec, m_Entries, m_strMessage, metrics, wrapped, line);

    // Items go in this order: the icon if there is one, the message, one button per spec button
    // with its layout rectangle, then the check box.
    if (metrics.iconWidth > 0) AddItem(CXDialogItem::kStatic, kIconId, m_Layout.icon, CString(), kStaticStyle);
    AddItem(CXDialogItem::kStatic, kMessageId, m_Layout.text, m_strMessage, kStaticStyle);
    for (size_t i = 0; i < m_Spec.buttons.size(); ++i) {
        const CButtonSpec& b = m_Spec.buttons[i];
        // A button with an entry index takes that entry's text; otherwise it takes its custom
        // text.
        AddButton(b.entry >= 0 ? m_Entries[static_cast<size_t>(b.entry)] : b.customText, b.id, m_Layout.buttons[i]);
    }
    if (m_Spec.checkEntry >= 0) AddCheckBox(m_Entries[static_cast<size_t>(m_Spec.checkEntry)], m_Layout.check);
}

CXDialogTemplate::~CXDialogTemplate() = default;

void CXDialogTemplate::AddItem(int itemClass, int id, const CPixelRect& rect, const CString& text, UINT style) {
    // Items beyond kMaxItems are dropped.
    if (m_Items.size() >= kMaxItems) return;
    m_Items.push_back(std::make_unique<CXDialogItem>(itemClass, id, rect, text, style));
}

void CXDialogTemplate::AddButton(const CString& text, int id, const CPixelRect& rect) {
    AddItem(CXDialogItem::kButton, id, rect, text, id == m_Spec.defaultId ? kDefButtonStyle : kButtonStyle);
}

void CXDialogTemplate::AddCheckBox(const CString& text, const CPixelRect& rect) {
    AddItem(CXDialogItem::kButton, IDCHECKBOX, rect, text, kCheckBoxStyle);
}

int CXDialogTemplate::Run() {
    // No application, or a template built without one, gives -1 at once.
    if (!wxTheApp || m_Items.empty()) return -1;
    // Resolved again at run time rather than kept from the constructor.
    wxWindow* owner = ResolveOwner(m_hOwner);
    CXMessageDialog dialog(*this, owner);
    if (!dialog.Created()) return -1;
    if (SoundsWhenOpened(m_nStyle)) wxBell();
    // The owner stays disabled while the box runs, and is enabled again if it still exists.
    const HWND ownerHandle = mq::ui::HandleOf(owner);
    const bool disableOwner = owner && owner->IsEnabled();
    // Disabling the owner takes the keyboard from its control that held it: the control gets it
    // back when the box closes, if it still exists.
    wxWindow* focus = wxWindow::FindFocus();
    // Only a focus inside the owner is remembered, and the weak reference goes null if that window
    // is destroyed.
    const wxWeakRef<wxWindow> focused = owner && focus && owner->IsDescendant(focus) ? focus : nullptr;
    // Built before Disable, so it records the toolkit focus the owner's top-level window had
    // before disabling took it away.
    CKeptFocus kept(disableOwner ? wxGetTopLevelParent(owner) : nullptr);
    if (disableOwner) owner->Disable();
    const int result = dialog.ShowModal();
    if (disableOwner) {
        if (wxWindow* still = mq::ui::WindowOf(ownerHandle)) {
            still->Enable();
            // The wx focus is restored first, then the toolkit focus, which also covers controls
            // that ignore being asked.
            if (focused && focused->IsShownOnScreen() && focused->IsEnabled()) focused->SetFocus();
            kept.GiveBack();
        }
    }
    return result;
}

bool CXDialogTemplate::OnCopyKey(const wxKeyEvent& event) {
    // Only Ctrl+C with no other modifier counts; any other key is left to the caller.
    if (!(event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL)) return false;
    wxDialog* box = nullptr;
    // Looks for the box the event came from, either the box itself or a control in it. The last
    // match in the list wins, and the newest box stands in when none matches.
    for (CXMessageDialog* open : CXMessageDialog::s_OpenBoxes) {
        if (event.GetEventObject() == open ||
            (open && open->IsDescendant(dynamic_cast<wxWindow*>(event.GetEventObject()))))
            box = open;
    }
    if (!box) box = OpenBox();
    // Returns true and swallows the key even when no box is open or the clipboard write fails.
    if (!box) return true;
    std::vector<CString> texts;
    for (wxWindow* child : box->GetChildren()) {
        // Button and check box labels are copied as they show at that moment, countdown text
        // included.
        if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child))
            texts.push_back(FromWx(child->GetLabel()));
    }
    CopyToClipboard(CopyText(m_strCaption, m_strMessage, texts));
    return true;
}

bool CXDialogTemplate::CopyToClipboard(const CString& text) {
    // The clipboard takes the data object, and it is closed again whether SetData worked or not.
    if (!wxTheClipboard->Open()) return false;
    const bool set = wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
    wxTheClipboard->Close();
    return set;
}

// A negative period falls back to 1000 ms; 0 is kept and means ticks come only from StepTimers.
void CXDialogTemplate::SetTimerPeriod(int milliseconds) { g_nTimerPeriod = milliseconds >= 0 ? milliseconds : 1000; }

void CXDialogTemplate::StepTimers() {
    // Only the newest open box is stepped.
    if (!CXMessageDialog::s_OpenBoxes.empty()) CXMessageDialog::s_OpenBoxes.back()->StepTimers();
}
int CXDialogTemplate::TimerPeriod() { return g_nTimerPeriod; }

wxDialog* CXDialogTemplate::OpenBox() {
    return CXMessageDialog::s_OpenBoxes.empty() ? nullptr : CXMessageDialog::s_OpenBoxes.back();
}

void CXDialogTemplate::EndAllBoxes() {
    // Each box ends with -1 and its timers stop; boxes leave the list only as they are destroyed.
    for (CXMessageDialog* box : CXMessageDialog::s_OpenBoxes) box->EndWith(-1);
}

wxDialog* CXDialogTemplate::InnermostModal() {
    wxDialog* innermost = nullptr;
    // Takes the last modal dialog in the toolkit's top-level list; any dialog counts, not only
    // boxes.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) innermost = dialog;
    }
    return innermost;
}

namespace {

// Closes the pop-up menus on the screen (a context menu, the tray icon's menu), as Escape does:
// each holds the GUI thread in a loop of its own until it goes, under any modal dialog it came
// from. False when none is open.
bool CloseOpenMenus() {
    bool closed = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        // Each top-level that is a bin holding a visible GtkMenu is cancelled, all of them and not
        // just the first.
        GtkWidget* menu = GTK_IS_BIN(at->data) ? gtk_bin_get_child(GTK_BIN(at->data)) : nullptr;
        if (!menu || !GTK_IS_MENU(menu) || !gtk_widget_get_visible(menu)) continue;
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        closed = true;
    }
    g_list_free(windows);
    return closed;
}

}  // namespace

bool CXDialogTemplate::EndInnermostModalForStop() {
    // A menu is always the innermost: its loop ends before that of the dialog it came from.
    if (CloseOpenMenus()) return true;
    wxDialog* innermost = InnermostModal();
    // False when neither a menu nor a modal dialog is open.
    if (!innermost) return false;
    const auto& boxes = CXMessageDialog::s_OpenBoxes;
    const auto box = std::find(boxes.begin(), boxes.end(), innermost);
    // A box ends through EndWith with -1, stopping its timers; any other modal dialog ends as
    // Cancel.
    if (box != boxes.end())
        (*box)->EndWith(-1);
    else
        innermost->EndModal(wxID_CANCEL);
    return true;
}

namespace {

// The toolkit's own box, for a system-modal stop box; its answer as the button ids.
int SystemModalBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style) {
    // Question, asterisk and no icon all show the exclamation icon here.
    long flags = wxCENTRE;
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND: flags |= wxICON_ERROR; break;
        case MB_ICONEXCLAMATION: flags |= wxICON_EXCLAMATION; break;
        default: flags |= wxICON_EXCLAMATION; break;
    }
    const UINT type = style & MB_TYPEMASK;
    // Sets of three take the Yes, No and Cancel places; sets of two the OK and Cancel places.
    struct Mapping {
        long buttons;
        int yes, no, cancel, ok;
        const char16_t *yesText, *noText, *cancelText, *okText;
    };
    // A zero field means that wx answer has no id of its own; the default is a single OK button.
    Mapping m{wxOK, 0, 0, 0, IDOK, nullptr, nullptr, nullptr, nullptr};
    switch (type) {
        case MB_OKCANCEL: m = {wxOK | wxCANCEL, 0, 0, IDCANCEL, IDOK, nullptr, nullptr, nullptr, nullptr}; break;
        case MB_YESNO: m = {wxYES_NO, IDYES, IDNO, 0, 0, nullptr, nullptr, nullptr, nullptr}; break;
        case MB_YESNOCANCEL:
            m = {wxYES_NO | wxCANCEL, IDYES, IDNO, IDCANCEL, 0, nullptr, nullptr, nullptr, nullptr};
            break;
        case MB_ABORTRETRYIGNORE:
            // Abort, Retry and Ignore borrow the Yes, No and Cancel buttons and get their own
            // labels.
            m = {wxYES_NO | wxCANCEL, IDABORT, IDRETRY, IDIGNORE, 0, u"&Abort", u"&Retry", u"&Ignore", nullptr};
            break;
        case MB_RETRYCANCEL:
            m = {wxOK | wxCANCEL, 0, 0, IDCANCEL, IDRETRY, nullptr, nullptr, nullptr, u"&Retry"};
            break;
        case MB_CANCELTRYCONTINUE:
            // Cancel, Try Again and Continue take the Yes, No and Cancel places in the same way,
            // so Yes answers IDCANCEL.
            m = {wxYES_NO | wxCANCEL, IDCANCEL,      IDTRYAGAIN,   IDCONTINUE, 0,
                 u"Cancel",           u"&Try Again", u"&Continue", nullptr};
            break;
        default: break;
    }
    const wxString body = ToWx(ResolveText(text, false));
    wxMessageDialog dialog(ResolveOwner(owner), body,
                           caption.IsNull() ? wxString(wxMessageBoxCaptionStr) : ToWx(ResolveText(caption, true)),
                           flags | m.buttons);
    if (m.yesText) dialog.SetYesNoCancelLabels(ToWx(m.yesText), ToWx(m.noText), ToWx(m.cancelText));
    if (m.okText) dialog.SetOKCancelLabels(ToWx(m.okText), ToWx(u"Cancel"));
    switch (dialog.ShowModal()) {
        case wxID_YES: return m.yes;
        case wxID_NO: return m.no;
        // A Cancel or OK answer without an id of its own gives IDCANCEL or IDOK; any other answer
        // gives -1.
        case wxID_CANCEL: return m.cancel ? m.cancel : IDCANCEL;
        case wxID_OK: return m.ok ? m.ok : IDOK;
        default: return -1;
    }
}

}  // namespace

int ShowMessageBoxEx(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                     const CMessageBoxParams* params) {
    if (!wxTheApp) return -1;
    // Only a style with the MB_ICONHAND bit and MB_SYSTEMMODAL goes to the toolkit's box, and
    // params are not used there.
    if ((style & MB_ICONHAND) && (style & MB_SYSTEMMODAL)) return SystemModalBox(owner, text, caption, style);
    // The caller's params are copied so the Vista option can be added without changing them; no
    // params means the defaults.
    CMessageBoxParams block;
    if (params) block = *params;
    if (IsVistaOrLater()) block.dwOptions |= MBO_VISTALOOK;
    CXDialogTemplate box(owner, text, caption, style, &block);
    return box.Run();
}
