/*
 * The vigilet editor dialog: a toolbar, a splitter with an item tree pane above a property grid
 * pane, a link to the templates site, and Test, Save and Cancel buttons. Selecting a tree node
 * first commits any text typed in the grid, then tells the commands object the item's id and
 * refills the grid from that item through the grid model. Grid changes go back through the model's
 * ApplyChange, and the view applies the returned effects: refreshed ids, selection, edit, and a
 * deferred end-date question. Toolbar clicks and keys are checked against the commands' enabled
 * set and commit pending edits before they dispatch. Start-up runs once, after the first show.
 */
#include "TaskEditor.h"

#include "EditorLayouts.h"
#include "ImageTable.h"
#include "MessageBoxLogic.h"
#include "MessageText.h"
#include "ResStrings.h"
#include "SelectTaskItemDlg.h"
#include "TabRing.h"
#include "TaskView.h"
#include "ToolbarTables.h"
#include "VigiletStrings.h"
#include "WebLinks.h"
#include "WindowRegistry.h"
#include "WindowServices.h"
#include "WxText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/hyperlink.h>
#include <wx/propgrid/advprops.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

using mq::ui::FromWx;
using mq::ui::ToWx;
using namespace mq::vigilets;

namespace {

// Layout id of the toolbar's buttons, registered in RegisterEditorResources and used by
// CreateAtPlaceholder in OnInitDialog.
constexpr int kToolbarId = 324;
// Image list id of the toolbar's nine button images, registered in the same order as the buttons'
// image indexes 0 to 8.
constexpr int kToolbarImages = 378;
// The order matters: CommandEnabled pairs entry i with entry i of its flag array. Create binds
// each id for menu and update-UI events.
constexpr int kCommands[] = {32791, 32789, 32795, 32796, 32790, 32787, 32788, 32783, 32801};

// Whether the toolbar's command `id` may run now.
bool CommandEnabled(const CEditorCommands& c, int id) {
    // Same order as kCommands. For example, 32795 is at index 2, so its state is read from c.copy.
    const bool enabled[] = {c.newVigilet, c.addTask, c.copy, c.paste, c.remove, c.moveUp, c.moveDown, c.open, c.save};
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        if (kCommands[i] == id) return enabled[i];
    }
    // An id that is not in kCommands is never enabled, so OnCommand and the update-UI handlers
    // ignore it.
    return false;
}

// The toolbar's commands from the keyboard, each named in its button's tooltip. None is a key
// that the grid's cell editors or the item tree use (Delete, Ctrl+C and Alt+Down are theirs).
const struct {
    // One of kCommands. OnInitDialog also appends the key, written out from flags and key, to that
    // command's tooltip.
    int command;
    int flags;
    int key;
} kCommandKeys[] = {
    {32791, wxACCEL_CTRL, 'N'},
    {32789, wxACCEL_CTRL, 'T'},
    {32795, wxACCEL_CTRL | wxACCEL_SHIFT, 'C'},
    {32796, wxACCEL_CTRL | wxACCEL_SHIFT, 'V'},
    {32790, wxACCEL_CTRL, 'R'},
    {32787, wxACCEL_CTRL, WXK_UP},
    {32788, wxACCEL_CTRL, WXK_DOWN},
    {32783, wxACCEL_CTRL, 'O'},
    {32801, wxACCEL_CTRL, 'S'},
};

// The vigilet, its first three companions and the group, error group and terminate images.
constexpr int kBuiltInImages[] = {487, 391, 388, 389, 393, 394, 416};

// Inline 16×16 vector images that RegisterEditorResources passes to RegisterImages, some beside a
// theme icon name and some with none.
const char kSvgVigilet[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="6.5" fill="#fff" stroke="#3465a4" stroke-width="1.5"/>)"
    R"(<circle cx="8" cy="8" r="2.5" fill="#3465a4"/></svg>)";
const char kSvgItem[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect x="2.5" y="2.5" width="11" height="11" rx="2" fill="#eeeeec" stroke="#555753"/>)"
    R"(<path d="M5 6h6M5 8h6M5 10h4" stroke="#555753"/></svg>)";
const char kSvgNoIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect x="2.5" y="2.5" width="11" height="11" rx="2" fill="#fff" stroke="#888a85"/></svg>)";
const char kSvgSystem[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M1.5 4.5h5l1 1.5h7v8h-13z" fill="#c4a000" stroke="#8f5902"/>)"
    R"(<circle cx="8" cy="10" r="2" fill="#fff"/></svg>)";

// Turns packed 32-bit pixels into a 16×16 bitmap. Alpha is in the top byte, then red, green and
// blue. A null icon, a side below 1, or fewer pixels than width × height gives a blank 16×16
// 32-bit bitmap instead. For example, p = 0x80FF0000 gives alpha 128, red 255, green 0 and blue 0.
wxBitmap ToBitmap(const CIconData* icon) {
    if (!icon || icon->width < 1 || icon->height < 1 ||
        icon->pixels.size() < static_cast<size_t>(icon->width) * static_cast<size_t>(icon->height))
        return wxBitmap(16, 16, 32);
    wxImage image(icon->width, icon->height);
    image.InitAlpha();
    for (int y = 0; y < icon->height; ++y) {
        for (int x = 0; x < icon->width; ++x) {
            // Row-major pixels: in a 16-wide icon, pixel (3, 2) is element 2 × 16 + 3 = 35.
            const uint32_t p = icon->pixels[static_cast<size_t>(y) * icon->width + x];
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            image.SetAlpha(x, y, (p >> 24) & 0xFF);
        }
    }
    // Every bitmap added to the tree's image list must be 16×16, so other sizes are rescaled.
    if (image.GetWidth() != 16 || image.GetHeight() != 16) image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

// The function-local static runs the lambda only on the first call. Each editor's constructor
// calls this, but the strings, toolbar and images are registered once per run of the program.
void RegisterEditorResources() {
    static const bool registered = [] {
        RegisterVigiletStrings();
        // Pairs of command and image index into kToolbarImages. The {0, -1} entries carry no
        // command and no image and sit between the groups of buttons.
        mq::ui::RegisterToolbar(kToolbarId, {{32791, 0},
                                             {0, -1},
                                             {32789, 1},
                                             {32795, 2},
                                             {32796, 3},
                                             {0, -1},
                                             {32790, 4},
                                             {0, -1},
                                             {32787, 5},
                                             {32788, 6},
                                             {0, -1},
                                             {32783, 7},
                                             {32801, 8}});
        mq::ui::RegisterImages(kToolbarImages, {{"document-new", kSvgItem},
                                                {"list-add", kSvgItem},
                                                {"edit-copy", kSvgItem},
                                                {"edit-paste", kSvgItem},
                                                {"list-remove", kSvgNoIcon},
                                                {"go-up", kSvgItem},
                                                {"go-down", kSvgItem},
                                                {"document-open", kSvgItem},
                                                {"document-save-as", kSvgItem}});
        // The seven ids of kBuiltInImages, plus 412, and 468, which Create shows beside the
        // templates link.
        mq::ui::RegisterImages(487, {{nullptr, kSvgVigilet}});
        mq::ui::RegisterImages(391, {{nullptr, kSvgItem}});
        mq::ui::RegisterImages(388, {{nullptr, kSvgNoIcon}});
        mq::ui::RegisterImages(389, {{nullptr, kSvgItem}});
        mq::ui::RegisterImages(393, {{"folder", kSvgSystem}});
        mq::ui::RegisterImages(394, {{"dialog-error", kSvgNoIcon}});
        mq::ui::RegisterImages(416, {{"process-stop", kSvgNoIcon}});
        mq::ui::RegisterImages(412, {{nullptr, kSvgSystem}});
        mq::ui::RegisterImages(468, {{"folder-download", kSvgItem}});
        return true;
    }();
    (void)registered;
}

// ---- the tree adapter ----

HTREEITEM CColumnTreeAdapter::InsertItem(const CString& text, int image, HTREEITEM parent, HTREEITEM after) {
    // kTreeItemFirst maps to the toolkit's first position, a null `after` to the last, and any
    // other value inserts after that node.
    HTREEITEM where = after == kTreeItemFirst ? mq::ui::kTreeFirst : after ? after : mq::ui::kTreeLast;
    // Node texts are cut by ShortForMessage to kMostNodeChars. SetItemText does the same for every
    // column.
    return m_Tree.InsertItem(CString(mq::ShortForMessage(text.view(), kMostNodeChars)), image, parent, where);
}

void CColumnTreeAdapter::SetItemText(HTREEITEM item, int column, const CString& text) {
    m_Tree.SetItemText(item, column, CString(mq::ShortForMessage(text.view(), kMostNodeChars)));
}

// Only appends: it starts at the tree list's current count. With 4 images in the tree list and 9
// in `images`, indexes 4 to 8 are added. Existing entries are never replaced, so both lists must
// keep the same order.
void CColumnTreeAdapter::SyncImages(const CImageList* images) {
    wxImageList* list = m_Tree.GetImages();
    if (!images || !list) return;
    for (int i = list->GetImageCount(); i < images->GetImageCount(); ++i) list->Add(ToBitmap(images->GetImage(i)));
}

// ---- the item tree pane ----

bool CTaskItemsView::CreateClient(wxWindow* parent) {
    if (!CreateTree(parent)) return true;
    // The environment holds the engine's shared task image list and the data folder for the layout
    // file.
    const CEditorEnvironment& env = m_Editor.Environment();
    // The engine's task image list and the tree's start from the seven built-in images.
    if (env.taskImages && env.taskImages->GetImageCount() == 0) {
        env.taskImages->Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
        for (int id : kBuiltInImages) {
            const CIconData icon = IconDataOf(mq::ui::GetImage(id, 0, wxSize(16, 16)).GetBitmap(wxSize(16, 16)));
            env.taskImages->Add(&icon);
        }
    }
    // The tree's own list starts with the same seven images, so an image index means the same
    // image in both lists. SyncImages appends the rest later.
    for (int id : kBuiltInImages) m_Images.Add(mq::ui::GetImage(id, 0, wxSize(16, 16)).GetBitmap(wxSize(16, 16)));
    CMFCColumnTreeCtrlEx& tree = m_pWndTree->GetTree();
    // The column layout is read from the data folder's kEditorTreeLayoutFile. SaveLayout writes it
    // back.
    tree.Init(env.dataFolder + kEditorTreeLayoutFile, &m_Images, true, kTreeOwnDrawing, EditorTreeColumns());
    m_pAdapter = std::make_unique<CColumnTreeAdapter>(tree);
    m_pWndTree->SetNotifyWnd(this);
    // The event goes through FollowSelection, which skips refilling the grid when it already shows
    // the selected node.
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { FollowSelection(); });
    return true;
}

// The toolkit also reports selections the program makes itself. When the selected node and its
// item id are already the ones the grid shows, the grid is not rebuilt, so its own selection and
// open editor stay.
void CTaskItemsView::FollowSelection() {
    // The toolkit tells of some of the program's selections too: the pane is filled once.
    CMFCColumnTreeCtrlEx* tree = GetTree();
    const HTREEITEM node = tree ? tree->GetSelectedItem() : nullptr;
    if (node && m_pProperties && node == m_pProperties->GridModel().GetShownNode() &&
        static_cast<int>(tree->GetItemData(node)) == m_pProperties->GridModel().GetShownItemId())
        return;
    OnTreeSelChanged();
}

// Order matters: the pending edit is committed while the grid still belongs to the old item.
// Changing the selected id first would send the typed text to the newly selected item.
void CTaskItemsView::OnTreeSelChanged() {
    CMFCColumnTreeCtrlEx* tree = GetTree();
    if (!tree) return;
    // Without a property pane nothing can be filled, but the focus-on-open request is still
    // dropped.
    if (!m_pProperties) {
        m_Editor.Commands().ClearFocusOnOpen();
        return;
    }
    const HTREEITEM node = tree->GetSelectedItem();
    // What was typed for the item shown until now goes into that item.
    m_pProperties->CommitPendingEdit();
    // The node's item data is the item id, and -1 means no node is selected.
    m_Editor.Commands().SetSelectedItemId(node ? static_cast<int>(tree->GetItemData(node)) : -1);
    // When the commands know no item for the id, the grid keeps its previous content. The toolbar
    // and Test button are updated in both cases.
    if (const CTaskData* item = m_Editor.Commands().GetSelectedItem()) {
        wxBusyCursor wait;
        m_pProperties->Fill(*item, m_Editor.Commands().GetSelectedItemId(), node);
    }
    m_Editor.UpdateToolbar();
    m_Editor.UpdateTestButton();
    // Cleared after Fill has read it, so the focus request affects only the first fill after
    // opening.
    m_Editor.Commands().ClearFocusOnOpen();
}

// m_bSaved limits this to one save. Destroy calls it, and so can other paths that end the editor.
void CTaskItemsView::SaveLayout() {
    if (m_bSaved || !GetTree()) return;
    m_bSaved = true;
    GetTree()->SaveColumns();
}

// ---- the property pane ----

bool CTaskPropertyView::CreateClient(wxWindow* parent) {
    // The grid over its description area.
    auto* manager = new CMFCPropertyGridManagerEx;
    // The manager holds the grid above a description area. wxPG_BOLD_MODIFIED shows changed values
    // in bold, and ShowChangeMark undoes that.
    if (!manager->Create(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(),
                         wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED | wxPG_DESCRIPTION)) {
        delete manager;
        return true;
    }
    m_pManager = manager;
    // Every other member works on this inner grid. The manager is kept only for DescribeSelection
    // and for event binding.
    m_pWndPropList = manager->GetGridEx();
    // Escape in an open in-place editor ends that edit and never reaches the dialog, for which
    // it would be Cancel.
    manager->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Only when focus is inside the grid's in-place editor. Escape anywhere else is skipped on
        // to the dialog.
        if (event.GetKeyCode() == WXK_ESCAPE && InCellEditor(wxWindow::FindFocus())) {
            CancelCellEdit();
            return;
        }
        event.Skip();
    });
    // A name column and a value column.
    m_pWndPropList->SetColumnCount(2);
    // Enter on a row opens its cell's editor (in the editor Enter goes on to the cell itself).
    m_pWndPropList->AddActionTrigger(wxPG_ACTION_EDIT, WXK_RETURN);
    // The grid of a manager reports its changes through the manager.
    manager->Bind(wxEVT_PG_CHANGED, &CTaskPropertyView::OnGridChanged, this);
    // Handles the "..." button of the page-elements property only. Other ids get no answer. The
    // model's effects are applied before its answer is returned to the grid.
    m_pWndPropList->SetPropButtonCallback([this](int id) -> std::optional<CString> {
        if (id != PARAM_ID_PAGE_ELEMENTS) return std::nullopt;
        CGridEffects effects;
        const std::optional<CString> answer = m_Model.PageElementsButton(m_Editor.Commands(), m_Editor, effects);
        Apply(effects);
        return answer;
    });
    return true;
}

// A linear search over every property that skips categories. It returns null when there is no grid
// or no property with that id, so callers can pass any id, such as an empty selection in effects.
wxPGProperty* CTaskPropertyView::PropertyOf(int id) const {
    if (!m_pWndPropList) return nullptr;
    for (wxPropertyGridIterator it = m_pWndPropList->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
        if (!(*it)->IsCategory() && GetPropertyId(*it) == id) return *it;
    }
    return nullptr;
}

// m_Groups maps group names to category properties that the grid owns. It is emptied together with
// the grid so that no entry outlives its category.
void CTaskPropertyView::ClearGrid() {
    m_Model.Clear();
    m_Groups.clear();
    if (m_pWndPropList) m_pWndPropList->Clear();
    if (m_pManager) m_pManager->DescribeSelection();
}

// Walks up from `window` until it reaches the grid. It is true when the window or any parent on
// the way is the grid's primary or secondary editor control.
bool CTaskPropertyView::InCellEditor(wxWindow* window) const {
    if (!m_pWndPropList) return false;
    for (; window && window != m_pWndPropList; window = window->GetParent()) {
        if (window == m_pWndPropList->GetEditorControl() || window == m_pWndPropList->GetEditorControlSecondary())
            return true;
    }
    return false;
}

// The modified flag is cleared before the text is rewritten, so the grid commits nothing. Focus
// then goes back to the grid so the row keeps the keyboard.
void CTaskPropertyView::CancelCellEdit() {
    wxPGProperty* property = m_pWndPropList->GetSelection();
    wxWindow* editor = m_pWndPropList->GetEditorControl();
    if (property && editor) {
        // The text goes back to the value, which stays as it was.
        m_pWndPropList->EditorsValueWasNotModified();
        property->GetEditorClass()->SetControlStringValue(property, editor,
                                                          property->GetValueAsString(wxPG_EDITABLE_VALUE));
    }
    m_pWndPropList->SetFocus();
}

// True when nothing is pending. Otherwise it returns the grid's commit result, which is false when
// the typed value is refused. OnCommand and the tab ring's leave check stop on false.
bool CTaskPropertyView::CommitPendingEdit() {
    if (m_pWndPropList && m_pWndPropList->IsEditorsValueModified()) return m_pWndPropList->CommitChangesFromEditor();
    return true;
}

// Called when Tab reaches the grid. If no row is selected, the first visible property that is not
// a category is selected first.
void CTaskPropertyView::TakeKeyboard() {
    if (!m_pWndPropList) return;
    if (!m_pWndPropList->GetSelection()) {
        for (wxPropertyGridIterator it = m_pWndPropList->GetIterator(wxPG_ITERATE_PROPERTIES); !it.AtEnd(); ++it) {
            if ((*it)->IsCategory() || !(*it)->IsVisible()) continue;
            m_pWndPropList->SelectProperty(*it);
            m_pManager->DescribeSelection();
            break;
        }
    }
    // A value that can be changed in its cell waits there, its text selected, as when the editor
    // opens; any other row takes the keyboard itself (the arrows move on, Enter edits).
    wxPGProperty* selected = m_pWndPropList->GetSelection();
    // SelectProperty with focus opens the row's editor. The check on GetEditorControl makes rows
    // without an in-place editor fall through to focusing the grid.
    if (selected && !selected->IsCategory() && selected->IsEnabled() && !selected->HasFlag(wxPG_PROP_READONLY) &&
        m_pWndPropList->SelectProperty(selected, true) && m_pWndPropList->GetEditorControl()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(m_pWndPropList->GetEditorControl()); text && text->IsEditable())
            text->SelectAll();
        return;
    }
    m_pWndPropList->SetFocus();
}

// Uses the same path as the model's effects: select the row, then open it for editing with its
// text selected.
void CTaskPropertyView::EditProperty(int paramId) {
    CGridEffects effects;
    effects.select = paramId;
    effects.edit = true;
    Apply(effects);
}

// Commits the old item's pending edit first, because ClearGrid throws the editor away. The model
// builds the rows from the item, the icon count and the focus-on-open request, and they are
// appended in model order into lazily made group categories.
void CTaskPropertyView::Fill(const CTaskData& item, int itemId, HTREEITEM node) {
    if (!m_pWndPropList) return;
    CommitPendingEdit();
    m_pWndPropList->Freeze();
    ClearGrid();
    const CEditorEnvironment& env = m_Editor.Environment();
    const int icons = env.smallVigiletIcons ? env.smallVigiletIcons->GetImageCount() : 0;
    m_Model.Build(item, m_Editor, icons, m_Editor.Commands().GetFocusOnOpen());
    m_Model.SetShownItem(itemId, node);
    // Static because CIconListProp keeps only a pointer to the texts. Each IconList property in a
    // fill overwrites it with its own options.
    static std::vector<CString> iconTexts;
    for (const CGridProperty& p : m_Model.Properties()) {
        wxPGProperty* property = nullptr;
        const wxString name = ToWx(p.name), value = ToWx(p.value), description = ToWx(p.description);
        switch (p.kind) {
            case EPropertyKind::Number:
                // A spin control needs both bounds. -1 in either bound means a plain number edit.
                if (p.spinMin != -1 && p.spinMax != -1)
                    property = new CSpinNumberExProp(name, CCommonFunctions::TextToInt(p.value), description, p.id,
                                                     p.spinMin, p.spinMax);
                else
                    property = new CNumberEditExProp(name, value, description, p.id, p.reselect, p.maxLength);
                break;
            case EPropertyKind::MultiEdit: {
                auto* multi = new CMultiEditExProp(name, value, description, p.id, p.maxLength);
                multi->SetFileDialog(p.openDialog, p.defaultExt, p.filter);
                // A value that is not typed in place changes through its "..." button only.
                multi->SetTyped(p.editable);
                property = multi;
                break;
            }
            case EPropertyKind::IconList:
                // Without the small icon list, the icon number is shown as plain text.
                if (env.smallVigiletIcons) {
                    iconTexts = p.options;
                    property = new CIconListProp(name, *env.smallVigiletIcons, CCommonFunctions::TextToInt(p.value),
                                                 &iconTexts, description, p.id);
                } else {
                    property = new CEditExProp(name, value, description, p.id);
                }
                break;
            case EPropertyKind::Color: {
                property =
                    new CColorMoreProp(name, wxPG_LABEL, static_cast<COLORREF>(CCommonFunctions::TextToInt(p.value)));
                property->SetHelpString(description);
                SetPropertyId(property, p.id);
                break;
            }
            case EPropertyKind::Text:
                if (p.options.empty()) {
                    property = new CEditExProp(name, value, description, p.id, p.reselect, p.maxLength);
                } else if (p.dropDownOnly) {
                    std::vector<CString> options;
                    const int shown = CTaskGridModel::DropDownChoices(p, options);
                    wxPGChoices choices;
                    for (const CString& o : options) choices.Add(ToWx(o));
                    property = new wxEnumProperty(name, wxPG_LABEL, choices, std::max(shown, 0));
                    if (shown < 0) property->SetValueToUnspecified();
                } else {
                    // An editable combo: any text may be typed, and it starts at the model's
                    // value.
                    wxArrayString choices;
                    for (const CString& o : p.options) choices.Add(ToWx(o));
                    property = new wxEditEnumProperty(name, wxPG_LABEL, choices, wxArrayInt(), value);
                }
                if (!p.options.empty()) {
                    property->SetHelpString(description);
                    SetPropertyId(property, p.id);
                }
                break;
        }
        // A distinct name per row, for example "p3_17" for position 3 and id 17.
        property->SetName(wxString::Format("p%d_%d", p.position, p.id));
        // A group's category is created when its first property arrives and is appended at the
        // end. Groups therefore keep the order in which they first appear.
        auto group = m_Groups.find(p.group);
        if (group == m_Groups.end())
            group = m_Groups
                        .emplace(p.group,
                                 m_pWndPropList->Append(new wxPropertyCategory(ToWx(p.group), ToWx(p.group) + "#")))
                        .first;
        m_pWndPropList->AppendIn(group->second, property);
        property->Enable(p.enabled);
        property->Hide(!p.shown);
        // A text or number that is not editable in place takes no typing; a colour is chosen
        // through its "More..." button only.
        const bool typedKind = (p.kind == EPropertyKind::Text && p.options.empty()) || p.kind == EPropertyKind::Number;
        // Such rows still take their selection and description, but no typing. A colour changes
        // only through its dialog.
        if ((!p.editable && typedKind) || p.kind == EPropertyKind::Color)
            m_pWndPropList->SetPropertyReadOnly(property, true, wxPG_DONT_RECURSE);
    }
    m_pWndPropList->Thaw();
    // The model's focus property, if it exists, is selected with its editor open and its text
    // selected.
    if (wxPGProperty* focus = PropertyOf(m_Model.GetFocusProperty())) {
        m_pWndPropList->SelectProperty(focus, true);
        if (auto* edit = dynamic_cast<CEditExProp*>(focus)) edit->EditAndSelectAll();
    }
    m_pManager->DescribeSelection();
}

// Turns the changed value into the text the model parses. A colour becomes ColorText of its red,
// green and blue, an icon list becomes its index (4 gives "4"), a multi-line edit gives its raw
// text, and every other kind gives its value string.
void CTaskPropertyView::OnGridChanged(wxPropertyGridEvent& event) {
    wxPGProperty* property = event.GetProperty();
    if (!property) return;
    CString text;
    if (auto* color = dynamic_cast<CColorMoreProp*>(property)) {
        const COLORREF c = color->GetColour();
        text = CTaskGridModel::ColorText(GetRValue(c), GetGValue(c), GetBValue(c));
    } else if (dynamic_cast<CIconListProp*>(property)) {
        text = CString::Formatted(u"%i", static_cast<int>(property->GetValue().GetLong()));
    } else if (auto* multi = dynamic_cast<CMultiEditExProp*>(property)) {
        // The value itself: the grid shows its line breaks as blanks.
        text = FromWx(multi->GetText());
    } else {
        text = FromWx(property->GetValueAsString());
    }
    OnPropertyChanged(GetPropertyId(property), text);
}

void CTaskPropertyView::OnPropertyChanged(int id, const CString& valueText) {
    // The model changes the item through the commands and returns which rows to refresh, what to
    // select and whether to ask for an end date.
    const CGridEffects effects = m_Model.ApplyChange(m_Editor.Commands(), id, valueText);
    Apply(effects);
    ShowChangeMark(id);
    // The date dialog opens once the grid has finished with the choice that asked for it.
    if (effects.askEndDate) CallAfter([this, item = m_Model.GetShownItemId()] { AskEndDate(item); });
}

// `itemId` is the item shown when the question was scheduled. The dialog opens only if that item
// is still shown and its end date still reads kSpecifiedDate.
void CTaskPropertyView::AskEndDate(int itemId) {
    const CGridProperty* model = m_Model.Find(PARAM_ID_END_DATE);
    // Another item shown meanwhile, or another end date chosen: nothing to ask.
    if (!model || m_Model.GetShownItemId() != itemId ||
        model->value.CompareNoCase(CString(CTaskGridModel::kSpecifiedDate)) != 0)
        return;
    // Stays empty when the dialog is cancelled. The model receives the answer either way.
    std::optional<SYSTEMTIME> date;
    // The dialog starts from the property's original value, relative to the current time.
    CDateTimePropDlg dialog(this, mq::ui::DateDialogStart(model->original, mq::clock::Now()), true);
    if (dialog.ShowModal() == wxID_OK) date = dialog.GetDateTime();
    m_Model.EndDateAnswer(m_Editor.Commands(), date);
    if (wxPGProperty* property = PropertyOf(PARAM_ID_END_DATE)) {
        // If rewriting the value drops the row's selection, the row is selected again with its
        // editor.
        const bool selected = m_pWndPropList->GetSelection() == property;
        ShowValue(property, *m_Model.Find(PARAM_ID_END_DATE));
        if (selected && m_pWndPropList->GetSelection() != property) m_pWndPropList->SelectProperty(property, true);
        ShowChangeMark(PARAM_ID_END_DATE);
    }
    m_pManager->DescribeSelection();
}

// Only clears the mark, and only when the value is back at its original and the row is still
// flagged. Setting the mark is left to the grid.
void CTaskPropertyView::ShowChangeMark(int id) {
    const CGridProperty* model = m_Model.Find(id);
    wxPGProperty* property = PropertyOf(id);
    // A value that is back at the one the grid started from is no longer marked as changed.
    if (!model || !property || model->value != model->original || !property->HasFlag(wxPG_PROP_MODIFIED)) return;
    property->SetModifiedStatus(false);
    if (m_pWndPropList->GetSelection() == property) {
        // The open editor has kept the bold font of a modified value, so it gets the grid's normal
        // font back.
        if (wxWindow* editor = m_pWndPropList->GetEditorControl()) editor->SetFont(m_pWndPropList->GetFont());
    }
    m_pWndPropList->Refresh();
}

// For a pure drop-down (not an editable combo), the choices are replaced only when their labels
// differ. The index or the unspecified state is then set, and an open editor is refreshed so it
// shows the new choices.
void CTaskPropertyView::ShowValue(wxPGProperty* property, const CGridProperty& model) {
    auto* choice = dynamic_cast<wxEnumProperty*>(property);
    if (choice && !dynamic_cast<wxEditEnumProperty*>(property)) {
        // A value outside the options shows as one more choice.
        std::vector<CString> options;
        const int shown = CTaskGridModel::DropDownChoices(model, options);
        wxArrayString labels;
        for (const CString& o : options) labels.Add(ToWx(o));
        if (property->GetChoices().GetLabels() != labels) property->SetChoices(wxPGChoices(labels));
        if (shown < 0)
            property->SetValueToUnspecified();
        else
            property->SetValue(wxVariant(static_cast<long>(shown)));
        if (m_pWndPropList->GetSelection() == property)
            m_pWndPropList->RefreshEditor();
        else
            m_pWndPropList->RefreshProperty(property);
        return;
    }
    auto* multi = dynamic_cast<CMultiEditExProp*>(property);
    // Other kinds are rewritten only when their shown text differs from the model's value.
    if ((multi ? multi->GetText() : property->GetValueAsString()) != ToWx(model.value))
        property->SetValueFromString(ToWx(model.value));
}

// Refreshed ids that have no property are skipped. The selection is applied after the refreshes,
// so it sees the rows' final visibility and values.
void CTaskPropertyView::Apply(const CGridEffects& effects) {
    for (int id : effects.refreshed) {
        const CGridProperty* model = m_Model.Find(id);
        wxPGProperty* property = PropertyOf(id);
        if (!model || !property) continue;
        property->Hide(!model->shown);
        property->Enable(model->enabled);
        ShowValue(property, *model);
    }
    if (wxPGProperty* selected = PropertyOf(effects.select)) {
        m_pWndPropList->SelectProperty(selected, true);
        if (auto* edit = dynamic_cast<CEditExProp*>(selected); edit && effects.edit) edit->EditAndSelectAll();
    }
    m_pManager->DescribeSelection();
}

// ---- the editor ----

CTaskEditor::CTaskEditor(std::mutex& listLock, CEditorEnvironment environment)
    : CTaskBase(listLock), m_Env(std::move(environment)), m_Commands(*this, *this, m_Env.settings) {
    // Resources must exist before the splitter views and the toolbar ask for their images.
    RegisterEditorResources();
    // Two rows and one column, placed over the IDC_SPLITTER_PLACE panel.
    EnableSplitter(2, 1, IDC_SPLITTER_PLACE);
    // The views are made through these factories when the splitter is built. The property view is
    // linked to the item view only if the item view already exists.
    AddSplitterView(0, 0, [this](wxWindow* parent) {
        m_pItems = new CTaskItemsView(*this);
        // Create makes the view's tree (CreateClient) and keeps it sized.
        m_pItems->Create(parent);
        return static_cast<wxWindow*>(m_pItems);
    });
    AddSplitterView(1, 0, [this](wxWindow* parent) {
        m_pProperties = new CTaskPropertyView(*this);
        m_pProperties->Create(parent);
        if (m_pItems) m_pItems->SetPropertyView(m_pProperties);
        return static_cast<wxWindow*>(m_pProperties);
    });
}

CTaskEditor::~CTaskEditor() = default;

// Must come before the first show: StartUp reads the new-vigilet flag and the file to open.
void CTaskEditor::SetVigiletList(const CString& layoutFile, const CTaskList& list, const std::vector<int>& visibleRows,
                                 bool newVigilet, const CString& fileToOpen) {
    SetLayoutFile(layoutFile);
    CTaskBase::SetVigiletList(list, visibleRows);
    m_Commands.SetNewVigilet(newVigilet);
    m_strFileToOpen = fileToOpen;
}

// Controls get fixed positions inside the client area. InitLayout's anchors keep them placed when
// the dialog is resized.
bool CTaskEditor::Create(wxWindow* parent) {
    if (m_Env.showBalloonTips) SetShownTipList(m_Env.shownTips);
    if (!CMFCDialogEx::Create(parent, wxID_ANY, ToWx(VigiletString(IDS_EDITOR_CAPTION)),
                              wxSize(kEditorWidth, kEditorHeight)))
        return false;
    const wxSize client = GetClientSize();
    // A placeholder. OnInitDialog puts the toolbar over it and hides it.
    new wxPanel(this, IDC_TOOLBAR_PLACE, wxPoint(8, 4), wxSize(client.x - 16, 28));
    // Below the toolbar, whose buttons carry texts beside their images.
    new wxPanel(this, IDC_SPLITTER_PLACE, wxPoint(8, 50), wxSize(client.x - 16, client.y - 98));
    // The link to the templates site and its icon show only when the site has an address.
    const CString templates = m_Env.templatesAddress.value_or(CString(kTemplatesAddress));
    auto* link = new wxHyperlinkCtrl(this, IDC_LINK, ToWx(VigiletString(IDS_DOWNLOAD_TEMPLATES)), ToWx(templates),
                                     wxPoint(30, client.y - 36));
    link->SetToolTip(ToWx(LoadResString(360)));
    link->Show(!templates.IsEmpty());
    // The toolkit gives a link without an address its label as the address: it opens only a set one.
    link->Bind(wxEVT_HYPERLINK, [templates](wxHyperlinkEvent&) {
        if (!templates.IsEmpty()) CCommonFunctions::ShellExecuteFile(templates, u"open");
    });
    auto* icon =
        new wxStaticBitmap(this, IDC_ICON, mq::ui::GetImage(468, 0, wxSize(16, 16)), wxPoint(8, client.y - 36));
    icon->Show(!templates.IsEmpty());
    // Three 100-wide buttons, 10 apart, ending 10 from the right edge: Test at x − 330, Save at x
    // − 220, Cancel at x − 110.
    const int buttonsY = client.y - 40;
    m_pTest = new wxButton(this, IDC_TEST, ToWx(VigiletString(IDS_TEST_TASK)), wxPoint(client.x - 330, buttonsY),
                           wxSize(100, 30));
    auto* ok =
        new wxButton(this, wxID_OK, ToWx(VigiletString(IDS_SAVE)), wxPoint(client.x - 220, buttonsY), wxSize(100, 30));
    new wxButton(this, wxID_CANCEL, ToWx(VigiletString(IDS_CANCEL)), wxPoint(client.x - 110, buttonsY),
                 wxSize(100, 30));
    ok->SetDefault();
    // Hidden and disabled until UpdateTestButton finds the selected item testable.
    m_pTest->Hide();
    m_pTest->Disable();
    Bind(wxEVT_BUTTON, &CTaskEditor::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CTaskEditor::OnTest, this, IDC_TEST);
    // Menu events and update-UI events both use CommandEnabled, so buttons and keys follow the
    // same rules.
    for (int id : kCommands) {
        Bind(wxEVT_MENU, &CTaskEditor::OnCommand, this, id);
        Bind(
            wxEVT_UPDATE_UI,
            [this, id](wxUpdateUIEvent& event) { event.Enable(CommandEnabled(m_Commands.GetCommands(), id)); }, id);
    }
    std::vector<wxAcceleratorEntry> keys;
    for (const auto& k : kCommandKeys) keys.emplace_back(k.flags, k.key, k.command);
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    // Tab and Shift+Tab go round the tree, the grid (a cell's editor included) and the buttons.
    RingTabKeys(this, [this] {
        std::vector<CTabStop> stops;
        if (m_pItems && m_pItems->GetTree()) {
            CMFCColumnTreeCtrlEx* tree = m_pItems->GetTree();
            stops.push_back({tree, [tree] { tree->SetFocus(); }, {}});
        }
        if (CTaskPropertyView* grid = m_pProperties; grid && grid->GetManager())
            stops.push_back(
                {grid->GetManager(), [grid] { grid->TakeKeyboard(); }, [grid] { return grid->CommitPendingEdit(); }});
        for (int id : {static_cast<int>(IDC_LINK), static_cast<int>(IDC_TEST), static_cast<int>(wxID_OK),
                       static_cast<int>(wxID_CANCEL)})
            stops.push_back({FindWindow(id), {}, {}});
        return stops;
    });
    // Start-up is deferred with CallAfter until the show is done. m_bStarted and StartUp's own
    // check keep it to one run.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !m_bStarted) CallAfter([this] { StartUp(); });
    });
    return true;
}

// The toolbar and splitter stretch horizontally, and the splitter also vertically. The link and
// icon stay at the bottom left, the buttons at the bottom right.
void CTaskEditor::InitLayout(wxWindow* sizeGrip) {
    CMFCDialogEx::InitLayout(sizeGrip);
    using namespace mq::ui;
    m_layout.Init(this);
    m_layout.AddControl(IDC_TOOLBAR_PLACE, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT);
    m_layout.AddControl(IDC_SPLITTER_PLACE, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(IDC_LINK, ANCHOR_LEFT | ANCHOR_BOTTOM);
    m_layout.AddControl(IDC_ICON, ANCHOR_LEFT | ANCHOR_BOTTOM);
    for (int id : {static_cast<int>(IDC_TEST), static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL)})
        m_layout.AddControl(id, ANCHOR_RIGHT | ANCHOR_BOTTOM);
}

bool CTaskEditor::OnInitDialog() {
    CMFCDialogEx::OnInitDialog();
    // Without stored pane sizes the item tree gets a third of the room and the property pane,
    // where the values are edited, the rest.
    if (wxSplitterWindow* splitter = GetSplitter(); splitter && GetLayoutSettings().rowHeights.empty())
        splitter->SetSashPosition(splitter->GetClientSize().y / 3);
    m_pToolbar = new CMFCToolbarEx;
    // On failure, no toolbar exists. UpdateToolbar and the rest check m_pToolbar for null.
    if (m_pToolbar->CreateAtPlaceholder(this, kToolbarId, kToolbarImages, FindWindow(IDC_TOOLBAR_PLACE))) {
        FindWindow(IDC_TOOLBAR_PLACE)->Hide();
        m_layout.AddWindow(m_pToolbar, mq::ui::ANCHOR_TOP | mq::ui::ANCHOR_LEFT | mq::ui::ANCHOR_RIGHT);
        // Four buttons also show a text from these resource ids.
        const std::pair<int, int> texts[] = {{32791, 383}, {32789, 380}, {32783, 420}, {32801, 265}};
        for (const auto& [command, text] : texts) m_pToolbar->SetButtonTextById(command, text);
        // "Add task (Ctrl+T)", as the toolkit writes keys.
        for (const auto& k : kCommandKeys) {
            // Each keyed command's tooltip gets its shortcut appended in the toolkit's own
            // notation.
            m_pToolbar->SetToolShortHelp(k.command, m_pToolbar->GetToolShortHelp(k.command) + " (" +
                                                        wxAcceleratorEntry(k.flags, k.key).ToString() + ")");
        }
    } else {
        delete m_pToolbar;
        m_pToolbar = nullptr;
    }
    if (CMFCBallonToolTip* tip = GetBallonTip()) {
        tip->SetTitle(531, CMFCBallonToolTip::kIconInfo);
        (void)tip;
    }
    // The title depends on the modified state, so it is set once here and again on every change.
    ModifiedChanged();  // the title
    // Without modules, an empty map is copied, so the module list is always set along with the
    // task images.
    if (m_Env.modules)
        CopyModules(*m_Env.modules, m_Env.taskImages);
    else
        CopyModules(CModuleMap(), m_Env.taskImages);
    // The commands object reaches the tree only through the adapter. It stays unset when no item
    // view was made.
    if (m_pItems) m_Commands.SetTree(m_pItems->GetAdapter());
    UpdateToolbar();
    return true;
}

// Returns at once when the editor has already started, is hidden, or is queued for destruction.
void CTaskEditor::StartUp() {
    // An editor ended before its start-up came round (the end of the program just after it
    // opened) is on its way out: what its owner lent it for its time on screen is gone.
    if (m_bStarted || !IsShown() || wxTheApp->IsScheduledForDestruction(this)) return;
    m_bStarted = true;
    // A new vigilet takes precedence over a file to open. With neither, nothing is loaded.
    if (m_Commands.IsNewVigilet()) {
        m_Commands.OnNew();
    } else if (!m_strFileToOpen.IsEmpty()) {
        wxBusyCursor wait;
        m_Commands.OpenOrTellWhy(m_strFileToOpen);
    }
    // The tree's image list catches up with the task type images once the vigilet is in place.
    if (m_pItems && m_pItems->GetAdapter()) m_pItems->GetAdapter()->SyncImages(GetTaskTypeImageList());
    if (CMFCBallonToolTip* tip = GetBallonTip()) {
        std::vector<CBallonTipItem> tips;
        // The first tip is shown only for a new vigilet. The second is always shown.
        if (m_Commands.IsNewVigilet()) tips.push_back({575, 384, 30, 30, mq::ui::HandleOf(this), 1});
        tips.push_back({582, 423, 170, 30, mq::ui::HandleOf(this), 1});
        tip->ShowTipList(tips);
    }
}

// Images are synced before UpdateAllButtons, which asks each command's update-UI handler for its
// state.
void CTaskEditor::UpdateToolbar() {
    if (m_pItems && m_pItems->GetAdapter()) m_pItems->GetAdapter()->SyncImages(GetTaskTypeImageList());
    if (m_pToolbar) m_pToolbar->UpdateAllButtons();
}

// Shown and enabled together, only when the selected item can be tested.
void CTaskEditor::UpdateTestButton() {
    if (!m_pTest) return;
    const bool testable = m_Commands.SelectedItemTestable();
    m_pTest->Enable(testable);
    m_pTest->Show(testable);
}

// Keys reach this handler even when their button is disabled, so the same enabled check is
// repeated here. A refused pending edit stops the command.
void CTaskEditor::OnCommand(wxCommandEvent& event) {
    // A key runs a command whatever its button shows: only what the button would allow runs.
    if (!CommandEnabled(m_Commands.GetCommands(), event.GetId())) return;
    // What is typed in a cell goes into its item first.
    if (m_pProperties && !m_pProperties->CommitPendingEdit()) return;
    switch (event.GetId()) {
        case 32791: m_Commands.OnNew(); break;
        case 32789: m_Commands.OnAddTask(); break;
        case 32795: m_Commands.OnCopyProperties(); break;
        case 32796: m_Commands.OnPasteProperties(); break;
        case 32790: m_Commands.OnRemoveItem(); break;
        case 32787: m_Commands.OnMoveUp(); break;
        case 32788: m_Commands.OnMoveDown(); break;
        case 32783: m_Commands.OnOpen(); break;
        case 32801: Save(); break;
        default: break;
    }
    // Paste, Remove and the moves choose a node anew, and the grid's cells are made anew with it:
    // the keyboard goes to the tree, on that node, and not to wherever the toolkit put it.
    const int id = event.GetId();
    // These commands select a new node and rebuild the grid, so the keyboard goes back to the
    // tree.
    if (id == 32796 || id == 32790 || id == 32787 || id == 32788) FocusTree();
    UpdateToolbar();
}

// Text typed in a cell goes into its item before saving. The result is SaveVigilet's, and OnOK
// closes only on 1.
int CTaskEditor::Save() {
    if (m_pProperties) m_pProperties->CommitPendingEdit();
    return m_Commands.SaveVigilet();
}

void CTaskEditor::OnOK(wxCommandEvent&) {
    if (Save() != 1) return;
    // A modeless editor is hidden instead of ended, with its return code set for Result.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK), Hide();
}

void CTaskEditor::OnTest(wxCommandEvent&) { m_Commands.OnTestItem(); }

// m_bClosed keeps alerts closed and the layout saved once, even if Destroy is called again.
bool CTaskEditor::Destroy() {
    if (!m_bClosed) {
        m_bClosed = true;
        m_Commands.CloseAlerts();
        if (m_pItems) m_pItems->SaveLayout();
    }
    return CMFCDialogEx::Destroy();
}

// Accepted only for wxID_OK. The list and its visible rows are read from the editor's current
// state.
CEditorResult CTaskEditor::Result(int returnCode) const {
    CEditorResult result;
    result.accepted = returnCode == wxID_OK;
    result.savedPath = const_cast<CTaskEditor*>(this)->m_Commands.GetSavedPath();
    GetVigiletList(result.list, result.visibleRows);
    return result;
}

// Texts given by id go to the environment's message service, which takes the extra answer
// arguments. Other texts go to the window services, and -1 is returned when there are none.
int CTaskEditor::Message(const CMessageText& text, UINT options, UINT style) {
    if (m_Env.messages && text.IsId())
        return m_Env.messages->Show(text.Id(), options, style, 0, nullptr, mq::ui::HandleOf(this));
    IWindowServices* services = mq::GetWindowServices();
    return services ? services->ShowMessageBox(mq::ui::HandleOf(this), text, 401u, style, nullptr) : -1;
}

int CTaskEditor::MessageWithDetail(UINT id, const CString& detail, UINT options, UINT style) {
    if (m_Env.messages) return m_Env.messages->ShowWithDetail(id, detail, options, style, mq::ui::HandleOf(this));
    // Without the remembered answers the text goes out as every other text of the editor does.
    return IEditorSeams::MessageWithDetail(id, detail, options, style);
}

// Returns an empty string when the dialog is cancelled.
CString CTaskEditor::ChooseFileToOpen(const CString& filter, const CString& defaultExt) {
    wxFileDialog dialog(nullptr, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, ToWx(filter), wxFD_OPEN);
    return dialog.ShowModal() == wxID_OK ? FromWx(dialog.GetPath()) : CString();
}

// The environment's picker takes precedence. Otherwise the picker dialog runs, giving -1 when it
// cannot be created or is cancelled.
int CTaskEditor::PickTaskType(bool inGroup) {
    if (m_Env.pickTaskType) return m_Env.pickTaskType(inGroup);
    // Made on the heap: destroying it writes its layout files.
    auto* picker = new CSelectTaskItemDlg(GetModules());
    picker->Init(m_Env.dataFolder + kPickerLayoutFile, m_Env.dataFolder, inGroup);
    if (!picker->Create(this)) {
        picker->Destroy();
        return -1;
    }
    const int type = picker->ShowModal() == wxID_OK ? picker->GetSelectedType() : -1;
    picker->Destroy();
    return type;
}

void CTaskEditor::Beep() { wxBell(); }

bool CTaskEditor::PlaySound(const CString& path, CString& reason) { return m_Sound.Play(path, reason); }

int CTaskEditor::ShowAlert(const CAlertInfo& info) {
    return m_Env.alerts ? m_Env.alerts->ShowAlert(mq::ui::HandleOf(this), info) : -1;
}

bool CTaskEditor::CloseAlert(int id) { return m_Env.alerts && m_Env.alerts->CloseAlert(id); }

// The environment's picker takes precedence. Otherwise the constructor dialog runs, and only OK
// yields an answer: the items as XML and the address they belong to.
std::optional<CPageElementsAnswer> CTaskEditor::PickPageElements(const CString& address, const CString& items) {
    if (m_Env.pickPageElements) return m_Env.pickPageElements(address, items);
    // Made on the heap: destroying it writes its layout files.
    auto* constructor = new CTaskConstructorDlg(m_Env.constructor);
    constructor->SetPage(m_Env.dataFolder + kConstructorLayoutFile, &address, &items, true);
    if (!constructor->Create(this)) {
        constructor->Destroy();
        return std::nullopt;
    }
    std::optional<CPageElementsAnswer> answer;
    if (constructor->ShowModal() == wxID_OK)
        answer = CPageElementsAnswer{constructor->WriteItemsXml(), constructor->GetItemsAddress()};
    constructor->Destroy();
    return answer;
}

void CTaskEditor::HideBalloon() {
    if (CMFCBallonToolTip* tip = GetBallonTip()) tip->HideTip(false);
}

void CTaskEditor::ClearGrid() {
    if (m_pProperties) m_pProperties->ClearGrid();
}

// Goes through FollowSelection, which skips the refill when the grid already shows the selected
// node.
void CTaskEditor::SelectionChanged() {
    if (m_pItems) m_pItems->FollowSelection();
}

// Forces a refill through OnTreeSelChanged even when the node has not changed, so the grid picks
// up the item's new values.
void CTaskEditor::ValuesChanged() {
    if (m_pItems) m_pItems->OnTreeSelChanged();
}

void CTaskEditor::ModifiedChanged() { SetTitle(ToWx(CTaskEditorModel::Title(m_Commands.IsModified()))); }

void CTaskEditor::EditProperty(int paramId) {
    if (m_pProperties) m_pProperties->EditProperty(paramId);
}

void CTaskEditor::FocusTree() {
    if (m_pItems && m_pItems->GetTree()) m_pItems->GetTree()->SetFocus();
}
