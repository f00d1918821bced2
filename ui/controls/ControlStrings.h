// Texts of the controls' own dialogs (the multi-line text editor and the date picker), kept in
// the string table like every other text of the program.
#pragma once

#include "CString.h"

namespace mq::ui {

enum EControlStringId : unsigned {
    IDS_MULTIEDIT_TITLE = 32001,  // "Dialog"
    IDS_DATETIME_TITLE = 32002,   // "Select date & time"
    IDS_DATETIME_DATE = 32003,    // "Date:"
    IDS_DATETIME_TIME = 32004,    // "Time:"
    IDS_MULTIEDIT_LIMIT = 32005,  // "The text can have at most %i characters."
};

// A text of this table, also for a caller that runs before the table's registrar.
CString ControlString(unsigned id);

}  // namespace mq::ui
