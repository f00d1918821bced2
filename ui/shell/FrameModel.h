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
// The keys that put the keyboard in the current view's address box, as in a browser: Ctrl+L,
// Alt+D and F6 with no other modifier. `key` is the toolkit's key code (an upper-case letter or
// kKeyF6), `ctrl` and `alt` whether those alone are held, `other` whether any other modifier is.
inline constexpr int kKeyF6 = 345;
bool IsAddressBoxKey(int key, bool ctrl, bool alt, bool other);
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
