/*
 * Supplies the English texts of the vigilet editor, its panes and the task item picker as a table
 * of id and text pairs that is handed to CResStringRegistrar. The table is registered at static
 * initialization by `kRegistrar`, and again through a function-local static in
 * RegisterVigiletStrings for code that needs it earlier. VigiletString makes sure of the second
 * registration and then looks the id up with LoadResString.
 */
#include "VigiletStrings.h"

#include "ResStrings.h"

namespace mq::vigilets {
namespace {

// Some texts appear under two ids, such as "New vigilet" and "Error group". Entries with %s or %i
// placeholders are filled by callers in order; IDS_ADDRESS_LEFT and IDS_VARIABLE_LEFT each take
// three strings. The entry "%m/%d/%Y %H:%M:%S" is the same pattern that Duplicate passes to
// FormatCurrentTime.
const ResStringEntry kStrings[] = {
    // The editor dialog.
    {143, u"New vigilet"},
    {379, u"Vigilet Editor"},
    {383, u"New vigilet"},
    {380, u"Add task..."},
    {420, u"Open..."},
    {265, u"Save As..."},
    {32791, u"Create new vigilet\nNew vigilet"},
    {32789, u"Add new task\nAdd task"},
    {32795, u"Copy task properties to clipboard\nCopy task"},
    {32796, u"Paste task properties from clipboard\nPaste item"},
    {32790, u"Remove selected task\nRemove task"},
    {32787, u"Move vigilet up\nMove up"},
    {32788, u"Move vigilet down\nMove down"},
    {32783, u"Open vigilet from the file\nOpen vigilet"},
    {32801, u"Save vigilet to file\nSave"},
    {385, u"%m/%d/%Y %H:%M:%S"},
    {240, u"It's not used"},
    {403, u"Error group"},
    {402, u"Run this group if any task isn't successfully executed."},
    {396, u"New group"},
    {399, u"Description"},
    {400, u"The group description.  Use the \"...\" button for type a multiline description."},
    {144, u"Name"},
    {559, u"Main"},
    {566, u"System"},
    {414, u"You want to remove the vigilet?\nAll vigilet items, groups and properties will be removed!"},
    {415,
     u"You want to remove selected vigilet group?\nAll vigilet items and properties of this group will be removed!"},
    {416, u"You want to remove selected vigilet item?"},
    {426,
     u"The Vigilet Editor already contains vigilet items!\nYou want to clear all these items and load new vigilet "
     u"items from a file?"},
    {429, u"The vigilet isn't loaded successfully."},
    {424, u"The vigilet is saved successfully."},
    {425, u"The vigilet isn't saved successfully."},
    {573, u"You should type the unique names for all \"Download Web page\" tasks."},
    {360, u"You can download the new vigilet templates\nfrom My Quorrel web site."},
    {531, u"How to use tips"},
    {575, u"Create vigilet"},
    {384,
     u"Click on the \"New vigilet...\" button for create new vigilet.\nYou can create new vigilet from other "
     u"vigilets or templates also."},
    {582, u"Add task"},
    {423, u"Click the \"Add task\" button for adding new task to vigilet. You can add a vigilet group also."},
    // The panes.
    {212, u"Icon %.2i"},
    {42, u"Don't have monitoring items. Click \"...\" for adding items."},
    {28, u"More..."},
    {363, u"%.2i/%.2i/%.4i"},
    {551, u"Please type a adress of Web page (url)."},
    // The task item picker.
    {434, u"System groups and tasks"},
    {412, u"Group"},
    {413, u"Error group"},
    {254, u"Terminate vigilet"},
    {438, u"You can use this group to grouping of the tasks to any sign."},
    {436, u"It's special group. My Quorrel will execute this group if have the problems during vigilet execution."},
    {255, u"This task can terminate vigilet execution."},
    {401, u"My Quorrel"},
    // Texts of this program's own.
    {IDS_FILE_EXISTS_REPLACE, u"The file %s already exists.\nDo you want to replace it?"},
    {IDS_SOUND_CANT_PLAY, u"The sound file can't be played:\n%s"},
    {IDS_PROPERTY, u"Property"},
    {IDS_VALUE, u"Value"},
    {IDS_EDITOR_CAPTION, u"Create a new vigilet"},
    {IDS_DOWNLOAD_TEMPLATES, u"Click to download templates"},
    {IDS_TEST_TASK, u"Test task"},
    {IDS_SAVE, u"Save"},
    {IDS_CANCEL, u"Cancel"},
    {IDS_PICKER_CAPTION, u"Select task"},
    {IDS_AVAILABLE_TASKS, u"Available tasks:"},
    {IDS_ADD_TASK_BUTTON, u"Add task"},
    {IDS_ITEM_NUMBER, u"Number"},
    {IDS_NAME_REQUIRED,
     u"The vigilet has no name.\nType a name for it: the vigilet list shows it, and the vigilet's file is named "
     u"after it."},
    {IDS_ADDRESS_LEFT,
     u"The vigilet has no web page address yet: \"%s\" of \"%s\" still holds the template variable %s.\nType "
     u"the address of the web page there."},
    {IDS_VARIABLE_LEFT,
     u"\"%s\" of \"%s\" still holds the template variable %s.\nType the value it stands for there, or save the "
     u"vigilet as a template (a file name ending with \".ql_template\")."},
};
// Built during static initialization of this unit, which a caller in another unit cannot count on
// having happened yet.
const mq::CResStringRegistrar kRegistrar(kStrings);

}  // namespace

// The local static is built once, on the first call, with thread-safe initialization under the C++
// rules; later calls do nothing.
void RegisterVigiletStrings() { static const mq::CResStringRegistrar registered(kStrings); }

CString VigiletString(unsigned id) {
    RegisterVigiletStrings();
    // After the first call, registering costs only the static's guard check.
    return LoadResString(id);
}

}  // namespace mq::vigilets
