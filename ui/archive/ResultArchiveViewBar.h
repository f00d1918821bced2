// The snapshot archive pane: a toolbar (Refresh, Previous, Next, Save, Remove and the pane's
// menu) over a column tree of the stored runs, grouped by date, by vigilet name or by web
// address. What the tree holds is decided by CArchiveTreeModel from a copy of the result store;
// this pane applies it to the column tree and passes a selection on to the archived page view
// and the information pane through the main window (IArchiveTreeHost). GUI thread only.
#pragma once

#include "ArchiveTreeModel.h"
#include "ArchiveViews.h"
#include "Bars.h"
#include "MFCColumnTreeCtrlEx.h"

#include <wx/imaglist.h>

#include <functional>
#include <memory>
#include <vector>

class CResultArchivePreviewVariants;
class CXMLAppSettings;
class wxDataViewEvent;

// The tree's layout file and its columns without one: Name, then the Short text, Date and Id
// columns the settings ask for.
inline constexpr const char16_t* kArchiveTreeLayoutFile = u"result_tree_settings.xml";
CColumnInfoList ArchiveTreeColumns(bool shortText, bool date, bool id);

class CResultArchiveViewBar : public CDockablePaneEx {
public:
    enum {
        kToolbarId = 483,
        kToolbarImages = 482,
        kTreeId = 1072,
        kMenuButton = 206,  // the pane's menu, at the end of the toolbar
    };

    CResultArchiveViewBar(mq::archive::IArchiveTreeHost& host, const CXMLAppSettings& settings);
    ~CResultArchiveViewBar() override;

    // The pane window with its toolbar (the wx side of creation).
    bool Create(const CString& caption, wxWindow* parent, const wxSize& size, int id, int iconId);
    // The tree with its images and the layout file; the tree stays disabled until EnableTree.
    void Init(const CString& layoutFile);
    void EnableTree(bool enable = true);
    // The store the tree shows; null: none (an empty tree). Set once the archive was read.
    void SetStore(CResultArchivePreviewVariants* store) { m_pStore = store; }
    CResultArchivePreviewVariants* GetStore() const { return m_pStore; }
    // What the menu button does (the main window shows menu 206).
    void SetMenuHandler(std::function<void(wxWindow* owner, const wxPoint& point)> handler) {
        m_MenuHandler = std::move(handler);
    }

    // Empties the tree and fills it again from the store; false without a store.
    bool Rebuild(int grouping, int direction, bool rebuildColumns);
    // Adds a run the store just filed; whether something was inserted.
    bool AddRun(int runIndex, int grouping, int direction, bool newRunPlacement);
    // Adds runs the store filed together and redraws the tree once; how many were inserted.
    int AddRuns(const std::vector<int>& runIndexes, int grouping, int direction, bool newRunPlacement);
    // "View vigilet snapshots": the first result of the vigilet with this Id, or null.
    HTREEITEM FindVigiletNode(const CString& gtid, int64_t* itemData = nullptr) const;
    void SelectVigiletNode(HTREEITEM item, bool openPage);
    // Opens a result (item data 0 or more) or the "No information" page in view 3.
    void OpenRunPage(int64_t itemData);
    // A new selection: the information pane, the status bar, the page and the address box.
    void OnTreeSelChanged(HTREEITEM item);
    void OnTreeDblClk();
    void AdjustLayout();
    // Selects an item and shows it as a selection by the user does.
    void SelectAndShow(HTREEITEM item);
    // The selected item, if any, is unselected and selected again: its page and information
    // are shown anew.
    void SelectAgain();
    // Saves the column layout (also done when the pane is destroyed).
    void SaveColumns();
    void SetSecondLine(bool on);

    CMFCColumnTreeCtrlEx* GetTree() const { return m_pDialog ? &m_pDialog->GetTree() : nullptr; }
    CColumnTreeDialog* GetTreeDialog() const { return m_pDialog; }
    CMFCToolbarEx* GetToolbar() const { return m_pToolbar; }
    // The tree as the model reads and changes it; null before Init.
    mq::archive::IArchiveTree* GetTreeAccess() const;
    const mq::archive::CArchiveTreeModel& Model() const { return m_Model; }
    uint64_t GetTreeGeneration() const { return m_Model.Generation(); }
    int GetDateColumn() const { return m_nDateColumn; }
    int GetShortTextColumn() const { return m_nShortTextColumn; }
    int GetIdColumn() const { return m_nIdColumn; }

private:
    bool InsertRun(int runIndex, int grouping, int direction, bool newRunPlacement);
    void OpenPage(int64_t itemData);
    class CTreeAccess;
    void BuildColumns(bool keepWidths);
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnActivated(wxDataViewEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    void OnMenuButton(wxCommandEvent& event);

    mq::archive::IArchiveTreeHost& m_Host;
    const CXMLAppSettings& m_Settings;
    CResultArchivePreviewVariants* m_pStore = nullptr;
    CColumnTreeDialog* m_pDialog = nullptr;
    CMFCToolbarEx* m_pToolbar = nullptr;
    wxImageList m_Images;
    std::unique_ptr<CTreeAccess> m_pAccess;
    mq::archive::CArchiveTreeModel m_Model;
    std::function<void(wxWindow*, const wxPoint&)> m_MenuHandler;
    int m_nDateColumn = -1;
    int m_nShortTextColumn = -1;
    int m_nIdColumn = -1;
    bool m_bColumnsSaved = false;
    bool m_bOpeningPage = false;  // inside OpenRunPage
};
