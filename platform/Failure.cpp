/*
 * Gets the text of the exception being handled by rethrowing it inside a try and catching it, and
 * writes that text into one line on standard error.
 */
#include "Failure.h"

#include <cstdio>
#include <exception>

namespace mq {

const char* CurrentExceptionText() noexcept {
    try {
        if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
    return "no exception";
}

// Uses %.*s with explicit lengths because string_view data need not end in a null.
void ReportCaughtFailure(std::string_view who, std::string_view what, std::string_view subject) noexcept {
    std::fprintf(stderr, "%.*s: %.*s%s%.*s failed: %s\n", static_cast<int>(who.size()), who.data(),
                 static_cast<int>(what.size()), what.data(), subject.empty() ? "" : " ",
                 static_cast<int>(subject.size()), subject.data(), CurrentExceptionText());
}

}  // namespace mq
