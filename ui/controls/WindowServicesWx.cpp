#include "WindowServicesWx.h"

#include "XDialogTemplate.h"

namespace mq::ui {

int CWindowServicesWx::ShowMessageBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                                      const CMessageBoxParams* params) {
    return ShowMessageBoxEx(owner, text, caption, style, params);
}

void InstallWindowServices() {
    static CWindowServicesWx services;
    mq::SetWindowServices(&services);
}

}  // namespace mq::ui
