// The tag scanner: reads the raw markup of a page before libtidy sees it. It measures how deep
// libtidy will nest the page (the depth check that keeps libtidy from pages it would spend
// minutes or its stack on) and wraps the texts of the body in <mql_text> elements.
// Comments, the contents of script and style elements and quoted attribute values are read as
// HTML lexers read them, so a "<" or ">" inside them is no tag. The reader of single tags serves
// the marks of a marked page too (PageMarks).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mq {
// One tag found by the scanner.
struct ScannedTag {
    size_t begin = 0;  // the "<"
    size_t end = 0;    // one past the ">" (or the end of the text)
    bool isEnd = false;
    bool selfClosing = false;
    bool isMarkup = false;  // comment, doctype, processing instruction
    std::string name;       // lower case
};
// Where the next tag starts at or after `from` (a "<" followed by a letter, "/", "!" or "?").
size_t FindTagStart(std::string_view text, size_t from);
// Reads the tag that starts at `at` (a "<" that FindTagStart found).
ScannedTag ReadTag(std::string_view text, size_t at);
// Elements whose content libtidy reads as raw text (any letter case): no tags are seen inside
// them. (libtidy reads tags inside title, textarea and xmp.)
bool IsRawTextElement(std::string_view name);
// Where the raw text content of `name` that starts at `from` ends (its end tag), or the end.
size_t RawTextEnd(std::string_view text, size_t from, std::string_view name);

// The depth libtidy will nest a page at, counted on its markup, up to a little past `limit`
// (counting stops there). Comments, script and style contents and quoted attribute values are
// skipped; the lists and tables libtidy adds around stray items and cells count.
int MeasureNestingDepth(std::string_view page, int limit);
// Wraps every non-blank run of text between two tags after the body start tag in
// <mql_text>...</mql_text>. Comments and the contents of script and style elements are left
// alone, and a ">" inside a quoted attribute value does not end a tag.
void WrapBodyTexts(std::string& page);
}  // namespace mq
