// Monitored page elements: the items a user picks in the web constructor, each with the page
// elements (sub-items) it watches, and the MonitoringItems document that stores them in a
// task item's parameter.
#pragma once

#include "CommonFunctions.h"

#include <cstdint>
#include <list>

// One page element as the window layer reads it from the HTML engine.
struct CPageElementInfo {
    CString m_strId;         // the "id" attribute
    CString m_strClassName;  // the class ("className")
    CString m_strMql;        // the "mql" attribute: the element id the page processor gave it
    CString m_strName;       // the "name" attribute
    CString m_strTagName;
    CString m_strOuterHtml;
};

// How an item finds its elements again.
enum MonitoringType : int32_t {
    MT_UNKNOWN = -1,
    MT_BY_UNIQUE_ID = 0,
    MT_BY_NAME = 1,
    MT_BY_ID = 2,
    MT_BY_CLASS = 3,
};

struct CMonitoringSubItem {
    CString m_strUniqueId;  // the element's "mql" attribute
    CString m_strIdAttr;
    CString m_strClassAttr;
    CString m_strNameAttr;
    int32_t m_nUniqueId = 0;  // the unique id read as a decimal number ("1-1-2" gives 1)
    CString m_strTagName;
    CString m_strOuterHtml;  // held in memory only, never written

    void Set(const CString& uniqueId, const CString& idAttr, const CString& classAttr, const CString& nameAttr,
             const CString& tagName);
};

class CMonitoringItem {
public:
    CMonitoringItem() = default;

    void Reset();
    // A new item: the counter is raised by one and gives the id; palette colours; "Item %.3i"; type 0.
    bool InitNew(int32_t& counter);
    // An item read from a document: the id comes from the counter (raised by one), not from `id`.
    bool InitFromXml(int32_t& counter, const CString& id, const CString& name, const CString& typeText,
                     const CString& background, const CString& border);
    // Background by (id - 1) mod 12 from the palette (unchanged for an id below 1); border #c0c0c0.
    void SetPaletteColors(int32_t id);
    static CString FormatNumber(int32_t number);
    // False for no element; otherwise appends a sub-item made from the element.
    bool AddSubItem(const CPageElementInfo* element);
    // The item's text in the MonitoringItems document.
    CString WriteXml() const;

    // The type texts of the string table; an unknown text gives -1, ignoring ASCII case.
    static CString TypeToText(int32_t type);
    static int32_t TypeFromText(const CString& text);

    int32_t m_nId = -1;
    CString m_strName;
    int32_t m_nType = 0;
    COLORREF m_clrBackground = 0;
    COLORREF m_clrBorder = 0;
    std::list<CMonitoringSubItem> m_SubItems;
    CString m_strId;            // "%.3i" of the id
    CString m_strType;          // the type's text, as written
    CString m_strSubItemCount;  // "%.3i" of the number of sub-items, set by the reader
};

using CMonitoringItemList = std::list<CMonitoringItem>;

// The MonitoringItems document of a list of items, exactly as stored: with items an XML
// declaration, the root and every item with CR LF line ends and no line end after the root's
// end tag; without items "<MonitoringItems />".
CString WriteMonitoringItems(const CMonitoringItemList& items);

// Reads a MonitoringItems document from memory. When it parses, `items` is replaced and the
// counter restarts, so the items are numbered 1 to n in document order; otherwise (an empty,
// broken or too deeply nested text) both stay as they were and the result is false.
bool ParseMonitoringItems(const CString& text, CMonitoringItemList& items, int32_t& counter);
