// The four main views of the main window, by index: 0 the vigilet list (TaskView.h), 1 the
// built-in web browser (BrowserView.h), 2 the system page (SystemView.h), 3 the snapshot archive
// page (ResultArchiveView.h). A view that cannot be made leaves an empty panel in its place.
#pragma once

#include "BrowserView.h"
#include "CString.h"
#include "ResultArchiveView.h"
#include "SystemView.h"
#include "TaskView.h"

#include <wx/panel.h>

class CMainViewPanel : public wxPanel {
public:
    CMainViewPanel(wxWindow* parent, int id) : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {}
};
