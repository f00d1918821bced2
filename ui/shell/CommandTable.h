// The main window's commands as data: every command id with its update rule, the ribbon's
// categories, panels and elements with their picture indices, the application menu, the
// quick-access bar, the menus and the accelerator tables of the views. A command's string
// (string id = command id) holds its status-bar prompt and, after a line break, its tooltip;
// ribbon labels are strings of their own. The frame builds its ribbon, menus and keys from here
// and routes every command id to the handler registered for it.
#pragma once

#include "CString.h"

#include <vector>

namespace mq::shell {

// Command ids.
enum ECommand : int {
    ID_NEW_VIGILET = 107,
    ID_DUPLICATE_VIGILET = 108,
    ID_REMOVE_VIGILET = 109,
    ID_RUN_SELECTED = 112,
    ID_STOP_SELECTED = 116,
    ID_STOP_ALL = 118,
    ID_GO_TO_URL = 127,
    ID_PASTE_URL = 129,
    ID_PASTE_URL_AND_GO = 131,
    ID_BROWSER_REFRESH = 134,
    ID_BROWSER_STOP = 136,
    ID_FAVORITES = 138,
    ID_EDIT_VIGILET = 340,
    ID_RELOAD_VIGILETS = 342,
    ID_SELECT_ALL = 357,
    ID_UNSELECT_ALL = 358,
    ID_FILTER_TODAY = 368,
    ID_FILTER_DISABLED = 375,
    ID_NEW_FROM_URL = 317,
    ID_CLEAR_FILTERS = 449,
    ID_BROWSER_FORWARD = 450,
    ID_BROWSER_BACK = 451,
    ID_SETTINGS = 456,
    ID_WEB_TASK_CONSTRUCTOR = 550,
    ID_VISIT_SITE = 511,
    ID_CONTACT_PAGE = 512,
    ID_ONLINE_HELP = 517,
    ID_CLEAR_HISTORY = 32776,
    ID_SHOW_HIDE = 32780,
    ID_EXIT = 32781,
    ID_SHOW_ARCHIVE = 32806,
    ID_TOGGLE_VIGILET = 32810,
    ID_VIEW_SNAPSHOTS = 32851,
    ID_HISTORY_FIRST = 40000,
    ID_HISTORY_LAST = 41999,
    ID_FAVORITE_FIRST = 50000,
    ID_FAVORITE_LAST = 51999,
};

// Which update handler decides a command's enabled and check state.
enum class Update {
    None,        // no update handler (left as it is)
    Always,      // enabled
    Selection,   // a row of the vigilet list is selected
    Run,         // Run: the focused vigilet neither runs nor is disabled
    Stop,        // Stop: the focused vigilet runs
    ListFilter,  // enabled; checked for the current filter command
    NewFromUrl,  // the browser view exists and the current view's address box has text
    Own,         // an update handler of its own, registered by the part that handles the command
};

struct CCommandDef {
    int id;
    Update update;
};
// Every command of the main window, in the order of the table.
const std::vector<CCommandDef>& CommandTable();
// The command with this id; null when there is none (history and favourite ids included).
const CCommandDef* FindCommand(int id);
// The status-bar prompt: the command string up to its line break.
CString CommandPrompt(int id);
// The tooltip: the command string after its line break; empty without one.
CString CommandTooltip(int id);

// Ribbon.
enum class ElementKind { Button, Hybrid, Dropdown, Link, Separator };
struct CRibbonElementDef {
    int id;
    unsigned label;  // string id of the label
    int smallImage;  // index in the category's small pictures; -1 none
    int largeImage;  // index in the category's large pictures; -1 none
    ElementKind kind = ElementKind::Button;
};
struct CRibbonPanelDef {
    unsigned label;
    std::vector<CRibbonElementDef> elements;
};
struct CRibbonCategoryDef {
    unsigned label;
    int view;         // the main view the category shows
    int smallImages;  // picture strips (resource ids)
    int largeImages;
    std::vector<CRibbonPanelDef> panels;
};
// The categories in their order; "Web page snapshots" only with the archive module, "Web
// browser" only with the web module. The hidden category has no page.
std::vector<CRibbonCategoryDef> RibbonCategories(bool webModule, bool archiveModule);
// The commands of the hidden category: reached from the menus and keys only.
const std::vector<int>& HiddenCategoryCommands();
// The application button's menu (its pictures are in the strips 477 and 478).
const std::vector<CRibbonElementDef>& ApplicationMenu();
inline constexpr int kApplicationSmallImages = 477;
inline constexpr int kApplicationLargeImages = 478;
inline constexpr unsigned kApplicationButtonLabel = 260;  // "File"
// The quick-access bar, in order.
const std::vector<int>& QuickAccessCommands();
// The two buttons right of the tabs: "Views" (menu 208) and "Style" (menu 200).
inline constexpr unsigned kViewsLabel = 290;
inline constexpr unsigned kStyleLabel = 286;
inline constexpr unsigned kStyleTooltip = 287;
inline constexpr unsigned kStyleDescription = 288;

// The small and large picture of a command: the first element that shows it (the application
// menu, then the categories in order). False when no element has one.
struct CPictureRef {
    int smallStrip = 0, smallIndex = -1;
    int largeStrip = 0, largeIndex = -1;
};
bool PictureOfCommand(int id, CPictureRef& picture);
// The kind of a command's ribbon element (the first that shows it); Button when none does.
ElementKind RibbonElementKind(int id);

// Menus: 200 "Style", 203 the vigilet list's rows, 204 the notification-area icon, 206 the
// snapshot archive pane's caption button, 208 "Views". An id of 0 is a separator.
struct CMenuItemDef {
    int id;
    const char16_t* text;
};
const std::vector<CMenuItemDef>& MenuDef(int menuId);

// Accelerator tables: 454 the vigilet list, 455 the web browser, 456 the archived pages.
enum AccelFlags : int { ACCEL_NONE = 0, ACCEL_ALT = 1, ACCEL_CTRL = 2, ACCEL_SHIFT = 4 };
enum AccelKey : int { KEY_DELETE = 127, KEY_RETURN = 13, KEY_LEFT = 314, KEY_RIGHT = 316, KEY_F5 = 344 };
struct CAccelDef {
    int flags;
    int key;  // an upper-case letter, a digit or one of AccelKey (the toolkit's key codes)
    int id;
};
const std::vector<CAccelDef>& AcceleratorTable(int tableId);
// The table of a main view: 454, 455, 0 (system page: none), 456.
int AcceleratorTableOfView(int view);
// The key of a command in a table: its first entry there; null when the table has none for it.
const CAccelDef* AcceleratorOf(int tableId, int id);

// The toolkit takes menu and button ids below 0x7FFF only: command ids above that travel under
// an id of their own (32768-33767 as 10000-10999, 40000-41999 as 20000-21999, 50000-51999 as
// 22000-23999, 57344-58367 as 11000-12023, 61440-61951 as 12100-12611); the others as they are.
int WxIdOf(int command);
int CommandOfWxId(int wxId);

// The text a menu shows for a label: "&" doubled, long labels shortened in the middle.
inline constexpr int kMaxMenuLabel = 64;
CString MenuLabel(const CString& raw);

}  // namespace mq::shell
