// Where the keyboard goes on the ribbon, without a display. The keyboard is off the ribbon, on
// the active tab, on one element (button or link) of the active page or on one button of the bar
// above the tabs (the application button first). A key moves it, changes the tab, presses the
// element or leaves the ribbon; the window carries out what a step says.
//
// On the tab: Left and Right change the tab (wrapping round), Home and End go to the first and
// last tab, Down, Enter, Space and Tab go to the page's first element, Shift+Tab to its last, Up
// to the bar's first button.
// On an element: the arrows go to the nearest element in that direction (Up with none above goes
// back to the tab), Tab and Shift+Tab go through the elements in their order and back to the
// tab at either end, Home and End to the first and last element, Enter and Space press it when
// it is enabled. On a button of the bar the keys do the same, Down in place of Up going back to
// the tab. A disabled element never takes the keyboard: every move passes over it. Escape and F10
// leave the ribbon from anywhere.
#pragma once

#include <vector>

namespace mq::shell {

enum class RibbonKey { Left, Right, Up, Down, Tab, BackTab, Home, End, Enter, Space, Escape, F10 };

// An element of the page as laid out on the screen, in the page's order.
struct CNavBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = true;
};

class CRibbonKeyNav {
public:
    enum class Place { Off, Tab, Element, Bar };
    enum class Action { None, ChangeTab, Press, PressBar, Leave };
    struct CStep {
        Action action = Action::None;
        int tab = -1;      // ChangeTab: the tab to activate
        int element = -1;  // Press, PressBar: the element or bar button pressed
    };

    // Onto the active tab (F10, a lone Alt).
    void Enter() {
        m_Place = Place::Tab;
        m_nElement = -1;
    }
    // Off the ribbon, wherever the keyboard was.
    void Leave() {
        m_Place = Place::Off;
        m_nElement = -1;
    }
    // What `key` does, with the active tab, the number of tabs, the active page's elements and
    // the bar's buttons now. GetElement is then the element or the bar button the keyboard is on.
    CStep Key(RibbonKey key, int activeTab, int tabCount, const std::vector<CNavBox>& elements,
              const std::vector<CNavBox>& bar = {});

    Place GetPlace() const { return m_Place; }
    int GetElement() const { return m_nElement; }

    // The enabled element nearest to `from` in the direction of an arrow key; -1 when there is none.
    static int Neighbour(const std::vector<CNavBox>& elements, int from, RibbonKey arrow);

private:
    CStep OnTab(RibbonKey key, int activeTab, int tabCount, const std::vector<CNavBox>& elements,
                const std::vector<CNavBox>& bar);
    // Keys on an element of the page or a button of the bar (`place`), `row` being either.
    CStep OnRow(RibbonKey key, const std::vector<CNavBox>& row, Place place);
    void FocusElement(int element, Place place = Place::Element) {
        m_Place = place;
        m_nElement = element;
    }

    Place m_Place = Place::Off;
    int m_nElement = -1;
};

}  // namespace mq::shell
