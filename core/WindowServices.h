// What the engine asks of the windows. The window layer installs its implementation at
// start-up (ui/controls/WindowServicesWx.h); without one every request does nothing, so the
// engine and its tests run without a display. GUI thread only.
#pragma once

#include "Handles.h"
#include "MessageBoxParams.h"
#include "WindowFunctions.h"

// Installing the services also installs their window functions for CCommonFunctions.
class IWindowServices : public IWindowFunctions {
public:
    virtual ~IWindowServices() = default;

    // Shows the extended message box and returns its result: the pressed button's id with the
    // check-box and countdown bits, or -1 when the box ended without an answer.
    virtual int ShowMessageBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                               const CMessageBoxParams* params) = 0;
};

namespace mq {
// Installs `services` (null removes them); the caller keeps it alive while it is installed.
void SetWindowServices(IWindowServices* services);
// The installed services, or null.
IWindowServices* GetWindowServices();
}  // namespace mq
