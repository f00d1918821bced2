// The window layer's side of the window services (WindowServices.h): what the engine asks of
// the windows, done with wx. The program installs it once its application object exists.
#pragma once

#include "WindowServices.h"

namespace mq::ui {

class CWindowServicesWx : public IWindowServices {
public:
    int ShowMessageBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                       const CMessageBoxParams* params) override;
    // Restores, shows and raises the window and asks for the focus; a window that was not kept
    // on top is not left so. True.
    bool ForceForegroundWindow(HWND window) override;
    // Restores an iconised window, then shows and raises it and its open modal child.
    bool BringWindowToFront(HWND window) override;
    // The clipboard's text (UTF-8, else Latin-1 converted); "" when it offers none.
    CString GetClipboardText(HWND window) override;
};

// Installs one instance for the process; the engine's requests then reach the windows.
void InstallWindowServices();

}  // namespace mq::ui
