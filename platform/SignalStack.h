// Alternate signal stacks: a thread whose own stack is used up (a deep recursion) can still run
// the crash handler only on a stack of its own. Every thread that runs the program's code calls
// EnsureAltSignalStack once at its start; the stack goes with the thread.
#pragma once

#include <cstdint>

namespace mq {

// Gives the calling thread an alternate signal stack unless it has one, and notes the bounds of
// its own stack for the crash handler. Safe to call more than once.
void EnsureAltSignalStack();

// The calling thread's stack as noted by EnsureAltSignalStack: [low, high). False when it was not
// noted on this thread. Async-signal-safe.
bool CurrentThreadStack(uintptr_t& low, uintptr_t& high);

}  // namespace mq
