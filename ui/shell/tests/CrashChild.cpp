// A small program that installs the crash handler as QLMain does and then crashes in the way its
// argument names, with a secret on its stack and on its heap. The crash tests run it in child
// processes and read what it left in the data folder.
#include "CrashReport.h"
#include "TaskThreadManager.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

volatile int* volatile g_Null = nullptr;
volatile int g_Zero = 0;
volatile char* g_Heap = nullptr;

[[gnu::noinline]] void NullWrite() { *g_Null = 42; }

// Recurses until the stack is used up (the depth limit is never reached).
[[gnu::noinline]] int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    frame[511] = frame[0];
    if (depth == 0x7fffffff) return 0;
    return Recurse(depth + 1) + frame[511];
}

[[gnu::noinline]] int Divide(int a) { return a / g_Zero; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    InstallCrashReportFilter();
    const std::string what = argv[1];
    const char* secret = argv[2];

    // The secret on the stack and on the heap, where a memory dump would find it.
    volatile char onStack[128];
    std::strncpy(const_cast<char*>(onStack), secret, sizeof onStack - 1);
    onStack[sizeof onStack - 1] = '\0';
    g_Heap = static_cast<volatile char*>(std::malloc(4096));
    for (size_t k = 0; k < 4096; ++k) g_Heap[k] = secret[k % std::strlen(secret)];

    if (what == "null") {
        NullWrite();
    } else if (what == "worker-null") {
        // A worker of the thread manager: its start hook gives it the alternate stack.
        std::thread worker([] {
            CTaskThreadManager::RunThreadStartHook();
            NullWrite();
        });
        worker.join();
    } else if (what == "worker-recursion") {
        std::thread worker([] {
            CTaskThreadManager::RunThreadStartHook();
            Recurse(0);
        });
        worker.join();
    } else if (what == "abort") {
        std::abort();
    } else if (what == "throw") {
        throw std::runtime_error(secret);
    } else if (what == "recursion") {
        Recurse(0);
    } else if (what == "divide") {
        std::printf("%d\n", Divide(7));
    } else if (what == "fulldump-limit") {
        SetFullDump(true);
        rlimit limit{};
        getrlimit(RLIMIT_CORE, &limit);
        std::printf("%s\n", limit.rlim_cur == limit.rlim_max ? "raised" : "not raised");
        return 0;
    }
    // "start": the handler's start only (pruning).
    std::printf("%c\n", onStack[0] == '\0' ? '-' : '+');
    return 0;
}
