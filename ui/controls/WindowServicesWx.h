// The window layer's side of the window services (WindowServices.h): what the engine asks of
// the windows, done with wx. The program installs it once its application object exists.
#pragma once

#include "WindowServices.h"

namespace mq::ui {

class CWindowServicesWx : public IWindowServices {
public:
    int ShowMessageBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                       const CMessageBoxParams* params) override;
};

// Installs one instance for the process; the engine's requests then reach the windows.
void InstallWindowServices();

}  // namespace mq::ui
