// The program's own pages and pictures, compiled in: a table from (resource type, id) to the
// bytes and their MIME type. Views reach them through addresses of the program's own scheme,
// "qlres://app/<type>/<id>"; nothing but this table is ever served, and no part of an address
// names a file. Pages may carry string-table texts as "$(string:<id>)" markers, which are
// filled in (escaped for HTML) when the page is served. Thread-safe: the table is read-only.
#pragma once

#include "CString.h"

#include <optional>
#include <string>

namespace mq::ui {

inline constexpr const char* kResScheme = "qlres";

// Resource types as the program's addresses name them.
inline constexpr int kResTypePicture = 10;  // pictures and other data
inline constexpr int kResTypeHtml = 23;     // HTML pages

// The pages and pictures of the program.
enum EProgramResourceId : int {
    IDR_INFO_RESULT = 458,      // information on a stored result page: name, file, created, Id, description
    IDR_NO_INFORMATION = 459,   // white page, grey "No information" centred
    IDR_SYSTEM_PAGE = 460,      // the system page with the elements the program fills
    IDR_INFO_VIGILET = 461,     // information on a vigilet: name, file, created, last and next run, Id, description
    IDR_INFO_URL = 462,         // information on a web address
    IDR_SYSTEM_PICTURE = 476,   // the picture at the bottom of the system page
    IDR_LOADING_PICTURE = 583,  // the animation of the loading page
    IDR_LOADING_PAGE = 584,     // white page, "info_loading_img" above the grey "Loading page"
    IDR_WIZARD_WELCOME = 525,   // the start wizard's welcome page (HTML)
    IDR_WIZARD_SUPPORT = 526,   // the start wizard's technical support page (HTML)
    IDR_PROGRAM_LOGO = 526,     // the logo "logo_img" of both (picture)
    IDR_ELEMENT_INFO = 555,     // the web constructor's element information, filled by the program
};

// Texts the pages show, in the string table.
enum EResourceStringId : unsigned {
    IDS_LOADING_PAGE = 62101,    // "Loading page"
    IDS_VERSION = 62102,         // "Version"
    IDS_RELEASE_DATE = 62103,    // "Release date"
    IDS_MODULES = 62104,         // "Modules:"
    IDS_NO_INFORMATION = 62105,  // "No information"
    // The labels of the element information page.
    IDS_INFO_UNIQUE_ID = 62150,   // "Unique page Id:"
    IDS_INFO_ATTRIBUTES = 62151,  // "Html tag attributes:"
    IDS_INFO_CLASS = 62152,       // "Class"
    IDS_INFO_ID = 62153,          // "Id"
    IDS_INFO_NAME = 62154,        // "Name"
    IDS_INFO_SOURCE = 62155,      // "Tag source:"
};

struct CProgramResource {
    std::string bytes;
    const char* mimeType = nullptr;
};

// The resource of that type and id, with its string markers filled in; none when the table
// holds no such entry.
std::optional<CProgramResource> FindProgramResource(int type, int id);

// "qlres://app/<type>/<id>".
CString MakeResUrl(int id, int type);

// The type and id of an address of the program's scheme. Only the exact form
// "qlres://app/<type>/<id>" (the scheme in any letter case, decimal numbers without signs or
// leading zeros, nothing after the id but a query or fragment) is accepted; anything else,
// including encoded characters, "." or ".." segments and extra segments, gives false.
bool ParseResUrl(const std::string& url, int& type, int& id);

// True when the address's scheme is the program's own (any letter case).
bool IsResUrl(const std::string& url);

}  // namespace mq::ui
