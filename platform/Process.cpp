/*
 * Starts programs with posix_spawnp and searches PATH for them. Spawn vets the arguments and
 * starts the child with SpawnSetup's reset signal state. It then either waits for the exit code or
 * leaves reaping to a detached thread. IsOnPath walks PATH the way the shell does.
 */
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mq::process {
namespace {

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // Both a child ended by a signal and a waitpid failure other than EINTR give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// stat follows links, and access checks the real user's execute permission, so a folder or a
// non-executable file fails.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Owns the attributes of one spawn: default signal handling and an empty signal mask in the
// child, and no descriptor beyond 0-2 handed down to it.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&m_attr);
        posix_spawn_file_actions_init(&m_actions);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&m_attr, &all);
        posix_spawnattr_setsigmask(&m_attr, &none);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Closing everything from 3 up needs glibc 2.34; with older libraries the child inherits
        // descriptors not marked close-on-exec.
        posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
#endif
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    const posix_spawnattr_t* Attr() const { return &m_attr; }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

private:
    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

bool Spawn(const std::vector<std::string>& argv, bool wait, int* exitCode, bool allowOptions) {
    if (exitCode) *exitCode = -1;
    // Every refusal leaves exitCode at -1, including an empty vector and a program name that is
    // empty or starts with '-'.
    if (argv.empty() || argv[0].empty() || argv[0][0] == '-') return false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i].find('\0') != std::string::npos) return false;
        // Unless allowOptions is set, a later argument starting with '-' is refused, so an outside
        // value is never taken for an option; empty arguments pass.
        if (i > 0 && !allowOptions && !argv[i].empty() && argv[i][0] == '-') return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    SpawnSetup setup;
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ) != 0) return false;
    if (wait) {
        const int code = WaitFor(pid);
        if (exitCode) *exitCode = code;
        return true;
    }
    // Nobody waits for this child: reap it in the background so it never stays a zombie.
    try {
        std::thread([pid] { WaitFor(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is still running, which is what the caller asked for.
    }
    return true;
}

bool IsOnPath(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return IsExecutableFile(program);
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
        std::size_t end = dirs.find(':', pos);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry means the current folder, and pos <= size lets a trailing ':' count. For
        // "/bin:" (size 5), the entries are "/bin" and then, at pos 5, ".".
        const std::string dir = end > pos ? dirs.substr(pos, end - pos) : std::string(".");
        if (IsExecutableFile(dir + "/" + program)) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace mq::process
