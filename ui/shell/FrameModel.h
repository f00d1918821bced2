// The main window's decisions that need no display: which status texts it shows, which address
// box belongs to a view, the keys that reach it and how wide the boxes are, and the ribbon's
// pages with their views.
#pragma once

#include "CString.h"

#include <vector>

namespace mq::shell {

// Command ids of the two address boxes.
inline constexpr int kWebAddressCombo = 32862;
inline constexpr int kArchiveAddressCombo = 32880;
// The narrowest an address box gets.
inline constexpr int kMinComboWidth = 60;

// False for texts the status bar ignores: page-internal addresses and script links.
bool IsStatusTextShown(const CString& text);
// The command id of the address box of view `viewIndex` (-1: of the view `currentView`); 0 for
// a view without one.
int AddressComboOf(int viewIndex, int currentView);
// The keys that put the keyboard in an address box, as in a browser: Ctrl+L, Alt+D and F6 with no
// other modifier. `key` is the toolkit's key code (a letter in either case, or kKeyF6), `ctrl` and
// `alt` whether those alone are held, `other` whether any other modifier is.
inline constexpr int kKeyF6 = 345;
bool IsAddressBoxKey(int key, bool ctrl, bool alt, bool other);
// The view whose address box those keys open with `currentView` shown: the view's own box, or the
// browser's (view 1) from a view without one, when there is a browser; -1 when none.
int AddressBoxViewFor(int currentView, bool hasBrowser);
// Where Tab or Shift+Tab in the browser's address box takes the keyboard: back into the page, the
// box and the page being the two stops of the view (the keyboard leaving the page by Tab, at its
// last stop, or by Shift+Tab, at its first, goes to the box). `handedBack`: the press is the one
// that took the keyboard out of the page, which the page hands back to the window once it has
// done so; it stays in the box. Anything else, and Tab with Ctrl or Alt held, is left to the
// toolkit. `key` is the toolkit's key code (kKeyTab for Tab).
inline constexpr int kKeyTab = 9;
enum class EBrowserTabStop { None, Page, Stay };
EBrowserTabStop BrowserTabStop(int key, bool ctrlOrAlt, bool inBox, bool handedBack);
// The address box's width for a frame `frameWidth` wide: what six buttons and the borders leave,
// never less than kMinComboWidth.
int AddressComboWidth(int frameWidth, int buttonWidth, int borderHeight);

// One ribbon page: its label and the main view it shows.
struct CRibbonPage {
    CString label;
    int view;
};
// The pages in their order; the snapshot page only with the archive module (4), the browser page
// only with the web module (1).
std::vector<CRibbonPage> RibbonPages(bool webModule, bool archiveModule);
// The page that shows `view`; the first page when none does.
int PageOfView(const std::vector<CRibbonPage>& pages, int view);

}  // namespace mq::shell
