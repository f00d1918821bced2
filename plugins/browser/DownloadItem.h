// What a "Download web page" item's definition says before anything is downloaded: its monitored
// page elements and the file names of its results.
//
// Result file names are one clean path component of at most kMaxFileNameBytes bytes (the
// archive appends ".original.html" to the name without its extension), and unique, ignoring
// case, across every Download web page item of the vigilet. A name that another result of the
// vigilet already has gets " (2)", " (3)" ...: the results are numbered in the order of the
// definitions (items in vigilet order, each item's page first, then its elements in order and
// each element's sub-items in order), never in the order in which results are found. So a
// sub-item that is missing from the page renames no other result, and later runs still match
// each result by its name.
#pragma once

#include "CString.h"
#include "MonitoringItem.h"
#include "TaskData.h"

#include <cstddef>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

namespace tervane {

// The longest result file name, in UTF-8 bytes.
inline constexpr size_t kMaxFileNameBytes = 240;
// The extension of every result file.
inline constexpr const char16_t* kResultExtension = u".html";

// The monitored elements the item asks for: read from the "Page elements" parameter when the
// "Use page elements for this page" parameter says so. False when the item uses none, or its
// text holds no element.
bool ReadPageElements(const CTaskData& item, CMonitoringItemList& elements);

// The page's name with every "." and every character a file name cannot hold turned into "-".
CString MakeBaseName(const CString& name);
// The stem of an element's results: base name, " - ", the element's name with every character a
// file name cannot hold turned into "_".
CString MakeElementStem(const CString& baseName, const CString& elementName);

// Whether a response is a web page the task keeps. `contentType` is the media type the server
// gave it (lower case, without parameters; empty when it gave none): HTML, XHTML and any text/*
// are pages. Without a type, `body` decides: it is a page when, after a UTF-8 byte-order mark and
// blanks, it starts like markup ("<" and a letter, "!" or "?").
bool IsWebPage(std::string_view contentType, std::string_view body);
// Why the response of `url` is not kept: "<address> is not a web page (<type>)", the type
// reading "no content type" when the server gave none.
CString NotAWebPageText(const CString& url, std::string_view contentType);

class CResultNamePlan {
public:
    // Plans the names of every Download web page item of the map (each top-level item in the
    // map's order, then its children). Items without a name are left out.
    void Build(const CTaskDataMap& items);

    // The file name of the item's page result; empty for an item that was not planned.
    CString PageName(const CTaskData* item) const;
    // The file name of the result of sub-item `subItem` of element `element` (both counted
    // from 0 in the definition's order); empty when not planned.
    CString ElementName(const CTaskData* item, int element, int subItem) const;

private:
    using Key = std::tuple<const CTaskData*, int, int>;  // element -1: the page
    void Plan(const CTaskData& item);
    CString Assign(const CString& stem);

    std::map<Key, CString> m_Names;
    std::set<CString> m_Taken;            // lower-case file names given so far
    std::map<CString, int> m_NextNumber;  // lower-case stem -> the number to try next
};

}  // namespace tervane
