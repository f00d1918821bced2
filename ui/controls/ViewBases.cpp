#include "ViewBases.h"

#include <map>

namespace {

// A window made with `new` that is not kept: destroyed when its window exists, else deleted.
void Discard(wxWindow* window) {
    if (window->GetHandle())
        window->Destroy();
    else
        delete window;
}

}  // namespace

bool CHostView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE)) return false;
    Bind(wxEVT_SIZE, &CHostView::OnSize, this);
    CreateClient(this);  // the view stands whatever the client did
    if (wxWindow* client = GetClient()) client->SetSize(GetClientSize());
    return true;
}

void CHostView::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (wxWindow* client = GetClient()) client->SetSize(0, 0, GetClientSize().x, GetClientSize().y);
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
    m_pChild->SetSize(layout.child.left, layout.child.top, layout.child.Width(), layout.child.Height());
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
