/*
 * Shows the snapshot archive as a column tree under a small toolbar, in a dockable pane. Create
 * builds the pane and toolbar, then Init builds the tree dialog, its images and columns, and the
 * CTreeAccess adapter. Only after Init can Rebuild, AddRuns or the selection handlers work, since
 * each returns early without the dialog or the adapter. Rebuild copies the store into the model
 * and builds the whole tree; AddRuns inserts single runs while the store's generation matches the
 * model's. A selected node fills the view's information record, the information pane, the status
 * bar and the address box, and asks the host to open the result's page.
 */
#include "ResultArchiveViewBar.h"

#include "HtmlCtrlExView.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "ResultStore.h"
#include "ScrollRoom.h"
#include "ToolbarTables.h"
#include "WxText.h"
#include "XMLAppSettings.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <mutex>

using namespace mq::archive;

namespace {

// Resource string 206 holds two parts separated by a newline; Create uses the part after the
// newline as the menu button's tooltip.
const ResStringEntry kStrings[] = {
    {206, u"Snapshots archive options\nOptions"},
};
// Registers kStrings during static initialisation, before any pane asks for string 206.
const mq::CResStringRegistrar kRegistrar(kStrings);

// The tree's images: runs by name, date groups, (unused), results, pages, runs by date and
// groups, page elements.
constexpr int kTreeImageIds[] = {407, 408, 411, 409, 410, 487, 558};

// Wraps an SVG body in a 16 by 16 document, the size every image here is requested at.
#define MQ_SVG16(body) R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)" body "</svg>"
const char kSvgNameRun[] = MQ_SVG16(R"(<circle cx="8" cy="8" r="6" fill="#fcaf3e" stroke="#ce5c00"/>)"
                                    R"(<path d="M8 4.5V8h3" stroke="#2e3436" stroke-width="1.4" fill="none"/>)");
const char kSvgDateGroup[] =
    MQ_SVG16(R"(<rect x="1.5" y="2.5" width="13" height="12" rx="1" fill="#fff" stroke="#555753"/>)"
             R"(<rect x="1.5" y="2.5" width="13" height="3" fill="#cc0000"/>)"
             R"(<path d="M4 8.5h2M7 8.5h2M10 8.5h2M4 11.5h2M7 11.5h2" stroke="#555753" stroke-width="1.4"/>)");
const char kSvgSpare[] = MQ_SVG16(R"(<circle cx="8" cy="8" r="3" fill="#888a85"/>)");
const char kSvgResult[] = MQ_SVG16(R"(<path d="M3.5 1.5h6l3 3v10h-9z" fill="#fff" stroke="#555753"/>)"
                                   R"(<path d="M5 7h6M5 9.5h6M5 12h4" stroke="#888a85"/>)");
const char kSvgPage[] = MQ_SVG16(R"(<path d="M3.5 1.5h6l3 3v10h-9z" fill="#fff" stroke="#555753"/>)"
                                 R"(<circle cx="8" cy="9.5" r="3.2" fill="#729fcf" stroke="#204a87"/>)");
const char kSvgRunDate[] = MQ_SVG16(R"(<path d="M1.5 4.5h5l1.5 1.5h6.5v8h-13z" fill="#edd400" stroke="#c4a000"/>)");
const char kSvgElement[] = MQ_SVG16(R"(<path d="M3.5 1.5h6l3 3v10h-9z" fill="#fff" stroke="#555753"/>)"
                                    R"(<rect x="5" y="7" width="6" height="5" fill="#8ae234" stroke="#4e9a06"/>)");
const char kSvgRefresh[] = MQ_SVG16(
    R"(<path d="M13 8a5 5 0 1 1-1.5-3.6" stroke="#3465a4" stroke-width="2" fill="none"/><path d="M13.5 1.5v4h-4z" fill="#3465a4"/>)");
const char kSvgPrevious[] =
    MQ_SVG16(R"(<path d="M10.5 2.5L5 8l5.5 5.5" stroke="#3465a4" stroke-width="2.5" fill="none"/>)");
const char kSvgNext[] =
    MQ_SVG16(R"(<path d="M5.5 2.5L11 8l-5.5 5.5" stroke="#3465a4" stroke-width="2.5" fill="none"/>)");
const char kSvgSave[] = MQ_SVG16(
    R"(<rect x="1.5" y="1.5" width="13" height="13" rx="1" fill="#729fcf" stroke="#204a87"/>)"
    R"(<rect x="4" y="2" width="8" height="4.5" fill="#fff"/><rect x="4.5" y="9.5" width="7" height="5" fill="#eeeeec"/>)");
const char kSvgRemove[] = MQ_SVG16(R"(<path d="M3.5 4.5h9l-1 10h-7z" fill="#eeeeec" stroke="#555753"/>)"
                                   R"(<path d="M2 3.5h12M6 2h4" stroke="#555753" stroke-width="1.5"/>)"
                                   R"(<path d="M6.5 6.5v6M9.5 6.5v6" stroke="#cc0000" stroke-width="1.2"/>)");
const char kSvgMenu[] = MQ_SVG16(R"(<path d="M3 6l5 5 5-5z" fill="#555753"/>)");
#undef MQ_SVG16

// Each registration is skipped when its id is already known, so a second pane, or a pane made
// again, registers nothing twice.
void RegisterPaneResources() {
    // The tree images have no name in their pair and are given by their SVG alone.
    const struct {
        int id;
        const char* icon;
        const char* svg;
    } images[] = {{407, nullptr, kSvgNameRun}, {408, nullptr, kSvgDateGroup}, {411, nullptr, kSvgSpare},
                  {409, nullptr, kSvgResult},  {410, nullptr, kSvgPage},      {487, nullptr, kSvgRunDate},
                  {558, nullptr, kSvgElement}};
    for (const auto& image : images)
        if (!mq::ui::HasImages(image.id)) mq::ui::RegisterImages(image.id, {{image.icon, image.svg}});
    // Toolbar images 0 to 4 are indexed by the toolbar table below; index 5, the drop-down arrow,
    // is used only by the menu button added in Create.
    if (!mq::ui::HasImages(CResultArchiveViewBar::kToolbarImages)) {
        mq::ui::RegisterImages(CResultArchiveViewBar::kToolbarImages, {{"view-refresh", kSvgRefresh},
                                                                       {"go-previous", kSvgPrevious},
                                                                       {"go-next", kSvgNext},
                                                                       {"document-save", kSvgSave},
                                                                       {"edit-delete", kSvgRemove},
                                                                       {nullptr, kSvgMenu}});
    }
    if (!mq::ui::FindToolbar(CResultArchiveViewBar::kToolbarId)) {
        // Each pair is an id and an image index into kToolbarImages; the {0, -1} pairs carry no
        // image.
        mq::ui::RegisterToolbar(CResultArchiveViewBar::kToolbarId,
                                {{491, 0}, {0, -1}, {484, 1}, {485, 2}, {0, -1}, {458, 3}, {0, -1}, {460, 4}});
    }
}

// The model's items are the tree's own handles, converted by a cast with no lookup table, so a
// handle keeps meaning the same node until that node is deleted.
HTREEITEM ToHandle(ArchiveItem item) { return static_cast<HTREEITEM>(item); }
ArchiveItem ToItem(HTREEITEM item) { return static_cast<ArchiveItem>(item); }

}  // namespace

// The pane's column tree as the model sees it: a node's column texts go to the columns shown.
class CResultArchiveViewBar::CTreeAccess : public IArchiveTree {
public:
    // Holds references only: the pane owns the adapter through m_pAccess, and the tree belongs to
    // the pane's dialog, so both outlive it.
    CTreeAccess(CMFCColumnTreeCtrlEx& tree, const CResultArchiveViewBar& pane) : m_Tree(tree), m_Pane(pane) {}

    void Clear() override { m_Tree.DeleteAllItems(); }
    // Builds one tab-separated text with one part per column, each part followed by a tab. For
    // example, with three columns, the date at position 2 and no short-text column (position -1):
    // "name", then an empty part, then "date", giving "name\t\tdate\t".
    ArchiveItem Insert(ArchiveItem parent, bool first, const CArchiveNodeFields& node) override {
        // A tree reporting no columns is treated as having one, so the name part always has a
        // slot.
        const int count = std::max(1, m_Tree.GetColumnCountEx());
        std::vector<const CString*> parts(static_cast<std::size_t>(count), nullptr);
        parts[0] = &node.text;
        auto put = [&](int column, const CString& text) {
            // A column position of -1 (hidden) or one past the columns shown is dropped, so its
            // text is lost rather than written into another column.
            if (column > 0 && column < count) parts[static_cast<std::size_t>(column)] = &text;
        };
        put(m_Pane.m_nShortTextColumn, node.shortText);
        put(m_Pane.m_nDateColumn, node.date);
        put(m_Pane.m_nIdColumn, node.id);
        CString text;
        for (const CString* part : parts) {
            if (part) text += *part;
            text += u'\t';
        }
        HTREEITEM item =
            m_Tree.InsertItem(text, node.image, ToHandle(parent), first ? mq::ui::kTreeFirst : mq::ui::kTreeLast);
        // The node's data (a result reference, or a group value) is what Data reads back when the
        // node is selected.
        if (item) m_Tree.SetItemData(item, static_cast<uint64_t>(node.data));
        return ToItem(item);
    }
    void Delete(ArchiveItem item) override { m_Tree.DeleteItem(ToHandle(item)); }
    void SetFirstColumnText(ArchiveItem item, const CString& text) override {
        m_Tree.SetItemText(ToHandle(item), 0, text);
    }
    void Expand(ArchiveItem item) override { m_Tree.Expand(ToHandle(item), TVE_EXPAND); }
    void SetBoldRoots(bool bold) override { m_Tree.SetBoldRootItems(bold); }
    ArchiveItem Parent(ArchiveItem item) const override { return ToItem(m_Tree.GetParentItem(ToHandle(item))); }
    ArchiveItem FirstChild(ArchiveItem item) const override { return ToItem(m_Tree.GetChildItem(ToHandle(item))); }
    ArchiveItem LastChild(ArchiveItem item) const override { return ToItem(m_Tree.Store().LastChild(ToHandle(item))); }
    ArchiveItem NextSibling(ArchiveItem item) const override {
        return ToItem(m_Tree.GetNextSiblingItem(ToHandle(item)));
    }
    ArchiveItem PrevSibling(ArchiveItem item) const override {
        return ToItem(m_Tree.GetPrevSiblingItem(ToHandle(item)));
    }
    // Data is read for handles kept across deletions, such as the selection.
    int64_t Data(ArchiveItem item) const override {
        // A handle of a node that is gone reads as a group, never as result 0 of run 0.
        return m_Tree.IsValidItem(ToHandle(item)) ? static_cast<int64_t>(m_Tree.GetItemData(ToHandle(item)))
                                                  : kGroupNode;
    }
    CString FirstColumnText(ArchiveItem item) const override { return m_Tree.GetItemText(ToHandle(item), 0); }
    ArchiveItem Selected() const override { return ToItem(m_Tree.GetSelectedItem()); }
    void Select(ArchiveItem item) override { m_Tree.SelectItem(ToHandle(item)); }

private:
    CMFCColumnTreeCtrlEx& m_Tree;
    const CResultArchiveViewBar& m_Pane;
};

// Column order is fixed: name, short text, date, id. Hidden columns are skipped, so the later ones
// move left. With short text off and date and id on, the positions are 0 name, 1 date, 2 id.
CColumnInfoList ArchiveTreeColumns(bool shortText, bool date, bool id) {
    const struct {
        int textId;
        bool shown;
        int width;
    } columns[] = {{386, true, 210}, {213, shortText, 110}, {210, date, 140}, {433, id, 200}};
    CColumnInfoList list;
    for (const auto& c : columns) {
        if (!c.shown) continue;
        CColumnInfo info;
        info.m_nTextId = c.textId;
        info.m_strText = LoadResString(static_cast<unsigned>(c.textId));
        info.m_nWidth = c.width;
        info.m_bShow = true;
        list.push_back(info);
    }
    return list;
}

// The image list starts with room for seven 16 by 16 masked images, one for each entry of
// kTreeImageIds.
CResultArchiveViewBar::CResultArchiveViewBar(IArchiveTreeHost& host, const CXMLAppSettings& settings)
    : m_Host(host), m_Settings(settings), m_Images(16, 16, true, 7) {
    RegisterPaneResources();
}

CResultArchiveViewBar::~CResultArchiveViewBar() = default;

IArchiveTree* CResultArchiveViewBar::GetTreeAccess() const { return m_pAccess.get(); }

bool CResultArchiveViewBar::Create(const CString& caption, wxWindow* parent, const wxSize& size, int id, int iconId) {
    // The pane is created with a gripper; a pane that cannot be made leaves nothing else created.
    if (!CreateWithIcon(caption, parent, size, true, id, iconId)) return false;
    m_pToolbar = new CMFCToolbarEx;
    // When the toolbar cannot be made it is destroyed and the pane goes on without it;
    // AdjustLayout, Init and OnMenuButton all allow for a null m_pToolbar.
    if (m_pToolbar->CreateInWnd(this, kToolbarId, kToolbarImages)) {
        // Images only: the pane is narrow, and every button has its tooltip.
        m_pToolbar->SetWindowStyleFlag(m_pToolbar->GetWindowStyleFlag() & ~(wxTB_TEXT | wxTB_HORZ_LAYOUT));
        // wxAUI gives a pane no caption button of its own: the menu drops down from the toolbar.
        m_pToolbar->AddTool(kMenuButton, wxString(), mq::ui::GetImage(kToolbarImages, 5, wxSize(16, 16)),
                            mq::ui::ToWx(LoadResString(206).Mid(LoadResString(206).Find(u'\n') + 1)));
        m_pToolbar->Realize();
    } else {
        m_pToolbar->Destroy();
        m_pToolbar = nullptr;
    }
    Bind(wxEVT_MENU, &CResultArchiveViewBar::OnMenuButton, this, kMenuButton);
    // Skip lets the default size handling run as well; the pane then lays out its toolbar and tree
    // itself.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        AdjustLayout();
    });
    // Focus given to the pane is passed on to the tree dialog, once Init has made it.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        if (m_pDialog) m_pDialog->SetFocus();
    });
    // The columns are saved when the pane is destroyed, while the tree still exists.
    Bind(wxEVT_DESTROY, &CResultArchiveViewBar::OnDestroyWindow, this);
    return true;
}

// Runs once: a second call, after the dialog exists, returns at once. A dialog that cannot be made
// leaves the pane without a tree, and every later tree method returns early.
void CResultArchiveViewBar::Init(const CString& layoutFile) {
    if (m_pDialog) return;
    auto* dialog = new CColumnTreeDialog;
    if (!dialog->Create(this, wxID_ANY, kTreeId)) {
        dialog->Destroy();
        return;
    }
    m_pDialog = dialog;
    // A missing image is replaced by a blank 32-bit bitmap, so the list's indexes stay in step
    // with kTreeImageIds, whose order gives the node image numbers.
    for (int id : kTreeImageIds) {
        const wxBitmapBundle image = mq::ui::GetImage(id, 0, wxSize(16, 16));
        m_Images.Add(image.IsOk() ? image.GetBitmap(wxSize(16, 16)) : wxBitmap(16, 16, 32));
    }
    int options = kTreeOwnDrawing | kTreeBoldRoots;
    if (m_Settings.GetBool(u"ResultArchiveShowSecondLine")) options |= kTreeTwoLines;
    // Without a usable layout file the tree gets the columns the settings ask for.
    const CColumnInfoList defaults = ArchiveTreeColumns(m_Settings.GetBool(u"ResultArchiveShorttextColumn"),
                                                        m_Settings.GetBool(u"ResultArchiveDateColumn"),
                                                        m_Settings.GetBool(u"ResultArchiveGTIDColumn"));
    m_pDialog->GetTree().Init(layoutFile, &m_Images, false, options, defaults);
    m_pDialog->SetNotifyWnd(this);
    // The pane's least size: its toolbar above the tree's own least size (its header and scroll
    // bars). Made smaller, the pane cuts the tree off rather than squeezing it.
    mq::ui::KeepScrollBarRoom(m_pDialog->GetTree());
    // The minimum width is the wider of tree and toolbar; the minimum height is the tree's plus
    // the toolbar's best height.
    const wxSize tree = m_pDialog->GetEffectiveMinSize();
    SetMinSize(wxSize(std::max(tree.x, m_pToolbar ? m_pToolbar->GetEffectiveMinSize().x : 0),
                      tree.y + (m_pToolbar ? m_pToolbar->GetBestSize().y : 0)));
    // m_pAccess is set only after the dialog exists, so code that checks m_pAccess may use
    // m_pDialog.
    m_pAccess = std::make_unique<CTreeAccess>(m_pDialog->GetTree(), *this);
    // The columns shown are known by their titles until the first rebuild lays them out.
    const CColumnInfoList& table = m_pDialog->GetTree().GetColumnTable();
    // Column 0 is always the name, so the search starts at 1. A column missing from the table, for
    // example when the layout file holds other columns, keeps its position unchanged here.
    for (std::size_t i = 1; i < table.size(); ++i) {
        const int position = static_cast<int>(i);
        if (table[i].m_nTextId == 213) m_nShortTextColumn = position;
        if (table[i].m_nTextId == 210) m_nDateColumn = position;
        if (table[i].m_nTextId == 433) m_nIdColumn = position;
    }
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CResultArchiveViewBar::OnSelectionChanged, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &CResultArchiveViewBar::OnActivated, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [](wxDataViewEvent&) {});  // no context menu
    // The tree stays disabled until EnableTree turns it on.
    m_pDialog->Disable();
    AdjustLayout();
}

void CResultArchiveViewBar::EnableTree(bool enable) {
    if (m_pDialog) m_pDialog->Enable(enable);
}

// The toolbar gets its best height across the full width at the top, and the dialog fills the rest
// but is never smaller than its minimum size. With a 200 by 100 client, a 24-pixel toolbar and a
// 150 by 120 minimum, the dialog is 200 by 120 at y 24 and the pane cuts off its bottom.
void CResultArchiveViewBar::AdjustLayout() {
    if (!m_pDialog) return;
    const wxSize client = GetClientSize();
    int top = 0;
    if (m_pToolbar) {
        top = m_pToolbar->GetBestSize().y;
        m_pToolbar->SetSize(0, 0, client.x, top);
    }
    const wxSize least = m_pDialog->GetEffectiveMinSize();
    m_pDialog->SetSize(0, top, std::max(client.x, least.x), std::max(client.y - top, least.y));
}

// Needs the dialog, since it is not checked here; Rebuild calls it only after its own check.
void CResultArchiveViewBar::BuildColumns(bool keepWidths) {
    CMFCColumnTreeCtrlEx& tree = m_pDialog->GetTree();
    tree.UpdateColumns();
    // Widths are read before the columns are deleted, indexed by the old positions.
    const std::vector<int> widths = keepWidths ? tree.GetColumnWidths().Widths() : std::vector<int>();
    tree.DeleteAllColumns();
    m_nDateColumn = m_nShortTextColumn = m_nIdColumn = -1;
    // Widths follow positions: a column takes the width the header had at its nominal position.
    auto width = [&](std::size_t position, int fallback) {
        return position < widths.size() ? widths[position] : fallback;
    };
    tree.AddColumn(386, width(0, 100), false, 0);
    if (m_Settings.GetBool(u"ResultArchiveShorttextColumn"))
        m_nShortTextColumn = tree.AddColumn(213, width(1, 150), false, 0);
    if (m_Settings.GetBool(u"ResultArchiveDateColumn")) m_nDateColumn = tree.AddColumn(210, width(2, 100), false, 0);
    if (m_Settings.GetBool(u"ResultArchiveGTIDColumn")) m_nIdColumn = tree.AddColumn(433, width(3, 200), false, 0);
}

// False, with the tree left untouched, without a store or a dialog; otherwise the tree is emptied
// before the columns are rebuilt.
bool CResultArchiveViewBar::Rebuild(int grouping, int direction, bool rebuildColumns) {
    if (!m_pStore || !m_pDialog) return false;
    CMFCColumnTreeCtrlEx& tree = m_pDialog->GetTree();
    tree.DeleteAllItems();
    if (rebuildColumns) BuildColumns(true);

    // The lock is held for the copy only; files are tested and the tree built without it.
    CArchiveTreeSource source = CArchiveTreeSource::Take(*m_pStore);
    // File checks run on the copy taken by Take, so the store's lock is not held during disk
    // access.
    source.CheckFiles();
    m_Model.SetSource(std::move(source));
    // Bulk insertion brackets the whole build of the tree.
    tree.BeginBulkInsert();
    ArchiveItem first = m_Model.Build(*m_pAccess, grouping, direction);
    tree.EndBulkInsert();

    // The first node is selected and opened only while the archive view is the current view, so a
    // rebuild in the background does not load a page.
    if (m_Host.IsArchiveViewCurrent() && first) {
        SelectAndShow(ToHandle(first));
        SetFocus();
    }
    AdjustLayout();
    return true;
}

bool CResultArchiveViewBar::AddRun(int runIndex, int grouping, int direction, bool newRunPlacement) {
    return AddRuns({runIndex}, grouping, direction, newRunPlacement) > 0;
}

// Returns how many of the runs were inserted; the rows are redrawn once after all of them, not
// after each run.
int CResultArchiveViewBar::AddRuns(const std::vector<int>& runIndexes, int grouping, int direction,
                                   bool newRunPlacement) {
    if (!m_pStore || !m_pDialog) return 0;
    int inserted = 0;
    for (int runIndex : runIndexes)
        if (InsertRun(runIndex, grouping, direction, newRunPlacement)) ++inserted;
    m_pDialog->GetTree().RedrawRows();
    return inserted;
}

bool CResultArchiveViewBar::InsertRun(int runIndex, int grouping, int direction, bool newRunPlacement) {
    // A negative index, such as the -1 that a run which could not be loaded gets, inserts nothing.
    if (runIndex < 0) return false;
    CArchiveRunView run;
    uint64_t generation = 0;
    if (!CArchiveTreeSource::TakeRun(*m_pStore, runIndex, run, generation)) return false;
    // A store whose content was replaced is shown by the rebuild that follows the replacement.
    if (generation != m_Model.Generation()) return false;
    return m_Model.AddRun(*m_pAccess, runIndex, std::move(run), grouping, direction, newRunPlacement);
}

// *itemData is -1 unless a node is found; an empty id, a missing store or a tree not yet made all
// yield null.
HTREEITEM CResultArchiveViewBar::FindVigiletNode(const CString& gtid, int64_t* itemData) const {
    if (itemData) *itemData = -1;
    if (gtid.IsEmpty() || !m_pStore || !m_pAccess) return nullptr;
    ArchiveItem item = m_Model.FindVigiletNode(*m_pAccess, gtid);
    if (item && itemData) *itemData = m_pAccess->Data(item);
    return ToHandle(item);
}

void CResultArchiveViewBar::SelectVigiletNode(HTREEITEM item, bool openPage) {
    if (!item || !m_pDialog) return;
    // The page opens only when the tree accepted the selection.
    if (!m_pDialog->GetTree().SelectItem(item)) return;
    if (openPage) OnTreeSelChanged(item);
}

void CResultArchiveViewBar::SelectAndShow(HTREEITEM item) {
    if (!m_pDialog || !m_pDialog->GetTree().SelectItem(item)) return;
    OnTreeSelChanged(item);
}

// Clearing the selection and selecting the same node again runs the selection handling once more,
// so the node's page, information and address are shown anew.
void CResultArchiveViewBar::SelectAgain() {
    if (!m_pDialog) return;
    CMFCColumnTreeCtrlEx& tree = m_pDialog->GetTree();
    const HTREEITEM item = tree.GetSelectedItem();
    // A switch to the page view that opening a page asked for shows that page already.
    if (!item || m_bOpeningPage) return;
    tree.SelectItem(nullptr);
    SelectAndShow(item);
}

void CResultArchiveViewBar::OnSelectionChanged(wxDataViewEvent& event) {
    OnTreeSelChanged(CColumnTreeCtrl::FromItem(event.GetItem()));
}

void CResultArchiveViewBar::OnActivated(wxDataViewEvent&) { OnTreeDblClk(); }

void CResultArchiveViewBar::OnTreeDblClk() {
    if (!m_pStore || !m_pDialog) return;
    HTREEITEM item = m_pDialog->GetTree().GetSelectedItem();
    if (item) OpenRunPage(m_pAccess->Data(ToItem(item)));
}

// Nodes whose data is negative are groups: they clear the first five record values and the pane,
// and show the empty information page. The record filled in is the page view's own, so the view
// keeps these values.
void CResultArchiveViewBar::OnTreeSelChanged(HTREEITEM item) {
    if (!item || !m_pAccess || !GetParent() || !m_pDialog->GetTree().IsValidItem(item)) return;
    IArchivePageView* view = m_Host.GetArchivePageView();
    if (view) {
        IArchiveInfoPane* info = m_Host.GetArchiveInfoPane();
        CArchiveInfoRecord& record = view->GetInfoRecord();
        const int64_t data = m_pAccess->Data(ToItem(item));
        // Both the run and the result must be found for the data; a reference the model's source
        // no longer holds is treated as a group.
        const CArchiveRunView* run = data >= 0 ? m_Model.Source().Run(data) : nullptr;
        const CArchiveResultView* result = data >= 0 ? m_Model.Source().Result(data) : nullptr;
        if (run && result) {
            record[0] = result->name;
            record[1] = result->fullPath;
            record[2] = run->dateText;
            record[3] = run->gtid;
            record[4] = result->shortText;
            if (info) info->ShowInfoTemplate(kInfoTemplateResult, &record);
            m_Host.SetStatusBarMessage(result->fullPath);
            OpenRunPage(data);
            // The address the snapshot was taken from ("Browse url" opens it); none, none shown.
            m_Host.SetArchiveAddressText(result->param);
        } else {
            for (int i = 0; i < 5; ++i) record[static_cast<std::size_t>(i)].Empty();
            if (info) info->ShowInfoTemplate(kInfoTemplateNone, nullptr);
            m_Host.SetStatusBarMessage(CString());
            OpenRunPage(-1);
            m_Host.SetArchiveAddressText(CString());
        }
    }
}

void CResultArchiveViewBar::OpenRunPage(int64_t itemData) {
    if (!m_Host.GetArchivePageView() || !GetParent()) return;
    // The previous value is restored rather than cleared, so a nested call leaves the outer call's
    // flag set until that call ends.
    const bool opening = m_bOpeningPage;
    m_bOpeningPage = true;
    OpenPage(itemData);
    m_bOpeningPage = opening;
}

void CResultArchiveViewBar::OpenPage(int64_t itemData) {
    if (itemData >= 0) {
        // Result pages are opened only with the archive plugin present; without it, or without a
        // stored path, nothing is opened.
        if (!m_Host.HasArchivePlugin()) return;
        const CArchiveResultView* result = m_Model.Source().Result(itemData);
        if (!result || result->fullPath.IsEmpty()) return;
        wxBusyCursor wait;
        // The key pairs the model's generation with the node data, so the view can tell when the
        // store was read anew after the page was asked for.
        m_Host.OpenUrl(result->fullPath, CArchiveResultKey{m_Model.Generation(), itemData});
    } else {
        // Groups open the empty-information resource page, with -1 as the key's reference.
        m_Host.OpenUrl(mq::ui::CHtmlCtrlExView::MakeResUrl(kInfoTemplateNone, 23),
                       CArchiveResultKey{m_Model.Generation(), -1});
    }
}

void CResultArchiveViewBar::SaveColumns() {
    if (m_pDialog) m_pDialog->GetTree().SaveColumns();
}

void CResultArchiveViewBar::SetSecondLine(bool on) {
    if (m_pDialog) m_pDialog->GetTree().SetTwoLines(on);
}

void CResultArchiveViewBar::OnDestroyWindow(wxWindowDestroyEvent& event) {
    event.Skip();
    // Only the pane's own destruction counts, and the flag makes the columns save once at most.
    if (event.GetEventObject() != this || m_bColumnsSaved) return;
    m_bColumnsSaved = true;
    SaveColumns();
}

void CResultArchiveViewBar::OnMenuButton(wxCommandEvent&) {
    if (!m_MenuHandler || !m_pToolbar) return;
    // Right-aligned below the button at the toolbar's end.
    const wxSize size = m_pToolbar->GetClientSize();
    m_MenuHandler(this, m_pToolbar->ClientToScreen(wxPoint(size.x, size.y)));
}
