// The view bases: a panel that hosts one control filling it (a column tree panel, a property
// grid, a notebook), and CViewEx, a toolbar band across the top with one child window below it.
// CreateClient, the one virtual of the hosting views, creates the hosted control; a view whose
// CreateClient fails is still created and shows an empty area. Views can be made by name
// through registered factories (in place of creating them by runtime class).
#pragma once

#include "Bars.h"
#include "MFCColumnTreeCtrlEx.h"
#include "PropertyGridEx.h"
#include "ViewLayout.h"

#include <wx/notebook.h>
#include <wx/panel.h>

#include <functional>
#include <string>

class CHostView : public wxPanel {
public:
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    // Creates the hosted control with `parent` (the view) as its parent; the default creates
    // nothing.
    virtual bool CreateClient(wxWindow* parent) { return true; }
    // The hosted control, filling the view; null for none.
    virtual wxWindow* GetClient() const = 0;

protected:
    void OnSize(wxSizeEvent& event);

    // Gives the hosted control the view's whole client area, never less than its minimum.
    virtual void FitClient();
};

// The hosted controls are children of the view and go with it.
class CColumnTreeView : public CHostView {
public:
    // Creates the column tree panel; for a derived view's CreateClient.
    bool CreateTree(wxWindow* parent);
    CColumnTreeDialog* GetTreeDialog() const { return m_pWndTree; }
    wxWindow* GetClient() const override { return m_pWndTree; }

protected:
    CColumnTreeDialog* m_pWndTree = nullptr;
};

class CPropertyView : public CHostView {
public:
    // Creates the grid; for a derived view's CreateClient.
    bool CreateGrid(wxWindow* parent, long style = wxPG_DEFAULT_STYLE);
    CMFCPropertyGridCtrlEx* GetGrid() const { return m_pWndPropList; }
    wxWindow* GetClient() const override { return m_pWndPropList; }

protected:
    CMFCPropertyGridCtrlEx* m_pWndPropList = nullptr;
};

class CTabViewEx : public CHostView {
public:
    // Tabs along the top, or along the bottom for the bottom tab views.
    explicit CTabViewEx(bool tabsAtBottom = false) : m_bBottom(tabsAtBottom) {}
    bool CreateClient(wxWindow* parent) override;
    wxNotebook* GetTabControl() const { return m_pTabs; }
    wxWindow* GetClient() const override { return m_pTabs; }

protected:
    void FitClient() override;

private:
    // Gives every page the page area of a notebook of that size; with `shrinkContent` what the
    // pages hold follows at once, and nothing is done before the view has room for the tabs.
    void FitPages(const wxSize& notebookSize, bool shrinkContent);

    bool m_bBottom;
    wxNotebook* m_pTabs = nullptr;
};

class CViewEx : public wxWindow {
public:
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    // The band toolbar from a toolbar table and image strip; remembers whether it was made.
    bool CreateToolbar(int toolbarId, int imageId);
    void SetChild(wxWindow* child) { m_pChild = child; }
    void RepositionChildren(int width, int height);
    CMFCToolbarEx* GetToolbar() const { return m_bToolbarCreated ? m_pToolbar : nullptr; }

private:
    void OnSize(wxSizeEvent& event);
    CMFCToolbarEx* m_pToolbar = nullptr;
    wxWindow* m_pChild = nullptr;  // not owned
    bool m_bToolbarCreated = false;
};

// Views made by name.
using CViewFactory = std::function<wxWindow*(wxWindow* parent)>;
void RegisterViewFactory(const std::string& name, CViewFactory factory);
// The view `name` made with `parent`; null for a name nobody registered.
wxWindow* CreateViewByName(const std::string& name, wxWindow* parent);
