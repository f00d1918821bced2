// What goes with each main view when the ribbon's category changes, apart from any window: the
// address toolbars, the information pane's template, the keyboard accelerators and the training
// tips; and the system page's texts. The frame (MainFrameBrowser.cpp) carries them out. No
// display needed.
#pragma once

#include "CString.h"
#include "PluginBase.h"

#include <vector>

namespace mq::shell {

// The information pane's templates.
inline constexpr int kInfoTemplateNone = 459;     // "No information"
inline constexpr int kInfoTemplateName = 458;     // a record with a name only
inline constexpr int kInfoTemplateVigilet = 461;  // a vigilet of the list
inline constexpr int kInfoTemplateUrl = 462;      // a record with a web address

// Where a training tip points: a corner of a window plus an offset.
enum class ETipAnchor { Ribbon, ListView, ArchivePane };
struct CTipDef {
    int titleId;
    int textId;
    ETipAnchor anchor;
    int dx, dy;
};
// The tip of every category change: "Navigate with tab view".
CTipDef CommonCategoryTip();

// What the information pane is given for a view: the name and web address of the view's own
// information record.
struct CInfoState {
    bool hasName = false;
    bool hasUrl = false;
};

// What a switch to a view sets up.
struct CCategorySetup {
    bool webToolbar = false;
    bool archiveToolbar = false;
    int infoTemplate = kInfoTemplateNone;
    bool infoWithRecord = false;  // the template is filled with the view's record
    int accelTable = 0;           // 0: none
    std::vector<CTipDef> tips;    // added after the layout, in order
};
// The setup for main view `view` (0 list, 1 browser, 2 system page, 3 archived pages) with its
// record's state; a view outside 0-3 gets no toolbar, no table and no tip.
CCategorySetup CategorySetup(int view, const CInfoState& info);

// Tips show unless the program is still starting or the main window is hidden.
inline bool AreTipsShown(bool startingUp, bool windowHidden) { return !startingUp && !windowHidden; }

// The system page's texts.
inline constexpr const char16_t* kProductName = u"MY QUORREL";
inline constexpr const char16_t* kProductVersion = u"1.0";
inline constexpr const char16_t* kReleaseDate = u"11/11/2010";
// The module list: a line feed, then per registered module, in ascending code, its name as
// "config.xml" gives it and its library's file version ("???" without one).
CString BuildModuleList(const CModuleMap& modules);

}  // namespace mq::shell
