/*
 * Implements the bars declared in Bars.h. The caption bar, the toolbar and the combo box turn
 * their own button, tool and Enter events into wxEVT_MENU commands. These go synchronously to the
 * parent, or for the combo box to a notify window. The status bar keeps its elements in a
 * CStatusBarModel and mirrors them into fields. Rebuild derives field ids, wanted widths, give-way
 * flags and fitted widths from the model in that order, then reloads every text. A resize only
 * refits the widths. The field order is the visible main elements, one free field with id 0, then
 * the visible extended elements.
 */
#include "Bars.h"

#include "AppEvents.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "ToolbarTables.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dc.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <memory>

using mq::ui::FromWx;
using mq::ui::ToWx;

namespace {

// The icon size for every image here: caption icon, close button, status icons, toolbar bitmaps
// and the pane's caption icon.
const wxSize kSmallIcon(16, 16);

// A command's prompt (before the line break) and tooltip (after it).
std::pair<wxString, wxString> PromptAndTooltip(int commandId) {
    // The command id doubles as the string id. For "Open\nOpen a file" the prompt is "Open" and
    // the tooltip "Open a file"; with no line break both get the whole text.
    const CString text = LoadResString(static_cast<unsigned>(commandId));
    const int br = text.Find(u'\n');
    return br < 0 ? std::make_pair(ToWx(text), ToWx(text))
                  : std::make_pair(ToWx(text.Left(br)), ToWx(text.Mid(br + 1)));
}

}  // namespace

// ---- caption bar

bool CMFCCaptionBarEx::Create(wxWindow* parent, int id) {
    // The panel must exist before its children can be created inside it.
    if (!wxPanel::Create(parent, id)) return false;
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_pIcon = new wxStaticBitmap(this, wxID_ANY, wxBitmapBundle());
    m_pText = new wxStaticText(this, wxID_ANY, wxString());
    m_pText->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    m_pButton = new wxButton(this, wxID_ANY, wxString());
    // The action button stays hidden until SetButton gives it a label and a command.
    m_pButton->Hide();
    m_pClose = new wxBitmapButton(this, wxID_ANY, mq::ui::GetImage(mq::ui::kImageClose, 0, kSmallIcon),
                                  wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pIcon, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    row->Add(m_pText, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(m_pButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    row->Add(m_pClose, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The row gets 3 px above and below, which sets the bar's height around the tallest child.
    column->Add(row, 1, wxEXPAND | wxTOP | wxBOTTOM, 3);
    SetSizer(column);
    // A click forwards m_nCommand to the parent as a menu command, handled before this returns;
    // after RemoveButton the id is 0 and nothing is sent.
    m_pButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_nCommand && GetParent()) {
            wxCommandEvent command(wxEVT_MENU, m_nCommand);
            command.SetEventObject(this);
            GetParent()->GetEventHandler()->ProcessEvent(command);
        }
    });
    // The bar hides itself and the parent is laid out again before it hears of the close, so the
    // parent's handler already sees the freed space.
    m_pClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Hide();
        if (wxWindow* parent = GetParent()) {
            parent->Layout();
            wxCommandEvent closed(MQ_EVT_CAPTIONBAR_CLOSE, GetId());
            closed.SetEventObject(this);
            parent->GetEventHandler()->ProcessEvent(closed);
        }
    });
    return true;
}

void CMFCCaptionBarEx::SetIcon(int imageId, const CString& tooltip) {
    m_pIcon->SetBitmap(mq::ui::GetImage(imageId, 0, kSmallIcon));
    m_pIcon->SetToolTip(ToWx(tooltip));
    // Every setter ends here because a new bitmap, label or button changes the bar's preferred
    // size.
    RecalcLayout();
}

void CMFCCaptionBarEx::SetText(const CString& text) {
    m_pText->SetLabelText(ToWx(text));
    RecalcLayout();
}

void CMFCCaptionBarEx::SetButton(const CString& label, int commandId) {
    m_pButton->SetLabel(ToWx(label));
    m_nCommand = commandId;
    m_pButton->Show();
    RecalcLayout();
}

void CMFCCaptionBarEx::RemoveButton() {
    m_pButton->Hide();
    m_nCommand = 0;
    RecalcLayout();
}

void CMFCCaptionBarEx::RecalcLayout() {
    // The bar is laid out first and then its parent, because the bar's new size can move the
    // parent's other children.
    Layout();
    if (GetParent()) GetParent()->Layout();
}

// ---- status bar

CMFCRibbonStatusBarEx::CMFCRibbonStatusBarEx(wxWindow* parent, int id) : wxStatusBar(parent, id, wxSTB_DEFAULT_STYLE) {
    // With an empty model this makes a bar of one field, the free space.
    Rebuild();
    // A narrower bar narrows the texts again before the counters leave it.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skip lets the base class handle the size change as well; RefitFields then only adjusts
        // widths.
        event.Skip();
        RefitFields();
    });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        // The menu is owned here and deleted when this handler returns, after PopupMenu has
        // finished with it.
        std::unique_ptr<wxMenu> menu(BuildElementMenu());
        // With no labelled elements there is nothing to toggle, so no menu appears.
        if (menu->GetMenuItemCount() == 0) return;
        // Items are numbered from wxID_HIGHEST + 1, so for example id wxID_HIGHEST + 3 becomes
        // index 2 in Labelled().
        menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnElementMenu(e.GetId() - wxID_HIGHEST - 1); });
        PopupMenu(menu.get(), event.GetPosition());
    });
}

bool CMFCRibbonStatusBarEx::Add(CStatusElement element) {
    // When the model refuses the element, the bar is left as it was.
    if (!m_Model.Add(element)) return false;
    Rebuild();
    return true;
}

bool CMFCRibbonStatusBarEx::AddElement(int id, const CString& text, const CString& label, int iconId, int width) {
    return Add(CStatusElement{id, text, label, iconId, width, false, true});
}

bool CMFCRibbonStatusBarEx::AddExtendedElement(int id, const CString& text, const CString& label, int iconId,
                                               int width) {
    return Add(CStatusElement{id, text, label, iconId, width, true, true});
}

bool CMFCRibbonStatusBarEx::RemoveElement(int id) {
    if (!m_Model.Remove(id)) return false;
    Rebuild();
    return true;
}

bool CMFCRibbonStatusBarEx::SetElementText(int id, const CString& text) {
    // The same text again (counters are set on every run's end) changes nothing on the bar.
    if (const CStatusElement* shown = m_Model.Find(id); shown && shown->text == text) return true;
    if (!m_Model.SetText(id, text)) return false;
    // FieldOf gives -1 for a hidden element: its new text is kept in the model but nothing on the
    // bar changes.
    const int field = FieldOf(id);
    const CStatusElement* element = m_Model.Find(id);
    // A field whose width follows its text is laid out again only when the width changes (a
    // counter that keeps its number of digits does not): laying out the whole bar again
    // repaints the window around it.
    if (field >= 0 && FieldWidth(*element, static_cast<size_t>(field)) != m_FieldWidths[static_cast<size_t>(field)]) {
        // The width is computed with the same field index Rebuild used, so the size-grip allowance
        // of the last field is compared like for like.
        Rebuild();
    } else if (field >= 0) {
        // The width is unchanged here, so only this field is repainted.
        SetStatusText(ToWx(text), field);
    }
    return true;
}

CString CMFCRibbonStatusBarEx::GetElementText(int id) const {
    const CStatusElement* element = m_Model.Find(id);
    return element ? element->text : CString();
}

bool CMFCRibbonStatusBarEx::ShowElement(int id, bool show) {
    if (!m_Model.SetVisible(id, show)) return false;
    Rebuild();
    return true;
}

bool CMFCRibbonStatusBarEx::IsElementVisible(int id) const {
    const CStatusElement* element = m_Model.Find(id);
    return element && element->visible;
}

int CMFCRibbonStatusBarEx::FieldOf(int id) const {
    for (size_t i = 0; i < m_FieldIds.size(); ++i) {
        // The id 0 test keeps FieldOf(0) from returning the free field.
        if (m_FieldIds[i] == id && id != 0) return static_cast<int>(i);
    }
    return -1;
}

int CMFCRibbonStatusBarEx::GetFreeWidth() const {
    for (size_t i = 0; i < m_FieldIds.size(); ++i) {
        wxRect rect;
        // Before the bar has been laid out, GetFieldRect can fail; the result is then 0.
        if (m_FieldIds[i] == 0 && GetFieldRect(static_cast<int>(i), rect)) return rect.width;
    }
    return 0;
}

void CMFCRibbonStatusBarEx::Rebuild() {
    // Example: main {A, B} and extended {C} give fields [A, B, free, C], with free == 2 and
    // m_FieldIds [a, b, 0, c].
    std::vector<const CStatusElement*> fields = m_Model.VisibleMain();
    const size_t free = fields.size();
    fields.push_back(nullptr);
    for (const CStatusElement* e : m_Model.VisibleExtended()) fields.push_back(e);
    m_FieldIds.clear();
    // m_FieldIds must be filled before the widths below, since FieldWidth checks m_FieldIds.size()
    // to find the last field.
    for (const CStatusElement* e : fields) m_FieldIds.push_back(e ? e->id : 0);
    std::vector<int>& widths = m_FieldWidths;
    widths.clear();
    // The toolkit reads a negative width as a field that takes the leftover space, so the free
    // field stretches.
    for (size_t i = 0; i < fields.size(); ++i) widths.push_back(fields[i] ? FieldWidth(*fields[i], i) : -1);
    m_GivesWay.clear();
    // Only main-area elements sized by their text can be narrowed; fixed-width and extended fields
    // keep their width.
    for (const CStatusElement* e : fields) m_GivesWay.push_back(e && !e->extended && e->width <= 0);
    // The applied widths are kept so RefitFields can skip a resize that changes nothing.
    m_AppliedWidths = FittedWidths();
    SetFieldsCount(static_cast<int>(fields.size()), m_AppliedWidths.data());
    for (size_t i = 0; i < fields.size(); ++i)
        SetStatusText(i == free ? wxString() : ToWx(fields[i]->text), static_cast<int>(i));
    Refresh();
}

void CMFCRibbonStatusBarEx::DoUpdateStatusText(int field) {
    // The toolkit would ask to repaint a rectangle of negative width, which the drawing library
    // refuses with a complaint on standard error.
    wxRect rect;
    if (!GetFieldRect(field, rect) || rect.width <= 0 || rect.height <= 0) return;
    wxStatusBar::DoUpdateStatusText(field);
}

std::vector<int> CMFCRibbonStatusBarEx::FittedWidths() const {
    return FitStatusFields(m_FieldWidths, m_GivesWay, GetClientSize().x, kMinTextWidth);
}

void CMFCRibbonStatusBarEx::RefitFields() {
    std::vector<int> widths = FittedWidths();
    // Unchanged widths are not applied again, which avoids a repaint. SetStatusWidths needs
    // exactly as many widths as there are fields, so a mismatched vector is ignored.
    if (widths == m_AppliedWidths || widths.size() != static_cast<size_t>(GetFieldsCount())) return;
    m_AppliedWidths = std::move(widths);
    SetStatusWidths(static_cast<int>(m_AppliedWidths.size()), m_AppliedWidths.data());
}

int CMFCRibbonStatusBarEx::FieldWidth(const CStatusElement& element, size_t field) const {
    const int icon = element.iconId >= 0 ? 20 : 0;
    // A fixed width is used as given. Otherwise, for example, a 50 px text with an icon gives 50 +
    // 20 + 24 = 94.
    int width = element.width > 0 ? element.width : GetTextExtent(ToWx(element.text)).x + icon + 24;
    // The size grip takes the last field's end.
    if (field + 1 == m_FieldIds.size() && HasFlag(wxSTB_SIZEGRIP)) width += 16;
    return width;
}

void CMFCRibbonStatusBarEx::DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) {
    // An index outside m_FieldIds reads as the free field and is drawn by the base class.
    const int id = i >= 0 && static_cast<size_t>(i) < m_FieldIds.size() ? m_FieldIds[static_cast<size_t>(i)] : 0;
    const CStatusElement* element = id ? m_Model.Find(id) : nullptr;
    if (element && element->iconId >= 0) {
        const wxBitmap icon = mq::ui::GetImage(element->iconId, 0, kSmallIcon).GetBitmap(kSmallIcon);
        // The 16 px icon sits 2 px from the left edge, centred vertically.
        if (icon.IsOk()) dc.DrawBitmap(icon, rect.x + 2, rect.y + (rect.height - 16) / 2, true);
        wxRect rest = rect;
        // The text is moved past the 20 px that FieldWidth reserved for the icon.
        rest.x += 20;
        rest.width -= 20;
        wxStatusBar::DrawFieldText(dc, rest, i, textHeight);
        return;
    }
    wxStatusBar::DrawFieldText(dc, rect, i, textHeight);
}

wxMenu* CMFCRibbonStatusBarEx::BuildElementMenu() const {
    // The caller owns the returned menu.
    auto* menu = new wxMenu;
    int index = 0;
    for (const CStatusElement* e : m_Model.Labelled()) {
        // The item id encodes the position in Labelled(); OnElementMenu relies on that order being
        // unchanged.
        menu->AppendCheckItem(wxID_HIGHEST + 1 + index++, ToWx(e->label))->Check(e->visible);
    }
    return menu;
}

void CMFCRibbonStatusBarEx::OnElementMenu(int index) {
    const auto labelled = m_Model.Labelled();
    // An index that no longer fits the labelled list is ignored.
    if (index < 0 || static_cast<size_t>(index) >= labelled.size()) return;
    const CStatusElement* e = labelled[static_cast<size_t>(index)];
    // Each choice toggles the element; ShowElement then rebuilds the bar.
    ShowElement(e->id, !e->visible);
}

// ---- toolbar

bool CMFCToolbarEx::CreateInWnd(wxWindow* parent, int toolbarId, int imageId) {
    const std::vector<mq::ui::CToolbarButton>* buttons = mq::ui::FindToolbar(toolbarId);
    // All inputs are checked before Create, so a false return leaves no window behind.
    if (!parent || !buttons || !mq::ui::HasImages(imageId)) return false;
    if (!Create(parent, toolbarId, wxDefaultPosition, wxDefaultSize,
                wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT | wxTB_NODIVIDER)) {
        return false;
    }
    // The bitmap size is set before any tool is added.
    SetToolBitmapSize(kSmallIcon);
    for (const mq::ui::CToolbarButton& b : *buttons) {
        // A table entry with command 0 stands for a separator.
        if (b.commandId == 0) {
            AddSeparator();
            continue;
        }
        wxBitmapBundle image = b.imageIndex >= 0
                                   ? mq::ui::GetImage(imageId, static_cast<size_t>(b.imageIndex), kSmallIcon)
                                   : wxBitmapBundle();
        // A tool without an image gets a blank 16x16, 32-bit bitmap, so every tool has a bitmap of
        // the icon size.
        if (!image.IsOk()) image = wxBitmapBundle(wxBitmap(kSmallIcon.x, kSmallIcon.y, 32));
        const auto [prompt, tooltip] = PromptAndTooltip(b.commandId);
        // The tool has no label of its own. The tooltip is its short help and the prompt its long
        // help.
        AddTool(b.commandId, wxString(), image, tooltip, wxITEM_NORMAL)->SetLongHelp(prompt);
    }
    // The tools take effect only after Realize, so it runs after the last AddTool.
    Realize();
    Bind(wxEVT_TOOL, &CMFCToolbarEx::OnTool, this);
    // Sends update-UI events so enabled and checked states are set before the toolbar is first
    // shown.
    UpdateAllButtons();
    return true;
}

bool CMFCToolbarEx::CreateAtPlaceholder(wxWindow* parent, int toolbarId, int imageId, wxWindow* placeholder) {
    if (!parent || !placeholder) return false;
    // The placeholder's rectangle is taken in the parent's coordinates, where the toolbar is also
    // placed.
    const wxRect rect = placeholder->GetRect();
    if (!CreateInWnd(parent, toolbarId, imageId)) return false;
    // The width comes from the placeholder and the height from the toolbar's own best size.
    SetSize(rect.x, rect.y, rect.width, GetBestSize().y);
    return true;
}

int CMFCToolbarEx::UpdateAllButtons() {
    UpdateWindowUI();
    // The count includes separators and controls.
    return static_cast<int>(GetToolsCount());
}

std::vector<int> CMFCToolbarEx::GetButtonCommands() const {
    std::vector<int> ids;
    // Separators are listed too, with the id the toolkit gave them.
    for (size_t i = 0; i < GetToolsCount(); ++i) ids.push_back(GetToolByPos(static_cast<int>(i))->GetId());
    return ids;
}

bool CMFCToolbarEx::SetButtonTextById(int commandId, int stringId) {
    const int pos = GetToolPos(commandId);
    wxToolBarToolBase* tool = pos == wxNOT_FOUND ? nullptr : FindById(commandId);
    if (!tool || tool->IsControl() || tool->IsSeparator()) return false;
    const wxString label = ToWx(LoadResString(static_cast<unsigned>(stringId)));
    // The tool's image, helps and kind are copied before DeleteToolByPos, which destroys the tool
    // object.
    const wxBitmapBundle image = tool->GetNormalBitmapBundle();
    const wxString shortHelp = tool->GetShortHelp(), longHelp = tool->GetLongHelp();
    const wxItemKind kind = tool->GetKind();
    DeleteToolByPos(static_cast<size_t>(pos));
    // The tool is recreated at the same position with the new label and no disabled bitmap.
    InsertTool(static_cast<size_t>(pos), commandId, label, image, wxBitmapBundle(), kind, shortHelp, longHelp);
    Realize();
    return true;
}

bool CMFCToolbarEx::ReplaceButton(int commandId, wxControl* control) {
    const int pos = GetToolPos(commandId);
    if (pos == wxNOT_FOUND || !control) return false;
    DeleteToolByPos(static_cast<size_t>(pos));
    // The toolkit expects the control to have been created with this toolbar as its parent.
    InsertControl(static_cast<size_t>(pos), control);
    Realize();
    return true;
}

void CMFCToolbarEx::OnTool(wxCommandEvent& event) {
    wxWindow* owner = GetParent();
    if (!owner) return;
    // The tool event is re-sent as a menu command, so the owner's menu handlers also serve the
    // toolbar. It is handled before this returns.
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    owner->GetEventHandler()->ProcessEvent(command);
}

// ---- combo box

CMFCToolBarComboBoxButtonEx::CMFCToolBarComboBoxButtonEx(wxToolBar* toolbar, int commandId, int /*imageIndex*/,
                                                         long comboStyle, int width)
    : wxComboBox(toolbar, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width > 0 ? width : 200, -1), 0, nullptr,
                 ((comboStyle & 3) == CBS_DROPDOWN ? wxCB_DROPDOWN : wxCB_READONLY) | wxTE_PROCESS_ENTER),
      m_nCommand(commandId) {
    // The width defaults to 200 px when it is 0 or less. The low two style bits equal to
    // CBS_DROPDOWN make the box editable; any other value makes it read-only. wxTE_PROCESS_ENTER
    // is what produces the Enter event below.
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { NotifySelectionChange(); });
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        if (wxWindow* receiver = Receiver()) {
            wxCommandEvent command(wxEVT_MENU, m_nCommand);
            command.SetEventObject(this);
            // Enter is delivered synchronously to the same receiver that selection reports fall
            // back to.
            receiver->GetEventHandler()->ProcessEvent(command);
        }
    });
}

wxWindow* CMFCToolBarComboBoxButtonEx::Receiver() const {
    // The notify window, found from its handle, is preferred; otherwise the toolbar's parent
    // receives, or nobody when there is no toolbar.
    if (wxWindow* notify = mq::ui::WindowOf(m_hNotify)) return notify;
    wxWindow* toolbar = GetParent();
    return toolbar ? toolbar->GetParent() : nullptr;
}

void CMFCToolBarComboBoxButtonEx::NotifySelectionChange() {
    m_strLastReported = GetValue();
    // The event is created on the heap because wxQueueEvent takes ownership of it.
    auto* event = new wxCommandEvent(MQ_EVT_COMBOBUTTON_SELCHANGE, m_nCommand);
    event->SetInt(m_nCommand);
    // Clone gives the queued event its own copy of the text.
    event->SetString(m_strLastReported.Clone());
    event->SetEventObject(this);
    if (wxWindow* notify = mq::ui::WindowOf(m_hNotify)) {
        // A queued event is handled later, by which time the edit text may have changed; the
        // string in the event keeps the reported value.
        wxQueueEvent(notify->GetEventHandler(), event);
        return;
    }
    // Without a notify window the event stays owned here. It is processed at once and freed on
    // return, even when there is no receiver.
    std::unique_ptr<wxCommandEvent> owned(event);
    wxWindow* toolbar = GetParent();
    if (wxWindow* receiver = toolbar ? toolbar->GetParent() : nullptr)
        receiver->GetEventHandler()->ProcessEvent(*owned);
}

void CMFCToolBarComboBoxButtonEx::SetWidth(int pixels) {
    SetSize(wxSize(pixels, -1));
    // Setting the minimum size as well keeps the toolbar from laying the box out at another width;
    // Realize then rearranges the tools.
    SetMinSize(wxSize(pixels, -1));
    if (auto* toolbar = dynamic_cast<wxToolBar*>(GetParent())) toolbar->Realize();
}

void CMFCToolBarComboBoxButtonEx::FocusEdit() {
    SetFocus();
    // SelectAll is deferred so it runs after the focus change has been handled.
    CallAfter([this] { SelectAll(); });
}

// ---- pane

bool CDockablePaneEx::CreateWithIcon(const CString& caption, wxWindow* parent, const wxSize& defaultSize,
                                     bool hasGripper, int id, int iconId, long style) {
    if (!wxPanel::Create(parent, id, wxDefaultPosition, defaultSize, style)) return false;
    // Example: id 7 gives the pane name "pane7", so panes created with different ids get different
    // names.
    m_Info = wxAuiPaneInfo()
                 .Name(wxString::Format("pane%d", id))
                 .Caption(ToWx(caption))
                 .BestSize(defaultSize)
                 .Gripper(hasGripper);
    if (iconId != -1) {
        const wxBitmapBundle icon = mq::ui::GetImage(iconId, 0, kSmallIcon);
        // The icon is set only when the image loads, so HasCaptionIcon reports whether it did.
        if (icon.IsOk()) m_Info.Icon(icon);
    }
    return true;
}
