/*
 * Keeps a table from resource id to a strip of image specs, filled on first use with the built-in
 * entries. RegisterImages adds an id or replaces its whole strip. GetImage looks up the id and the
 * index, then GetNamedImage tries the icon theme and falls back to the compiled-in SVG. The
 * lookups use find or count, so asking about an id never adds it to the table.
 */
#include "ImageTable.h"

#include "ProgramIcon.h"

#include <wx/artprov.h>

#include <map>

namespace mq::ui {
namespace {

// The project's own drawings, 16 x 16 or 32 x 32 view boxes that scale.
const char kSvgInformation[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="15" fill="#3465a4"/>)"
    R"(<rect x="14" y="13" width="4" height="12" fill="#fff"/><circle cx="16" cy="8.5" r="2.5" fill="#fff"/></svg>)";
const char kSvgQuestion[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="15" fill="#3465a4"/>)"
    R"(<path d="M11 12a5 5 0 1 1 7 4.6c-1.3.6-2 1.4-2 2.9V21" stroke="#fff" stroke-width="3.2" fill="none"/>)"
    R"(<circle cx="16" cy="25.5" r="2" fill="#fff"/></svg>)";
const char kSvgExclamation[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><path d="M16 2L31 29H1z" fill="#edd400" stroke="#c4a000"/>)"
    R"(<rect x="14.2" y="10" width="3.6" height="11" fill="#2e3436"/><circle cx="16" cy="25" r="2" fill="#2e3436"/></svg>)";
const char kSvgStop[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="15" fill="#cc0000"/>)"
    R"(<path d="M10 10l12 12M22 10L10 22" stroke="#fff" stroke-width="3.5"/></svg>)";
const char kSvgClose[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M4 4l8 8M12 4l-8 8" stroke="#555753" stroke-width="2"/></svg>)";
const char kSvgBack[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M10 3L5 8l5 5" stroke="#3465a4" stroke-width="2.5" fill="none"/></svg>)";
const char kSvgForward[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M6 3l5 5-5 5" stroke="#3465a4" stroke-width="2.5" fill="none"/></svg>)";
const char kSvgGo[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M2 8h9M8 4l4 4-4 4" stroke="#4e9a06" stroke-width="2.5" fill="none"/></svg>)";
const char kSvgStopLoading[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="7" fill="#cc0000"/>)"
    R"(<path d="M5 5l6 6M11 5l-6 6" stroke="#fff" stroke-width="2"/></svg>)";
const char kSvgRefresh[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M13 8a5 5 0 1 1-1.5-3.5" stroke="#3465a4" stroke-width="2" fill="none"/>)"
    R"(<path d="M13 1v5H8z" fill="#3465a4"/></svg>)";

// A function-local static exists before any RegisterImages or lookup, whatever order other files'
// statics are set up in.
std::map<int, std::vector<CImageSpec>>& Table() {
    static std::map<int, std::vector<CImageSpec>> table = {
        {kIconStop, {{"dialog-error", kSvgStop}}},
        {kIconQuestion, {{"dialog-question", kSvgQuestion}}},
        {kIconExclamation, {{"dialog-warning", kSvgExclamation}}},
        {kIconInformation, {{"dialog-information", kSvgInformation}}},
        {kImageClose, {{"window-close", kSvgClose}}},
        // The web address toolbar (325) and the archive address toolbar (484), by button.
        {480,
         {{"go-previous", kSvgBack},
          {"go-next", kSvgForward},
          {"go-jump", kSvgGo},
          {"process-stop", kSvgStopLoading},
          {"view-refresh", kSvgRefresh}}},
        {525,
         {{"go-previous", kSvgBack},
          {"go-next", kSvgForward},
          {"go-jump", kSvgGo},
          {"process-stop", kSvgStopLoading},
          {"view-refresh", kSvgRefresh}}},
        // The program's icon.
        {128, {{nullptr, mq::kProgramIconSvg}}},
    };
    return table;
}

}  // namespace

// Replaces the whole strip. Example: registering two specs for 480 makes ImageCount(480) 2 instead
// of 5.
void RegisterImages(int resourceId, std::vector<CImageSpec> images) { Table()[resourceId] = std::move(images); }

// count rather than operator[], so an unknown id is not inserted as an empty strip.
bool HasImages(int resourceId) { return Table().count(resourceId) != 0; }

// An unknown id gives 0, and the table stays unchanged.
std::size_t ImageCount(int resourceId) {
    const auto it = Table().find(resourceId);
    return it == Table().end() ? 0 : it->second.size();
}

// A null icon name skips the theme, as for entry 128. If both fields are null, the result is an
// invalid bundle.
wxBitmapBundle GetNamedImage(const char* iconName, const char* svg, wxSize size) {
    if (iconName) {
        // If the theme has no icon by that name, the bundle is not OK and the SVG is used instead.
        const wxBitmapBundle themed = wxArtProvider::GetBitmapBundle(wxArtID(iconName), wxART_OTHER, size);
        if (themed.IsOk()) return themed;
    }
    return svg ? wxBitmapBundle::FromSVG(svg, size) : wxBitmapBundle();
}

// An index past the strip gives an invalid bundle. Example: index 5 on the five-image strip of 480
// fails the index >= size test.
wxBitmapBundle GetImage(int resourceId, std::size_t index, wxSize size) {
    const auto it = Table().find(resourceId);
    if (it == Table().end() || index >= it->second.size()) return wxBitmapBundle();
    return GetNamedImage(it->second[index].iconName, it->second[index].svg, size);
}

}  // namespace mq::ui
