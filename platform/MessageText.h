// Outside values (an address, a name, a path) in messages and run lines: a value of megabytes
// would make a message no one can read, so it is shown cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mq {

// How many characters of an outside value a message or a run line shows; a longer value is
// cut there and ends with "...".
constexpr std::size_t kMessageValueChars = 200;
// The value for a message: its first kMessageValueChars characters (or `maxChars`) and "..." when
// it is longer, never cutting a character in two; a shorter value unchanged.
std::string ShortForMessage(std::string_view utf8, std::size_t maxChars = kMessageValueChars);
std::u16string ShortForMessage(std::u16string_view utf16, std::size_t maxChars = kMessageValueChars);

}  // namespace mq
