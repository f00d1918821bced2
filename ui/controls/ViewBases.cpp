#include "ViewBases.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

namespace {

// A window made with `new` that is not kept: destroyed when its window exists, else deleted.
void Discard(wxWindow* window) {
    if (window->GetHandle())
        window->Destroy();
    else
        delete window;
}

// GTK refuses to lay a control out in less room than its minimum (a notebook's tabs, a list's
// scroll bars): a view made smaller than that keeps the control at its minimum and shows what fits.
void PlaceNoSmallerThanMinimum(wxWindow* window, wxRect rect) {
    if (GtkWidget* widget = window->GetHandle()) {
        GtkRequisition minimum{};
        gtk_widget_get_preferred_size(widget, &minimum, nullptr);
        rect.width = std::max(rect.width, minimum.width);
        rect.height = std::max(rect.height, minimum.height);
    }
    window->SetSize(rect);
}

}  // namespace

bool CHostView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE)) return false;
    Bind(wxEVT_SIZE, &CHostView::OnSize, this);
    CreateClient(this);  // the view stands whatever the client did
    FitClient();
    return true;
}

void CHostView::OnSize(wxSizeEvent& event) {
    event.Skip();
    FitClient();
}

void CHostView::FitClient() {
    if (wxWindow* client = GetClient()) PlaceNoSmallerThanMinimum(client, wxRect(wxPoint(0, 0), GetClientSize()));
}

void CTabViewEx::FitClient() {
    CHostView::FitClient();
    if (!m_pTabs) return;
    // Every page takes the notebook's page area now, the pages not shown too: GTK lays a page out
    // whether it is shown or not, and a page whose children still stand at their first makeshift
    // sizes (a list with rows and scroll bars in a few pixels) upsets it.
    const wxSize overhead = m_pTabs->CalcSizeFromPage(wxSize(0, 0));
    const wxSize area(std::max(m_pTabs->GetClientSize().x - overhead.x, 1),
                      std::max(m_pTabs->GetClientSize().y - overhead.y, 1));
    for (size_t n = 0; n < m_pTabs->GetPageCount(); ++n) m_pTabs->GetPage(n)->SetSize(area);
}

bool CColumnTreeView::CreateTree(wxWindow* parent) {
    auto* tree = new CColumnTreeDialog;
    if (!tree->Create(parent)) {
        Discard(tree);
        return false;
    }
    m_pWndTree = tree;
    return true;
}

bool CPropertyView::CreateGrid(wxWindow* parent, long style) {
    auto* grid = new CMFCPropertyGridCtrlEx;
    if (!grid->Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style)) {
        Discard(grid);
        return false;
    }
    m_pWndPropList = grid;
    return true;
}

bool CTabViewEx::CreateClient(wxWindow* parent) {
    m_pTabs = new wxNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, m_bBottom ? wxNB_BOTTOM : wxNB_TOP);
    return true;
}

bool CViewEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN)) return false;
    Bind(wxEVT_SIZE, &CViewEx::OnSize, this);
    return true;
}

bool CViewEx::CreateToolbar(int toolbarId, int imageId) {
    if (!m_pToolbar) m_pToolbar = new CMFCToolbarEx;
    m_bToolbarCreated = m_pToolbar->CreateInWnd(this, toolbarId, imageId);
    if (!m_bToolbarCreated) {
        Discard(m_pToolbar);
        m_pToolbar = nullptr;
    }
    return m_bToolbarCreated;
}

void CViewEx::RepositionChildren(int width, int height) {
    if (!m_pChild) return;
    const int band = m_bToolbarCreated ? m_pToolbar->GetBestSize().y : 0;
    const mq::ui::CViewExLayout layout = mq::ui::LayoutViewEx(width, height, m_bToolbarCreated, band);
    if (m_bToolbarCreated)
        m_pToolbar->SetSize(layout.band.left, layout.band.top, layout.band.Width(), layout.band.Height());
    PlaceNoSmallerThanMinimum(m_pChild,
                              wxRect(layout.child.left, layout.child.top, layout.child.Width(), layout.child.Height()));
}

void CViewEx::OnSize(wxSizeEvent& event) {
    event.Skip();
    RepositionChildren(GetClientSize().x, GetClientSize().y);
}

namespace {

std::map<std::string, CViewFactory>& Factories() {
    static std::map<std::string, CViewFactory> factories;
    return factories;
}

}  // namespace

void RegisterViewFactory(const std::string& name, CViewFactory factory) { Factories()[name] = std::move(factory); }

wxWindow* CreateViewByName(const std::string& name, wxWindow* parent) {
    const auto it = Factories().find(name);
    return it == Factories().end() || !it->second ? nullptr : it->second(parent);
}
