// A trace for every failure that is caught and not passed on: what the exception being handled
// says, and one line on standard error where nothing else records it.
#pragma once

#include <string_view>

namespace mq {

// The what() text of the exception being handled, or "an unknown exception". Only inside a
// catch block: the text lives as long as that exception.
const char* CurrentExceptionText() noexcept;

// Writes "<who>: <what> failed: <the exception's text>" as one line on standard error, with
// " <subject>" after <what> when a subject is given (a path, say). Only inside a catch block.
void ReportCaughtFailure(std::string_view who, std::string_view what, std::string_view subject = {}) noexcept;

}  // namespace mq
