// Starting programs: posix_spawn with an argument vector. Never a shell, never a text split
// into words. Children that are not waited for are reaped in the background.
#pragma once

#include <string>
#include <vector>

namespace mq::process {

// argv[0] is looked up on PATH when it holds no "/". Refuses an empty vector and any argument
// after argv[0] that starts with "-" unless `allowOptions` is set by the caller for its own,
// fixed arguments. With `wait`, waits for the child and stores its exit status in `exitCode`
// (-1 when it did not exit normally). Without `wait`, true means the program was started.
bool Spawn(const std::vector<std::string>& argv, bool wait, int* exitCode = nullptr, bool allowOptions = false);

// True when the program can be found on PATH (or is an executable path).
bool IsOnPath(const std::string& program);

}  // namespace mq::process
