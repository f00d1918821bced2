// Where the keyboard goes on the ribbon, without a display. The keyboard is off the ribbon, on
// the active tab or on one element (button or link) of the active page. A key moves it, changes
// the tab, presses the element or leaves the ribbon; the window carries out what a step says.
//
// On the tab: Left and Right change the tab (wrapping round), Home and End go to the first and
// last tab, Down, Enter, Space and Tab go to the page's first element, Shift+Tab to its last.
// On an element: the arrows go to the nearest element in that direction (Up with none above goes
// back to the tab), Tab and Shift+Tab go through the elements in their order and back to the
// tab at either end, Home and End to the first and last element, Enter and Space press it when
// it is enabled. A disabled element never takes the keyboard: every move passes over it. Escape
// and F10 leave the ribbon from anywhere.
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
    enum class Place { Off, Tab, Element };
    enum class Action { None, ChangeTab, Press, Leave };
    struct CStep {
        Action action = Action::None;
        int tab = -1;      // ChangeTab: the tab to activate
        int element = -1;  // Press: the element pressed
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
    // What `key` does, with the active tab, the number of tabs and the active page's elements now.
    CStep Key(RibbonKey key, int activeTab, int tabCount, const std::vector<CNavBox>& elements);

    Place GetPlace() const { return m_Place; }
    int GetElement() const { return m_nElement; }

    // The enabled element nearest to `from` in the direction of an arrow key; -1 when there is none.
    static int Neighbour(const std::vector<CNavBox>& elements, int from, RibbonKey arrow);

private:
    CStep OnTab(RibbonKey key, int activeTab, int tabCount, const std::vector<CNavBox>& elements);
    CStep OnElement(RibbonKey key, const std::vector<CNavBox>& elements);
    void FocusElement(int element) {
        m_Place = Place::Element;
        m_nElement = element;
    }

    Place m_Place = Place::Off;
    int m_nElement = -1;
};

}  // namespace mq::shell
