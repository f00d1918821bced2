// Names and rules of the snapshot archive that its writer (Corlix) and its readers (the program's
// archive loading) must agree on.
#pragma once

#include "CString.h"
#include "ElementText.h"

#include <string_view>

// The prefix of the hidden folder a run is built in before it is renamed into place. Readers
// skip exactly the folders whose names start with it.
inline constexpr const char* kCorlixTempPrefix = ".corlix-tmp-";
// The folder of a run's downloaded images.
inline constexpr const char16_t* kImagesFolderName = u"images";

namespace mq::archive {

// The temporary folder of a run still being written (or left behind by a crash).
inline bool IsTempFolderName(std::string_view name) { return name.starts_with(kCorlixTempPrefix); }

// The element records a tags file leaves out: those of these tags (ignoring case).
inline bool IsUnwrittenTagName(const CString& tagName) {
    for (const char16_t* skipped : {u"html", u"head", u"table", u"tr"})
        if (tagName.CompareNoCase(skipped) == 0) return true;
    return false;
}

// Whether the text reads back from a tags file exactly as it stands: valid UTF-16 without the
// characters XML cannot carry (tabs and line feeds are written as references and read back).
bool IsPlainTagsText(const CString& text);

// Whether change finding between these records and the tags file written from them finds
// nothing: every id reads back as it is, and every element that holds a text of its own is a
// record the file keeps, whose first text reads back unchanged, so each text the finding looks
// up is the one it has. False does not mean that it finds something.
bool ReadsBackUnchanged(const CElementTextMap& tags);

}  // namespace mq::archive
