/*
 * Builds the editor's and picker's fallback layouts. Dialog settings come from
 * DefaultDialogSettings with each dialog's size, and tree columns from pairs of string id and
 * width resolved into shown CColumnInfo entries.
 */
#include "EditorLayouts.h"

#include "ResStrings.h"
#include "VigiletStrings.h"

#include <initializer_list>
#include <utility>

namespace mq::vigilets {
namespace {

// Shown columns of the given titles (string ids) and widths.
CColumnInfoList Columns(std::initializer_list<std::pair<unsigned, int>> columns) {
    // Registers the strings before any title is loaded.
    RegisterVigiletStrings();
    CColumnInfoList list;
    for (const auto& [title, width] : columns) {
        CColumnInfo info;
        // The string id is kept beside the loaded text.
        info.m_nTextId = static_cast<int>(title);
        info.m_strText = LoadResString(title);
        info.m_nWidth = width;
        info.m_bShow = true;
        list.push_back(info);
    }
    return list;
}

}  // namespace

mq::ui::CDialogLayoutSettings EditorDialogLayout() {
    return mq::ui::DefaultDialogSettings(true, kEditorWidth, kEditorHeight);
}

CColumnInfoList EditorTreeColumns() { return Columns({{144, 260}, {IDS_ITEM_NUMBER, 60}, {399, 300}}); }

mq::ui::CDialogLayoutSettings PickerDialogLayout() {
    return mq::ui::DefaultDialogSettings(false, kPickerWidth, kPickerHeight);
}

CColumnInfoList PickerTreeColumns() { return Columns({{144, 220}, {399, 300}}); }

}  // namespace mq::vigilets
