// The text of one page element, as the page processor collects it: its tag name, its markup
// (every element in it carries its "mql" mark) and its text pieces with the id of the element
// each piece belongs to. A run result's tag map holds one per element, keyed by the "mql" id.
#pragma once

#include "CString.h"

#include <list>
#include <map>

struct CElementText {
    CString m_strTagName;
    CString m_strMarkup;
    std::list<CStringPair> m_Pieces;  // (text, element id)
};

// Keys compare by their UTF-16 code units as unsigned numbers, case-sensitive.
using CElementTextMap = std::map<CString, CElementText>;
