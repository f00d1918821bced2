// What the vigilet editor's property pane shows for a task item and what a change of a property
// does, without windows: one property per parameter (by the parameter's type: its kind, value,
// options, flags, spin range and group), the rules that show properties by the values of others,
// and the writing back of a changed value into the item (and the tree's texts, the file name of a
// new vigilet, the end date, the page elements). GUI thread only.
#pragma once

#include "DateTime.h"
#include "TaskEditorModel.h"

#include <optional>
#include <vector>

namespace mq::vigilets {

enum class EPropertyKind {
    Text,       // a text with an optional drop-down of options
    Number,     // digits only
    MultiEdit,  // a text with a "..." button
    IconList,   // an image chooser over the 16 x 16 vigilet icons
    Color,
};

struct CGridProperty {
    int id = -1;  // the parameter id: the property's item data
    int position = 0;
    int type = 0;  // the parameter type
    EPropertyKind kind = EPropertyKind::Text;
    CString name;
    CString description;
    CString group;
    CString value;     // the text shown
    CString original;  // the value against which the grid marks a change
    std::vector<CString> options;
    bool editable = false;      // typed in place
    bool dropDownOnly = false;  // options that are only chosen from the drop-down, never typed
    bool enabled = true;
    bool shown = true;
    int spinMin = -1, spinMax = -1;  // both set: a spin control
    int maxLength = -1;
    bool reselect = false;  // opens its in-place editor with the text selected when set again
    // "..." of a file or path parameter.
    bool openDialog = true;
    CString defaultExt, filter;
    bool pageElements = false;  // its "..." asks the item tree view (the web constructor)
};

// What the pane must do after a change, besides taking the changed value.
struct CGridEffects {
    std::vector<int> refreshed;  // properties whose value, shown or enabled state changed
    int select = -1;             // the property to select
    bool edit = false;           // and open its in-place editor with the text selected
    bool askEndDate = false;     // the date dialog for the end date
};

class CTaskGridModel {
public:
    static constexpr const char16_t* kEmptyMonitoringItems = u"<MonitoringItems />";
    // The end date's choice that asks for a date.
    static constexpr const char16_t* kSpecifiedDate = u"Specified date...";

    // The properties of the item in position order; `iconCount` is the number of 16 x 16 vigilet
    // icons, `focusOnOpen` the editor's flag.
    void Build(const CTaskData& item, const CTaskBase& model, int iconCount, bool focusOnOpen);
    void Clear() {
        m_Properties.clear();
        m_nItemId = -1, m_hNode = nullptr;
    }
    // The item the properties belong to and its tree node: a change is written there, whatever is
    // selected by then. Until it is set, changes go to the editor's selected item and node.
    void SetShownItem(int itemId, HTREEITEM node) { m_nItemId = itemId, m_hNode = node; }
    int GetShownItemId() const { return m_nItemId; }
    HTREEITEM GetShownNode() const { return m_hNode; }
    const std::vector<CGridProperty>& Properties() const { return m_Properties; }
    CGridProperty* Find(int id);
    // The group names in the order of their first property.
    std::vector<CString> Groups() const;
    // The property that takes the focus after building (the last one marked set-focus while the
    // editor's focus flag was set); -1 for none.
    int GetFocusProperty() const { return m_nFocus; }

    // Writes the property's new value (as text) into the editor's selected item and keeps what
    // depends on it in step.
    CGridEffects ApplyChange(CTaskEditorModel& editor, int id, const CString& valueText);
    // The date dialog of the end date ended: OK with a date, or cancelled (none).
    void EndDateAnswer(CTaskEditorModel& editor, const std::optional<SYSTEMTIME>& date);
    // The "..." of the page elements: the new value, or none to leave it.
    std::optional<CString> PageElementsButton(CTaskEditorModel& editor, IEditorSeams& seams, CGridEffects& effects);

    // The texts of a colour parameter: the decimal value of the colour word, red in the lowest byte.
    static CString ColorText(unsigned red, unsigned green, unsigned blue);
    // The choices of a drop-down-only property and the one it shows: its options, and its value
    // as well when that is none of them (ignoring case), so that a value read from a file is
    // neither hidden nor lost; -1 for an empty value.
    static int DropDownChoices(const CGridProperty& property, std::vector<CString>& choices);
    // The options of the "taskid" parameters: every item id but the root's, ascending, "%.3i".
    static std::vector<CString> TaskIdOptions(const CTaskBase& model);

private:
    void ShowExactly(int id, bool show, CGridEffects& effects);
    CTaskData* ShownItem(CTaskEditorModel& editor) const;

    std::vector<CGridProperty> m_Properties;
    int m_nFocus = -1;
    int m_nItemId = -1;
    HTREEITEM m_hNode = nullptr;
};

}  // namespace mq::vigilets
