// Small extensions of the toolkit's bars for the main window and the editors: the caption bar,
// the status bar, a toolbar inside a dialog or view, a toolbar combo box that reports the
// address chosen in it, and a dockable pane with an icon in its caption. GUI thread only.
#pragma once

#include "Handles.h"
#include "StatusBarModel.h"

#include <wx/aui/framemanager.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

class wxBitmapButton;
class wxButton;
class wxMenu;
class wxStaticBitmap;
class wxStaticText;

// The frame's message bar: an icon with a tooltip, a text, a button and a close button. The
// button sends its command id to the parent; the close button hides the bar and tells the
// parent (MQ_EVT_CAPTIONBAR_CLOSE).
class CMFCCaptionBarEx : public wxPanel {
public:
    CMFCCaptionBarEx() = default;
    bool Create(wxWindow* parent, int id = wxID_ANY);
    void SetIcon(int imageId, const CString& tooltip);
    void SetText(const CString& text);
    void SetButton(const CString& label, int commandId);
    void RemoveButton();
    void RecalcLayout();

    wxStaticBitmap* GetIconControl() const { return m_pIcon; }
    wxStaticText* GetTextControl() const { return m_pText; }
    wxButton* GetButton() const { return m_pButton; }
    wxBitmapButton* GetCloseButton() const { return m_pClose; }

private:
    wxStaticBitmap* m_pIcon = nullptr;
    wxStaticText* m_pText = nullptr;
    wxButton* m_pButton = nullptr;
    wxBitmapButton* m_pClose = nullptr;
    int m_nCommand = 0;
};

// The main window's status bar. Elements are reached by id (CStatusBarModel): the main area
// from the left, the free space, then the extended area; a right click lists the labelled
// elements as check items that show or hide them.
class CMFCRibbonStatusBarEx : public wxStatusBar {
public:
    explicit CMFCRibbonStatusBarEx(wxWindow* parent, int id = wxID_ANY);

    bool AddElement(int id, const CString& text, const CString& label = CString(), int iconId = -1, int width = 0);
    bool AddExtendedElement(int id, const CString& text, const CString& label = CString(), int iconId = -1,
                            int width = 0);
    bool RemoveElement(int id);
    bool SetElementText(int id, const CString& text);
    CString GetElementText(int id) const;
    bool ShowElement(int id, bool show);
    bool IsElementVisible(int id) const;
    std::vector<int> GetElementIds() const { return m_Model.Ids(); }
    // The field of element `id`, -1 when it is hidden or unknown.
    int FieldOf(int id) const;
    // The width of the free space between the two areas.
    int GetFreeWidth() const;

    void SetMessageElement(int id, int stringId) { m_Model.SetMessageElement(id, stringId); }
    // Queues a message for the message element; nothing reads the queue yet.
    void AddMessage(const CString& text, int value) { m_Model.AddMessage(text, value); }
    const CStatusBarModel& Model() const { return m_Model; }

    // The menu of the labelled elements, and what choosing entry `index` of it does.
    wxMenu* BuildElementMenu() const;
    void OnElementMenu(int index);

protected:
    void DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) override;
    // Repaints the field of a changed text; a field with no room yet (the bar not laid out) is
    // painted with the whole bar once it has its size.
    void DoUpdateStatusText(int field) override;

private:
    bool Add(CStatusElement element);
    void Rebuild();
    // The width of an element shown in field `field` (the fields as m_FieldIds holds them).
    int FieldWidth(const CStatusElement& element, size_t field) const;

    // The widths of the fields on a bar of its present width: the texts give way to the counters.
    std::vector<int> FittedWidths() const;
    void RefitFields();

    static constexpr int kMinTextWidth = 40;
    CStatusBarModel m_Model;
    std::vector<int> m_FieldIds;       // element id per field; 0 for the free space
    std::vector<int> m_FieldWidths;    // as the texts ask, as last laid out; -1 for the free space
    std::vector<bool> m_GivesWay;      // per field: a text of the main area, narrowed when the bar is full
    std::vector<int> m_AppliedWidths;  // what the bar was given
};

// A toolbar inside a dialog or view, built from a toolbar table (ToolbarTables.h) and an image
// strip (ImageTable.h), with text beside the images. Its commands go to its owner, the parent.
class CMFCToolbarEx : public wxToolBar {
public:
    static constexpr int kFirstCommandOffset = 0;
    CMFCToolbarEx() = default;

    // False without a parent, toolbar table or image strip; nothing is created then.
    bool CreateInWnd(wxWindow* parent, int toolbarId, int imageId);
    // Created as above and put where `placeholder` stands, as wide as it.
    bool CreateAtPlaceholder(wxWindow* parent, int toolbarId, int imageId, wxWindow* placeholder);
    int UpdateAllButtons();
    // Shows the string `stringId` beside the image of the button `commandId`; false, changing
    // nothing, when no button has that command.
    bool SetButtonTextById(int commandId, int stringId);
    // Puts `control` in the place of the button `commandId`.
    bool ReplaceButton(int commandId, wxControl* control);
    std::vector<int> GetButtonCommands() const;

private:
    void OnTool(wxCommandEvent& event);
};

// An address box in a toolbar. A chosen entry is reported (MQ_EVT_COMBOBUTTON_SELCHANGE) with
// a copy of the edit text: posted to the notify window when one is set, else sent to the
// toolbar's parent. Enter in the edit field sends the command id there as a menu command.
class CMFCToolBarComboBoxButtonEx : public wxComboBox {
public:
    static constexpr long CBS_DROPDOWN = 2;
    CMFCToolBarComboBoxButtonEx(wxToolBar* toolbar, int commandId, int imageIndex, long comboStyle, int width);

    void SetNotifyWnd(HWND window) { m_hNotify = window; }
    void SetWidth(int pixels);
    void FocusEdit();
    int GetCommandId() const { return m_nCommand; }
    const wxString& GetLastReportedText() const { return m_strLastReported; }
    // Reports the edit text now, as choosing an entry does.
    void NotifySelectionChange();

private:
    wxWindow* Receiver() const;

    int m_nCommand;
    HWND m_hNotify = 0;
    wxString m_strLastReported;
};

// A pane for wxAUI with a caption and an optional caption icon.
class CDockablePaneEx : public wxPanel {
public:
    CDockablePaneEx() = default;
    // `iconId` -1: no icon. The pane's wxAuiPaneInfo carries caption, size and icon.
    bool CreateWithIcon(const CString& caption, wxWindow* parent, const wxSize& defaultSize, bool hasGripper, int id,
                        int iconId, long style = wxTAB_TRAVERSAL);
    const wxAuiPaneInfo& GetPaneInfo() const { return m_Info; }
    bool HasCaptionIcon() const { return m_Info.icon.IsOk(); }

private:
    wxAuiPaneInfo m_Info;
};
