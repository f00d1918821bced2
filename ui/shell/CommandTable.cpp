/*
 * Defines the main window's commands, ribbon, menus and accelerator tables as data, together with
 * lookups over that data. Most tables are function-local statics that are built on first call and
 * returned by reference, while RibbonCategories builds a new list on every call. The prompt and
 * the tooltip split one registered string at its first line break. The picture and element-kind
 * lookups build the categories with both modules present, so they still answer for commands whose
 * category is absent. WxIdOf and CommandOfWxId map ids both ways through one range table.
 */
#include "CommandTable.h"

#include "ResStrings.h"

#include <algorithm>

namespace mq::shell {

namespace {

// Command strings (prompt, line break, tooltip) and the ribbon's labels.
const ResStringEntry kStrings[] = {
    // commands
    {107, u"Add new vigilet\nNew"},
    {340, u"Change vigilet properties\nChange"},
    {108, u"Duplicate vigilet\nDuplicate"},
    {109, u"Remove vigilet\nRemove"},
    {112, u"Run selected vigilets\nRun"},
    {116, u"Stop selected vigilets\nStop"},
    {118, u"Stop all vigilets\nStop all"},
    {357, u"Select all vigilets on vigilet list\nSelect all"},
    {358, u"Unselect all vigilets on vigilet list\nUnselect all"},
    {32810, u"Disable/Enable selected vigilet\nDisable/Enable vigilet"},
    {32851, u"View vigilet snapshots\nView vigilet snapshots"},
    {342, u"Reload vigilet from hard disk and refresh it\nRefresh"},
    {368, u"Show on vigilet list today vigilets only\nToday vigilets"},
    {369, u"Show on vigilet list weekly vigilets only\nWeekly vigilets"},
    {370, u"Show on vigilet list monthly vigilets only\nMonthly vigilets"},
    {371, u"Show on vigilet list yesterday vigilets only\nYesterday vigilets"},
    {372, u"Show on vigilet list tomorrow vigilets only\nTomorrow vigilets"},
    {373, u"Show on vigilet list running vigilets only\nRunning vigilets"},
    {375, u"Show on vigilet list disabled vigilets only\nDisabled vigilets"},
    {449, u"Show all vigilet list items\nClear filters"},
    {456, u"Open Settings dialog.\nSettings"},
    {317, u"Create new vigilet using the current web url\nNew"},
    {550, u"Create new vigilet using Web task constructor\nWeb task constructor"},
    {451, u"Go to back\nBack"},
    {450, u"Go to forward\nForward"},
    {127, u"Go to web url\nGo"},
    {125, u"Url:"},
    {129, u"Paste url from clipboard\nPaste url"},
    {131, u"Paste url from clipboard and go\nPaste url and go"},
    {138, u"Favorites\nFavorites"},
    {32776, u"Clear History...\nClear History"},
    {136, u"Stop\nStop"},
    {134, u"Refresh\nRefresh"},
    {484, u"Previous snapshot\nPrevious"},
    {485, u"Next snapshot\nNext"},
    {491, u"Refresh snapshots archive\nRefresh"},
    {61448, u"Open current Web page in Web Browser\nBrowse url"},
    {223, u"Grouping snapshots by date\nGroup by Date"},
    {475, u"Grouping snapshots by Web adress\nGroup by Web adress"},
    {222, u"Grouping snapshots by name of vigilet\nGroup by Vigilet Name"},
    {470, u"Sort snapshots down\nSort down"},
    {472, u"Sort snapshots up\nSort up"},
    {489, u"Go to back\nBack"},
    {490, u"Go to forward\nForward"},
    {593, u"Stop\nStop"},
    {592, u"Refresh\nRefresh"},
    {458, u"Save selected item to html file\nSave"},
    {460, u"Remove selected snapshots\nRemove"},
    {466, u"Show/hide snapshots archive\nSnapshots archive"},
    {468, u"Show/hide Information panel\nInformation"},
    {503, u"Show second line for snapshots\nMultiline items"},
    {504, u"Show/Hide \"Short text\" column\nShow \"Short text\" column"},
    {505, u"Show/Hide \"Date\" column\nShow \"Date\" column"},
    {506, u"Show/Hide \"Id\" column\nShow \"Id\" column"},
    {221, u"Show or hide the caption bar\nToggle Caption Bar"},
    {508, u"Visit the application blog: news, tips and articles about application.\nThe application blog"},
    {517, u"Show online help in our site.\nOnline help"},
    {520, u"Get newest updates from our site!"},
    {511, u"Visit site"},
    {512, u"Send bugreport"},
    {510, u"Send e-mail message to developers.\nSend e-mail"},
    {513, u"Vigilet templates download"},
    {32781, u"Close the application\nExit"},
    {32780, u"Show or hide the main window\nShow/Hide"},
    {32806, u"Show Web page snapshots archive\nWeb page snapshots archive"},
    // labels
    {260, u"File"},
    {262, u"New"},
    {103, u"Settings"},
    {514, u"Close"},
    {274, u"Vigilets"},
    {105, u"Vigilet actions"},
    {341, u"Change"},
    {278, u"Duplicate"},
    {110, u"Remove"},
    {111, u"Run"},
    {114, u"Stop"},
    {120, u"Stop all"},
    {121, u"Select"},
    {279, u"Select all"},
    {359, u"Unselect all"},
    {104, u"Web page snapshots"},
    {454, u"Snapshots archive actions"},
    {487, u"Previous"},
    {486, u"Next"},
    {133, u"Refresh"},
    {61449, u"Browse url"},
    {343, u"Sort and filters"},
    {216, u"Group by Date"},
    {474, u"Group by Web adress"},
    {215, u"Group by Name"},
    {469, u"Sort down"},
    {471, u"Sort up"},
    {590, u"Snapshots view navigation"},
    {374, u"Back"},
    {61447, u"Forward"},
    {101, u"Web browser"},
    {552, u"Web task constructor"},
    {124, u"Web actions"},
    {126, u"Go!"},
    {276, u"Paste"},
    {130, u"Paste and go"},
    {137, u"Favorites"},
    {482, u"System"},
    {106, u"Options"},
    {476, u"Online resources"},
    {507, u"The application blog"},
    {516, u"Online help"},
    {591, u"Check updates"},
    {509, u"Send e-mail"},
    {290, u"Views"},
    {286, u"Style"},
    {287, u"Modify Visual Style"},
    {288, u"Choose one of the Office 2007 themes"},
};
// The registrar is built at namespace scope, so it hands kStrings over during static
// initialization of this file.
const mq::CResStringRegistrar kRegistrar(kStrings);

using K = ElementKind;
// A separator has id 0, label 0 and no pictures; PictureOfCommand and RibbonElementKind skip it by
// its kind.
constexpr CRibbonElementDef kSeparator{0, 0, -1, -1, K::Separator};

}  // namespace

// Built once on first call; C++ makes that initialization thread-safe, and the reference stays
// valid for the rest of the program.
const std::vector<CCommandDef>& CommandTable() {
    using U = Update;
    static const std::vector<CCommandDef> table = {
        {107, U::Always},      {340, U::Selection},  {108, U::Selection},  {109, U::Selection},  {112, U::Run},
        {116, U::Stop},        {118, U::Always},     {357, U::Always},     {358, U::Always},     {32810, U::Selection},
        {32851, U::Selection}, {342, U::Always},     {368, U::ListFilter}, {369, U::ListFilter}, {370, U::ListFilter},
        {371, U::ListFilter},  {372, U::ListFilter}, {373, U::ListFilter}, {375, U::ListFilter}, {449, U::Always},
        {456, U::Always},      {317, U::NewFromUrl}, {550, U::NewFromUrl}, {451, U::Own},        {450, U::Own},
        {127, U::Always},      {32862, U::Always},   {125, U::Always},     {129, U::Always},     {131, U::Always},
        {138, U::Always},      {32776, U::Always},   {136, U::Always},     {134, U::Always},     {484, U::Own},
        {485, U::Own},         {491, U::Always},     {61448, U::Own},      {223, U::Own},        {475, U::Own},
        {222, U::Own},         {470, U::Own},        {472, U::Own},        {489, U::Own},        {490, U::Own},
        {593, U::Always},      {592, U::Always},     {32880, U::Always},   {32881, U::Always},   {458, U::Own},
        {460, U::Own},         {466, U::Own},        {468, U::Own},        {503, U::Always},     {504, U::Always},
        {505, U::Always},      {506, U::Always},     {540, U::Own},        {541, U::Own},        {542, U::Own},
        {543, U::Own},         {544, U::Own},        {545, U::Own},        {546, U::Own},        {547, U::Own},
        {548, U::Own},         {549, U::Own},        {221, U::Own},        {508, U::Always},     {588, U::Always},
        {517, U::Always},      {520, U::Always},     {511, U::Always},     {512, U::Always},     {510, U::Always},
        {513, U::Always},      {57607, U::None},     {57608, U::None},     {57609, U::None},     {32781, U::Always},
        {32780, U::Always},    {32806, U::Always},
    };
    return table;
}

const CCommandDef* FindCommand(int id) {
    const std::vector<CCommandDef>& table = CommandTable();
    // This is a linear search that returns the first entry with the id. History ids 40000-41999
    // and favourite ids 50000-51999 have no entry, so they give null.
    const auto found = std::find_if(table.begin(), table.end(), [id](const CCommandDef& c) { return c.id == id; });
    // The pointer points into the static table, so callers may keep it.
    return found == table.end() ? nullptr : &*found;
}

CString CommandPrompt(int id) {
    const CString text = LoadResString(static_cast<unsigned>(id));
    // Example: string 107 "Add new vigilet\nNew" has its break at index 15, so the prompt is "Add
    // new vigilet".
    const int br = text.Find(u'\n');
    // A string without a break, such as 125 "Url:", is the prompt as a whole.
    return br < 0 ? text : text.Left(br);
}

CString CommandTooltip(int id) {
    const CString text = LoadResString(static_cast<unsigned>(id));
    const int br = text.Find(u'\n');
    // For 107 the tooltip is "New"; for 125 it is an empty string because there is no break.
    return br < 0 ? CString() : text.Mid(br + 1);
}

// Each category lists its label, view, small strip, large strip and panels; each element lists its
// id, label string, small and large picture index and an optional kind. The list is built anew on
// every call and returned by value, so callers own their copy.
std::vector<CRibbonCategoryDef> RibbonCategories(bool webModule, bool archiveModule) {
    std::vector<CRibbonCategoryDef> categories;
    // "Vigilets" always comes first and shows view 0, the vigilet list.
    categories.push_back({274,
                          0,
                          334,
                          333,
                          {{105,
                            {{107, 262, 1, 1},
                             {340, 341, 4, 2},
                             {108, 278, 3, -1},
                             {109, 110, 2, -1},
                             kSeparator,
                             {112, 111, 5, 3},
                             {116, 114, 8, -1},
                             {118, 120, 9, -1}}},
                           {121, {{357, 279, 16, -1}, {358, 359, 17, -1}}}}});
    // "Web page snapshots" shows view 3. It goes before the browser category, so tab order differs
    // from view order.
    if (archiveModule) {
        categories.push_back(
            {104,
             3,
             450,
             451,
             {{454, {{484, 487, 15, 3}, {485, 486, 16, 4}, kSeparator, {491, 133, 14, 8}, {61448, 61449, 13, 5}}},
              {343,
               {{223, 216, 8, -1},
                {475, 474, 7, -1},
                {222, 215, 7, -1},
                kSeparator,
                {470, 469, 5, -1},
                {472, 471, 6, -1}}},
              {590, {{489, 374, 11, 6}, {490, 61447, 12, 7}, kSeparator, {593, 114, 13, 9}, {592, 133, 14, 10}}}}});
    }
    // "Web browser" shows view 1. Its Go element (127) is a Hybrid and Favorites (138) a Dropdown,
    // the only elements of those kinds.
    if (webModule) {
        categories.push_back({101,
                              1,
                              231,
                              232,
                              {{105, {{317, 262, 6, 3}, {550, 552, 10, 7}}},
                               {124,
                                {{451, 374, 7, 4},
                                 {450, 61447, 8, 5},
                                 kSeparator,
                                 {127, 126, 0, 0, K::Hybrid},
                                 {129, 276, 1, -1},
                                 {131, 130, 2, -1},
                                 {138, 137, 5, -1, K::Dropdown},
                                 kSeparator,
                                 {136, 114, 4, 1},
                                 {134, 133, 3, 2}}}}});
    }
    // "System" always comes last and shows view 2. Its two links (511, 512) have no pictures (-1,
    // -1).
    categories.push_back({482,
                          2,
                          464,
                          463,
                          {{106, {{456, 103, 0, 0}}},
                           {476,
                            {{508, 507, 1, 1},
                             {517, 516, 4, 3},
                             kSeparator,
                             {520, 591, 5, -1},
                             {511, 511, -1, -1, K::Link},
                             {512, 512, -1, -1, K::Link},
                             kSeparator,
                             {510, 509, 2, 2}}}}});
    return categories;
}

const std::vector<int>& HiddenCategoryCommands() {
    // These commands have no ribbon element in any category; menus, keys and the tray reach them.
    static const std::vector<int> commands = {32781, 32806, 32780, 32810, 32851, 503};
    return commands;
}

const std::vector<CRibbonElementDef>& ApplicationMenu() {
    // These picture indices point into the strips kApplicationSmallImages and
    // kApplicationLargeImages, not into any category's strips.
    static const std::vector<CRibbonElementDef> menu = {{107, 262, 0, 0}, {456, 103, 2, 2}, {32781, 514, 3, 3}};
    return menu;
}

const std::vector<int>& QuickAccessCommands() {
    static const std::vector<int> commands = {118, 456, 517};
    return commands;
}

bool PictureOfCommand(int id, CPictureRef& picture) {
    // The application menu is searched first. So 107 gets strip 477 index 0 and strip 478 index 0,
    // not index 1 of the Vigilets strips 334 and 333, where it also appears.
    for (const CRibbonElementDef& element : ApplicationMenu()) {
        if (element.id == id) {
            picture = {kApplicationSmallImages, element.smallImage, kApplicationLargeImages, element.largeImage};
            return true;
        }
    }
    // Both modules are passed as present, so a command's picture is found even when its category
    // is not built.
    for (const CRibbonCategoryDef& category : RibbonCategories(true, true)) {
        for (const CRibbonPanelDef& panel : category.panels) {
            for (const CRibbonElementDef& element : panel.elements) {
                // Elements without a small picture are skipped. For example, link 511 matches
                // nothing else, so PictureOfCommand(511) returns false and leaves `picture` as it
                // was.
                if (element.id != id || element.kind == K::Separator || element.smallImage < 0) continue;
                picture = {category.smallImages, element.smallImage, category.largeImages, element.largeImage};
                return true;
            }
        }
    }
    return false;
}

ElementKind RibbonElementKind(int id) {
    // The first matching non-separator element decides. Example: 127 gives Hybrid, 138 Dropdown
    // and 511 Link, while commands found only in the application menu or the hidden list give
    // Button.
    for (const CRibbonCategoryDef& category : RibbonCategories(true, true)) {
        for (const CRibbonPanelDef& panel : category.panels) {
            for (const CRibbonElementDef& element : panel.elements) {
                if (element.id == id && element.kind != K::Separator) return element.kind;
            }
        }
    }
    return K::Button;
}

const std::vector<CMenuItemDef>& MenuDef(int menuId) {
    // The project's own colour schemes.
    static const std::vector<CMenuItemDef> style = {
        {545, u"Blue Style"},       {546, u"Black Style"},   {547, u"Silver Style"}, {548, u"Aqua Style"},
        {549, u"&Desktop Colours"}, {542, u"Classic Style"}, {540, u"Plain Style"}};
    static const std::vector<CMenuItemDef> views = {{468, u"Information panel"}, {466, u"Web page snapshots archive"}};
    static const std::vector<CMenuItemDef> rows = {{112, u"Run"},
                                                   {116, u"Stop"},
                                                   {0, nullptr},
                                                   {340, u"Change properties..."},
                                                   {32810, u"Disable/Enable vigilet"},
                                                   {109, u"Delete vigilet"},
                                                   {32851, u"View snapshots"}};
    static const std::vector<CMenuItemDef> tray = {{32780, u"Show/Hide"},
                                                   {0, nullptr},
                                                   {118, u"Stop all vigilets"},
                                                   {0, nullptr},
                                                   {107, u"New vigilet..."},
                                                   {32806, u"Web page snapshots..."},
                                                   {0, nullptr},
                                                   {32781, u"Exit"}};
    static const std::vector<CMenuItemDef> archivePane = {{503, u"Show/Hide second line"},
                                                          {0, nullptr},
                                                          {504, u"Show/Hide \"Short text\" column"},
                                                          {505, u"Show/Hide \"Date\" column"},
                                                          {506, u"Show/Hide \"Global task ID\" column"}};
    // Unknown menu ids get this empty static, which is never a dangling reference.
    static const std::vector<CMenuItemDef> none;
    switch (menuId) {
        case 200: return style;
        case 203: return rows;
        case 204: return tray;
        case 206: return archivePane;
        case 208: return views;
        default: return none;
    }
}

const std::vector<CAccelDef>& AcceleratorTable(int tableId) {
    // Flags may be combined by OR; for example, Ctrl+Shift+A (2|4) unselects all while Ctrl+A
    // selects all, so the flags tell apart keys with the same letter.
    static const std::vector<CAccelDef> list = {
        {ACCEL_CTRL, 'N', 107},        {ACCEL_CTRL, 'E', 340},    {ACCEL_CTRL, 'D', 108},
        {ACCEL_NONE, KEY_DELETE, 109}, {ACCEL_SHIFT, 'D', 32810}, {ACCEL_NONE, KEY_F5, 342},
        {ACCEL_CTRL, '1', 368},        {ACCEL_CTRL, '2', 369},    {ACCEL_CTRL, '3', 370},
        {ACCEL_CTRL, '4', 371},        {ACCEL_CTRL, '5', 372},    {ACCEL_CTRL, '6', 373},
        {ACCEL_CTRL, '7', 375},        {ACCEL_CTRL, 'A', 357},    {ACCEL_CTRL | ACCEL_SHIFT, 'A', 358},
        {ACCEL_SHIFT, 'R', 112},       {ACCEL_SHIFT, 'S', 116},   {ACCEL_CTRL | ACCEL_SHIFT, 'S', 118},
    };
    // F5 means refresh here (134) but reloads vigilets in the list table (342); each view's table
    // is in force on its own.
    static const std::vector<CAccelDef> browser = {{ACCEL_NONE, KEY_F5, 134}, {ACCEL_CTRL, 'N', 317}};
    static const std::vector<CAccelDef> archive = {{ACCEL_CTRL, KEY_RETURN, 61448},
                                                   {ACCEL_ALT, KEY_LEFT, 484},
                                                   {ACCEL_ALT, KEY_RIGHT, 485},
                                                   {ACCEL_NONE, KEY_DELETE, 460},
                                                   {ACCEL_CTRL, 'S', 458}};
    // Any table id other than 454, 455 and 456, including 0, gives this empty table.
    static const std::vector<CAccelDef> none;
    switch (tableId) {
        case 454: return list;
        case 455: return browser;
        case 456: return archive;
        default: return none;
    }
}

const CAccelDef* AcceleratorOf(int tableId, int id) {
    const std::vector<CAccelDef>& table = AcceleratorTable(tableId);
    const auto found =
        std::find_if(table.begin(), table.end(), [id](const CAccelDef& accel) { return accel.id == id; });
    return found == table.end() ? nullptr : &*found;
}

int AcceleratorTableOfView(int view) {
    // These cases agree with the views in RibbonCategories: 0 list, 1 browser, 3 archive. View 2
    // and any other view get 0, which CCategorySetup reads as no table.
    switch (view) {
        case 0: return 454;
        case 1: return 455;
        case 3: return 456;
        default: return 0;
    }
}

namespace {
// A range maps lastCommand - firstCommand + 1 command ids onto consecutive toolkit ids starting at
// firstWxId. The toolkit ranges 10000-10999, 11000-12023, 12100-12611, 20000-21999 and 22000-23999
// do not overlap, so each toolkit id maps back to one command.
struct CIdRange {
    int firstCommand, lastCommand, firstWxId;
};
constexpr CIdRange kIdRanges[] = {
    {32768, 33767, 10000}, {40000, 41999, 20000}, {50000, 51999, 22000}, {57344, 58367, 11000}, {61440, 61951, 12100},
};
}  // namespace

int WxIdOf(int command) {
    for (const CIdRange& range : kIdRanges) {
        // Example: 32781 gives 10000 + 32781 - 32768 = 10013, and 61448 gives 12100 + 8 = 12108.
        if (command >= range.firstCommand && command <= range.lastCommand)
            return range.firstWxId + command - range.firstCommand;
    }
    // Ids outside every range pass through unchanged; for example, 107 stays 107. For the round
    // trip to hold, such ids must not fall inside a toolkit range.
    return command;
}

int CommandOfWxId(int wxId) {
    for (const CIdRange& range : kIdRanges) {
        // This is the last toolkit id of the range. For the first range it is 10000 + 999 = 10999.
        const int last = range.firstWxId + range.lastCommand - range.firstCommand;
        // Example: 10013 gives 32768 + 13 = 32781, which reverses WxIdOf.
        if (wxId >= range.firstWxId && wxId <= last) return range.firstCommand + wxId - range.firstWxId;
    }
    return wxId;
}

CString MenuLabel(const CString& raw) {
    CString text(raw);
    if (text.GetLength() > kMaxMenuLabel) {
        // Example: a 70-character label keeps its first 30 and last 31 characters around "...",
        // making exactly 64.
        const int keep = (kMaxMenuLabel - 3) / 2;
        text = text.Left(keep) + u"..." + text.Right(kMaxMenuLabel - 3 - keep);
    }
    // The ampersands are doubled after shortening, so the cut never splits a doubled pair. A label
    // containing "&" can therefore end up longer than kMaxMenuLabel.
    text.Replace(u"&", u"&&");
    return text;
}

}  // namespace mq::shell
