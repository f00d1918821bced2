// The element records of the page processor: the record (tag name and markup) of every element
// of a page, built while the page is emitted, and the texts and short text taken from them.
// A record's markup is a stretch of one shared copy of the emitted page and its pieces a run of
// one shared list of texts: each element's markup and texts hold those of every element below
// it, and copies of their own would take memory many times the page's.
#pragma once

#include "ElementText.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mq {
// The record of an element's markup; false for what is never recorded (see GetTagInfo, and tr
// elements and comments).
bool MakeElementRecord(std::string_view markup, CElementText& record);
// The same record for the markup page[start, end), keeping the markup as a stretch of the shared
// page (which holds valid UTF-8) instead of a copy of its own.
bool MakeElementRecordInPage(const std::shared_ptr<const std::string>& page, size_t start, size_t end,
                             CElementText& record);
}  // namespace mq
