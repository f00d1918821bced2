// The ribbon from the keyboard. F10, or Alt pressed and released alone, puts the keyboard on the
// active tab; the keys then move it as CRibbonKeyNav says: over the tabs (changing the page as a
// click on a tab does, with the bar's own page events), into the page's buttons and links, up to
// the buttons of the bar above the tabs, and Enter or Space press the element (a menu button
// opens its menu under it). Alt+F presses the application button, which opens its menu, from
// anywhere in the window. Escape, or F10 again, give the keyboard back to the window it came
// from, or to the active view's. Pressing a button gives the keyboard back first, so that what
// the command opens returns to the view.
//
// The tab or button the keyboard is on is drawn marked by the ribbon's art (NewRibbonArt); a
// link and a button of the bar above take the real focus and the toolkit draws its ring. A
// click, or the focus going elsewhere, takes the keyboard off the ribbon. GUI thread only.
#pragma once

#include "RibbonKeyNav.h"

#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <vector>

class wxRibbonArtProvider;
class wxRibbonBar;
class wxRibbonButtonBar;

namespace mq::shell {

class CRibbonKeyboard {
public:
    struct CHost {
        // The window of the active view that takes the keyboard back.
        std::function<wxWindow*()> viewWindow;
        // Whether a command can be pressed now.
        std::function<bool(int command)> isEnabled;
        // The bar above the tabs: its buttons left to right, the application button first.
        wxWindow* bar = nullptr;
    };
    // Listens to the keys of `frame`, in which `ribbon` lies.
    CRibbonKeyboard(wxWindow& frame, wxRibbonBar& ribbon, CHost host);
    ~CRibbonKeyboard();
    CRibbonKeyboard(const CRibbonKeyboard&) = delete;
    CRibbonKeyboard& operator=(const CRibbonKeyboard&) = delete;

    bool IsOnRibbon() const { return m_Nav.GetPlace() != CRibbonKeyNav::Place::Off; }
    bool IsOnTab() const { return m_Nav.GetPlace() == CRibbonKeyNav::Place::Tab; }
    // The command of the element the keyboard is on; 0 on the tab or off the ribbon.
    int GetFocusedCommand() const;
    // A key with Alt held, pressed at `time` (the key's timestamp), that a view took before the
    // window saw it (Alt+D in a web page): the Alt is held for it, no lone Alt, also when the view
    // hands the window the Alt's own press only afterwards.
    void NoteKeyTakenWithAlt(long time);

    // For the art: whether the keyboard is on the active tab of `ribbon`, or on the button of
    // `bar` drawn in `rect`.
    static bool IsTabMarked(const wxWindow* ribbon);
    static bool IsButtonMarked(const wxWindow* bar, const wxRect& rect);

private:
    struct CElement {
        wxRibbonButtonBar* bar = nullptr;  // a button of this bar
        wxWindow* link = nullptr;          // or this link
        int wxId = 0;
    };
    class CFilter;

    void OnCharHook(wxKeyEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnActivate(wxActivateEvent& event);
    // Key up and down and mouse presses of the frame's windows: a lone Alt, a click.
    void OnInput(const wxEvent& event);
    void Start();
    // Off the ribbon; with `giveBack` the keyboard goes back to the view.
    void Stop(bool giveBack);
    void Step(RibbonKey key);
    void ChangeTab(int tab);
    void Press(const CElement& element);
    void PressBarButton(wxWindow* button);
    void ShowPlace();
    bool HasFocusInside() const;
    std::vector<CElement> Elements() const;
    std::vector<CNavBox> Boxes(const std::vector<CElement>& elements) const;
    std::vector<wxWindow*> BarButtons() const;

    wxWindow& m_Frame;
    wxRibbonBar& m_Ribbon;
    CHost m_Host;
    CRibbonKeyNav m_Nav;
    CElement m_Marked;                         // the element the keyboard is on
    wxWeakRef<wxWindow> m_pBarButton;          // or the button of the bar above the tabs
    wxRibbonButtonBar* m_pShownBar = nullptr;  // the bar drawn with the mark
    wxWeakRef<wxWindow> m_pCameFrom;           // the window that had the keyboard before
    int m_nStartPage = -1;                     // the active page then
    bool m_bAltAlone = false;                  // Alt is down and no other key or click came since
    long m_nAltTakenTime = -1;                 // the time of the last key NoteKeyTakenWithAlt had
    CFilter* m_pFilter = nullptr;
};

// A new art provider of the ribbon's look (the AUI look or the MSW one) that marks the tab and
// button the keyboard is on.
wxRibbonArtProvider* NewRibbonArt(bool aui);

}  // namespace mq::shell
