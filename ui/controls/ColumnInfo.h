// One column of a list or a column tree, and the layout files that keep them.
// The files are small XML documents in the data folder:
//   ListSettings  (lists):   root attributes sortcolumn, sortorder; Columns/Column with
//                            id, width, show, align, text, icononly
//   TreeSettings  (trees):   Columns/Column with id, width, text, icononly, align
//   DialogSettings (dialogs): see DialogSettings.h
// Column titles come from the string table by `id`; the `text` attribute is written for the
// reader of the file only and never read back.
#pragma once

#include "CString.h"

#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

struct CColumnInfo {
    int m_nTextId = 0;     // string id of the title
    CString m_strText;     // the title, loaded by that id
    int m_nWidth = 0;      // pixels
    bool m_bShow = false;  // shown in the list (a tree shows every column)
    int m_nAlign = 0;      // 0 left, 1 right, 2 centre
    bool m_bIconOnly = false;
};
using CColumnInfoList = std::vector<CColumnInfo>;

namespace mq::ui {

// Widths read from a file are brought into this range.
constexpr int kMinColumnWidth = 0;
constexpr int kMaxColumnWidth = 4096;
// A column tree holds at most this many columns.
constexpr int kMaxTreeColumns = 16;

struct CListSettings {
    int sortColumn = 0;
    int sortOrder = 0;  // non-zero: ascending
    CColumnInfoList columns;
};

// A list layout file. False when the file is missing, is not XML, nests too deep, has no root
// element or no column whose id has a title. After reading, the shown columns come before the
// hidden ones (each in file order), a repeated id keeps its first column, the widths are in
// range and a sort column outside the shown ones reads as 0.
bool ParseListSettings(const std::string& bytes, CListSettings& settings);
bool LoadListSettings(const CString& path, CListSettings& settings);
std::string ListSettingsDocument(const CListSettings& settings);
bool SaveListSettings(const CString& path, const CListSettings& settings);

// A tree layout file: the same rules, `icononly` true only for 1, at most kMaxTreeColumns
// columns (the first ones), every column shown.
bool ParseTreeSettings(const std::string& bytes, CColumnInfoList& columns);
bool LoadTreeSettings(const CString& path, CColumnInfoList& columns);
std::string TreeSettingsDocument(const CColumnInfoList& columns);
bool SaveTreeSettings(const CString& path, const CColumnInfoList& columns);

// The bytes of a layout file; false when it is missing, not a regular file or far too large.
bool ReadLayoutFile(const CString& path, std::string& bytes);
// A new layout document: the declaration every layout file carries and its root element.
TiXmlElement* StartLayoutDocument(TiXmlDocument& document, const char* rootName);
std::string PrintLayoutDocument(const TiXmlDocument& document);
// Replace-writes a layout file.
bool WriteLayoutDocument(const CString& path, const std::string& bytes);

}  // namespace mq::ui
