/*
 * Pure decision functions for the main window, which hold no state: status text filtering, the
 * address box of a view and the keys that open it, Tab routing out of that box, the box width, and
 * the ribbon pages. AddressBoxViewFor builds on AddressComboOf, and PageOfView searches the vector
 * that RibbonPages returns.
 */
#include "FrameModel.h"

#include <algorithm>

namespace mq::shell {

bool IsStatusTextShown(const CString& text) {
    for (const char16_t* ignored : {u"res://", u"about:blank", u"javascript:void"}) {
        // The test is a substring match anywhere in the text, and it is case-sensitive for these
        // three.
        if (text.Find(ignored) >= 0) return false;
    }
    // Addresses of the program's own pages, in any letter case.
    CString lower(text);
    lower.MakeLower();
    return lower.Find(u"qlres:") < 0;
}

int AddressComboOf(int viewIndex, int currentView) {
    // AddressComboOf(-1, 3) uses view 3 and gives the archive box; views 0 and 2 have no box and
    // give 0.
    const int view = viewIndex == -1 ? currentView : viewIndex;
    if (view == 1) return kWebAddressCombo;
    if (view == 3) return kArchiveAddressCombo;
    return 0;
}

bool IsAddressBoxKey(int key, bool ctrl, bool alt, bool other) {
    // Ctrl and Alt held together, or any other modifier, rule out every key; F6 counts only when
    // pressed bare.
    if (other || (ctrl && alt)) return false;
    if (key == kKeyF6) return !ctrl && !alt;
    // Only the two letters in either case: a key code past them (F6 among them) is no letter.
    return (ctrl && (key == 'L' || key == 'l')) || (alt && (key == 'D' || key == 'd'));
}

int AddressBoxViewFor(int currentView, bool hasBrowser) {
    // From view 0, which has no box, this gives 1 when there is a browser and -1 when there is
    // none.
    if (AddressComboOf(-1, currentView) != 0) return currentView;
    return hasBrowser ? 1 : -1;
}

EBrowserTabStop BrowserTabStop(int key, bool ctrlOrAlt, bool inBox, bool handedBack) {
    if (key != kKeyTab || ctrlOrAlt || !inBox) return EBrowserTabStop::None;
    return handedBack ? EBrowserTabStop::Stay : EBrowserTabStop::Page;
}

int AddressComboWidth(int frameWidth, int buttonWidth, int borderHeight) {
    // For a frame of 800 with buttons of 24 and borders of 2, the width is 800-144-4 = 652; a
    // frame of 150 gives 2, which is raised to 60.
    return std::max(kMinComboWidth, frameWidth - 6 * buttonWidth - 2 * borderHeight);
}

std::vector<CRibbonPage> RibbonPages(bool webModule, bool archiveModule) {
    // Vigilets always comes first and System last; with both modules the order is Vigilets,
    // snapshots (3), browser (1), System (2).
    std::vector<CRibbonPage> pages = {{u"Vigilets", 0}};
    if (archiveModule) pages.push_back({u"Web page snapshots", 3});
    if (webModule) pages.push_back({u"Web browser", 1});
    pages.push_back({u"System", 2});
    return pages;
}

int PageOfView(const std::vector<CRibbonPage>& pages, int view) {
    for (size_t k = 0; k < pages.size(); ++k) {
        if (pages[k].view == view) return static_cast<int>(k);
    }
    return 0;
}

}  // namespace mq::shell
