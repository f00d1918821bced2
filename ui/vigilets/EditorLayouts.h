// The built-in layouts of the editor's windows: what the editor dialog, its item tree, the task
// item picker and the picker's tree take when their layout files are missing or damaged. The
// installation's default layout files are these layouts written out.
#pragma once

#include "ColumnInfo.h"
#include "DialogSettings.h"

namespace mq::vigilets {

// The layout files, in the data folder.
inline constexpr const char16_t* kEditorLayoutFile = u"vigilet_editor_settings.xml";
inline constexpr const char16_t* kEditorTreeLayoutFile = u"vigilet_editor_tree_settings.xml";
inline constexpr const char16_t* kPickerLayoutFile = u"task_settings.xml";
inline constexpr const char16_t* kPickerTreeLayoutFile = u"task_tree_settings.xml";

// The dialogs' own sizes.
inline constexpr int kEditorWidth = 840, kEditorHeight = 560;
inline constexpr int kPickerWidth = 400, kPickerHeight = 340;

// The editor dialog: resizable, centred, its splitter of two rows restored and saved.
mq::ui::CDialogLayoutSettings EditorDialogLayout();
// The item tree: name, number and description.
CColumnInfoList EditorTreeColumns();
// The picker: resizable and centred, without a splitter.
mq::ui::CDialogLayoutSettings PickerDialogLayout();
// The picker's tree: name and description.
CColumnInfoList PickerTreeColumns();

}  // namespace mq::vigilets
