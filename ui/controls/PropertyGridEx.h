// The property grid of the vigilet editor and the page-part editor, with its property types:
// a text with a length limit (CEditExProp), digits only (CNumberEditExProp), a text with a "..."
// button whose action depends on the parameter id (CMultiEditExProp, PropertyLogic.h), an image
// chooser (CIconListProp), and the two dialogs the button opens. Every property carries its
// parameter id as its client data. The owner's answer for the page-elements button is a
// callback set on the grid.
#pragma once

#include "CString.h"
#include "PropertyLogic.h"
#include "Types.h"

#include <wx/calctrl.h>
#include <wx/dialog.h>
#include <wx/generic/calctrlg.h>
#include <wx/imaglist.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/timectrl.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class wxStaticText;
class wxTextCtrl;

class CMFCPropertyGridCtrlEx : public wxPropertyGrid {
public:
    // F4 and Alt+Down press the button beside the selected value ("...", "More...") or open its
    // drop-down list, from the grid's row and from the value's own editor alike.
    CMFCPropertyGridCtrlEx();
    // A grid in window colours that marks changed values in bold.
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxPG_DEFAULT_STYLE);
    void SetPropButtonCallback(mq::ui::PropButtonCallback callback) { m_callback = std::move(callback); }
    const mq::ui::PropButtonCallback& GetPropButtonCallback() const { return m_callback; }
    // Window colours and the bold changed values, for a grid that another window created.
    void InitLook();
    // The tooltip of a value cut at its cell's end: its whole text, wrapped within the screen.
    void GTKApplyToolTip(const char* tip) override;
    const std::string& ToolTipUtf8() const { return m_strToolTip; }
    // Presses the button beside the selected value, or opens its list; false when it has neither.
    bool PressValueButton();
    // Scrolls the rows without touching the hidden editors of the row the selection left.
    void ScrollWindow(int dx, int dy, const wxRect* rect) override;

private:
    mq::ui::PropButtonCallback m_callback;
    std::string m_strToolTip;                     // UTF-8
    std::unordered_set<wxWindow*> m_EscapeLists;  // the value lists that Escape closes
    bool m_bToolTipHooked = false;
};

// The grid with the description area below it: the selected property's name and description.
class CMFCPropertyGridManagerEx : public wxPropertyGridManager {
public:
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxPG_DEFAULT_STYLE);
    CMFCPropertyGridCtrlEx* GetGridEx() { return static_cast<CMFCPropertyGridCtrlEx*>(GetGrid()); }
    // The description area shows the selected property's name and description as they are
    // written ("Start date & time"), and nothing without a selection. The user's selections
    // update it by themselves; whoever selects a property in code calls this afterwards.
    void DescribeSelection();
    bool ProcessEvent(wxEvent& event) override;

protected:
    wxPropertyGrid* CreatePropertyGrid() const override { return new CMFCPropertyGridCtrlEx; }
    // A pane squeezed to nothing (while a splitter lays out) keeps the few pixels the
    // description texts need, so that they never ask the toolkit for a negative width.
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
};

// The parameter id a property carries.
int GetPropertyId(const wxPGProperty* property);
void SetPropertyId(wxPGProperty* property, int id);

// The longest text the property's cell takes (-1: no limit): typing stops there and a paste
// takes what fits. A value that is already longer (read from a file) shows whole and can only
// get shorter.
int GetTextLimit(const wxPGProperty* property);

// A text with a length limit. Its cell draws the value on one line (line feeds and carriage
// returns as blanks), cut with an ellipsis when it is wider than the cell.
class CEditExProp : public wxStringProperty {
public:
    CEditExProp(const wxString& name, const wxString& value, const wxString& description, int id, bool reselect = false,
                int maxLength = -1);
    const wxPGEditor* DoGetEditorClass() const override;
    void OnSetValue() override;
    // Opens the in-place editor with its whole text selected.
    void EditAndSelectAll();
    int GetTextLimit() const { return m_nMaxLength; }

private:
    bool m_bReselect;
    int m_nMaxLength;
};

class CNumberEditExProp : public CEditExProp {
public:
    CNumberEditExProp(const wxString& name, const wxString& value, const wxString& description, int id,
                      bool reselect = false, int maxLength = -1);
};

// A number with a range: a spin control that steps within [minimum, maximum]; a typed value
// outside the range, or not a number, is refused.
class CSpinNumberExProp : public wxIntProperty {
public:
    CSpinNumberExProp(const wxString& name, long value, const wxString& description, int id, int minimum, int maximum);
};

class CMultiEditExProp : public wxEditorDialogProperty {
public:
    CMultiEditExProp(const wxString& name, const wxString& value, const wxString& description, int id,
                     int maxLength = -1);
    // A text with the "..." button beside it, drawn as CEditExProp draws its value.
    const wxPGEditor* DoGetEditorClass() const override;
    // Whether the value is typed in its cell (true by default); otherwise the cell shows it
    // read-only and only the "..." button changes it.
    void SetTyped(bool typed) { m_bTyped = typed; }
    bool IsTyped() const { return m_bTyped; }
    // Whether its cell takes typing now: a value with line breaks changes through the "..."
    // button only, its cell showing it on one line.
    bool IsTypedInCell() const;
    int GetTextLimit() const { return m_nMaxLength; }
    // Shown on one line (line feeds and carriage returns as blanks), also in its cell's editor.
    wxString ValueToString(wxVariant& value, int argFlags = 0) const override;
    // The value itself, line breaks included.
    wxString GetText() const { return GetValue().GetString(); }
    bool StringToValue(wxVariant& variant, const wxString& text, int argFlags = 0) const override;

    void SetFileDialog(bool openDialog, const CString& defaultExt, const CString& filter) {
        m_bOpenDialog = openDialog, m_strDefExt = defaultExt, m_strFilter = filter;
    }
    // The "..." button; the services are the real dialogs unless a test gives others.
    bool OnClickButton(mq::ui::IPropButtonServices& services, wxVariant& value);
    static void SetServicesForTesting(mq::ui::IPropButtonServices* services);
    // What a press of the "..." button does: the new value goes into the grid as the user's
    // change.
    bool PressButton();

protected:
    bool DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) override;

private:
    bool m_bOpenDialog = true;
    CString m_strDefExt, m_strFilter;
    bool m_bTyped = true;
    int m_nMaxLength;
};

// An image chooser: value = the image index, options "0", "1", ... one per image, no free
// editing. An index outside the images draws nothing.
class CIconListProp : public wxEnumProperty {
public:
    CIconListProp(const wxString& name, const wxImageList& images, int index, const std::vector<CString>* texts,
                  const wxString& description, int id);
    int GetImageCount() const { return m_nImages; }

private:
    int m_nImages = 0;
};

// A colour shown as a swatch and its HTML form ("#rrggbb"), chosen through its "More..." button,
// which opens the colour dialog; there is no palette to pick from.
class CColorMoreProp : public wxStringProperty {
public:
    CColorMoreProp(const wxString& label, const wxString& name, COLORREF colour);
    const wxPGEditor* DoGetEditorClass() const override;
    wxSize OnMeasureImage(int item) const override;
    void OnCustomPaint(wxDC& dc, const wxRect& rect, wxPGPaintData& data) override;
    COLORREF GetColour() const;
    // The colour dialog; empty: the real one.
    using Chooser = std::function<std::optional<wxColour>(wxWindow* parent, const wxColour& start)>;
    static void SetChooserForTesting(Chooser chooser);
    static std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& start);
};

// The multi-line text editor of the "..." button, opened over the parent's window. With a
// maximum length (-1: none) it takes no more: typing stops, a paste takes what fits, OK refuses
// a longer text, and a line under the text says so from the first time it refused something.
// The text's line breaks are CR LF, as in the value, and count two towards the maximum.
class CMultiEditPropDlg : public wxDialog {
public:
    CMultiEditPropDlg(wxWindow* parent, const CString& caption, const CString& text, int maxLength = -1);
    // The text as typed, its lines joined by CR LF.
    CString GetText() const;
    wxTextCtrl* GetEdit() const { return m_pEdit; }
    wxStaticText* GetLimitNote() const { return m_pNote; }

private:
    void Refused();

    wxTextCtrl* m_pEdit;
    wxStaticText* m_pNote = nullptr;
    int m_nMaxLength;
    wxString m_strAccepted;  // the text as it was after its last accepted change
};

// The date (and time) picker of the "..." button. The calendar's keyboard is its chosen day: the
// arrows move the choice from there, the chosen day is drawn in the selection colours while the
// calendar has the keyboard (greyed when it has not), and Enter takes the day as OK does.
class CDateTimePropDlg : public wxDialog {
public:
    CDateTimePropDlg(wxWindow* parent, const SYSTEMTIME& time, bool dateOnly);
    SYSTEMTIME GetDateTime() const;
    wxTimePickerCtrl* GetTimePicker() const { return m_pTime; }
    wxGenericCalendarCtrl* GetCalendar() const { return m_pCalendar; }
    wxStaticText* GetTimeLabel() const { return m_pTimeLabel; }

private:
    wxGenericCalendarCtrl* m_pCalendar;
    wxTimePickerCtrl* m_pTime;
    wxStaticText* m_pTimeLabel;
};
