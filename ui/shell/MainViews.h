// The four main views of the main window, by index: 0 the vigilet list, 1 the built-in web
// browser, 2 the system page, 3 the snapshot archive page. Until their own windows exist they are
// empty panels; the vigilet list counts the rows it is asked to repaint.
#pragma once

#include "CString.h"

#include <wx/panel.h>

#include <vector>

class CMainViewPanel : public wxPanel {
public:
    CMainViewPanel(wxWindow* parent, int id) : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {}
};

class CTaskView : public CMainViewPanel {
public:
    using CMainViewPanel::CMainViewPanel;
    // Repaints the rows of these vigilets.
    void RepaintRows(const std::vector<CString>& paths) {
        m_nRepaintedRows += static_cast<int>(paths.size());
        if (!paths.empty()) Refresh();
    }
    int RepaintedRows() const { return m_nRepaintedRows; }

private:
    int m_nRepaintedRows = 0;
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
