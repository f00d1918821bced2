// Start-up waits for the main window to be on screen. The toolkit maps a shown window only once
// the window manager told it the size of the window's frame, a moment after Show; a dialog of
// the start-up (the start wizard, a message, the editor of "/open") mapped before it would end
// up below the main window, which the window manager maps later and puts on top: the user then
// sees a disabled window and no dialog.
#include "MainFrame.h"

#include <gtk/gtk.h>

bool CMainFrame::WaitForMapping() {
    // A hidden window (autorun, a closing window) has nothing to wait for; nor does one whose
    // mapping never comes (the bound).
    constexpr int kMaxWaits = 100;  // of kMappingWaitMs each
    constexpr int kMappingWaitMs = 20;
    GtkWidget* widget = GetHandle();
    if (!IsShown() || m_bExiting || !widget || gtk_widget_get_mapped(widget) || m_nMappingWaits >= kMaxWaits)
        return false;
    ++m_nMappingWaits;
    m_StartupTimer.StartOnce(kMappingWaitMs);
    return true;
}
