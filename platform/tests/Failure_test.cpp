/*
 * Checks that ReportCaughtFailure, called inside a catch block, writes one line to standard error
 * naming the program, the action, an optional subject and the exception's message.
 */
#include "Failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Standard error while `what` is reported from inside a catch of `thrown`.
template <class Thrown>
std::string Reported(Thrown thrown, std::string_view what, std::string_view subject = {}) {
    testing::internal::CaptureStderr();
    try {
        throw thrown;
    } catch (...) {
        mq::ReportCaughtFailure("Tester", what, subject);
    }
    return testing::internal::GetCapturedStderr();
}

TEST(Failure, ACaughtFailureIsOneLineOnStandardError) {
    EXPECT_EQ(Reported(std::runtime_error("disk full"), "Saving the list"),
              "Tester: Saving the list failed: disk full\n");
    EXPECT_EQ(Reported(std::runtime_error("bad run"), "Reading the run", "/a/b c"),
              "Tester: Reading the run /a/b c failed: bad run\n");
    // A thrown value that is not a std::exception, here an int, is reported with a fixed text in
    // place of a message.
    EXPECT_EQ(Reported(42, "Counting"), "Tester: Counting failed: an unknown exception\n");
}

}  // namespace
