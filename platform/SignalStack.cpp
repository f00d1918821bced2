#include "SignalStack.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace mq {

namespace {

// Enough for the crash handler, which formats into small buffers of its own.
constexpr size_t kAltStackBytes = 64 * 1024;

// Plain data, so that the crash handler reads it without any initialisation running.
struct ThreadStack {
    uintptr_t low;
    uintptr_t high;
    void* altStack;  // mapped by this thread; given back when it ends
    size_t altBytes;
};

thread_local ThreadStack t_Stack{0, 0, nullptr, 0};

// Gives the alternate stack back when the thread ends.
struct AltStackRelease {
    ~AltStackRelease() {
        if (!t_Stack.altStack) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(t_Stack.altStack, t_Stack.altBytes);
        t_Stack.altStack = nullptr;
    }
};

}  // namespace

void EnsureAltSignalStack() {
    ThreadStack& noted = t_Stack;
    if (noted.high == 0) {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &base, &size) == 0 && base) {
                noted.low = reinterpret_cast<uintptr_t>(base);
                noted.high = noted.low + size;
            }
            pthread_attr_destroy(&attributes);
        }
    }
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const size_t bytes = std::max(kAltStackBytes, minimum > 0 ? static_cast<size_t>(minimum) : size_t(0));
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = bytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, bytes);
        return;
    }
    noted.altStack = memory;
    noted.altBytes = bytes;
    static thread_local AltStackRelease release;
    (void)release;
}

bool CurrentThreadStack(uintptr_t& low, uintptr_t& high) {
    const ThreadStack& noted = t_Stack;
    if (noted.high == 0) return false;
    low = noted.low;
    high = noted.high;
    return true;
}

}  // namespace mq
