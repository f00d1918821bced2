// The state that the application object keeps for its windows. No window toolkit here: the
// window layer shows the alerts; the message memory is MessageBoxEx.h.
#pragma once

#include "AlertWindowManager.h"
#include "CString.h"
#include "MessageBoxEx.h"
