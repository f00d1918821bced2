// The tag scanner: reads the raw markup of a page before libtidy sees it. It measures how deep
// libtidy will nest the page (the depth check that keeps libtidy from pages it would spend
// minutes or its stack on) and wraps the texts of the body in <mql_text> elements.
// Comments, the contents of script and style elements and quoted attribute values are read as
// HTML lexers read them, so a "<" or ">" inside them is no tag.
#pragma once

#include <string>
#include <string_view>

namespace mq {
// The depth libtidy will nest a page at, counted on its markup, up to a little past `limit`
// (counting stops there). Comments, script and style contents and quoted attribute values are
// skipped; the lists and tables libtidy adds around stray items and cells count.
int MeasureNestingDepth(std::string_view page, int limit);
// Wraps every non-blank run of text between two tags after the body start tag in
// <mql_text>...</mql_text>. Comments and the contents of script and style elements are left
// alone, and a ">" inside a quoted attribute value does not end a tag.
void WrapBodyTexts(std::string& page);
}  // namespace mq
