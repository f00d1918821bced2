// The base of the program's resizable dialogs. Besides the toolkit's dialog it keeps:
//  - a layout file (DialogSettings.h) read before the window exists, so that the resizing
//    border is decided at creation, and written when the window is destroyed;
//  - an anchor layout of the children the derived dialog registers in InitLayout;
//  - optionally a splitter of 2 x 1 or 1 x 2 (or a single pane) covering a placeholder control,
//    each pane made by a factory;
//  - a balloon tip when a list of shown tips is given.
// Creation is two-step: construct, set the layout file, EnableSplitter/AddSplitterView, then
// Create; the derived dialog builds its controls and InitDialog (or Show) runs OnInitDialog.
// A missing or damaged layout file gives a resizable, centred dialog of its own size; so does a
// saved size below the dialog's minimum, which is neither shown nor written.
#pragma once

#include "AnchorLayout.h"
#include "BallonToolTip.h"
#include "CommonFunctions.h"
#include "DialogSettings.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <vector>

class wxSplitterWindow;

// Makes the window of one splitter pane with the given parent.
using CPaneFactory = std::function<wxWindow*(wxWindow* parent)>;

class CMFCDialogEx : public wxDialog, public CCommonFunctions {
public:
    CMFCDialogEx();
    ~CMFCDialogEx() override;

    void SetLayoutFile(const CString& path) { m_strLayoutFile = path; }
    const CString& GetLayoutFile() const { return m_strLayoutFile; }

    // Reads the layout file, then creates the window: resizable when the file says so (or when
    // there is no usable file). `size` is the dialog's own size. The splitter, when enabled, is
    // created here with its panes, hidden until OnInitDialog.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxSize& size,
                long style = wxDEFAULT_DIALOG_STYLE);

    // The application's list of tips already shown; set before OnInitDialog to get a balloon tip.
    void SetShownTipList(std::vector<int>* shownTips) { m_pShownTips = shownTips; }
    // A splitter of `rows` x `columns` panes (1 or 2 each, not 2 x 2) over the control
    // `placeholderId`; called before Create. False for a grid it cannot make.
    bool EnableSplitter(int rows, int columns, int placeholderId);
    void AddSplitterView(int row, int column, CPaneFactory factory);

    // Registers the children with the anchor layout; a derived dialog calls the base with its
    // size grip (none on this platform: the frame's border resizes), then Init and AddControl.
    virtual void InitLayout(wxWindow* sizeGrip);

    // Runs once, on the toolkit's init-dialog event (InitDialog, Show, ShowModal).
    virtual bool OnInitDialog();

    bool Destroy() override;

    static bool LoadSettings(const CString& path, mq::ui::CDialogLayoutSettings& settings) {
        return mq::ui::LoadDialogSettings(path, settings);
    }
    static bool SaveSettings(const CString& path, const mq::ui::CDialogLayoutSettings& settings) {
        return mq::ui::SaveDialogSettings(path, settings);
    }

    // For the owner and tests.
    const mq::ui::CDialogLayoutSettings& GetLayoutSettings() const { return m_settings; }
    bool SettingsFileRead() const { return m_bFileRead; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    wxWindow* GetPane(int row, int column) const;
    CAnchorLayout& GetAnchorLayout() { return m_layout; }
    // The dialog's balloon tip; null unless a shown-tip list was set before OnInitDialog.
    CMFCBallonToolTip* GetBallonTip() const { return m_pBalloon.get(); }

protected:
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnInitDialogEvent(wxInitDialogEvent& event);
    // Covers the placeholder with the splitter.
    void PlaceSplitter();
    // The settings to write: the real position, size and pane sizes.
    mq::ui::CDialogLayoutSettings CurrentSettings() const;
    void SaveLayout();
    // Keeps the place and size the dialog has on screen.
    void TrackShownRect();
    // Half the dialog's own size: its minimum on a side where the derived dialog sets none.
    wxSize GetLeastSize() const { return m_leastSize; }
    // The dialog's minimum size now.
    wxSize MinimumSize() const;

    CAnchorLayout m_layout;

private:
    struct CPaneRecord {
        int row, column;
        CPaneFactory factory;
        wxWindow* window = nullptr;
    };
    void CreateSplitter();
    void RestoreSplitterSizes();
    void OnSplitterSize(wxSizeEvent& event);
    // The first pane's size to write: the one it keeps while a small dialog squeezes it.
    int FirstPaneSize() const;
    void PlaceWindow();

    CString m_strLayoutFile;
    bool m_bSplitterEnabled = false;
    int m_nRows = 0, m_nColumns = 0;
    int m_nPlaceholderId = -1;
    std::vector<CPaneRecord> m_views;
    std::vector<int>* m_pShownTips = nullptr;
    mq::ui::CDialogLayoutSettings m_settings;
    wxSize m_ownSize;    // the size the dialog was created with
    wxSize m_leastSize;  // its minimum unless the derived dialog sets one
    wxRect m_ShownRect;  // where it was last seen on screen, its frame included
    bool m_bFileRead = false;
    bool m_bInitialised = false;
    bool m_bSaved = false;
    wxWindow* m_pSizeGrip = nullptr;
    wxSplitterWindow* m_pSplitter = nullptr;
    int m_nWantedSash = 0;              // the first pane's own size, given by the file, the user or the code
    int m_nAppliedSash = -1;            // the sash as the last resize of the splitter left it
    wxWindow* m_pSinglePane = nullptr;  // the splitter's frame for a 1 x 1 grid
    std::unique_ptr<CMFCBallonToolTip> m_pBalloon;
};
