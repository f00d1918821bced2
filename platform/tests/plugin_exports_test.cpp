// Every plug-in exports exactly one dynamic symbol, GetPluginClass.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `nm -D --defined-only <file>` and returns its output; `ok` is false when nm failed.
std::string DefinedDynamicSymbols(const std::string& file, bool& ok) {
    // Both pipe ends exist in parent and child. The child points stdout at the write end and
    // closes both original descriptors, so nm holds the only writer.
    int fds[2];
    ok = false;
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execlp("nm", "nm", "-D", "--defined-only", file.c_str(), static_cast<char*>(nullptr));
        // Reached only if execlp fails; _exit keeps the child from running the rest of the test.
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file once nm exits.
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // ok also requires a successful fork and an exit status of 0.
    ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

TEST(PluginExports, OnlyGetPluginClass) {
    for (const std::string file : {MQ_PLUGIN_TERVANE, MQ_PLUGIN_CORLIX, MQ_PLUGIN_PELLAM}) {
        bool ok = false;
        const std::string out = DefinedDynamicSymbols(file, ok);
        ASSERT_TRUE(ok) << "nm failed on " << file;
        std::vector<std::string> names;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string address, type, name;
            // Each nm line is an address, a type letter and a name. Lines with fewer fields are
            // skipped, and 'T' marks a defined code symbol.
            if (fields >> address >> type >> name) names.push_back(type + " " + name);
        }
        EXPECT_EQ(names, std::vector<std::string>{"T GetPluginClass"}) << file << ":\n" << out;
    }
}

}  // namespace
