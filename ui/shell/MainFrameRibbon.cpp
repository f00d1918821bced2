// The main window's ribbon: a bar of its own above the tabs for what the toolkit's ribbon lacks
// (the application button with its menu, the quick-access buttons, "Views" and "Style"), then
// one page per category with its panels, built from the command table; the pictures of the
// commands; the keys of the shown view; the status-bar prompt of the element under the pointer.
#include "AppGlobal.h"
#include "CommandTable.h"
#include "ImageTable.h"
#include "KeyboardFocus.h"
#include "MainFrame.h"
#include "ResStrings.h"
#include "TervaneApp.h"
#include "WebPlugin.h"
#include "WxText.h"

#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <map>
#include <string>

using namespace mq::shell;
using mq::ui::ToWx;

// The table's key flags and codes are the toolkit's.
static_assert(int{ACCEL_CTRL} == int{wxACCEL_CTRL} && int{ACCEL_ALT} == int{wxACCEL_ALT} &&
              int{ACCEL_SHIFT} == int{wxACCEL_SHIFT});
// Only the five key codes that the command tables use are checked. The accelerator code passes
// table keys straight to wxAcceleratorEntry without translating them, so a mismatch stops the
// build instead of binding the wrong key.
static_assert(int{KEY_DELETE} == int{WXK_DELETE} && int{KEY_RETURN} == int{WXK_RETURN} &&
              int{KEY_LEFT} == int{WXK_LEFT} && int{KEY_RIGHT} == int{WXK_RIGHT} && int{KEY_F5} == int{WXK_F5});

namespace {

// Joins the body to a 16 by 16 viewBox by string-literal concatenation at compile time, so each
// picture below is one complete, null-terminated SVG document. The macro is undefined once the
// last picture is written.
#define MQ_SVG(body) R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)" body "</svg>"
// Each picture is only referenced through Artwork(), which pairs it with an icon name and hands it
// to the image registry as a CImageSpec.
const char kNew[] = MQ_SVG(R"(<path d="M3 1.5h6.5l3.5 3.5v9.5H3z" fill="#fff" stroke="#555753"/>)"
                           R"(<path d="M11 9v6M8 12h6" stroke="#4e9a06" stroke-width="2"/>)");
const char kEdit[] = MQ_SVG(R"(<path d="M2 14l1-4 8-8 3 3-8 8z" fill="#fce94f" stroke="#c4a000"/>)"
                            R"(<path d="M2 14l1-4 3 3z" fill="#555753"/>)");
const char kCopy[] = MQ_SVG(R"(<rect x="1.5" y="1.5" width="9" height="10" fill="#fff" stroke="#555753"/>)"
                            R"(<rect x="5.5" y="4.5" width="9" height="10" fill="#fff" stroke="#3465a4"/>)");
const char kDelete[] = MQ_SVG(R"(<path d="M3 3l10 10M13 3L3 13" stroke="#cc0000" stroke-width="3"/>)");
const char kRun[] = MQ_SVG(R"(<circle cx="8" cy="8" r="7" fill="#4e9a06"/><path d="M6 4.5v7l5.5-3.5z" fill="#fff"/>)");
const char kStop[] = MQ_SVG(R"(<rect x="2.5" y="2.5" width="11" height="11" rx="1.5" fill="#cc0000"/>)");
const char kStopAll[] = MQ_SVG(R"(<rect x="1" y="1" width="9" height="9" rx="1" fill="#ef2929"/>)"
                               R"(<rect x="6" y="6" width="9" height="9" rx="1" fill="#a40000" stroke="#fff"/>)");
const char kSelectAll[] = MQ_SVG(R"(<rect x="1.5" y="2.5" width="13" height="11" fill="#729fcf" stroke="#204a87"/>)"
                                 R"(<path d="M4 8l2.5 2.5L12 5" stroke="#fff" stroke-width="2" fill="none"/>)");
const char kUnselect[] = MQ_SVG(R"(<rect x="1.5" y="2.5" width="13" height="11" fill="#fff" stroke="#204a87"/>)");
const char kBack[] = MQ_SVG(R"(<path d="M9 2L3 8l6 6V10h5V6H9z" fill="#3465a4"/>)");
const char kForward[] = MQ_SVG(R"(<path d="M7 2l6 6-6 6V10H2V6h5z" fill="#3465a4"/>)");
const char kRefresh[] = MQ_SVG(R"(<path d="M13 8a5 5 0 1 1-1.5-3.6" stroke="#4e9a06" stroke-width="2" fill="none"/>)"
                               R"(<path d="M10 1.5h4v4z" fill="#4e9a06"/>)");
const char kGlobe[] =
    MQ_SVG(R"(<circle cx="8" cy="8" r="6.5" fill="#729fcf" stroke="#204a87"/>)"
           R"(<path d="M1.5 8h13M8 1.5c-3 3.5-3 9.5 0 13M8 1.5c3 3.5 3 9.5 0 13" stroke="#204a87" fill="none"/>)");
const char kGo[] =
    MQ_SVG(R"(<circle cx="8" cy="8" r="7" fill="#4e9a06"/><path d="M4 7h5V4l4 4-4 4V9H4z" fill="#fff"/>)");
const char kPaste[] = MQ_SVG(
    R"(<rect x="2.5" y="2.5" width="11" height="12" fill="#e9b96e" stroke="#8f5902"/>)"
    R"(<rect x="5" y="1" width="6" height="3" fill="#babdb6"/><rect x="5" y="6" width="6" height="7" fill="#fff"/>)");
const char kStar[] = MQ_SVG(
    R"(<path d="M8 1l2 4.6 5 .5-3.8 3.3 1.1 4.9L8 11.8 3.7 14.3l1.1-4.9L1 6.1l5-.5z" fill="#edd400" stroke="#c4a000"/>)");
const char kSettings[] =
    MQ_SVG(R"(<circle cx="8" cy="8" r="5" fill="none" stroke="#555753" stroke-width="3" stroke-dasharray="2.2 1.7"/>)"
           R"(<circle cx="8" cy="8" r="3" fill="#babdb6" stroke="#555753"/>)");
const char kHelp[] = MQ_SVG(
    R"(<circle cx="8" cy="8" r="7" fill="#3465a4"/>)"
    R"(<path d="M5.8 6a2.2 2.2 0 1 1 3 2c-.8.4-.8 1-.8 2" stroke="#fff" stroke-width="1.8" fill="none"/><circle cx="8" cy="12.5" r="1.1" fill="#fff"/>)");
const char kMail[] = MQ_SVG(R"(<rect x="1.5" y="3.5" width="13" height="9" fill="#fff" stroke="#555753"/>)"
                            R"(<path d="M1.5 3.5L8 9l6.5-5.5" stroke="#555753" fill="none"/>)");
const char kUpdate[] = MQ_SVG(
    R"(<circle cx="8" cy="8" r="7" fill="#4e9a06"/><path d="M8 3v7M5 7l3 3 3-3M4 12.5h8" stroke="#fff" stroke-width="1.8" fill="none"/>)");
const char kBlog[] = MQ_SVG(
    R"(<rect x="1" y="1" width="14" height="14" rx="3" fill="#f57900"/><circle cx="4.8" cy="11.2" r="1.5" fill="#fff"/>)"
    R"(<path d="M3.5 7.2a5.3 5.3 0 0 1 5.3 5.3M3.5 3.8a8.7 8.7 0 0 1 8.7 8.7" stroke="#fff" stroke-width="1.7" fill="none"/>)");
const char kGroup[] = MQ_SVG(R"(<path d="M2 3h12M4 6h10M4 9h10M2 12h12" stroke="#555753" stroke-width="1.6"/>)");
const char kDate[] = MQ_SVG(
    R"(<rect x="1.5" y="2.5" width="13" height="12" fill="#fff" stroke="#555753"/>)"
    R"(<rect x="1.5" y="2.5" width="13" height="3" fill="#cc0000"/><path d="M4 9h2M7 9h2M10 9h2M4 12h2M7 12h2" stroke="#555753"/>)");
const char kSortDown[] = MQ_SVG(
    R"(<path d="M5 2v11M2 10l3 3 3-3" stroke="#3465a4" stroke-width="1.8" fill="none"/><path d="M10 4h4M10 8h3M10 12h2" stroke="#555753" stroke-width="1.6"/>)");
const char kSortUp[] = MQ_SVG(
    R"(<path d="M5 14V3M2 6l3-3 3 3" stroke="#3465a4" stroke-width="1.8" fill="none"/><path d="M10 4h2M10 8h3M10 12h4" stroke="#555753" stroke-width="1.6"/>)");
const char kConstructor[] = MQ_SVG(
    R"(<rect x="1.5" y="1.5" width="13" height="13" fill="#fff" stroke="#555753"/>)"
    R"(<rect x="3.5" y="3.5" width="9" height="4" fill="none" stroke="#cc0000" stroke-dasharray="2 1"/><path d="M4 10h8M4 12h6" stroke="#888a85"/>)");
const char kExit[] = MQ_SVG(
    R"(<path d="M9 2H3v12h6" stroke="#555753" stroke-width="1.6" fill="none"/><path d="M6 8h8M11 5l3 3-3 3" stroke="#cc0000" stroke-width="1.8" fill="none"/>)");
const char kFile[] = MQ_SVG(
    R"(<circle cx="8" cy="8" r="7.5" fill="#3465a4"/><path d="M4.5 4h7v8h-7z" fill="#fff"/><path d="M6 6.5h4M6 8.5h4M6 10.5h3" stroke="#3465a4"/>)");
#undef MQ_SVG

// The two fields go into a CImageSpec in this order. iconName may be null, as several entries
// show; svg is set in every entry.
struct CArtwork {
    const char* iconName;
    const char* svg;
};

// Each command's picture.
const std::map<int, CArtwork>& Artwork() {
    // A function-local static: the map is built once on the first call and returned by reference,
    // so the repeated find calls in RegisterRibbonImages never rebuild it. Several commands share
    // one picture; for example 484, 489 and 451 all use kBack.
    static const std::map<int, CArtwork> art = {
        {107, {"document-new", kNew}},
        {340, {"document-properties", kEdit}},
        {108, {"edit-copy", kCopy}},
        {109, {"edit-delete", kDelete}},
        {112, {"media-playback-start", kRun}},
        {116, {"media-playback-stop", kStop}},
        {118, {"process-stop", kStopAll}},
        {357, {"edit-select-all", kSelectAll}},
        {358, {nullptr, kUnselect}},
        {484, {"go-previous", kBack}},
        {485, {"go-next", kForward}},
        {491, {"view-refresh", kRefresh}},
        {61448, {"web-browser", kGlobe}},
        {223, {nullptr, kDate}},
        {475, {nullptr, kGroup}},
        {222, {nullptr, kGroup}},
        {470, {nullptr, kSortDown}},
        {472, {nullptr, kSortUp}},
        {489, {"go-previous", kBack}},
        {490, {"go-next", kForward}},
        {593, {"process-stop", kStop}},
        {592, {"view-refresh", kRefresh}},
        {317, {"document-new", kNew}},
        {550, {nullptr, kConstructor}},
        {451, {"go-previous", kBack}},
        {450, {"go-next", kForward}},
        {127, {"go-jump", kGo}},
        {129, {"edit-paste", kPaste}},
        {131, {"edit-paste", kPaste}},
        {138, {"bookmark-new", kStar}},
        {136, {"process-stop", kStop}},
        {134, {"view-refresh", kRefresh}},
        {456, {"preferences-system", kSettings}},
        {508, {nullptr, kBlog}},
        {517, {"help-browser", kHelp}},
        {520, {"system-software-update", kUpdate}},
        {510, {"mail-message-new", kMail}},
        {32781, {"application-exit", kExit}},
    };
    return art;
}

// The picture strips of the ribbon by the command table: an index shared by two elements of a
// category shows one picture (the first element's).
void RegisterRibbonImages() {
    // Only the application's small strip is tested, because every strip is registered in the same
    // pass. A second call, such as a rebuilt ribbon, therefore registers nothing twice.
    if (mq::ui::HasImages(kApplicationSmallImages)) return;
    // std::map keeps the indices sorted, so rbegin() gives the highest index of a strip. emplace
    // leaves a taken index unchanged, which is why a shared index keeps its first element's
    // command.
    std::map<int, std::map<int, int>> strips;  // strip -> index -> command
    auto note = [&](int strip, int index, int id) {
        // A negative index means the element has no picture in that strip.
        if (index >= 0) strips[strip].emplace(index, id);
    };
    // The application menu has strips of its own and is noted before the categories.
    for (const CRibbonElementDef& element : ApplicationMenu()) {
        note(kApplicationSmallImages, element.smallImage, element.id);
        note(kApplicationLargeImages, element.largeImage, element.id);
    }
    // All categories are noted, with both module flags set to true, even though InitRibbonBar may
    // build fewer pages. This way the strips hold every picture whichever modules are loaded.
    for (const CRibbonCategoryDef& category : RibbonCategories(true, true)) {
        for (const CRibbonPanelDef& panel : category.panels) {
            for (const CRibbonElementDef& element : panel.elements) {
                // A separator only splits a panel and has no picture.
                if (element.kind == ElementKind::Separator) continue;
                note(category.smallImages, element.smallImage, element.id);
                note(category.largeImages, element.largeImage, element.id);
            }
        }
    }
    for (const auto& [strip, indices] : strips) {
        // One slot for each index up to the highest. For indices {0, 2, 5} the strip gets 6 specs,
        // and slots 1, 3 and 4 stay {nullptr, nullptr}.
        std::vector<mq::ui::CImageSpec> specs(static_cast<size_t>(indices.rbegin()->first + 1),
                                              mq::ui::CImageSpec{nullptr, nullptr});
        for (const auto& [index, id] : indices) {
            const auto art = Artwork().find(id);
            // A command that has no entry in Artwork() leaves its slot empty.
            if (art != Artwork().end()) specs[static_cast<size_t>(index)] = {art->second.iconName, art->second.svg};
        }
        mq::ui::RegisterImages(strip, std::move(specs));
    }
    // This strip holds a single picture at index 0, which the application button reads when
    // CreateApplicationBar runs.
    mq::ui::RegisterImages(473, {{nullptr, kFile}});  // the application button
}

wxBitmap Picture(int strip, int index, int size) {
    // Elements use a negative index for "no picture"; that index must not reach the size_t cast
    // below.
    if (index < 0) return wxNullBitmap;
    const wxBitmapBundle bundle = mq::ui::GetImage(strip, static_cast<size_t>(index), wxSize(size, size));
    // Callers test IsOk() on the result, so an index without a registered image gives no picture
    // rather than a broken one.
    return bundle.IsOk() ? bundle.GetBitmap(wxSize(size, size)) : wxNullBitmap;
}

// PictureOfCommand fills the reference and reports whether the command has a picture at all. The
// small strip at 16 pixels is always used here.
wxBitmap SmallPictureOf(int id) {
    CPictureRef picture;
    return PictureOfCommand(id, picture) ? Picture(picture.smallStrip, picture.smallIndex, 16) : wxNullBitmap;
}

// Loads a resource string by its id and converts it to the toolkit's string type.
wxString Label(unsigned id) { return ToWx(LoadResString(id)); }

// The ribbon answers its own keys (F10, a lone Alt) only: reached by Tab it showed nothing and
// did nothing, so Tab passes it by.
class CRibbonBarEx : public wxRibbonBar {
public:
    using wxRibbonBar::wxRibbonBar;
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

// The tooltip with the command's key in the accelerator table, as the toolkit writes keys:
// "Run (Shift+R)".
wxString TooltipOf(int id, unsigned label, int accelTable) {
    // The command's own tooltip comes first. When it is empty and a label id is given, the label
    // is used instead. SetViewAccelerators passes label 0, so a quick-access button without a
    // tooltip keeps an empty text before its key.
    const CString tip = CommandTooltip(id);
    wxString text = ToWx(tip.IsEmpty() && label != 0 ? LoadResString(label) : tip);
    // The key is written only if the given accelerator table binds the command. A command without
    // a key gets no brackets.
    if (const CAccelDef* accel = AcceleratorOf(accelTable, id))
        text += " (" + wxAcceleratorEntry(accel->flags, accel->key).ToString() + ")";
    return text;
}

}  // namespace

// The order matters: images are registered before any Picture call, and the application bar is
// created before the ribbon so that it sits above the tabs in the column.
MQ_REACHES_PLUGIN_CLASSES void CMainFrame::InitRibbonBar() {
    RegisterRibbonImages();
    // One host panel holds both bars in a vertical sizer, so the AUI manager docks them as a
    // single pane.
    m_pRibbonHost = new wxPanel(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    CreateApplicationBar(m_pRibbonHost);
    column->Add(m_pAppBar, 0, wxEXPAND);

    m_pRibbon = new CRibbonBarEx(m_pRibbonHost, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS);
    // These flags decide which categories become pages. The pictures were registered for all
    // categories regardless.
    const bool web = m_App.m_TaskModel.IsModuleLoaded(MODULE_CODE_WEB_PAGES);
    const bool archive = m_App.m_TaskModel.IsModuleLoaded(MODULE_CODE_SNAPSHOTS);
    // The favourites are read once, with their command range; a failed read leaves no menu.
    if (CTervaneApp* tervane = GetTervaneApp(m_App.m_TaskModel)) {
        // Because of the && short circuit, BuildMenu runs only after Load succeeds.
        // m_pFavoritesMenu is the menu that the ID_FAVORITES dropdown opens; while it is null,
        // that arrow opens nothing.
        if (static_cast<CFavoritesManager*>(tervane)->Load(ID_FAVORITE_FIRST, ID_FAVORITE_LAST) &&
            static_cast<CFavoritesManager*>(tervane)->BuildMenu(&m_App.m_FavoritesMenu))
            m_pFavoritesMenu = MenuFromModel(m_App.m_FavoritesMenu);
    }
    // m_Pages gets one entry per page, pushed in the same order as the pages are created, so
    // ribbon page n matches m_Pages[n].
    m_Pages.clear();
    for (const CRibbonCategoryDef& category : RibbonCategories(web, archive)) {
        m_Pages.push_back({LoadResString(category.label), category.view});
        // Each panel receives the accelerator table of its category's view, so the button tooltips
        // name that view's keys.
        auto* page = new wxRibbonPage(m_pRibbon, wxID_ANY, Label(category.label));
        for (const CRibbonPanelDef& panel : category.panels)
            AddRibbonPanel(page, panel, category.smallImages, category.largeImages,
                           AcceleratorTableOfView(category.view));
    }
    // Realize lays out every page once all of their panels exist.
    m_pRibbon->Realize();
    m_pRibbon->Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent&) { OnChangeRibbonCategory(); });
    m_pRibbonKeys = std::make_unique<CRibbonKeyboard>(
        *this, *m_pRibbon,
        CRibbonKeyboard::CHost{[this]() -> wxWindow* {
                                   // On view 0 the window given back is the task view's list
                                   // control when there is one; on any other view, or without a
                                   // task view, it is that view's main window.
                                   CTaskView* list = m_nCurrentView == 0 ? GetTaskView() : nullptr;
                                   return list ? list->GetList() : GetMainView(m_nCurrentView);
                               },
                               [this](int command) { return IsCommandEnabled(command); }, m_pAppBar});
    column->Add(m_pRibbon, 0, wxEXPAND);
    m_pRibbonHost->SetSizer(column);
    // This builds the menu that the ID_GO_TO_URL dropdown opens.
    BuildHistoryMenu();

    // The pane is fixed at the top on layer 3. Its minimum height is the host's best height, so
    // the AUI layout cannot squeeze the two bars; a width of -1 leaves the width free.
    m_Aui.AddPane(m_pRibbonHost, wxAuiPaneInfo()
                                     .Name("ribbon")
                                     .Top()
                                     .Layer(3)
                                     .CaptionVisible(false)
                                     .PaneBorder(false)
                                     .Floatable(false)
                                     .Movable(false)
                                     .Dockable(false)
                                     .MinSize(wxSize(-1, m_pRibbonHost->GetBestSize().y)));
}

// A new menu is built on each call and handed over as a unique_ptr. Item ids go through WxIdOf,
// and each item carries the command's prompt as its help string.
std::unique_ptr<wxMenu> CMainFrame::BuildApplicationMenu() const {
    // New, Settings, Close: under the ids the toolkit takes, as every other menu.
    auto menu = std::make_unique<wxMenu>();
    for (const CRibbonElementDef& element : ApplicationMenu()) {
        auto* item =
            new wxMenuItem(menu.get(), WxIdOf(element.id), Label(element.label), ToWx(CommandPrompt(element.id)));
        // Only an element that has a picture in the application's small strip gets a bitmap.
        const wxBitmap bitmap = Picture(kApplicationSmallImages, element.smallImage, 16);
        if (bitmap.IsOk()) item->SetBitmap(bitmap);
        menu->Append(item);
    }
    return menu;
}

void CMainFrame::CreateApplicationBar(wxWindow* parent) {
    m_pAppBar = new wxPanel(parent, wxID_ANY);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // menuId 0 stands for the application menu; any other id is built by BuildMenu. The menu opens
    // under the button. PopupMenu returns only once the menu is closed, so the unique_ptr can free
    // the menu when the lambda ends.
    auto popup = [this](wxWindow* button, int menuId) {
        const std::unique_ptr<wxMenu> menu = menuId == 0 ? BuildApplicationMenu() : BuildMenu(menuId);
        mq::ui::MarkFirstItemWhenOpenedByKey(*menu);
        button->PopupMenu(menu.get(), 0, button->GetSize().y);
    };

    // The application button shows the picture that RegisterRibbonImages stored at index 0 of
    // strip 473.
    auto* file = new wxButton(m_pAppBar, wxID_ANY, Label(kApplicationButtonLabel), wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT);
    file->SetBitmap(mq::ui::GetImage(473, 0, wxSize(16, 16)));
    file->SetToolTip(Label(kApplicationButtonLabel));
    file->Bind(wxEVT_BUTTON, [file, popup](wxCommandEvent&) { popup(file, 0); });
    row->Add(file, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    row->AddSpacer(8);

    // m_QuickAccess is rebuilt together with the buttons. SetViewAccelerators walks it to find
    // each button by its WxIdOf id and rewrite its tooltip.
    m_QuickAccess.clear();
    for (int id : QuickAccessCommands()) {
        // The window id must be WxIdOf(id), because SetViewAccelerators finds the button through
        // FindWindow with that id.
        auto* button = new wxBitmapButton(m_pAppBar, WxIdOf(id), SmallPictureOf(id), wxDefaultPosition, wxDefaultSize,
                                          wxBU_EXACTFIT | wxBORDER_NONE);
        button->SetToolTip(ToWx(CommandTooltip(id)));
        // Without a border the toolkit's focus ring is lost in the picture.
        mq::ui::FrameWhileKeyboard(button);
        // A click runs the command directly rather than through the menu-event path.
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { ExecuteCommand(id); });
        // Skip lets the toolkit's own hover handling run as well. Leaving the button sets the
        // prompt back through ShowCommandPrompt(0).
        button->Bind(wxEVT_ENTER_WINDOW, [this, id](wxMouseEvent& event) {
            event.Skip();
            ShowCommandPrompt(id);
        });
        button->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
            event.Skip();
            ShowCommandPrompt(0);
        });
        row->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
        m_QuickAccess.push_back(id);
    }
    // The stretch spacer pushes "Views" and "Style" to the right end of the bar.
    row->AddStretchSpacer();

    auto* views = new wxButton(m_pAppBar, wxID_ANY, Label(kViewsLabel) + wxString::FromUTF8(" \u25be"),
                               wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    // Opens the menu that BuildMenu makes for id 208; the "Style" button does the same for id 200.
    views->Bind(wxEVT_BUTTON, [views, popup](wxCommandEvent&) { popup(views, 208); });
    auto* style = new wxButton(m_pAppBar, wxID_ANY, Label(kStyleLabel) + wxString::FromUTF8(" \u25be"),
                               wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    // The tooltip has two lines: the style tooltip, then its description.
    style->SetToolTip(Label(kStyleTooltip) + "\n" + Label(kStyleDescription));
    style->Bind(wxEVT_BUTTON, [style, popup](wxCommandEvent&) { popup(style, 200); });
    row->Add(views, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    row->Add(style, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    // The keyboard on a button of the bar shows as on the ribbon's own: the toolkit's faint ring
    // is lost against the bar.
    for (wxButton* button : {file, views, style}) mq::ui::FrameWhileKeyboard(button);
    m_pAppBar->SetSizer(row);
}

// Elements are grouped in order: consecutive buttons share one wxRibbonButtonBar, consecutive
// links share one vertical sizer, and a separator ends both. For Button, Button, Link, Button the
// panel gets bar A with two buttons, then a link column, then bar B.
void CMainFrame::AddRibbonPanel(wxWindow* page, const CRibbonPanelDef& panel, int smallStrip, int largeStrip,
                                int accelTable) {
    auto* ribbonPanel = new wxRibbonPanel(page, wxID_ANY, Label(panel.label), wxNullBitmap, wxDefaultPosition,
                                          wxDefaultSize, wxRIBBON_PANEL_NO_AUTO_MINIMISE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxRibbonButtonBar* bar = nullptr;
    wxBoxSizer* links = nullptr;
    for (const CRibbonElementDef& element : panel.elements) {
        if (element.kind == ElementKind::Separator) {
            bar = nullptr;
            links = nullptr;
            continue;
        }
        if (element.kind == ElementKind::Link) {
            // A link element: text drawn as a hyperlink.
            if (!links) {
                links = new wxBoxSizer(wxVERTICAL);
                row->Add(links, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
                // A link column ends the current button bar, so a button that follows starts a new
                // bar to its right.
                bar = nullptr;
            }
            // Without an address the link is there but disabled.
            const wxString address = ToWx(mq::shell::LinkTarget(element.id, m_WebLinks));
            // The control's parent is the panel, while its placement comes from the links sizer
            // inside the row.
            auto* link = new wxHyperlinkCtrl(ribbonPanel, WxIdOf(element.id), Label(element.label), address);
            if (!address.empty()) link->SetToolTip(address);
            // This handler does not call Skip. The toolkit therefore does not open the address by
            // itself, and the command decides what happens.
            link->Bind(wxEVT_HYPERLINK, [this, id = element.id](wxHyperlinkEvent&) { ExecuteCommand(id); });
            links->Add(link, 0, wxALL, 2);
            continue;
        }
        if (!bar) {
            // Every bar is kept in m_ButtonBars. FindRibbonButtonBar and ForgetStaleRibbonHover
            // walk that list.
            bar = new wxRibbonButtonBar(ribbonPanel);
            row->Add(bar, 0, wxEXPAND);
            links = nullptr;
            m_ButtonBars.push_back(bar);
            // A button that cannot be pressed now still names its command and key.
            bar->SetShowToolTipsForDisabled(true);
            // Button ids are toolkit ids made by WxIdOf; CommandOfWxId turns them back into
            // commands.
            bar->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED,
                      [this](wxRibbonButtonBarEvent& event) { ExecuteCommand(CommandOfWxId(event.GetId())); });
            bar->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& event) {
                // Only the Go-to and Favorites buttons have a menu. Both menus belong to the frame
                // and are reused on every popup. Any other id, or a null favourites menu, opens
                // nothing.
                wxMenu* menu = event.GetId() == ID_GO_TO_URL   ? m_pHistoryMenu.get()
                               : event.GetId() == ID_FAVORITES ? m_pFavoritesMenu.get()
                                                               : nullptr;
                // Under the button, whether its arrow was clicked or the keyboard pressed it.
                if (menu) event.GetBar()->PopupMenu(menu, event.GetBar()->GetItemRect(event.GetId()).GetBottomLeft());
            });
            // The toolkit's bar reports no hover: the prompt follows the pointer. The bar marks
            // its hovered button only after this handler, so the button is found by its place.
            bar->Bind(wxEVT_MOTION, [this, bar](wxMouseEvent& event) {
                event.Skip();
                int command = 0;
                // The loop stops at the first button whose rect holds the pointer. If none does,
                // command stays 0 and the pane falls back as ShowCommandPrompt decides.
                for (size_t n = 0; n < bar->GetButtonCount() && !command; ++n) {
                    const int id = bar->GetItemId(bar->GetItem(n));
                    if (bar->GetItemRect(id).Contains(event.GetPosition())) command = CommandOfWxId(id);
                }
                ShowCommandPrompt(command);
            });
            // m_bForgettingHover is true only while ForgetStaleRibbonHover feeds the bar its own
            // leave event.
            bar->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
                event.Skip();
                // A leave made up after a command only redraws the bar: the pane keeps what the
                // command said.
                if (!m_bForgettingHover) ShowCommandPrompt(0);
            });
            // This covers the dropdown menus shown from the bar: the highlighted item's prompt
            // goes to the pane.
            bar->Bind(wxEVT_MENU_HIGHLIGHT,
                      [this](wxMenuEvent& event) { ShowCommandPrompt(CommandOfWxId(event.GetMenuId())); });
        }
        // Both sizes are looked up. A button without a large picture passes its small one in the
        // large slot.
        const wxBitmap large = Picture(largeStrip, element.largeImage, 32);
        const wxBitmap small = Picture(smallStrip, element.smallImage, 16);
        const wxRibbonButtonKind kind = element.kind == ElementKind::Hybrid     ? wxRIBBON_BUTTON_HYBRID
                                        : element.kind == ElementKind::Dropdown ? wxRIBBON_BUTTON_DROPDOWN
                                                                                : wxRIBBON_BUTTON_NORMAL;
        // The disabled bitmaps are null, so the toolkit makes its own.
        bar->AddButton(WxIdOf(element.id), Label(element.label), large.IsOk() ? large : small, small, wxNullBitmap,
                       wxNullBitmap, kind, TooltipOf(element.id, element.label, accelTable));
        // Small pictures only, and the split Go! button too: the toolkit stacks a large button
        // collapsed to medium onto a full column of medium ones (Go! group: "Favorites" drawn
        // over "Paste and go").
        if (!large.IsOk() || element.kind == ElementKind::Hybrid)
            bar->SetButtonMaxSizeClass(WxIdOf(element.id), wxRIBBON_BUTTONBAR_BUTTON_MEDIUM);
    }
    // The panel is as wide as its label at least: the toolkit sizes it by its buttons alone and
    // cuts a longer label ("Snapshots archive actions").
    wxClientDC dc(ribbonPanel);
    // The text is measured in the panel-label font of the art provider that is current when the
    // panel is built.
    dc.SetFont(m_pRibbon->GetArtProvider()->GetFont(wxRIBBON_ART_PANEL_LABEL_FONT));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    // The column holds the row and a zero-height spacer 12 pixels wider than the label. A label
    // 150 pixels wide therefore makes the panel at least 162 pixels wide.
    column->Add(dc.GetTextExtent(Label(panel.label)).x + 12, 0);
    ribbonPanel->SetSizer(column);
}

// A linear search over the bars: the first bar holding the command's button is returned, or
// nullptr if no bar does.
wxRibbonButtonBar* CMainFrame::FindRibbonButtonBar(int id) const {
    for (wxRibbonButtonBar* bar : m_ButtonBars) {
        if (bar->GetItemById(WxIdOf(id))) return bar;
    }
    return nullptr;
}

void CMainFrame::ForgetStaleRibbonHover() {
    // Screen coordinates of the pointer, converted to each bar's client coordinates below.
    const wxPoint pointer = wxGetMousePosition();
    for (wxRibbonButtonBar* bar : m_ButtonBars) {
        const wxPoint at = bar->ScreenToClient(pointer);
        // wxRect built from the size starts at 0,0, which matches the client coordinates in `at`.
        // A bar that is not shown on screen never counts as under the pointer.
        const bool onBar = bar->IsShownOnScreen() && wxRect(bar->GetSize()).Contains(at);
        wxRibbonButtonBarButtonBase* hovered = bar->GetHoveredItem();
        // The bar still marks a button that the pointer is no longer over, or it marks a button on
        // a bar that is not on screen.
        const bool staleButton = hovered && !(onBar && bar->GetItemRect(bar->GetItemId(hovered)).Contains(at));
        // The panel around the bar is drawn lit while the pointer is over it.
        auto* panel = dynamic_cast<wxRibbonPanel*>(bar->GetParent());
        // The panel is drawn lit although the pointer is outside its screen rect.
        const bool stalePanel = panel && panel->IsHovered() && !panel->GetScreenRect().Contains(pointer);
        if (!staleButton && !stalePanel) continue;
        // Off the bar, the bar and its panel hear that the pointer left; on it, the bar looks for
        // the button under the pointer again.
        wxMouseEvent moved(onBar ? wxEVT_MOTION : wxEVT_LEAVE_WINDOW);
        moved.SetPosition(at);
        moved.SetEventObject(bar);
        // The flag keeps the bar's leave handler from resetting the pane, so the prompt a command
        // left there survives. It is cleared right after the event is processed.
        m_bForgettingHover = true;
        bar->GetEventHandler()->ProcessEvent(moved);
        m_bForgettingHover = false;
    }
}

void CMainFrame::ShowCommandPrompt(int id) {
    // An id of 0 or below asks for no prompt, which selects one of the fallbacks below.
    const CString prompt = id > 0 ? CommandPrompt(id) : CString();
    // The chosen vigilet's file is considered only while view 0, the vigilet list, is shown.
    const CTaskView* list = m_nCurrentView == 0 ? GetTaskView() : nullptr;
    // Between prompts the pane says that the list cannot be saved while it cannot; else, over the
    // vigilet list, the file of the vigilet chosen there; else "Ready".
    if (!prompt.IsEmpty())
        SetStatusBarMessage(prompt);
    else if (!m_strListWriteProblem.IsEmpty())
        SetStatusBarMessage(m_strListWriteProblem);
    else if (list && !list->Record()[1].IsEmpty())
        SetStatusBarMessage(list->Record()[1]);
    else
        SetStatusBarMessage(CommandPrompt(140));
}

// Reloads the frame's keys for a view. Entries use WxIdOf ids, so a key reaches the same handler
// as its button.
void CMainFrame::SetViewAccelerators(int view) {
    const int table = AcceleratorTableOfView(view);
    // An unchanged table is skipped, except table 0, which is always applied again. Switching
    // between two views that share table 3 therefore rebuilds the keys only the first time.
    if (table == m_nAccelTable && table != 0) return;
    m_nAccelTable = table;
    std::vector<wxAcceleratorEntry> entries;
    for (const CAccelDef& accel : AcceleratorTable(table))
        entries.emplace_back(accel.flags, accel.key, WxIdOf(accel.id));
    // An empty table sets wxNullAcceleratorTable, which clears the frame's keys instead of
    // building a table with zero entries.
    SetAcceleratorTable(entries.empty() ? wxNullAcceleratorTable
                                        : wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    // The quick-access buttons show on every page: their keys are those of the page's view.
    for (int id : m_QuickAccess) {
        // The tooltip is rebuilt with label 0, so only the command's own tooltip and the new
        // view's key are shown. Without the application bar, no button is looked up.
        if (wxWindow* button = m_pAppBar ? m_pAppBar->FindWindow(WxIdOf(id)) : nullptr)
            button->SetToolTip(TooltipOf(id, 0, table));
    }
}
