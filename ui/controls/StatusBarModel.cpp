/*
 * Keeps the status bar's elements in two vectors, main and extended, chosen by each element's
 * extended flag. Ids are unique across both, because Add refuses any id that Find already reaches.
 * Find, Remove and the setters search the main area before the extended one through FindIn. The
 * listing methods return ids, or pointers into these vectors that an Add or Remove may move, so
 * they are read before the next change. FitStatusFields works on widths alone.
 */
#include "StatusBarModel.h"

#include <algorithm>

namespace {

template <typename Elements>
auto FindIn(Elements& elements, int id) {
    return std::find_if(elements.begin(), elements.end(), [id](const CStatusElement& e) { return e.id == id; });
}

}  // namespace

bool CStatusBarModel::Add(const CStatusElement& element) {
    if (Find(element.id)) return false;
    (element.extended ? m_Extended : m_Main).push_back(element);
    return true;
}

bool CStatusBarModel::Remove(int id) {
    for (auto* area : {&m_Main, &m_Extended}) {
        if (const auto it = FindIn(*area, id); it != area->end()) {
            area->erase(it);
            return true;
        }
    }
    return false;
}

const CStatusElement* CStatusBarModel::Find(int id) const {
    for (const auto* area : {&m_Main, &m_Extended}) {
        if (const auto it = FindIn(*area, id); it != area->end()) return &*it;
    }
    return nullptr;
}

bool CStatusBarModel::SetText(int id, const CString& text) {
    // Find is const only; the element lives in this non-const model, so writing through the cast
    // pointer changes it in place.
    auto* element = const_cast<CStatusElement*>(Find(id));
    if (!element) return false;
    element->text = text;
    return true;
}

bool CStatusBarModel::SetVisible(int id, bool visible) {
    auto* element = const_cast<CStatusElement*>(Find(id));
    if (!element) return false;
    element->visible = visible;
    return true;
}

std::vector<int> CStatusBarModel::Ids() const {
    std::vector<int> ids;
    for (const auto* area : {&m_Main, &m_Extended}) {
        for (const CStatusElement& e : *area) ids.push_back(e.id);
    }
    return ids;
}

std::vector<const CStatusElement*> CStatusBarModel::VisibleMain() const {
    std::vector<const CStatusElement*> out;
    for (const CStatusElement& e : m_Main) {
        if (e.visible) out.push_back(&e);
    }
    return out;
}

std::vector<const CStatusElement*> CStatusBarModel::VisibleExtended() const {
    std::vector<const CStatusElement*> out;
    for (const CStatusElement& e : m_Extended) {
        if (e.visible) out.push_back(&e);
    }
    return out;
}

std::vector<const CStatusElement*> CStatusBarModel::Labelled() const {
    std::vector<const CStatusElement*> out;
    for (const auto* area : {&m_Main, &m_Extended}) {
        for (const CStatusElement& e : *area) {
            if (!e.label.IsEmpty()) out.push_back(&e);
        }
    }
    return out;
}

std::vector<int> FitStatusFields(std::vector<int> widths, const std::vector<bool>& givesWay, int barWidth,
                                 int minWidth) {
    if (barWidth <= 0) return widths;
    int total = 0;
    // Negative widths, such as -1 for the free space, count as 0 in the total.
    for (int width : widths) total += std::max(width, 0);
    // Walks from the last field back and stops once the fields fit. For example, widths 100, 200
    // and 50, with only the second giving way, bar 300 and minimum 40: the total is 350, 50 too
    // wide, and the second field drops to 150.
    for (size_t i = widths.size(); i-- > 0 && total > barWidth;) {
        // Fields beyond givesWay, fixed fields and fields already at the minimum are left alone;
        // when all are, the result stays wider than the bar.
        if (i >= givesWay.size() || !givesWay[i] || widths[i] <= minWidth) continue;
        const int cut = std::min(total - barWidth, widths[i] - minWidth);
        widths[i] -= cut;
        total -= cut;
    }
    return widths;
}
