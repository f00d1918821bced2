// What the web constructor decides without a display: the picked items and their counter, the
// address they belong to, the state of the visual tab, whether a navigation keeps, asks about or
// drops the items, what an edit of an item does, the list's cell texts and its total, stable
// sort, the information shown for an element, the address box's width, the toolbar's states and
// which messages of the picking script count. The dialog and its panes get the model by pointer.
#pragma once

#include "CString.h"
#include "MonitoringItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mq::vigilets {

// Control ids of the two page views; the toolbar acts only on the original page view.
inline constexpr int kOriginalPageViewId = 5;
inline constexpr int kVisualViewId = 6;
// The navigation commands of the constructor's toolbar.
inline constexpr int kCmdBack = 32883, kCmdForward = 32884, kCmdAddress = 32885, kCmdGo = 32886, kCmdStop = 32887,
                     kCmdRefresh = 32888;
// The list's commands.
inline constexpr int kCmdChangeElement = 32889, kCmdRemoveElement = 32890;
// Column title ids of the picked-elements list.
inline constexpr int kColName = 144, kColId = 433, kColType = 14, kColUniqueId = 23, kColClass = 31, kColNameAttr = 32,
                     kColIdAttr = 33, kColTagCount = 34;
// The longest source the information tab shows (characters); a longer one is cut and ends "…".
inline constexpr int kMaxShownSource = 65536;

// What a navigation of the original page view does to the picked items.
enum class EGuard {
    Go,    // the items stay
    Ask,   // the user is asked first (message 545); Yes drops them
    Drop,  // the items go without a question
};

// The visual tab's state.
struct CVisualTabState {
    bool loaded = false;      // the processed copy of `loadedAddress` is in the visual view
    CString loadedAddress;    // the address downloaded for the visual view
    bool failed = false;      // the last download failed (cleared once message 546 is shown)
    CString failure;          // why it failed; empty when it did not say
    bool underWay = false;    // a download runs for `requestAddress`
    CString requestAddress;   // the address of the download under way
    uint32_t generation = 0;  // raised by every new download and every drop
};

// One message of the picking script, checked.
struct CPickMessage {
    enum class EKind { Hover, Leave, Click, Ready } kind = EKind::Leave;
    uint32_t load = 0;         // the load the message comes from
    CPageElementInfo element;  // Hover and Click
    CString source;            // Hover: the markup as downloaded (cut to kMaxShownSource)
    int count = 0;             // Ready: the number of elements indexed
};

// The record the information tab is filled with.
struct CElementInfoRecord {
    CString uniqueId, classAttr, idAttr, nameAttr, source;
};

class CTaskConstructorModel {
public:
    // ---- items
    // The start address and the caller's MonitoringItems text (may be empty).
    void SetPage(const CString& startAddress, const CString& itemsText);
    // Reads `text` into the items, numbered 1 to n; an unreadable text leaves no items.
    bool LoadItems(const CString& text);
    CString WriteItemsXml() const;
    // The address the items belong to: the start address for items given with SetPage (and
    // while there are none), the loaded address for items picked on the page.
    CString GetItemsAddress() const;
    const CString& GetStartAddress() const { return m_strStartAddress; }
    // The first item (in order) with a sub-item whose uniqueid equals `mql` ignoring case.
    // False for an empty marker or none found; the outputs are then untouched.
    bool FindItemByMarker(const CString& mql, CMonitoringItem* item, int* itemIndex, int* subItemIndex) const;
    std::vector<CMonitoringItem>& Items() { return m_Items; }
    const std::vector<CMonitoringItem>& Items() const { return m_Items; }
    int32_t& Counter() { return m_nCounter; }
    int32_t GetCounter() const { return m_nCounter; }

    // ---- the visual tab
    CVisualTabState& Tab() { return m_Tab; }
    const CVisualTabState& Tab() const { return m_Tab; }
    // What a navigation of the original page view to `address` does to the items.
    EGuard GuardNavigation(const CString& address) const;
    // The items go: none left, counter 0, nothing loaded, any download under way forgotten.
    void DropItems();
    // A download for `address` is to start: false when one for the same address runs already or
    // the page is loaded; otherwise the generation the download carries.
    std::optional<uint32_t> BeginDownload(const CString& address);
    // A download's answer: true when it is the current request's (the others are dropped).
    // `reason` tells why a failed one failed.
    bool EndDownload(uint32_t generation, const CString& address, bool succeeded, const CString& reason = CString());
    // Any download under way is forgotten (its answer will be dropped).
    void CancelDownload();

    // ---- edits
    // A new item on the counter (raised by one).
    CMonitoringItem NewItem();
    // The outcome of the page-part editor for `edited`: with `accepted` and an element still on
    // the page a new item gets the element as its sub-item and is appended, an existing one
    // replaces the item that holds the element; otherwise a new item's number goes back. True
    // when the items changed.
    bool ApplyEdit(bool isNew, bool accepted, const CMonitoringItem& edited, const CPageElementInfo* element);
    // Removes the item at `row`; false when there is none.
    bool RemoveItem(int row);

    // ---- the list
    CString GetItemText(int row, int columnTextId);
    COLORREF GetRowColor(int row, COLORREF fallback) const;
    static int GetColumnKind(int columnTextId) {
        return columnTextId == kColTagCount || columnTextId == kColId ? 2 : 0;
    }
    // < 0, 0, > 0 for `a` before, equal to, after `b` by the column, ascending.
    static int CompareItems(const CMonitoringItem& a, const CMonitoringItem& b, int columnTextId);
    // Sorts by the column (and stores it for the whole run of the program).
    void SortItems(int columnTextId, bool ascending);
    // Sorts again by the stored column; nothing before any sort.
    void ReSort();
    static int StoredSortColumn();
    static bool StoredSortAscending();
    static void ResetStoredSort();

    // ---- the information tab and markup
    // `mql="..."` markers removed (case-sensitive); with no closing quote the rest stays.
    static CString RemoveMarkers(const CString& html);
    static CElementInfoRecord MakeInfoRecord(const CPageElementInfo& element, const CString& source);
    // A source cut to kMaxShownSource characters, ending with "…" when it was longer.
    static CString CutSource(const CString& source);

    // ---- bars and commands
    // The address box's width: client − 6 × button − 2 × frame − 15, never below `minimum`.
    static int AddressBoxWidth(int clientWidth, int buttonWidth, int frameHeight, int minimum = 80);
    // The toolbar's navigation commands are enabled only while the original page is active.
    static bool NavigationEnabled(int activeViewId) { return activeViewId == kOriginalPageViewId; }
    // The change and remove commands need at least one item.
    bool ElementCommandsEnabled() const { return !m_Items.empty(); }

    // ---- the picking script's messages
    // The message, or none for anything but one of the script's kinds with bounded fields.
    static std::optional<CPickMessage> ParseMessage(const std::string& json);
    // Longest accepted texts.
    static constexpr size_t kMaxMarker = 64, kMaxTag = 64, kMaxAttribute = 32768, kMaxMarkup = 4u * 1024u * 1024u,
                            kMaxHoverSource = 4u * kMaxShownSource + 8;

private:
    std::vector<CMonitoringItem> m_Items;
    int32_t m_nCounter = 0;
    CString m_strStartAddress;
    bool m_bItemsFromPage = false;  // the items were picked on the loaded page
    CVisualTabState m_Tab;
};

// Two addresses are the same page when they are equal ignoring case.
bool SameAddress(const CString& a, const CString& b);

}  // namespace mq::vigilets
