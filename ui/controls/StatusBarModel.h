// The elements of the main window's status bar, without a display: each is reached by its id
// and holds a text, an optional icon and a label; the main area lists its elements from the
// left, the extended area from the right edge. Elements come and go at run time; the labelled
// ones are listed in the bar's menu, where the user shows or hides them.
#pragma once

#include "CString.h"

#include <deque>
#include <utility>
#include <vector>

struct CStatusElement {
    int id = 0;
    CString text;
    CString label;    // empty: not in the menu
    int iconId = -1;  // image-table id; -1: none
    int width = 0;    // pixels; 0: as wide as its text
    bool extended = false;
    bool visible = true;
};

// The widths to give the fields of a bar `barWidth` pixels wide (-1: the free space, which takes
// what is left). When the fields are wider than the bar, those that give way (the main area's
// texts) are narrowed, the last first and none below `minWidth`, so that the extended area stays
// on the bar; their text then ends in an ellipsis. A bar of no width yet changes nothing.
std::vector<int> FitStatusFields(std::vector<int> widths, const std::vector<bool>& givesWay, int barWidth,
                                 int minWidth);

class CStatusBarModel {
public:
    // False when the id is taken.
    bool Add(const CStatusElement& element);
    bool Remove(int id);
    const CStatusElement* Find(int id) const;
    bool SetText(int id, const CString& text);
    bool SetVisible(int id, bool visible);
    // Every element in order: the main area, then the extended area.
    std::vector<int> Ids() const;
    // The visible elements as fields: the main area, then the extended area.
    std::vector<const CStatusElement*> VisibleMain() const;
    std::vector<const CStatusElement*> VisibleExtended() const;
    // The elements the menu lists.
    std::vector<const CStatusElement*> Labelled() const;

    // The element meant for queued messages and its text's string id; nothing reads them yet.
    void SetMessageElement(int id, int stringId) { m_nMessageElement = id, m_nMessageStringId = stringId; }
    int MessageElement() const { return m_nMessageElement; }
    int MessageStringId() const { return m_nMessageStringId; }
    void AddMessage(const CString& text, int value) { m_Messages.emplace_back(text, value); }
    const std::deque<std::pair<CString, int>>& Messages() const { return m_Messages; }

private:
    std::vector<CStatusElement> m_Main;
    std::vector<CStatusElement> m_Extended;
    int m_nMessageElement = -1;
    int m_nMessageStringId = -1;
    std::deque<std::pair<CString, int>> m_Messages;
};
