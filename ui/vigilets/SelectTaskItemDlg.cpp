/*
 * Builds and runs a picker of task types. Create lays out a label, a column tree panel and the Add
 * and Cancel buttons. OnInitDialog fills the tree with nodes that BuildPickerNodes makes from the
 * module map. AcceptSelection turns the selected row's item data into the chosen type. The OK
 * button and activating a row both go through AcceptSelection, so the dialog ends with OK only
 * when AcceptedTaskType does not give -1. Init must run before Create and OnInitDialog, which read
 * its folder and group flag, and Destroy saves the tree's columns once.
 */
#include "SelectTaskItemDlg.h"

#include "EditorLayouts.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "TabRing.h"
#include "TaskEditor.h"
#include "TaskPickerModel.h"
#include "VigiletStrings.h"
#include "WxText.h"

#include <wx/button.h>
#include <wx/stattext.h>

using namespace mq::vigilets;
using mq::ui::ToWx;

namespace {
wxBitmap IconBitmap(const CIconData* icon);
wxBitmap Image(int id) { return mq::ui::GetImage(id, 0, wxSize(16, 16)).GetBitmap(wxSize(16, 16)); }
// Falls back to image 388 when the icon is null, has no area, or holds fewer pixels than width
// times height. This guard keeps the loop below inside the vector: a 2x3 icon needs at least 6
// pixels.
wxBitmap IconBitmap(const CIconData* icon) {
    if (!icon || icon->width < 1 || icon->height < 1 ||
        icon->pixels.size() < static_cast<size_t>(icon->width) * static_cast<size_t>(icon->height))
        return Image(388);
    wxImage image(icon->width, icon->height);
    image.InitAlpha();
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            // Pixels are read row by row, each a 32-bit value with alpha in the top byte, then
            // red, green and blue; 0x80FF0000 gives red 255, green 0, blue 0 and alpha 128.
            const uint32_t p = icon->pixels[static_cast<size_t>(y) * icon->width + x];
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            image.SetAlpha(x, y, (p >> 24) & 0xFF);
        }
    // The image list holds 16x16 images, so an icon of any other size is scaled to fit it.
    if (icon->width != 16 || icon->height != 16) image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}
}  // namespace

// Only stores the settings: the data folder and group flag are read later in OnInitDialog.
void CSelectTaskItemDlg::Init(const CString& layoutFile, const CString& dataFolder, bool inGroup) {
    SetLayoutFile(layoutFile);
    m_strDataFolder = dataFolder;
    m_bInGroup = inGroup;
}

bool CSelectTaskItemDlg::Create(wxWindow* parent) {
    RegisterEditorResources();
    if (!CMFCDialogEx::Create(parent, wxID_ANY, ToWx(VigiletString(IDS_PICKER_CAPTION)),
                              wxSize(kPickerWidth, kPickerHeight)))
        return false;
    // Every position comes from the client size. The tree runs from y 28 to 80 pixels above the
    // bottom, and each 100x30 button sits 42 pixels above the bottom edge; with a 400-wide client,
    // OK starts at x 180 and Cancel at x 290.
    const wxSize client = GetClientSize();
    new wxStaticText(this, IDC_LABEL, ToWx(VigiletString(IDS_AVAILABLE_TASKS)), wxPoint(8, 8));
    m_pPanel = new CColumnTreeDialog;
    m_pPanel->Create(this, IDC_TREE);
    m_pPanel->SetSize(8, 28, client.x - 16, client.y - 80);
    // Every later method works through this pointer, and AcceptSelection and Destroy check it for
    // null in case they run before Create.
    m_pTree = &m_pPanel->GetTree();
    auto* ok = new wxButton(this, wxID_OK, ToWx(VigiletString(IDS_ADD_TASK_BUTTON)),
                            wxPoint(client.x - 220, client.y - 42), wxSize(100, 30));
    new wxButton(this, wxID_CANCEL, ToWx(VigiletString(IDS_CANCEL)), wxPoint(client.x - 110, client.y - 42),
                 wxSize(100, 30));
    ok->SetDefault();
    // OK is bound by hand so that a selection AcceptSelection refuses keeps the dialog open
    // instead of ending it.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (AcceptSelection()) EndModal(wxID_OK);
        },
        wxID_OK);
    // Activating a row accepts it the same way, but ends the dialog only when it runs modally.
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        if (AcceptSelection() && IsModal()) EndModal(wxID_OK);
    });
    // Tab and Shift+Tab go round the tree and the two buttons, never into the tree's header.
    RingTabKeys(this, [this] {
        // The tree's stop sets the focus on the tree control itself rather than on the panel that
        // holds it.
        return std::vector<CTabStop>{{m_pTree, [this] { m_pTree->SetFocus(); }, {}},
                                     {FindWindow(wxID_OK), {}, {}},
                                     {FindWindow(wxID_CANCEL), {}, {}}};
    });
    return true;
}

void CSelectTaskItemDlg::InitLayout(wxWindow* sizeGrip) {
    CMFCDialogEx::InitLayout(sizeGrip);
    using namespace mq::ui;
    m_layout.Init(this);
    // Only the tree stretches with the dialog; the buttons keep their size and follow the lower
    // right corner.
    m_layout.AddControl(IDC_TREE, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(wxID_OK, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(wxID_CANCEL, ANCHOR_RIGHT | ANCHOR_BOTTOM);
}

bool CSelectTaskItemDlg::OnInitDialog() {
    wxBusyCursor wait;
    CMFCDialogEx::OnInitDialog();
    // Images 0-3, then the system group, group, error group and terminate images.
    for (int id : {487, 391, 388, 389, 412, 393, 394, 416}) m_Images.Add(Image(id));
    m_pTree->Init(m_strDataFolder + kPickerTreeLayoutFile, &m_Images, true, kTreeOwnDrawing, PickerTreeColumns());
    // Group, error group and terminate nodes use the fixed slots 4 to 7. Any other node appends
    // its own icon, and Add returns the new index, so the list grows by one for each such node.
    auto imageOf = [this](const CPickerNode& node) {
        switch (node.image) {
            case CPickerNode::kSystemGroup: return 4;
            case CPickerNode::kGroup: return 5;
            case CPickerNode::kErrorGroup: return 6;
            case CPickerNode::kTerminate: return 7;
            default: return m_Images.Add(IconBitmap(node.icon));
        }
    };
    const std::vector<CPickerNode> nodes = BuildPickerNodes(m_Modules, m_bInGroup);
    // The node is found by address, so the comparison below works only against children of this
    // same vector; its tree item becomes the first selection.
    const CPickerNode* first = FirstModuleTypeNode(nodes);
    HTREEITEM select = nullptr;
    for (const CPickerNode& node : nodes) {
        HTREEITEM parent = m_pTree->InsertItem(node.name, imageOf(node));
        m_pTree->SetItemData(parent, node.data);
        m_pTree->SetItemText(parent, 1, node.description);
        // Only two levels go into the tree, each top node and its children, and each top node is
        // expanded once its children are in.
        for (const CPickerNode& child : node.children) {
            HTREEITEM item = m_pTree->InsertItem(child.name, imageOf(child), parent);
            m_pTree->SetItemData(item, child.data);
            m_pTree->SetItemText(item, 1, child.description);
            if (&child == first) select = item;
        }
        m_pTree->Expand(parent, TVE_EXPAND);
    }
    // When no child matched, nothing is selected and the focus is left alone.
    if (select) {
        m_pTree->SetFocus();
        m_pTree->SelectItem(select);
    }
    return true;
}

bool CSelectTaskItemDlg::AcceptSelection() {
    const HTREEITEM node = m_pTree ? m_pTree->GetSelectedItem() : nullptr;
    // With nothing selected, the type stays as it was (-1 until a selection is taken) and is
    // checked unchanged.
    if (node) m_nSelectedType = static_cast<int>(m_pTree->GetItemData(node));
    // m_nSelectedType is set before this check, whatever the check returns.
    return AcceptedTaskType(static_cast<uint64_t>(m_nSelectedType)) != -1;
}

// m_bSaved limits the column save to one call, even when Destroy runs more than once.
bool CSelectTaskItemDlg::Destroy() {
    if (!m_bSaved && m_pTree) {
        m_bSaved = true;
        m_pTree->SaveColumns();
    }
    return CMFCDialogEx::Destroy();
}
