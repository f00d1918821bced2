// Bare libtidy's one pass over a page, the yardstick the page benchmarks set the program's own
// passes against: parse, clean and repair, save, with the options the program's documents use.
#pragma once

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <cstddef>
#include <string>

namespace bench {

// True when libtidy saved something; `saved` (optional) receives how many bytes.
inline bool BareTidy(const std::string& page, size_t* saved = nullptr) {
    TidyDoc doc = tidyCreate();
    TidyBuffer errors, output;
    tidyBufInit(&errors);
    tidyBufInit(&output);
    tidySetErrorBuffer(doc, &errors);
    tidyOptSetBool(doc, TidyXhtmlOut, yes);
    tidyOptSetInt(doc, TidyWrapLen, 0);
    tidyOptSetBool(doc, TidyDropEmptyParas, no);
    tidyOptParseValue(doc, "char-encoding", "utf8");
    tidyOptSetBool(doc, TidyForceOutput, yes);
    const bool ok = tidyParseString(doc, page.c_str()) >= 0 && tidyCleanAndRepair(doc) >= 0 &&
                    tidySaveBuffer(doc, &output) >= 0 && output.size > 0;
    if (saved) *saved = output.size;
    tidyBufFree(&output);
    tidyBufFree(&errors);
    tidyRelease(doc);
    return ok;
}

}  // namespace bench
