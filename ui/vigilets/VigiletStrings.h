// The texts of the vigilet editor, its panes and the task item picker, by their string-table ids.
#pragma once

#include "CString.h"

namespace mq::vigilets {

enum EVigiletStringId : unsigned {
    IDS_FILE_EXISTS_REPLACE = 40001,  // "The file %s already exists.\nDo you want to replace it?"
    IDS_SOUND_CANT_PLAY = 40002,      // "The sound file can't be played:\n%s"
    IDS_PROPERTY = 40003,             // "Property"
    IDS_VALUE = 40004,                // "Value"
    IDS_EDITOR_CAPTION = 40005,       // "Create a new vigilet"
    IDS_DOWNLOAD_TEMPLATES = 40006,   // "Click to download templates"
    IDS_TEST_TASK = 40007,            // "Test task"
    IDS_SAVE = 40008,                 // "Save"
    IDS_CANCEL = 40009,               // "Cancel"
    IDS_PICKER_CAPTION = 40010,       // "Select task"
    IDS_AVAILABLE_TASKS = 40011,      // "Available tasks:"
    IDS_ADD_TASK_BUTTON = 40012,      // "Add task"
    IDS_ITEM_NUMBER = 40013,          // "Number"
    IDS_NAME_REQUIRED = 40040,        // "The vigilet has no name..."
    IDS_ADDRESS_LEFT = 40041,         // "The vigilet has no web page address yet: ..."
    IDS_VARIABLE_LEFT = 40042,        // "\"%s\" of \"%s\" still holds the template variable %s..."
};

// Registers the table (also done by the table's own unit); for callers that run early.
void RegisterVigiletStrings();
// A text of the string table, registering this table first.
CString VigiletString(unsigned id);

}  // namespace mq::vigilets
