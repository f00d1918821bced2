// Main view 0: the vigilet list. A panel filled by one owner-data list (CTaskListCtrl, id 1025)
// that holds no rows: each cell is asked of CTaskListModel when it is painted. The view keeps the
// filter, the order, the counts for the status bar, the selection operations of the commands and
// the information record of the chosen row, which the information pane and the message pane follow
// whoever changes the selection. A worker's report repaints the one row of its vigilet. GUI thread
// only.
#pragma once

#include "ImageList.h"
#include "MFCListCtrlEx.h"
#include "TaskListModel.h"

#include <wx/imaglist.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <vector>

class CTaskView;

// What the view needs of the main window.
class ITaskViewHost {
public:
    virtual ~ITaskViewHost() = default;
    virtual void UpdateListCounts(const mq::vigilets::CListCounts& counts) = 0;
    // The chosen vigilet changed: the message pane shows its text between prompts again, which names
    // that vigilet's file unless a failure that still stands is said there.
    virtual void ShowChosenInMessagePane() = 0;
    // A double click: the edit command on the focused row.
    virtual void EditFocusedVigilet() = 0;
    // The row menu (menu 203) at a screen point.
    virtual void ShowRowMenu(wxWindow* owner, const wxPoint& screenPoint) = 0;
    // Whether the vigilet list is the view shown.
    virtual bool IsListViewShown() const = 0;
    // The information pane's template with a record (a window without the pane ignores it).
    virtual void ShowInformation(int templateId, const mq::vigilets::CInfoRecord& record) {}
    // No vigilet is chosen: the information pane says there is no information, and the message
    // pane names no vigilet.
    virtual void ShowNoInformation() {}
};

class CTaskListCtrl : public CMFCListCrtlEx {
public:
    static constexpr int kControlId = 1025;
    static constexpr int kInformationTemplate = 461;

    explicit CTaskListCtrl(CTaskView& view) : m_View(view) {}

    void FillDispInfo(CListDispInfo& info) override;
    void SortItems(int column, bool ascending) override;
    int GetColumnKind(int column) override;
    CString GetToolTipText(int row) override;
    void ShowItemMenu(wxWindow* window, const wxPoint& screenPoint) override;
    void OnRightClick(int row) override;
    wxColour OnGetCellTextColor(int row, int column) override;
    wxColour OnGetCellBkColor(int row, int column) override;
    const wxFont* OnGetCellFont(int row, int column) override;

    // Cells asked for, per row (tests and the benchmark read them).
    const std::vector<int>& CellRequests() const { return m_CellRequests; }
    void ResetCellRequests() { m_CellRequests.clear(); }
    // Hooks the list's own events; called once it exists.
    void BindEvents();
    // Lets go of the toolkit's signals that BindEvents hooked (before the list goes).
    void UnbindEvents();

private:
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnActivated(wxDataViewEvent& event);

    CTaskView& m_View;
    std::vector<int> m_CellRequests;
    wxFont m_Bold;
};

class CTaskView : public wxPanel {
public:
    CTaskView(wxWindow* parent, CTaskBase& tasks, std::mutex& lock, ITaskViewHost* host, const CString& layoutFile);
    ~CTaskView() override;

    // After the vigilet list was read (`read`) or not: the rows under `filter`, or none.
    bool ReloadVigiletList(bool read, int filter, bool sortBySaved);
    // Rebuilds the visible rows under the filter, then RefreshList(true, sortBySaved).
    bool ApplyFilter(int filter, bool sortBySaved);
    // The row count from the visible rows; with `sort`, re-sorted (the list's own column and
    // order with `sortBySaved`, else the last column); the counts to the status bar.
    void RefreshList(bool sort, bool sortBySaved);
    // The row count is zero (a list that could not be read); the counts to the status bar.
    void ShowNoRows();
    int CountVigilets() const { return m_Model.CountVigilets(); }
    int CountDisabled() const { return m_Model.CountDisabled(); }
    int CountRunning() const { return m_Model.CountRunning(); }
    void UpdateCounts();
    bool SelectVigilet(const CString& path);
    int SelectVigilets(const std::vector<CString>& paths);
    int GetFocusedRow() const;
    void SelectRow(int row);
    // The selected rows, in order.
    std::vector<int> GetSelectedRows() const;
    bool HasSelection() const;

    // The vigilets chosen now: those of the selected rows and of the focused one.
    mq::vigilets::CChosenVigilets ChosenVigilets() const;
    // Selects and focuses those of `chosen` that are still shown, the focused one scrolled into
    // view, and shows the focused one's information when it changed; false when no row is
    // focused then.
    bool ChooseAgain(const mq::vigilets::CChosenVigilets& chosen);
    // Runs `change`, which rebuilds or re-orders the rows, then chooses the same vigilets again.
    // Within a change, a further one only runs.
    void KeepChosen(const std::function<void()>& change);
    // After a filter or a reload: the list takes the keyboard, keeping the vigilets it kept
    // chosen; when none of them is left focused, SelectRow(0).
    void SelectKeptOrFirstRow();

    // Repaints the rows of these vigilets (each once); others are not touched.
    void RepaintRows(const std::vector<CString>& paths);
    int RepaintedRows() const { return m_nRepaintedRows; }

    // The row whose vigilet the information pane describes: the focused row while it is
    // selected, else the first selected row; -1 when no row is selected.
    int ChosenRow() const;
    // The record becomes that of the chosen vigilet (empty for none); when it changed and the
    // list is shown, the information pane and the message pane show it. Every change of the
    // selection or of the focused row comes here, the user's and the program's alike.
    void FollowChoice();
    // The toolkit changed the selection or the focused row: FollowChoice once the change that
    // caused it is done (the program's changes come in steps, and the toolkit reports each).
    void ChoiceChanging();

    CTaskListCtrl* GetList() const { return m_pList; }
    mq::vigilets::CTaskListModel& Model() { return m_Model; }
    const mq::vigilets::CInfoRecord& Record() const { return m_Record; }
    ITaskViewHost* Host() const { return m_pHost; }
    wxImageList& Images() { return m_Images; }

private:
    mq::vigilets::CInfoRecord m_Record;
    CTaskListCtrl* m_pList = nullptr;
    wxImageList m_Images{16, 16, true, 96};
    mq::vigilets::CTaskListModel m_Model;
    ITaskViewHost* m_pHost;
    int m_nRepaintedRows = 0;
    bool m_bKeepingChosen = false;
    bool m_bFocusKept = false;      // the last change kept a focused row
    bool m_bFollowPending = false;  // a FollowChoice is posted
};

// The list's layout when its file is missing or damaged.
mq::ui::CListSettings DefaultTaskListLayout();
// The status images (resource 425) and the 87 vigilet icons (resource 427), registered once.
void RegisterTaskListImages();
// A list of the nine status images followed by the vigilet icons.
void FillTaskListImages(wxImageList& images);
// The 16 x 16 vigilet icons alone (the editor's "Icon" property).
void FillVigiletIcons(wxImageList& images);
// The engine's 32 x 32 vigilet icons (those of desktop alerts), filled once: nothing when the
// list already holds images or was not created.
void FillLargeVigiletIcons(CImageList& icons);
// A bitmap as the engine keeps an icon: ARGB pixels, row by row.
CIconData IconDataOf(const wxBitmap& bitmap);
