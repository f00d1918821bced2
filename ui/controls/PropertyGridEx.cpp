#include "PropertyGridEx.h"

#include "PlaceOnMap.h"

#include "CommonFunctions.h"
#include "ControlStrings.h"
#include "KeyboardFocus.h"
#include "ResStrings.h"
#include "ScreenToolTip.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/combo.h>
#include <wx/dc.h>
#include <wx/filedlg.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/editors.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/valtext.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace {

wxString ToWx(const CString& text) { return wxString::FromUTF8(text.ToUtf8()); }
CString FromWx(const wxString& text) { return CString(std::string(text.utf8_str())); }

mq::ui::IPropButtonServices* g_pTestServices = nullptr;

// The real dialogs and the desktop launcher.
class CGridServices : public mq::ui::IPropButtonServices {
public:
    explicit CGridServices(wxWindow* parent) : m_parent(parent) {}
    std::optional<CString> ChooseFile(const CString& initial, bool open, const CString& ext,
                                      const CString& filter) override {
        wxFileDialog dialog(m_parent, wxFileSelectorPromptStr, wxEmptyString, ToWx(initial),
                            filter.IsEmpty() ? wxString(wxFileSelectorDefaultWildcardStr) : ToWx(filter),
                            open ? wxFD_OPEN : wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        wxString path = dialog.GetPath();
        if (!open && !ext.IsEmpty() && !path.Contains(".")) path += "." + ToWx(ext);
        return FromWx(path);
    }
    std::optional<SYSTEMTIME> ChooseDate(const SYSTEMTIME& start, bool dateOnly) override {
        CDateTimePropDlg dialog(m_parent, start, dateOnly);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.GetDateTime();
    }
    std::optional<CString> EditText(const CString& caption, const CString& text, int maxLength) override {
        CMultiEditPropDlg dialog(wxGetTopLevelParent(m_parent), caption, text, maxLength);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.GetText();
    }
    void OpenAddress(const CString& url) override { CCommonFunctions::ShellExecuteFile(url, u"open"); }
    SYSTEMTIME Now() override { return mq::clock::Now(); }

private:
    wxWindow* m_parent;
};

int Utf16Length(const wxString& text) { return FromWx(text).GetLength(); }

// A multi-line value keeps its line breaks as CR LF, as the vigilet files and the plug-ins have
// them; the toolkit's multi-line text holds them as LF.
wxString WithLineFeeds(const CString& text) {
    CString lines = text;
    lines.Replace(u"\r\n", u"\n");
    lines.Replace(u'\r', u'\n');
    return ToWx(lines);
}

CString WithCrLf(const wxString& text) {
    CString lines = FromWx(text);
    lines.Replace(u"\r\n", u"\n");
    lines.Replace(u'\r', u'\n');
    lines.Replace(u"\n", u"\r\n");
    return lines;
}

// The length a text of a multi-line editor has in the value: a line break counts as two.
int StoredLength(const wxString& text) { return WithCrLf(text).GetLength(); }

// A paste into `text` that would make it longer than `limit` takes what fits, in place of the
// selection; one that fits is left to the toolkit. True when something was left out. In a
// multi-line editor lengths are those of the value (`multiLine`).
bool PasteWhatFits(wxTextCtrl* text, int limit, wxClipboardTextEvent& event, bool multiLine = false) {
    wxString pasted;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) pasted = data.GetText();
        wxTheClipboard->Close();
    }
    const auto length = multiLine ? StoredLength : Utf16Length;
    const int room = limit - (length(text->GetValue()) - length(text->GetStringSelection()));
    const CString whole = multiLine ? WithCrLf(pasted) : FromWx(pasted);
    CString fitted = mq::ui::FitToLimit(whole, std::max(room, 0));
    if (fitted.GetLength() == whole.GetLength()) {
        event.Skip();
        return false;
    }
    // A line break is taken whole or not at all.
    if (multiLine && fitted.Right(1) == u"\r") fitted = fitted.Left(fitted.GetLength() - 1);
    text->WriteText(multiLine ? WithLineFeeds(fitted) : ToWx(fitted));
    return true;
}

// The limit of a cell's text editor: at least the length of the text it shows.
void RoomForText(wxPGProperty* property, wxWindow* control, const wxString& shown) {
    auto* text = dynamic_cast<wxTextCtrl*>(control);
    const int limit = GetTextLimit(property);
    if (text && limit > 0) text->SetMaxLength(static_cast<unsigned long>(std::max<size_t>(limit, shown.length())));
}

// Prepares the text editor of a cell: its limit, a paste that takes what fits, and for a value
// that is not typed a read-only text on one line.
void PrepareCellText(wxPGProperty* property, wxWindow* control) {
    auto* text = dynamic_cast<wxTextCtrl*>(control);
    if (!text) return;
    if (auto* multi = dynamic_cast<CMultiEditExProp*>(property); multi && !multi->IsTypedInCell()) {
        text->SetEditable(false);
        text->ChangeValue(property->GetDisplayedString());
        return;
    }
    RoomForText(property, control, text->GetValue());
    if (const int limit = GetTextLimit(property); limit > 0)
        text->Bind(wxEVT_TEXT_PASTE, [text, limit](wxClipboardTextEvent& event) { PasteWhatFits(text, limit, event); });
}

// A cell's value on one line, cut with an ellipsis where the cell ends.
void DrawOneLine(wxDC& dc, const wxRect& rect, const wxString& value) {
    const int width = std::max(rect.width - wxPG_XBEFORETEXT - 2, 0);
    // No character is narrower than a pixel: no more than the cell can show is laid out.
    wxString line =
        value.length() > static_cast<size_t>(width) + 1 ? value.Left(static_cast<size_t>(width) + 1) : value;
    line.Replace("\n", " ");
    line.Replace("\r", " ");
    dc.DrawText(wxControl::Ellipsize(line, dc, wxELLIPSIZE_END, width), rect.x + wxPG_XBEFORETEXT, rect.y);
}

// The toolkit's text editor (`Base`: a text, or a text with a "..." button) with the limit,
// the paste and the one-line value of the program's text properties.
template <class Base>
class CLimitedTextEditor : public Base {
public:
    explicit CLimitedTextEditor(const char* name) : m_strName(name) {}
    wxString GetName() const override { return m_strName; }
    wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                  const wxSize& size) const override {
        wxPGWindowList windows = Base::CreateControls(grid, property, pos, size);
        PrepareCellText(property, windows.GetPrimary());
        return windows;
    }
    void UpdateControl(wxPGProperty* property, wxWindow* control) const override {
        RoomForText(property, control, property->GetDisplayedString());
        Base::UpdateControl(property, control);
        // The value may have got line breaks or lost them.
        auto* multi = dynamic_cast<CMultiEditExProp*>(property);
        if (auto* text = dynamic_cast<wxTextCtrl*>(control); multi && text) text->SetEditable(multi->IsTypedInCell());
    }
    void DrawValue(wxDC& dc, const wxRect& rect, wxPGProperty*, const wxString& text) const override {
        DrawOneLine(dc, rect, text);
    }

private:
    wxString m_strName;
};

CColorMoreProp::Chooser& TestChooser() {
    static CColorMoreProp::Chooser chooser;
    return chooser;
}

// A read-only text with a "More..." button beside it that opens the colour dialog.
class CMoreButtonEditor : public wxPGTextCtrlEditor {
public:
    wxString GetName() const override { return "MqMoreButton"; }
    wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                  const wxSize& size) const override {
        auto* buttons = new wxPGMultiButton(grid, size);
        buttons->Add(ToWx(LoadResString(28)));
        wxPGWindowList windows = wxPGTextCtrlEditor::CreateControls(grid, property, pos, buttons->GetPrimarySize());
        buttons->Finalize(grid, pos);
        windows.SetSecondary(buttons);
        return windows;
    }
    bool OnEvent(wxPropertyGrid* grid, wxPGProperty* property, wxWindow* control, wxEvent& event) const override {
        if (event.GetEventType() == wxEVT_BUTTON) {
            const wxColour start(property->GetValueAsString());
            if (const std::optional<wxColour> chosen =
                    CColorMoreProp::ChooseColour(grid, start.IsOk() ? start : *wxWHITE)) {
                grid->ChangePropertyValue(property, chosen->GetAsString(wxC2S_HTML_SYNTAX));
                return true;
            }
            return false;
        }
        return wxPGTextCtrlEditor::OnEvent(grid, property, control, event);
    }
};

gboolean OnQueryToolTip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip* tooltip, gpointer grid) {
    return mq::ui::SetScreenToolTip(tooltip, widget, static_cast<CMFCPropertyGridCtrlEx*>(grid)->ToolTipUtf8());
}

}  // namespace

CMFCPropertyGridCtrlEx::CMFCPropertyGridCtrlEx() {
    // The toolkit's own keys for the button reach it from neither place.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const bool press = (event.GetKeyCode() == WXK_F4 && event.GetModifiers() == wxMOD_NONE) ||
                           (event.GetKeyCode() == WXK_DOWN && event.GetModifiers() == wxMOD_ALT);
        if (!press || !PressValueButton()) event.Skip();
    });
    // Escape closes a value's open list and leaves the value; the toolkit's list passes it by.
    Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& event) {
        event.Skip();
        auto* combo = dynamic_cast<wxComboCtrl*>(event.GetEventObject());
        wxWindow* list = combo && combo->GetPopupControl() ? combo->GetPopupControl()->GetControl() : nullptr;
        if (!list || !m_EscapeLists.insert(list).second) return;
        list->Bind(wxEVT_DESTROY, [this, list](wxWindowDestroyEvent& destroyed) {
            if (destroyed.GetEventObject() == list) m_EscapeLists.erase(list);
            destroyed.Skip();
        });
        list->Bind(wxEVT_CHAR_HOOK, [combo](wxKeyEvent& key) {
            if (key.GetKeyCode() == WXK_ESCAPE && key.GetModifiers() == wxMOD_NONE && combo->IsPopupShown())
                combo->Dismiss();
            else
                key.Skip();
        });
    });
}

bool CMFCPropertyGridCtrlEx::PressValueButton() {
    // A value chosen from a list: its drop-down is its button.
    if (auto* combo = dynamic_cast<wxComboCtrl*>(GetEditorControl())) {
        if (!combo->IsEnabled()) return false;
        // The list opens from its cell once that has the keyboard, as the cell's own Alt+Down
        // opens it, so that the list's keys reach it.
        combo->SetFocus();
        CallAfter([this, combo] {
            if (GetEditorControl() == combo && !combo->IsPopupShown()) combo->Popup();
        });
        return true;
    }
    wxWindow* button = GetEditorControlSecondary();
    if (auto* buttons = dynamic_cast<wxPGMultiButton*>(button)) button = buttons->GetButton(0);
    if (!dynamic_cast<wxButton*>(button) || !button->IsEnabled()) return false;
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
    return true;
}

void CMFCPropertyGridCtrlEx::ScrollWindow(int dx, int dy, const wxRect* rect) {
    // The toolkit layer moves every child of the grid by the scroll, hidden ones too, and GTK
    // refuses an allocation for a hidden widget with a Gtk-CRITICAL. The editors of the row that
    // the selection leaves stay hidden until they are deleted at idle time, and a move by the
    // keys scrolls first: while the grid scrolls, those count as shown but are kept off the
    // screen.
    std::vector<GtkWidget*> parked;
    for (wxWindow* child : GetChildren()) {
        GtkWidget* widget = child->GetHandle();
        if (!widget || gtk_widget_get_visible(widget)) continue;
        gtk_widget_set_child_visible(widget, FALSE);
        gtk_widget_show(widget);
        parked.push_back(widget);
    }
    wxPropertyGrid::ScrollWindow(dx, dy, rect);
    for (GtkWidget* widget : parked) {
        gtk_widget_hide(widget);
        gtk_widget_set_child_visible(widget, TRUE);
    }
}

bool CMFCPropertyGridCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                    long style) {
    // A value cut at the cell's end shows whole in its tooltip.
    if (!wxPropertyGrid::Create(parent, id, pos, size, style | wxPG_BOLD_MODIFIED | wxPG_TOOLTIPS)) return false;
    InitLook();
    return true;
}

void CMFCPropertyGridCtrlEx::GTKApplyToolTip(const char* tip) {
    m_strToolTip = tip ? tip : "";
    GtkWidget* widget = GetConnectWidget();
    if (!widget) return;
    if (!m_bToolTipHooked) {
        m_bToolTipHooked = true;
        g_signal_connect(widget, "query-tooltip", G_CALLBACK(OnQueryToolTip), this);
    }
    gtk_widget_set_has_tooltip(widget, !m_strToolTip.empty());
    gtk_widget_trigger_tooltip_query(widget);
}

void CMFCPropertyGridCtrlEx::InitLook() {
    // Window colours also inside a view or pane.
    SetCellBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetCellTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    SetEmptySpaceColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

bool CMFCPropertyGridManagerEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style) {
    if (!wxPropertyGridManager::Create(parent, id, pos, size,
                                       style | wxPG_DESCRIPTION | wxPG_BOLD_MODIFIED | wxPG_TOOLTIPS))
        return false;
    GetGridEx()->InitLook();
    // The description area is made now, at the size the manager has: the toolkit's first resize
    // would make it with a width it never measured.
    m_width = std::max(GetClientSize().x, 8);
    m_height = GetClientSize().y;
    RecreateControls();
    return true;
}

void CMFCPropertyGridManagerEx::DescribeSelection() {
    // The description texts take mnemonics out of a label: an ampersand is written twice.
    const wxPGProperty* selected = GetGrid() ? GetGrid()->GetSelection() : nullptr;
    if (selected)
        SetDescription(wxControl::EscapeMnemonics(selected->GetLabel()),
                       wxControl::EscapeMnemonics(selected->GetHelpString()));
    else
        SetDescription(wxEmptyString, wxEmptyString);
}

bool CMFCPropertyGridManagerEx::ProcessEvent(wxEvent& event) {
    const bool processed = wxPropertyGridManager::ProcessEvent(event);
    if (event.GetEventType() == wxEVT_PG_SELECTED) DescribeSelection();
    return processed;
}

void CMFCPropertyGridManagerEx::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    constexpr int kNarrowest = 8;  // the description texts sit 3 pixels inside either edge
    if (width >= 0 && width < kNarrowest) width = kNarrowest;
    wxPropertyGridManager::DoSetSize(x, y, width, height, sizeFlags);
}

int GetPropertyId(const wxPGProperty* property) {
    return property ? static_cast<int>(reinterpret_cast<intptr_t>(property->GetClientData())) : 0;
}

void SetPropertyId(wxPGProperty* property, int id) {
    property->SetClientData(reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

int GetTextLimit(const wxPGProperty* property) {
    if (auto* text = dynamic_cast<const CEditExProp*>(property)) return text->GetTextLimit();
    if (auto* multi = dynamic_cast<const CMultiEditExProp*>(property)) return multi->GetTextLimit();
    return -1;
}

// The limit is kept by the property and given to its editor by the editor classes above, never
// through the toolkit's own maximum: that one cuts a longer value when the editor opens and
// drops a paste that does not fit whole.
CEditExProp::CEditExProp(const wxString& name, const wxString& value, const wxString& description, int id,
                         bool reselect, int maxLength)
    : wxStringProperty(name, wxPG_LABEL, value), m_bReselect(reselect), m_nMaxLength(maxLength) {
    SetHelpString(description);
    SetPropertyId(this, id);
}

const wxPGEditor* CEditExProp::DoGetEditorClass() const {
    static wxPGEditor* editor =
        wxPropertyGrid::RegisterEditorClass(new CLimitedTextEditor<wxPGTextCtrlEditor>("MqLimitedText"), true);
    return editor;
}

void CEditExProp::OnSetValue() {
    wxStringProperty::OnSetValue();
    if (m_bReselect && GetGrid()) EditAndSelectAll();
}

void CEditExProp::EditAndSelectAll() {
    wxPropertyGrid* grid = GetGrid();
    if (!grid) return;
    grid->SelectProperty(this, true);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl())) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

CNumberEditExProp::CNumberEditExProp(const wxString& name, const wxString& value, const wxString& description, int id,
                                     bool reselect, int maxLength)
    : CEditExProp(name, value, description, id, reselect, maxLength) {
    SetValidator(wxTextValidator(wxFILTER_DIGITS));
}

CSpinNumberExProp::CSpinNumberExProp(const wxString& name, long value, const wxString& description, int id, int minimum,
                                     int maximum)
    : wxIntProperty(name, wxPG_LABEL, value) {
    static const bool registered = (wxPropertyGrid::RegisterAdditionalEditors(), true);
    (void)registered;
    SetHelpString(description);
    SetPropertyId(this, id);
    SetAttribute(wxPG_ATTR_MIN, std::min(minimum, maximum));
    SetAttribute(wxPG_ATTR_MAX, std::max(minimum, maximum));
    SetEditor(wxPGEditor_SpinCtrl);
}

CMultiEditExProp::CMultiEditExProp(const wxString& name, const wxString& value, const wxString& description, int id,
                                   int maxLength)
    : wxEditorDialogProperty(name, wxPG_LABEL), m_nMaxLength(maxLength) {
    SetValue(value);
    SetHelpString(description);
    SetPropertyId(this, id);
}

const wxPGEditor* CMultiEditExProp::DoGetEditorClass() const {
    static wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(
        new CLimitedTextEditor<wxPGTextCtrlAndButtonEditor>("MqLimitedTextButton"), true);
    return editor;
}

wxString CMultiEditExProp::ValueToString(wxVariant& value, int) const {
    return ToWx(mq::ui::OneLineValue(FromWx(value.GetString())));
}

bool CMultiEditExProp::StringToValue(wxVariant& variant, const wxString& text, int argFlags) const {
    if (variant.GetType() == "string") {
        const wxString value = variant.GetString();
        // The one-line form its cell shows leaves a value with line breaks as it is.
        if (value == text || (!(argFlags & wxPG_PROGRAMMATIC_VALUE) && ValueToString(variant) == text)) return false;
    }
    variant = text;
    return true;
}

bool CMultiEditExProp::IsTypedInCell() const {
    return m_bTyped && !GetText().Contains('\n') && !GetText().Contains('\r');
}

void CMultiEditExProp::SetServicesForTesting(mq::ui::IPropButtonServices* services) { g_pTestServices = services; }

bool CMultiEditExProp::OnClickButton(mq::ui::IPropButtonServices& services, wxVariant& value) {
    mq::ui::CPropButtonContext context;
    context.id = GetPropertyId(this);
    context.name = FromWx(GetLabel());
    context.value = FromWx(value.GetString());
    context.openDialog = m_bOpenDialog;
    context.defaultExt = m_strDefExt;
    context.filter = m_strFilter;
    context.maxLength = m_nMaxLength;
    if (auto* grid = dynamic_cast<CMFCPropertyGridCtrlEx*>(GetGrid())) context.callback = grid->GetPropButtonCallback();
    const std::optional<CString> chosen = mq::ui::DispatchPropButton(context, services);
    if (!chosen) return false;
    value = ToWx(*chosen);
    return true;
}

bool CMultiEditExProp::PressButton() {
    wxPropertyGrid* grid = GetGrid();
    if (!grid) return false;
    wxVariant value = GetValue();
    return DisplayEditorDialog(grid, value) && grid->ChangePropertyValue(this, value);
}

bool CMultiEditExProp::DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) {
    CGridServices real(pg);
    return OnClickButton(g_pTestServices ? *g_pTestServices : real, value);
}

CIconListProp::CIconListProp(const wxString& name, const wxImageList& images, int index,
                             const std::vector<CString>* texts, const wxString& description, int id)
    : wxEnumProperty(name, wxPG_LABEL) {
    m_nImages = images.GetImageCount();
    wxPGChoices choices;
    for (int i = 0; i < m_nImages; ++i) {
        wxString label = wxString::Format("%d", i);
        if (texts && i < static_cast<int>(texts->size())) label = ToWx((*texts)[i]);
        wxPGChoiceEntry& entry = choices.Add(label, i);
        entry.SetBitmap(images.GetBitmap(i));
    }
    SetChoices(choices);
    SetValue(static_cast<long>(index));
    SetHelpString(description);
    SetPropertyId(this, id);
}

CColorMoreProp::CColorMoreProp(const wxString& label, const wxString& name, COLORREF colour)
    : wxStringProperty(
          label, name,
          wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour)).GetAsString(wxC2S_HTML_SYNTAX)) {}

const wxPGEditor* CColorMoreProp::DoGetEditorClass() const {
    static wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new CMoreButtonEditor(), true);
    return editor;
}

wxSize CColorMoreProp::OnMeasureImage(int) const { return wxSize(wxPG_DEFAULT_IMAGE_SIZE.x, -1); }

void CColorMoreProp::OnCustomPaint(wxDC& dc, const wxRect& rect, wxPGPaintData&) {
    const wxColour colour(GetValueAsString());
    dc.SetBrush(wxBrush(colour.IsOk() ? colour : *wxWHITE));
    dc.DrawRectangle(rect);
}

COLORREF CColorMoreProp::GetColour() const {
    const wxColour colour(GetValueAsString());
    return colour.IsOk() ? RGB(colour.Red(), colour.Green(), colour.Blue()) : 0;
}

void CColorMoreProp::SetChooserForTesting(Chooser chooser) { TestChooser() = std::move(chooser); }

std::optional<wxColour> CColorMoreProp::ChooseColour(wxWindow* parent, const wxColour& start) {
    if (TestChooser()) return TestChooser()(parent, start);
    wxColourData data;
    data.SetColour(start);
    data.SetChooseFull(true);
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetColourData().GetColour();
}

CMultiEditPropDlg::CMultiEditPropDlg(wxWindow* parent, const CString& caption, const CString& text, int maxLength)
    : wxDialog(parent, wxID_ANY, ToWx(caption.IsEmpty() ? mq::ui::ControlString(mq::ui::IDS_MULTIEDIT_TITLE) : caption),
               wxDefaultPosition, wxSize(420, 300), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_nMaxLength(maxLength) {
    m_pEdit = new wxTextCtrl(this, 1006, WithLineFeeds(text), wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_PROCESS_ENTER | wxHSCROLL);
    m_strAccepted = m_pEdit->GetValue();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pEdit, 1, wxEXPAND | wxALL, 8);
    if (m_nMaxLength >= 0) {
        m_pNote = new wxStaticText(
            this, wxID_ANY, ToWx(CString::Formatted(mq::ui::ControlString(mq::ui::IDS_MULTIEDIT_LIMIT), m_nMaxLength)));
        m_pNote->SetForegroundColour(*wxRED);
        m_pNote->Hide();
        sizer->Add(m_pNote, 0, wxLEFT | wxRIGHT, 8);
        // The toolkit keeps no maximum for a multi-line text: the dialog keeps it.
        m_pEdit->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent& event) {
            if (PasteWhatFits(m_pEdit, m_nMaxLength, event, true)) Refused();
        });
        m_pEdit->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
            const wxChar key = event.GetUnicodeKey();
            const bool enter = event.GetKeyCode() == WXK_RETURN;
            const bool adds = enter || (key != WXK_NONE && key >= 32 && key != WXK_DELETE && !event.ControlDown() &&
                                        !event.AltDown());
            const int kept = StoredLength(m_pEdit->GetValue()) - StoredLength(m_pEdit->GetStringSelection());
            if (adds && kept + (enter ? 2 : 1) > m_nMaxLength) {
                Refused();
                return;
            }
            event.Skip();
        });
        // Whatever else brings text in (a drop, the middle button) is taken only when it fits.
        m_pEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            const wxString now = m_pEdit->GetValue();
            const int length = StoredLength(now);
            if (length <= m_nMaxLength || length < StoredLength(m_strAccepted)) {
                m_strAccepted = now;
                return;
            }
            m_pEdit->ChangeValue(m_strAccepted);
            Refused();
        });
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent& event) {
                if (StoredLength(m_pEdit->GetValue()) > m_nMaxLength) {
                    Refused();
                    return;
                }
                event.Skip();
            },
            wxID_OK);
    }
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    // Over the window it was opened from, every time: left to itself the toolkit puts the first
    // one of a process in the screen's corner. Asked again as the window manager maps it, which
    // otherwise may put it there all the same (the first one after the task picker).
    CentreOnParent();
    mq::ui::MoveWhenMapped(this, GetPosition());
    // The text takes the keyboard when the dialog opens, not its OK button.
    m_pEdit->SetFocus();
}

void CMultiEditPropDlg::Refused() {
    if (!m_pNote || m_pNote->IsShown()) return;
    m_pNote->Show();
    Layout();
}

CString CMultiEditPropDlg::GetText() const { return WithCrLf(m_pEdit->GetValue()); }

CDateTimePropDlg::CDateTimePropDlg(wxWindow* parent, const SYSTEMTIME& t, bool dateOnly)
    : wxDialog(parent, wxID_ANY, ToWx(mq::ui::ControlString(mq::ui::IDS_DATETIME_TITLE))) {
    wxDateTime when(static_cast<wxDateTime::wxDateTime_t>(std::clamp<int>(t.wDay, 1, 31)),
                    static_cast<wxDateTime::Month>(std::clamp<int>(t.wMonth, 1, 12) - 1), std::max<int>(t.wYear, 1601),
                    static_cast<wxDateTime::wxDateTime_t>(std::min<int>(t.wHour, 23)),
                    static_cast<wxDateTime::wxDateTime_t>(std::min<int>(t.wMinute, 59)),
                    static_cast<wxDateTime::wxDateTime_t>(std::min<int>(t.wSecond, 59)));
    if (!when.IsValid()) when = wxDateTime::Now();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, ToWx(mq::ui::ControlString(mq::ui::IDS_DATETIME_DATE))), 0,
               wxLEFT | wxTOP, 8);
    // The toolkit's own calendar keeps a keyboard position apart from the chosen day, and starts
    // it at the grid's first cell: Right then Space chose a day of the month before.
    m_pCalendar = new wxGenericCalendarCtrl(this, 1014, when, wxDefaultPosition, wxDefaultSize,
                                            wxCAL_SHOW_HOLIDAYS | wxCAL_SHOW_SURROUNDING_WEEKS);
    const auto showKeyboard = [this](bool has) {
        m_pCalendar->SetHighlightColours(
            wxSystemSettings::GetColour(has ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT),
            wxSystemSettings::GetColour(has ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_BTNFACE));
        m_pCalendar->Refresh();
    };
    showKeyboard(false);
    m_pCalendar->Bind(wxEVT_SET_FOCUS, [showKeyboard](wxFocusEvent& event) {
        showKeyboard(true);
        event.Skip();
    });
    m_pCalendar->Bind(wxEVT_KILL_FOCUS, [showKeyboard](wxFocusEvent& event) {
        showKeyboard(false);
        event.Skip();
    });
    // Enter (and a double click) on a day takes it.
    m_pCalendar->Bind(wxEVT_CALENDAR_DOUBLECLICKED, [this](wxCalendarEvent&) { AcceptAndClose(); });
    sizer->Add(m_pCalendar, 0, wxALL, 8);
    m_pTimeLabel = new wxStaticText(this, 1073, ToWx(mq::ui::ControlString(mq::ui::IDS_DATETIME_TIME)));
    sizer->Add(m_pTimeLabel, 0, wxLEFT, 8);
    m_pTime = new wxTimePickerCtrl(this, 1013, when);
    sizer->Add(m_pTime, 0, wxALL | wxALIGN_RIGHT, 8);
    if (dateOnly) {
        m_pTime->Hide();
        m_pTime->Disable();
        m_pTimeLabel->Hide();
    }
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(sizer);
    // Tab goes as the dialog shows its controls: the calendar's month and year boxes sit above
    // its days, the month at the left, but were made after them, the year first. (They are the
    // calendar's to destroy: their place among the dialog's children stays.)
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers();
        if (event.GetKeyCode() != WXK_TAB || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
            event.Skip();
            return;
        }
        std::vector<wxWindow*> buttons = {FindWindow(wxID_CANCEL), FindWindow(wxID_OK)};
        std::sort(buttons.begin(), buttons.end(),
                  [](wxWindow* a, wxWindow* b) { return a && b && a->GetPosition().x < b->GetPosition().x; });
        std::vector<wxWindow*> ring;
        for (wxWindow* stop :
             {static_cast<wxWindow*>(m_pCalendar->GetMonthControl()),
              static_cast<wxWindow*>(m_pCalendar->GetYearControl()), static_cast<wxWindow*>(m_pCalendar),
              static_cast<wxWindow*>(m_pTime), buttons[0], buttons[1]})
            if (stop && stop->IsShownOnScreen() && stop->IsEnabled()) ring.push_back(stop);
        wxWindow* focus = FindFocus();
        const auto at = std::find_if(ring.begin(), ring.end(),
                                     [focus](wxWindow* stop) { return stop == focus || stop->IsDescendant(focus); });
        if (at == ring.end()) {
            event.Skip();
            return;
        }
        const size_t here = static_cast<size_t>(at - ring.begin());
        const size_t next = (here + (modifiers == wxMOD_SHIFT ? ring.size() - 1 : 1)) % ring.size();
        ring[next]->SetFocusFromKbd();
    });
    // The calendar takes the keyboard when the dialog opens: the arrows choose the day. Given
    // again once the dialog is on screen, as the toolkit's own start of the focus is over.
    m_pCalendar->SetFocus();
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) CallAfter([this] { mq::ui::GiveKeyboard(m_pCalendar); });
    });
}

SYSTEMTIME CDateTimePropDlg::GetDateTime() const {
    const wxDateTime date = m_pCalendar->GetDate();
    int hour = 0, minute = 0, second = 0;
    m_pTime->GetTime(&hour, &minute, &second);
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(date.GetYear());
    t.wMonth = static_cast<WORD>(date.GetMonth() + 1);
    t.wDay = static_cast<WORD>(date.GetDay());
    t.wDayOfWeek = static_cast<WORD>(date.GetWeekDay());
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}
