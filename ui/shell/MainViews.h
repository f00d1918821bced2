// The four main views of the main window, by index: 0 the vigilet list (TaskView.h), 1 the
// built-in web browser, 2 the system page, 3 the snapshot archive page. Until their own windows
// exist, views 1 to 3 are empty panels.
#pragma once

#include "CString.h"
#include "TaskView.h"

#include <wx/panel.h>

class CMainViewPanel : public wxPanel {
public:
    CMainViewPanel(wxWindow* parent, int id) : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {}
};

class CWebBrowserView : public CMainViewPanel {
public:
    using CMainViewPanel::CMainViewPanel;
};

class CSystemView : public CMainViewPanel {
public:
    using CMainViewPanel::CMainViewPanel;
};

class CResultArchiveView : public CMainViewPanel {
public:
    using CMainViewPanel::CMainViewPanel;
};
