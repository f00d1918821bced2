#include "RibbonKeyNav.h"

#include <cstdlib>
#include <limits>

namespace mq::shell {

namespace {

int Right(const CNavBox& box) { return box.x + box.width; }
int Bottom(const CNavBox& box) { return box.y + box.height; }
bool OverlapX(const CNavBox& a, const CNavBox& b) { return a.x < Right(b) && b.x < Right(a); }

// Neighbouring elements may share their border pixel.
constexpr int kTouch = 2;

// The first enabled element from `from` on in steps of `step` (1 or -1); -1 when there is none.
int NextEnabled(const std::vector<CNavBox>& elements, int from, int step) {
    for (int k = from; k >= 0 && k < static_cast<int>(elements.size()); k += step) {
        if (elements[static_cast<size_t>(k)].enabled) return k;
    }
    return -1;
}

}  // namespace

int CRibbonKeyNav::Neighbour(const std::vector<CNavBox>& elements, int from, RibbonKey arrow) {
    if (from < 0 || from >= static_cast<int>(elements.size())) return -1;
    const CNavBox& at = elements[static_cast<size_t>(from)];
    // The nearest column (by left edges; for Up and Down the nearest row by top edges), then in
    // it the element whose edge across lies nearest to this one's: the same row, and from a tall
    // button the top of a column of small ones. Columns differ in width, so edges, not gaps.
    int best = -1;
    long bestGap = std::numeric_limits<long>::max(), bestAcross = bestGap;
    for (int k = 0; k < static_cast<int>(elements.size()); ++k) {
        const CNavBox& box = elements[static_cast<size_t>(k)];
        if (k == from || !box.enabled) continue;
        long gap = 0, across = 0;
        switch (arrow) {
            case RibbonKey::Right:
                if (box.x < Right(at) - kTouch) continue;
                gap = box.x - at.x;
                across = std::labs(box.y - at.y);
                break;
            case RibbonKey::Left:
                if (Right(box) > at.x + kTouch) continue;
                gap = at.x - box.x;
                across = std::labs(box.y - at.y);
                break;
            case RibbonKey::Down:
                if (box.y < Bottom(at) - kTouch || !OverlapX(box, at)) continue;
                gap = box.y - at.y;
                across = std::labs(box.x - at.x);
                break;
            case RibbonKey::Up:
                if (Bottom(box) > at.y + kTouch || !OverlapX(box, at)) continue;
                gap = at.y - box.y;
                across = std::labs(box.x - at.x);
                break;
            default: return -1;
        }
        if (gap < bestGap || (gap == bestGap && across < bestAcross)) {
            best = k;
            bestGap = gap;
            bestAcross = across;
        }
    }
    return best;
}

CRibbonKeyNav::CStep CRibbonKeyNav::Key(RibbonKey key, int activeTab, int tabCount,
                                        const std::vector<CNavBox>& elements, const std::vector<CNavBox>& bar) {
    if (m_Place == Place::Off) return {};
    if (key == RibbonKey::Escape || key == RibbonKey::F10) {
        Leave();
        return {Action::Leave};
    }
    // The page or the bar may have changed under the keyboard: an element that is gone leaves it
    // on the tab.
    const std::vector<CNavBox>& row = m_Place == Place::Bar ? bar : elements;
    if (m_Place != Place::Tab && (m_nElement < 0 || m_nElement >= static_cast<int>(row.size()))) Enter();
    return m_Place == Place::Tab ? OnTab(key, activeTab, tabCount, elements, bar) : OnRow(key, row, m_Place);
}

CRibbonKeyNav::CStep CRibbonKeyNav::OnTab(RibbonKey key, int activeTab, int tabCount,
                                          const std::vector<CNavBox>& elements, const std::vector<CNavBox>& bar) {
    const int count = static_cast<int>(elements.size());
    auto tab = [](int index) { return CStep{Action::ChangeTab, index}; };
    switch (key) {
        case RibbonKey::Left:
            if (tabCount > 1) return tab((activeTab + tabCount - 1) % tabCount);
            break;
        case RibbonKey::Right:
            if (tabCount > 1) return tab((activeTab + 1) % tabCount);
            break;
        case RibbonKey::Home:
            if (tabCount > 0 && activeTab != 0) return tab(0);
            break;
        case RibbonKey::End:
            if (tabCount > 0 && activeTab != tabCount - 1) return tab(tabCount - 1);
            break;
        case RibbonKey::Up: {
            const int first = NextEnabled(bar, 0, 1);
            if (first >= 0) FocusElement(first, Place::Bar);
            break;
        }
        case RibbonKey::Down:
        case RibbonKey::Tab:
        case RibbonKey::Enter:
        case RibbonKey::Space:
        case RibbonKey::BackTab: {
            // A disabled element is passed over: with none enabled the keyboard stays on the tab.
            const int element =
                key == RibbonKey::BackTab ? NextEnabled(elements, count - 1, -1) : NextEnabled(elements, 0, 1);
            if (element >= 0) FocusElement(element);
            break;
        }
        default: break;
    }
    return {};
}

CRibbonKeyNav::CStep CRibbonKeyNav::OnRow(RibbonKey key, const std::vector<CNavBox>& row, Place place) {
    const int count = static_cast<int>(row.size());
    // The page lies below the tab and the bar above it: the arrow toward the tab goes back to it
    // when there is nothing that way.
    const RibbonKey towardTab = place == Place::Bar ? RibbonKey::Down : RibbonKey::Up;
    switch (key) {
        case RibbonKey::Left:
        case RibbonKey::Right:
        case RibbonKey::Down:
        case RibbonKey::Up: {
            const int next = Neighbour(row, m_nElement, key);
            if (next >= 0)
                FocusElement(next, place);
            else if (key == towardTab)
                Enter();
            break;
        }
        case RibbonKey::Tab:
        case RibbonKey::BackTab: {
            const int step = key == RibbonKey::Tab ? 1 : -1;
            const int next = NextEnabled(row, m_nElement + step, step);
            if (next >= 0)
                FocusElement(next, place);
            else
                Enter();
            break;
        }
        case RibbonKey::Home:
        case RibbonKey::End: {
            const int first = key == RibbonKey::Home ? NextEnabled(row, 0, 1) : NextEnabled(row, count - 1, -1);
            if (first >= 0) FocusElement(first, place);
            break;
        }
        case RibbonKey::Enter:
        case RibbonKey::Space:
            if (row[static_cast<size_t>(m_nElement)].enabled)
                return {place == Place::Bar ? Action::PressBar : Action::Press, -1, m_nElement};
            break;
        default: break;
    }
    return {};
}

}  // namespace mq::shell
