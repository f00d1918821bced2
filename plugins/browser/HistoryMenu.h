// The built-in browser's history: the visited addresses, newest first, kept in
// "web_browser_history.xml" in the data folder. QLMain reaches this part of the Tervane plug-in
// object and calls it through its table of virtual operations, so the order of the six virtual
// operations below is part of the interface between QLMain and Tervane.
//
// All operations run on QLMain's user-interface thread; the history has no lock.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "DateTime.h"
#include "Handles.h"
#include "Types.h"

#include <cstdint>
#include <string>
#include <vector>

// One visited address. The texts are UTF-8.
struct CHistoryItem {
    std::string m_strUrl;
    std::string m_strName;  // the address, as it was added
    std::string m_strDate;  // local time, "%.2i/%.2i/%.4i %.2i:%.2i:%.2i:%.2i" (month first, milliseconds last)
    SYSTEMTIME m_Time;      // the same local time
    uint64_t m_nStamp = 0;  // the same time as 100-ns intervals since 1601; the sort key (0 for an unreadable date)
};

class CHistoryMenu : public CCommonFunctions {
public:
    // The history file's name in the data folder.
    static constexpr const char16_t* kFileName = u"web_browser_history.xml";

    CHistoryMenu() = default;
    ~CHistoryMenu() = default;  // not virtual: the part is never deleted through a base pointer

    // Adds the address, or renews the item whose address equals it ignoring case (its text and
    // time are replaced); the item then stands first. Always true.
    virtual bool AddItem(const CString& url);
    // Inserts the items, newest first, into both menus at firstPosition + i with the command id
    // firstId + i (at most lastId - firstId + 1 items). Each entry's text and data are the raw
    // address. A null menu changes nothing. Returns `menu`.
    virtual CMenuModel* BuildMenu(CMenuModel* menu, CMenuModel* secondMenu, UINT firstId, UINT lastId,
                                  int firstPosition);
    virtual int GetCount();
    // Appends the items of the file and sorts. False, with the list unchanged, for a file that is
    // missing, unreadable, not XML, or without items.
    virtual bool Load(const CString& path);
    // Writes the file (replacing it whole) unless the number of items equals the number last
    // loaded; true when nothing had to be written or the write succeeded.
    virtual bool Save(const CString& path);
    // Empties the list and deletes the file. A file that cannot be deleted is rewritten in place
    // as an empty history. Never throws.
    virtual void Clear(const CString& path);

    const std::vector<CHistoryItem>& GetItems() const { return m_Items; }
    // The date text of a time.
    static std::string FormatDate(const SYSTEMTIME& time);
    // True when `a` comes before `b`: a later stamp first.
    static bool CompareByDate(const CHistoryItem& a, const CHistoryItem& b) { return a.m_nStamp > b.m_nStamp; }

protected:
    void Sort();

    std::vector<CHistoryItem> m_Items;  // newest first
    int m_nSavedCount = 0;              // number of items at the last Load; 0 after a change
};
