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
// The minimum is the control's own: the toolkit asks GTK for the size it last gave the control,
// and with that request counted a control could never be made smaller again.
void PlaceNoSmallerThanMinimum(wxWindow* window, wxRect rect) {
    if (GtkWidget* widget = window->GetHandle()) {
        gint width = -1, height = -1;
        gtk_widget_get_size_request(widget, &width, &height);
        gtk_widget_set_size_request(widget, -1, -1);
        GtkRequisition minimum{};
        gtk_widget_get_preferred_size(widget, &minimum, nullptr);
        gtk_widget_set_size_request(widget, width, height);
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
    // The pages first take the page area of the view's size: a page holds the notebook at least
    // as large as the page's content, so content sized for a taller view would hold the notebook
    // above the view and push its tabs out of sight (a dialog whose window manager takes some of
    // its height).
    if (m_pTabs) FitPages(GetClientSize(), true);
    CHostView::FitClient();
    // Every page takes the notebook's page area now, the pages not shown too: GTK lays a page out
    // whether it is shown or not, and a page whose children still stand at their first makeshift
    // sizes (a list with rows and scroll bars in a few pixels) upsets it.
    if (m_pTabs) FitPages(m_pTabs->GetClientSize(), false);
}

void CTabViewEx::FitPages(const wxSize& notebookSize, bool shrinkContent) {
    const wxSize overhead = m_pTabs->CalcSizeFromPage(wxSize(0, 0));
    // While the view is made it has no room yet: its pages only stand somewhere.
    const bool room = notebookSize.x > overhead.x && notebookSize.y > overhead.y;
    if (shrinkContent && !room) return;
    const wxSize area(std::max(notebookSize.x - overhead.x, 1), std::max(notebookSize.y - overhead.y, 1));
    for (size_t n = 0; n < m_pTabs->GetPageCount(); ++n) {
        wxWindow* page = m_pTabs->GetPage(n);
        page->SetSize(area);
        // What the page holds follows at once, before the notebook asks for its minimum.
        if (shrinkContent) page->SendSizeEvent();
    }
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
