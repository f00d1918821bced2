/*
 * Installs a process-wide crash handler and writes what it finds when the program dies on a fatal
 * signal or an uncaught exception. InstallCrashReportFilter does all the work that needs the heap
 * or the registry in advance: it fills fixed buffers with the paths, the version line and the time
 * zone, and loads the module table. It then hooks the signals. When a crash comes,
 * CrashSignalHandler reads only that prepared state. It copies /proc/self/maps into the dump,
 * appends a report built by WriteCrashReport through CReportWriter, and lets the signal's default
 * action end the process. The public helpers GetExceptionName, CrashExceptionCode,
 * GetLogicalAddress and FormatCrashTime are the report's parts and use no allocation.
 */
#include "CrashReport.h"

#include "AppGlobal.h"
#include "CommonFunctions.h"
#include "FileSystem.h"
#include "Registry.h"
#include "SignalStack.h"
#include "TaskThreadManager.h"
#include "Version.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kReportName = "My Quorrel.RPT";
constexpr int kMaxDumps = 30;
// The signals are hooked, and restored, in this order, and g_Previous holds their earlier actions
// at the same indexes.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Frames written at most; the walk ends earlier when the chain leaves the stack.
constexpr int kMaxFrames = 64;
// Without known bounds, the walk stays this close above the stack pointer.
constexpr uintptr_t kUnknownStackSpan = 1024 * 1024;

// ---- state prepared at installation; the handler only reads it

char g_Folder[4096];
// Empty when no data folder was found at installation; the handler then writes neither file and
// only re-raises.
char g_ReportPath[4096];
char g_DumpPath[4096];
char g_VersionLine[4400];
// Captured once at installation; the report's time uses the offset in force then, so a later
// daylight-saving change is not reflected.
long g_ZoneOffset = 0;
// Stack bounds of the installing thread, used only when the crashing thread is that thread and its
// own bounds cannot be found.
uintptr_t g_MainStackLow = 0, g_MainStackHigh = 0;
pid_t g_MainThread = 0;
CrashReportHook g_Hook = nullptr;
bool g_bFullDump = false;
bool g_bInstalled = false;
// Filled by sigaction at installation, one slot per entry of kSignals, so that
// RestoreCrashReportFilter can put each action back.
struct sigaction g_Previous[kSignalCount];
std::terminate_handler g_PreviousTerminate = nullptr;
// 0 while no crash has started, 1 while the first crashing thread writes, and 2 once it has
// finished.
std::atomic<int> g_Crashing{0};

// The module table: the file-backed mappings of the process. Two tables, so that a refresh
// never changes the one the handler may be reading.
struct Mapping {
    uintptr_t start, end;  // [start, end)
    uintptr_t base;        // the lowest start of the same file
    unsigned number;       // the mapping's number within its file, from 1
    unsigned path;         // offset of the path in the table's pool
};
constexpr size_t kMaxMappings = 2048;
constexpr size_t kPoolBytes = 256 * 1024;
struct ModuleTable {
    Mapping mappings[kMaxMappings];
    size_t count = 0;
    char pool[kPoolBytes];
    size_t used = 0;
};
// Only the table at g_ActiveTable is read; -1 means none is loaded yet, and lookups then fail.
ModuleTable g_Tables[2];
std::atomic<int> g_ActiveTable{-1};

// ---- small async-signal-safe writer

class CReportWriter {
public:
    // The descriptor is borrowed: the writer flushes it but never closes it.
    explicit CReportWriter(int fd) : m_fd(fd) {}
    // Flushing on destruction means a report cut short by an early return still keeps every
    // buffered byte.
    ~CReportWriter() { Flush(); }

    CReportWriter& Text(const char* text) {
        while (*text) Char(*text++);
        return *this;
    }
    CReportWriter& Char(char c) {
        // When the 1024-byte buffer is full it is written out before the next character is stored,
        // so any length of text passes through the fixed buffer.
        if (m_len == sizeof m_buffer) Flush();
        m_buffer[m_len++] = c;
        return *this;
    }
    // Upper-case hexadecimal, at least `width` digits.
    CReportWriter& Hex(uint64_t value, int width) {
        // For example, 0xAB at width 4 collects the digits "B","A", pads two '0' and prints
        // "00AB". A value wider than `width` is never truncated.
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0 && n < 16);
        for (int k = n; k < width; ++k) Char('0');
        while (n > 0) Char(digits[--n]);
        return *this;
    }
    void Flush() {
        size_t done = 0;
        while (done < m_len) {
            const ssize_t n = write(m_fd, m_buffer + done, m_len - done);
            // A failed or zero-length write ends the flush and drops what is left in the buffer;
            // the writer never retries and never reports an error.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        m_len = 0;
    }

private:
    int m_fd;
    char m_buffer[1024];
    size_t m_len = 0;
};

// Copies at most `size` - 1 bytes and a NUL.
void CopyText(char* out, size_t size, const std::string& text) {
    // `size` must be at least 1, because size - 1 is computed unsigned.
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Reads 8 bytes of the process's own memory without faulting: false where nothing is mapped.
bool ReadWord(uintptr_t address, uintptr_t& value) {
    iovec local{&value, sizeof value};
    iovec remote{reinterpret_cast<void*>(address), sizeof value};
    // process_vm_readv on the process's own id returns an error for an unmapped address instead of
    // raising SIGSEGV, which lets the stack walk probe frame pointers inside the signal handler.
    // The read is sizeof(uintptr_t) bytes.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(sizeof value);
}

void LoadModuleTable() {
    // The table that is not active is rebuilt and then published by storing its index. The first
    // load (index -1) fills table 0.
    const int next = g_ActiveTable.load() == 0 ? 1 : 0;
    ModuleTable& table = g_Tables[next];
    table.count = 0;
    table.used = 0;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line) && table.count < kMaxMappings) {
        // start-end perms offset dev inode path
        const size_t slash = line.find('/');
        // Mappings without a '/' are skipped, since they have no file behind them ([heap],
        // [stack], anonymous memory). The path runs from the first '/' to the end of the line.
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2) continue;
        Mapping mapping{static_cast<uintptr_t>(start), static_cast<uintptr_t>(end), static_cast<uintptr_t>(start), 1,
                        0};
        // The same file's earlier mapping gives the base and the number.
        bool known = false;
        // The search runs backwards, so the nearest earlier mapping of the same file supplies the
        // next number. The base is carried forward from the file's first mapping. For example,
        // mappings of one file at 0x1000, 0x3000 and 0x5000 get the numbers 1, 2 and 3, each with
        // base 0x1000.
        for (size_t k = table.count; k-- > 0;) {
            const Mapping& earlier = table.mappings[k];
            if (std::strcmp(table.pool + earlier.path, path.c_str()) != 0) continue;
            mapping.base = earlier.base;
            mapping.number = earlier.number + 1;
            mapping.path = earlier.path;
            known = true;
            break;
        }
        if (!known) {
            // When the path pool is full, the loading stops, and the remaining mappings of the
            // file are left out of the table.
            if (table.used + path.size() + 1 > kPoolBytes) break;
            mapping.path = static_cast<unsigned>(table.used);
            std::memcpy(table.pool + table.used, path.c_str(), path.size() + 1);
            table.used += path.size() + 1;
        }
        table.mappings[table.count++] = mapping;
    }
    // Published only after every entry is written, so a reader never sees a half-built table.
    g_ActiveTable = next;
}

// The data folder as the program's start-up finds it: "Data Path", else the default.
std::string DataFolder() {
    const auto stored = mq::registry::ReadString(mq::registry::Root::CurrentUser, kProgramKey, u"Data Path");
    std::string folder = stored ? stored->ToUtf8() : std::string();
    // A stored folder that is not absolute is ignored. If the default is not absolute either, the
    // result is "" and installation then leaves every path empty.
    if (folder.empty() || folder[0] != '/') {
        const std::string home = mq::fs::DataHome();
        if (home.empty() || home[0] != '/') return std::string();
        folder = home + "/My Quorrel/";
    }
    // Callers append file names directly, so the result always ends in '/'. For example,
    // "/home/u/data" becomes "/home/u/data/".
    if (folder.back() != '/') folder += '/';
    return folder;
}

void WriteRegisters(CReportWriter& out, const ucontext_t* context) {
#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    const struct {
        const char* name;
        int index;
    } general[] = {{"RAX:", REG_RAX}, {"RBX:", REG_RBX}, {"RCX:", REG_RCX},
                   {"RDX:", REG_RDX}, {"RSI:", REG_RSI}, {"RDI:", REG_RDI}};
    for (const auto& g : general) out.Text(g.name).Hex(static_cast<uint64_t>(r[g.index]), 16).Char('\n');
    // CS, GS, FS and (where the kernel keeps it) SS share one word.
    const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
    // The word splits into four 16-bit fields: bits 0–15 give CS, 16–31 GS, 32–47 FS and 48–63 SS.
    const unsigned cs = segments & 0xFFFF, gs = (segments >> 16) & 0xFFFF, fs = (segments >> 32) & 0xFFFF,
                   ss = (segments >> 48) & 0xFFFF;
    out.Text("CS:RIP:").Hex(cs, 4).Char(':').Hex(static_cast<uint64_t>(r[REG_RIP]), 16).Char('\n');
    out.Text("SS:RSP:").Hex(ss, 4).Char(':').Hex(static_cast<uint64_t>(r[REG_RSP]), 16);
    out.Text("  RBP:").Hex(static_cast<uint64_t>(r[REG_RBP]), 16).Char('\n');
    // DS and ES are always printed as 0000; only FS and GS come from the context.
    out.Text("DS:").Hex(0, 4).Text("  ES:").Hex(0, 4).Text("  FS:").Hex(fs, 4).Text("  GS:").Hex(gs, 4).Char('\n');
    // Only the low 32 bits of the flags are shown, as 8 digits.
    out.Text("Flags:").Hex(static_cast<uint64_t>(r[REG_EFL]) & 0xFFFFFFFFu, 8).Char('\n');
#else
    (void)out;
    (void)context;
#endif
}

// An address's module, mapping number and offset; an empty path and zeros outside every module.
struct CLogicalAddress {
    char module[1024];
    unsigned section = 0;
    uintptr_t offset = 0;

    explicit CLogicalAddress(uintptr_t address) {
        // On failure the fields are reset, so an address outside every module prints as section
        // 0000, offset 0 and an empty module name.
        if (GetLogicalAddress(address, module, sizeof module, section, offset)) return;
        module[0] = '\0';
        section = 0;
        offset = 0;
    }
};

void WriteFrameLine(CReportWriter& out, uintptr_t address, uintptr_t frame) {
    const CLogicalAddress logical(address);
    const char* module = logical.module;
    const unsigned section = logical.section;
    const uintptr_t offset = logical.offset;
    // The columns are the code address, the frame pointer, "section:offset" within the module, and
    // the module path.
    out.Hex(address, 16).Text("  ").Hex(frame, 16).Text("  ").Hex(section, 4).Char(':').Hex(offset, 16);
    out.Char(' ').Text(module).Char('\n');
}

// The call stack by the frame-pointer chain, read only inside [low, high).
void WalkCrashStack(CReportWriter& out, uintptr_t pc, uintptr_t frame, uintptr_t low, uintptr_t high) {
    out.Text("\nCall stack:\n").Text("Address   Frame     Logical addr  Module\n");
    WriteFrameLine(out, pc, frame);
    for (int n = 1; n < kMaxFrames; ++n) {
        // The saved frame pointer and the return address lie at frame and frame + 8. A caller
        // without a frame pointer of its own (a system library's) ends the walk after its line.
        if (frame % 8 != 0 || frame < low || frame > high - 16) break;
        // Reads stop at the first word that is unreadable and at a zero return address.
        uintptr_t next = 0, ret = 0;
        if (!ReadWord(frame, next) || !ReadWord(frame + 8, ret) || ret == 0) break;
        WriteFrameLine(out, ret, next);
        // The chain must move strictly upward. This ends loops and corrupt chains; kMaxFrames
        // bounds the rest, and the fault line counts toward it.
        if (next <= frame) break;
        frame = next;
    }
}

void WriteCrashReport(int fd, int signal, const siginfo_t* info, const ucontext_t* context) {
    CReportWriter out(fd);
    out.Text("\n\n//=====================================================\n\n");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char when[128];
    FormatCrashTime(now.tv_sec, g_ZoneOffset, when, sizeof when);
    out.Text(when).Char('\n');
    out.Text(g_VersionLine);

    uintptr_t pc = 0, sp = 0, frame = 0;
#if defined(__x86_64__)
    pc = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
    frame = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RBP]);
#endif
    uintptr_t low = 0, high = 0;
    // Bounds are looked up for the crashing thread first. The main stack recorded at installation
    // is used only when that lookup fails on the thread that installed the handler.
    if (!mq::CurrentThreadStack(low, high) && gettid() == g_MainThread) {
        low = g_MainStackLow;
        high = g_MainStackHigh;
    }
    // The bounds may still be 0,0 here, and CrashExceptionCode then judges an overflow from the
    // stack pointer alone.
    const uint32_t code = CrashExceptionCode(signal, info ? info->si_code : 0,
                                             info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, low, high, sp);
    out.Text("Exception code: ").Hex(code, 8).Char(' ').Text(GetExceptionName(code)).Char('\n');

    const CLogicalAddress fault(pc);
    out.Text("Fault address:  ").Hex(pc, 16).Char(' ').Hex(fault.section, 2).Char(':').Hex(fault.offset, 16);
    out.Char(' ').Text(fault.module).Char('\n');

    out.Text("\nRegisters:\n");
    WriteRegisters(out, context);

    // This check comes after the code is chosen, so the substituted span only limits the walk and
    // never changes the reported exception.
    if (high == 0 || sp < low || sp >= high) {
        // Bounds unknown: a short span above the stack pointer.
        low = sp;
        high = sp + kUnknownStackSpan;
    }
    WalkCrashStack(out, pc, frame, low, high);
}

// The dump: the process's module map, copied from /proc/self/maps.
bool WriteCrashDump() {
    if (g_DumpPath[0] == '\0') return false;
    // O_TRUNC makes each crash replace the previous dump. O_NOFOLLOW refuses a symbolic link in
    // the final path component.
    const int fd = open(g_DumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only to a newly created file, so an existing file is narrowed
    // to 0600 here.
    fchmod(fd, 0600);
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    bool ok = maps >= 0;
    char buffer[4096];
    // Raw read/write copying instead of streams keeps the copy free of allocation. A short write
    // ends the copy and makes the result false.
    while (ok) {
        const ssize_t n = read(maps, buffer, sizeof buffer);
        if (n <= 0) break;
        ok = write(fd, buffer, static_cast<size_t>(n)) == n;
    }
    if (maps >= 0) close(maps);
    close(fd);
    return ok;
}

void RestoreDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // Only the thread that turns the state from 0 to 1 writes files.
    if (g_Crashing.exchange(1) != 0) {
        // Another thread is writing its report: give it time, then end.
        for (int k = 0; k < 50 && g_Crashing.load() == 1; ++k) {
            // The others poll every 100 ms, at most 50 times (5 s), and stop waiting as soon as
            // the writer reaches 2.
            timespec pause{0, 100 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    } else {
        // The folder may be missing; a failure here, for example when it already exists, is
        // ignored and the opens below decide.
        if (g_Folder[0] != '\0') mkdir(g_Folder, 0700);
        WriteCrashDump();
        if (g_ReportPath[0] != '\0') {
            const int fd = open(g_ReportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                fchmod(fd, 0600);
                WriteCrashReport(fd, signal, info, static_cast<const ucontext_t*>(context));
                close(fd);
            }
        }
        // Releases the waiting threads before this thread re-raises.
        g_Crashing = 2;
    }
    // The default action, once: the signal is blocked here and comes when the handler returns.
    RestoreDefault(signal);
    raise(signal);
    errno = savedErrno;
}

[[noreturn]] void OnTerminate() {
    // An exception nobody caught: abort, whose signal writes the one report.
    std::abort();
}

}  // namespace

// ---- installation

void InstallCrashReportFilter() {
    // A second call does nothing, so the earlier actions saved in g_Previous are not overwritten
    // by this handler's own.
    if (g_bInstalled) return;
    // All string building, registry reading and allocation happen here, before any signal is
    // hooked, because the handler may use none of them.
    const std::string folder = DataFolder();
    if (!folder.empty()) {
        CopyText(g_Folder, sizeof g_Folder, folder);
        CopyText(g_ReportPath, sizeof g_ReportPath, folder + kReportName);
        CopyText(g_DumpPath, sizeof g_DumpPath, folder + kReportName + ".dmp");
    }
    const std::string program = mq::fs::ExecutablePath();
    // The line is cut to 4399 bytes. An empty version leaves "[]".
    CopyText(g_VersionLine, sizeof g_VersionLine, "Version " + program + " [" + GetCrashFileVersion(program) + "]\n");
    const time_t now = time(nullptr);
    tm local{};
    // The offset is kept only when localtime_r succeeds; otherwise it stays 0 and times appear as
    // UTC.
    if (localtime_r(&now, &local)) g_ZoneOffset = local.tm_gmtoff;
    // Records the calling thread as the main thread. The stack fallback in WriteCrashReport is
    // therefore valid only when installation runs on that thread.
    g_MainThread = gettid();
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &base, &size) == 0 && base) {
            g_MainStackLow = reinterpret_cast<uintptr_t>(base);
            g_MainStackHigh = g_MainStackLow + size;
        }
        pthread_attr_destroy(&attributes);
    }
    LoadModuleTable();
    PruneCrashDumps();

    // Every thread started through the task manager also gets an alternate stack. Without it, a
    // stack overflow would leave the handler no stack to run on.
    mq::EnsureAltSignalStack();
    CTaskThreadManager::SetThreadStartHook(&mq::EnsureAltSignalStack);
    for (int k = 0; k < kSignalCount; ++k) {
        struct sigaction action {};
        action.sa_sigaction = &CrashSignalHandler;
        // SA_ONSTACK runs the handler on the alternate stack. Without SA_NODEFER, the signal stays
        // blocked while the handler runs, which the re-raise depends on.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[k], &action, &g_Previous[k]);
    }
    // The flag is set last, after every handler and the terminate hook are in place.
    g_PreviousTerminate = std::set_terminate(&OnTerminate);
    g_bInstalled = true;
}

void RestoreCrashReportFilter() {
    if (!g_bInstalled) return;
    // The paths, the module table and the alternate stacks stay as they are; only the actions and
    // hooks are put back.
    for (int k = 0; k < kSignalCount; ++k) sigaction(kSignals[k], &g_Previous[k], nullptr);
    std::set_terminate(g_PreviousTerminate);
    CTaskThreadManager::SetThreadStartHook(nullptr);
    g_bInstalled = false;
}

void SetCrashReportHook(CrashReportHook hook) { g_Hook = hook; }

CrashReportHook GetCrashReportHook() { return g_Hook; }

void SetFullDump(bool fullDump) {
    g_bFullDump = fullDump;
    if (!fullDump) return;
    rlimit limit{};
    // Raises the soft core-file limit to the hard limit, and only when the two differ. Passing
    // false never lowers it again.
    if (getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_CORE, &limit);
    }
}

bool IsFullDump() { return g_bFullDump; }

void RefreshCrashModuleTable() { LoadModuleTable(); }

CString CrashReportPath() { return CString::FromUtf8(g_ReportPath); }

CString CrashDumpPath() { return CString::FromUtf8(g_DumpPath); }

void PruneCrashDumps() {
    if (g_Folder[0] == '\0') return;
    const std::string folder = g_Folder;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::pair<timespec, std::string>> dumps;
    const std::string prefix = kReportName;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // A dump is any name that starts with "My Quorrel.RPT" and ends in ".dmp", and that is
        // longer than both together.
        if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".dmp") != 0)
            continue;
        struct stat info {};
        // lstat with S_ISREG leaves out symbolic links and directories, so only regular files are
        // counted or removed.
        if (lstat((folder + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        dumps.emplace_back(info.st_mtim, name);
    }
    closedir(dir);
    // At most one file is removed per call. For example, 31 dumps become 30, and 29 are left
    // alone.
    if (static_cast<int>(dumps.size()) < kMaxDumps) return;
    // The oldest; of equal times the first by name.
    const auto oldest = std::min_element(dumps.begin(), dumps.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec < b.first.tv_nsec;
        return a.second < b.second;
    });
    // The entry names are relative, so the folder with its trailing '/' is joined in front.
    unlink((folder + oldest->second).c_str());
}

// ---- parts of the report

const char* GetExceptionName(uint32_t code) {
    static const struct {
        uint32_t code;
        const char* name;
    } kNames[] = {
        {0x80000001, "GUARD_PAGE"},
        {0x80000002, "DATATYPE_MISALIGNMENT"},
        {0x80000003, "BREAKPOINT"},
        {0x80000004, "SINGLE_STEP"},
        {0xC0000005, "ACCESS_VIOLATION"},
        {0xC0000006, "IN_PAGE_ERROR"},
        {0xC0000008, "INVALID_HANDLE"},
        {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "INVALID_DISPOSITION"},
        {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "FLT_DENORMAL_OPERAND"},
        {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "FLT_INEXACT_RESULT"},
        {0xC0000090, "FLT_INVALID_OPERATION"},
        {0xC0000091, "FLT_OVERFLOW"},
        {0xC0000092, "FLT_STACK_CHECK"},
        {0xC0000093, "FLT_UNDERFLOW"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "INT_OVERFLOW"},
        {0xC0000096, "PRIV_INSTRUCTION"},
        {0xC00000FD, "STACK_OVERFLOW"},
        {0x00000006, "ABORT"},
    };
    for (const auto& entry : kNames)
        if (entry.code == code) return entry.name;
    // Unknown codes, including the 0 that CrashExceptionCode returns for other signals, give "",
    // and the report line then ends after the code.
    return "";
}

uint32_t CrashExceptionCode(int signal, int code, uintptr_t faultAddress, uintptr_t stackLow, uintptr_t stackHigh,
                            uintptr_t stackPointer) {
    switch (signal) {
        case SIGSEGV: {
            // A fault at the guard below the stack, or with the stack pointer there, is an overflow.
            constexpr uintptr_t kGuardSpan = 1024 * 1024;
            constexpr uintptr_t kPage = 4096;
            bool overflow = false;
            if (stackHigh != 0) {
                // With known bounds, an overflow is a fault address or stack pointer anywhere from
                // 1 MiB below the stack's low end up to one page above it. For example, with low =
                // 0x70000000, a fault at 0x6FFFF000 counts.
                overflow = (faultAddress < stackLow + kPage && faultAddress + kGuardSpan >= stackLow) ||
                           (stackPointer < stackLow + kPage && stackPointer + kGuardSpan >= stackLow);
            } else {
                // Without bounds, only a nonzero fault address from 64 KiB below the stack pointer
                // to one page above it counts as an overflow.
                overflow = faultAddress != 0 && faultAddress < stackPointer + kPage &&
                           faultAddress + 64 * 1024 >= stackPointer;
            }
            return overflow ? 0xC00000FD : 0xC0000005;
        }
        case SIGBUS: return 0xC0000006;
        case SIGILL: return 0xC000001D;
        // Integer division gives INT_DIVIDE_BY_ZERO and integer overflow gives INT_OVERFLOW; every
        // other si_code is reported as FLT_INVALID_OPERATION.
        case SIGFPE: return code == FPE_INTDIV ? 0xC0000094 : code == FPE_INTOVF ? 0xC0000095 : 0xC0000090;
        case SIGABRT: return 0x00000006;
        default: return 0;
    }
}

bool GetLogicalAddress(uintptr_t address, char* module, size_t moduleSize, unsigned& section, uintptr_t& offset) {
    const int active = g_ActiveTable.load();
    // Fails without touching the outputs when no table has been loaded yet or when there is no
    // room even for the NUL.
    if (active < 0 || moduleSize == 0) return false;
    const ModuleTable& table = g_Tables[active];
    // The search is linear, and the first mapping that contains the address wins.
    for (size_t k = 0; k < table.count; ++k) {
        const Mapping& mapping = table.mappings[k];
        if (address < mapping.start || address >= mapping.end) continue;
        const char* path = table.pool + mapping.path;
        size_t n = 0;
        while (path[n] && n + 1 < moduleSize) {
            module[n] = path[n];
            ++n;
        }
        module[n] = '\0';
        section = mapping.number;
        // The offset is measured from the file's lowest mapping, not from this mapping. With the
        // example above, 0x3010 gives section 2 and offset 0x2010.
        offset = address - mapping.base;
        return true;
    }
    return false;
}

std::string GetCrashFileVersion(const std::string& path) {
    const CString version = CCommonFunctions::GetFileVersion(CString::FromUtf8(path));
    return version == u"???" ? std::string() : version.ToUtf8();
}

size_t FormatCrashTime(int64_t seconds, long zoneOffset, char* out, size_t outSize) {
    static const char* const kDays[] = {"Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    // The zone offset is applied before splitting into days, so the date is the local one.
    const int64_t local = seconds + zoneOffset;
    int64_t days = local / 86400;
    int64_t rest = local % 86400;
    // Floors toward earlier days for moments before 1970. For example, -1 gives days -1, rest
    // 86399, and the weekday index 6 (Wednesday): December 31, 1969 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const int weekday = static_cast<int>(((days % 7) + 7) % 7);  // 1970-01-01 was a Thursday
    // Civil date from days since 1970-01-01.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    size_t n = 0;
    auto put = [&](const char* text) {
        while (*text && n + 1 < outSize) out[n++] = *text++;
    };
    auto number = [&](int64_t value, int width) {
        char digits[20];
        int count = 0;
        // A negative value prints as 0.
        uint64_t v = value < 0 ? 0 : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 && count < 20);
        // Width 0 means no padding, as for the day and the year; hours, minutes and seconds pad to
        // 2.
        for (int k = count; k < width && n + 1 < outSize; ++k) out[n++] = '0';
        while (count > 0 && n + 1 < outSize) out[n++] = digits[--count];
    };
    put(kDays[weekday]);
    put(", ");
    put(kMonths[month - 1]);
    put(" ");
    number(day, 0);
    put(", ");
    number(year, 0);
    put(" ");
    number(rest / 3600, 2);
    put(":");
    number(rest / 60 % 60, 2);
    put(":");
    number(rest % 60, 2);
    // Writing stops one byte short, so the NUL always fits. The return value counts the characters
    // without it, and an outSize of 0 writes nothing.
    if (outSize > 0) out[n] = '\0';
    return n;
}

// ShowCrashDialog lives with the dialog (ExceptionDlg.cpp).
