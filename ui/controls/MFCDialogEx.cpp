#include "MFCDialogEx.h"

#include "PlaceOnMap.h"
#include "WindowPlacement.h"

#include <wx/display.h>
#include <wx/splitter.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int kMinPaneSize = 10;

// Whether windows may place themselves: under Wayland the compositor places the dialog.
bool CanPlaceWindows() {
    const char* session = wxGetenv("WAYLAND_DISPLAY");
    const char* backend = wxGetenv("GDK_BACKEND");
    return !(session && *session) || (backend && wxString(backend).StartsWith("x11"));
}

}  // namespace

CMFCDialogEx::CMFCDialogEx() {
    Bind(wxEVT_SIZE, &CMFCDialogEx::OnSize, this);
    Bind(wxEVT_MOVE, &CMFCDialogEx::OnMove, this);
    Bind(wxEVT_INIT_DIALOG, &CMFCDialogEx::OnInitDialogEvent, this);
}

CMFCDialogEx::~CMFCDialogEx() {
    // A dialog deleted without Destroy (a modal dialog on the stack) still writes its file.
    if (GetHandle()) SaveLayout();
}

bool CMFCDialogEx::EnableSplitter(int rows, int columns, int placeholderId) {
    if (rows < 1 || columns < 1 || rows > 2 || columns > 2 || (rows == 2 && columns == 2)) return false;
    m_bSplitterEnabled = true;
    m_nRows = rows;
    m_nColumns = columns;
    m_nPlaceholderId = placeholderId;
    return true;
}

void CMFCDialogEx::AddSplitterView(int row, int column, CPaneFactory factory) {
    m_views.push_back({row, column, std::move(factory)});
}

bool CMFCDialogEx::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxSize& size, long style) {
    mq::ui::CDialogLayoutSettings read;
    m_bFileRead = LoadSettings(m_strLayoutFile, read);
    // A derived dialog may raise its minimum once its controls are made: the saved size is
    // checked against that again in OnInitDialog.
    m_ownSize = size;
    mq::ui::DialogLeastSize(size.x, size.y, m_leastSize.x, m_leastSize.y);
    m_settings = mq::ui::EffectiveDialogSettings(m_bFileRead, read, m_bSplitterEnabled, size.x, size.y, m_leastSize.x,
                                                 m_leastSize.y);
    if (m_settings.bEnableResize)
        style |= wxRESIZE_BORDER;
    else
        style &= ~static_cast<long>(wxRESIZE_BORDER);
    if (!wxDialog::Create(parent, id, title, wxDefaultPosition, size, style)) return false;
    if (m_bSplitterEnabled) CreateSplitter();
    return true;
}

void CMFCDialogEx::CreateSplitter() {
    if (m_nRows * m_nColumns == 1) {
        m_pSinglePane = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(1, 1));
        m_pSinglePane->Hide();
        for (CPaneRecord& v : m_views) {
            if (v.row == 0 && v.column == 0 && v.factory && !v.window) v.window = v.factory(m_pSinglePane);
        }
        return;
    }
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxSP_LIVE_UPDATE | wxSP_3D);
    m_pSplitter->Hide();
    m_pSplitter->SetMinimumPaneSize(kMinPaneSize);
    m_pSplitter->Bind(wxEVT_SIZE, &CMFCDialogEx::OnSplitterSize, this);
    wxWindow* panes[2] = {nullptr, nullptr};
    for (CPaneRecord& v : m_views) {
        const int index = m_nRows == 2 ? v.row : v.column;
        if (index < 0 || index > 1 || (m_nRows == 2 ? v.column : v.row) != 0 || panes[index] || !v.factory) continue;
        v.window = v.factory(m_pSplitter);
        panes[index] = v.window;
    }
    // A pane without a view still gets its place.
    for (wxWindow*& pane : panes) {
        if (!pane) pane = new wxWindow(m_pSplitter, wxID_ANY);
    }
    if (m_nRows == 2)
        m_pSplitter->SplitHorizontally(panes[0], panes[1]);
    else
        m_pSplitter->SplitVertically(panes[0], panes[1]);
}

wxWindow* CMFCDialogEx::GetPane(int row, int column) const {
    for (const CPaneRecord& v : m_views) {
        if (v.row == row && v.column == column) return v.window;
    }
    return nullptr;
}

void CMFCDialogEx::InitLayout(wxWindow* sizeGrip) {
    SetWindowStyleFlag(GetWindowStyleFlag() | wxCLIP_CHILDREN);
    m_pSizeGrip = sizeGrip;
}

void CMFCDialogEx::OnInitDialogEvent(wxInitDialogEvent& event) {
    event.Skip();
    if (!m_bInitialised) OnInitDialog();
}

bool CMFCDialogEx::OnInitDialog() {
    if (m_bInitialised) return true;
    m_bInitialised = true;
    if (m_pShownTips && !m_pBalloon) {
        m_pBalloon = std::make_unique<CMFCBallonToolTip>();
        if (!m_pBalloon->Create(this, m_pShownTips, -1, CMFCBallonToolTip::kIconInfo)) m_pBalloon.reset();
    }
    // The anchor layout is registered whether the file was read or not.
    InitLayout(m_pSizeGrip);
    if (m_settings.bEnableResize) {
        m_layout.Resize(false);
    } else if (m_pSizeGrip) {
        m_pSizeGrip->Disable();
        m_pSizeGrip->Hide();
    }
    if (m_bFileRead) {
        const wxSize minimum = MinimumSize();
        mq::ui::CheckSavedSize(m_settings, m_ownSize.x, m_ownSize.y, minimum.x, minimum.y);
    }
    if (m_settings.bEnableSaveWinParam) PlaceWindow();
    if (m_pSplitter || m_pSinglePane) {
        if (m_settings.bEnableSplitter) RestoreSplitterSizes();
        PlaceSplitter();
        if (m_pSplitter) m_pSplitter->Show();
        if (m_pSinglePane) m_pSinglePane->Show();
    }
    return true;
}

void CMFCDialogEx::PlaceWindow() {
    std::vector<mq::shell::CRectI> areas;
    for (unsigned k = 0; k < wxDisplay::GetCount(); ++k) {
        const wxRect area = wxDisplay(k).GetClientArea();
        areas.push_back({area.x, area.y, area.x + area.width, area.y + area.height});
    }
    const mq::shell::CRectI saved{m_settings.X, m_settings.Y, m_settings.X + m_settings.cX,
                                  m_settings.Y + m_settings.cY};
    const std::optional<mq::shell::CRectI> place =
        m_settings.bAlwaysCentered ? std::nullopt : mq::shell::SavedDialogRect(saved, areas);
    // A size larger than the screen it opens on is brought down to that screen.
    wxWindow* owner = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    const mq::shell::CRectI at = place.value_or(saved);
    const int display =
        place ? wxDisplay::GetFromPoint(wxPoint(at.left, at.top)) : wxDisplay::GetFromWindow(owner ? owner : this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxSize size(std::min(m_settings.cX, area.width), std::min(m_settings.cY, area.height));
    if (!CanPlaceWindows()) {
        SetSize(size);
        return;
    }
    wxRect rect(at.left, at.top, at.Width(), at.Height());
    if (!place) {
        // Centred over the owner as the screen shows it, and kept on the owner's screen.
        const wxRect over = owner && owner->IsShownOnScreen() ? mq::ui::OuterRectToBe(owner) : area;
        const int left = over.x + (over.width - size.x) / 2, top = over.y + (over.height - size.y) / 2;
        const mq::shell::CRectI centred =
            mq::shell::ClampToScreens({left, top, left + size.x, top + size.y},
                                      {{area.x, area.y, area.x + area.width, area.y + area.height}}, size.x, size.y);
        rect = wxRect(centred.left, centred.top, centred.Width(), centred.Height());
    }
    SetSize(rect);
    // The window manager places a dialog by its own rule when it maps it, and only then does its
    // frame have its real size.
    mq::ui::PlaceWhenMapped(this, rect);
}

void CMFCDialogEx::RestoreSplitterSizes() {
    if (!m_pSplitter) return;
    const std::vector<int>& sizes = m_nRows == 2 ? m_settings.rowHeights : m_settings.columnWidths;
    if (sizes.empty()) return;
    m_nWantedSash = std::max(kMinPaneSize, sizes[0]);
    m_pSplitter->SetSashPosition(m_nWantedSash);
}

void CMFCDialogEx::OnSplitterSize(wxSizeEvent& event) {
    // The first pane keeps the size it was given: a splitter too small for it (the dialog made
    // small by the user, or passing through its minimum while the window manager frames it)
    // squeezes it for the time being, and it has its size again once there is room for it. A sash
    // moved since the last resize, by the user or the code, gives the pane its new size.
    const int moved = m_pSplitter->GetSashPosition();
    if (m_nAppliedSash >= 0 && moved != m_nAppliedSash) m_nWantedSash = moved;
    m_pSplitter->OnSize(event);
    event.Skip(false);
    const wxSize size = m_pSplitter->GetClientSize();
    const int whole = m_nRows == 2 ? size.y : size.x;
    if (whole < 2 * kMinPaneSize + m_pSplitter->GetSashSize()) {
        // No room for the panes: the splitter is not placed yet, or the dialog is a sliver.
        if (m_nAppliedSash >= 0) m_nAppliedSash = m_pSplitter->GetSashPosition();
        return;
    }
    if (m_nWantedSash > 0 && m_pSplitter->GetSashPosition() != m_nWantedSash)
        m_pSplitter->SetSashPosition(m_nWantedSash);
    // Without a size from the file, the panes share the splitter as it first placed them.
    if (m_nWantedSash <= 0) m_nWantedSash = m_pSplitter->GetSashPosition();
    m_nAppliedSash = m_pSplitter->GetSashPosition();
}

int CMFCDialogEx::FirstPaneSize() const {
    const int sash = m_pSplitter->GetSashPosition();
    return sash == m_nAppliedSash && m_nWantedSash > 0 ? m_nWantedSash : sash;
}

void CMFCDialogEx::PlaceSplitter() {
    wxWindow* frame = m_pSplitter ? static_cast<wxWindow*>(m_pSplitter) : m_pSinglePane;
    if (!frame || m_nPlaceholderId == -1) return;
    wxWindow* placeholder = FindWindow(m_nPlaceholderId);
    if (!placeholder || placeholder->GetParent() != this) return;
    frame->SetSize(placeholder->GetRect());
    placeholder->Hide();  // the frame stands in its place
    frame->Raise();
    if (m_pSinglePane) {
        for (CPaneRecord& v : m_views) {
            if (v.window) v.window->SetSize(frame->GetClientSize());
        }
    }
}

void CMFCDialogEx::OnSize(wxSizeEvent& event) {
    event.Skip();
    TrackShownRect();
    if (m_settings.bEnableResize && m_bInitialised) {
        m_layout.Resize(true);
        Refresh(false);
    }
    if (m_bInitialised) PlaceSplitter();
}

wxSize CMFCDialogEx::MinimumSize() const {
    const wxSize minimum = GetMinSize();
    return wxSize(minimum.x > 0 ? minimum.x : m_leastSize.x, minimum.y > 0 ? minimum.y : m_leastSize.y);
}

void CMFCDialogEx::TrackShownRect() {
    if (!IsShownOnScreen() || IsIconized() || IsMaximized()) return;
    // A size the window passes through while the window manager frames it (under load, a sliver
    // for a moment) is not the user's: only a usable one is kept.
    const wxRect rect = GetRect();
    const wxSize minimum = MinimumSize();
    if (mq::ui::IsUsableDialogSize(rect.width, rect.height, minimum.x, minimum.y)) m_ShownRect = rect;
}

void CMFCDialogEx::OnMove(wxMoveEvent& event) {
    event.Skip();
    TrackShownRect();
    // A tip on screen stays on its target.
    if (m_pBalloon && m_pBalloon->IsShown()) m_pBalloon->UpdatePosition();
}

mq::ui::CDialogLayoutSettings CMFCDialogEx::CurrentSettings() const {
    // Where the dialog was on screen, its frame included: a hidden dialog's place is the window
    // manager's no longer. A size below the minimum is never written.
    const wxRect r = m_ShownRect.IsEmpty() ? GetRect() : m_ShownRect;
    const wxSize minimum = MinimumSize();
    mq::ui::CDialogLayoutSettings s =
        mq::ui::SettingsToSave(m_settings, r.x, r.y, r.width, r.height, minimum.x, minimum.y);
    if (s.bEnableSplitter && m_pSplitter) {
        const wxSize size = m_pSplitter->GetClientSize();
        const int sash = m_pSplitter->GetSashPosition();
        const int whole = m_nRows == 2 ? size.y : size.x;
        const int across = m_nRows == 2 ? size.x : size.y;
        std::vector<int> split = {FirstPaneSize(), std::max(0, whole - sash - m_pSplitter->GetSashSize())};
        std::vector<int> single = {across};
        s.rowHeights = m_nRows == 2 ? split : single;
        s.columnWidths = m_nRows == 2 ? single : split;
        mq::ui::FitPaneSizes(s.rowHeights, m_nRows, kMinPaneSize);
        mq::ui::FitPaneSizes(s.columnWidths, m_nColumns, kMinPaneSize);
    } else if (s.bEnableSplitter && m_pSinglePane) {
        const wxSize size = m_pSinglePane->GetClientSize();
        s.rowHeights = {size.y};
        s.columnWidths = {size.x};
    }
    return s;
}

void CMFCDialogEx::SaveLayout() {
    if (m_bSaved) return;
    m_bSaved = true;
    SaveSettings(m_strLayoutFile, CurrentSettings());  // a file that cannot be written is not reported
}

bool CMFCDialogEx::Destroy() {
    SaveLayout();
    return wxDialog::Destroy();
}
