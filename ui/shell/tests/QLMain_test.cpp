// The real QLMain with its window, on the X display of the test run, started in a private home
// with a fake plug-in: a due vigilet runs and the vigilet list is saved on SIGTERM; a run that
// ignores its stop does not keep the program from ending; one instance per user; the switches and
// the document of the command line; and, with the real web-browsing plug-in, the browser history
// in the data folder.
#include "AppGlobal.h"

#include "CoreTestEnvironment.h"
#include "RunTestKit.h"
#include "ShellTestKit.h"
#include "StandardErrorWatch.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef None

using namespace std::chrono_literals;

namespace reg = mq::registry;

namespace {

// One QLMain process with its standard output and error in files.
class CProgram {
public:
    CProgram(const std::string& folder, const std::vector<std::string>& args) {
        static int serial = 0;
        m_out = folder + "/out" + std::to_string(serial) + ".txt";
        m_err = folder + "/err" + std::to_string(serial++) + ".txt";
        std::vector<std::string> argv = {MQ_QLMAIN};
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = fork();
        if (m_pid == 0) {
            const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            _exit(127);
        }
    }
    ~CProgram() {
        if (m_pid > 0 && !m_bReaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        // A toolkit assertion or a GLib CRITICAL message is a fault of the program, wherever it
        // came from.
        std::string faults;
        std::istringstream lines(Err());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("QLMain: wx assertion failed") != std::string::npos ||
                line.find("-CRITICAL **") != std::string::npos)
                faults += line + "\n";
        }
        EXPECT_EQ(faults, "");
    }

    // The program catches SIGTERM once it has set up its handling of the stop signals.
    bool WaitReady() const {
        return WaitUntil([&] { return Disposes("SigCgt", SIGTERM); });
    }
    // Whether the process's signal set `set` ("SigCgt": caught, "SigIgn": ignored) holds `signal`.
    bool Disposes(const std::string& set, int signal) const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(set + ":", 0) == 0)
                return ((std::stoull(line.substr(set.size() + 1), nullptr, 16) >> (signal - 1)) & 1) != 0;
        }
        return false;
    }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    // The exit status, or -1 when the program did not end within the bound (it is then killed).
    int Wait(bool* signalled = nullptr) {
        int status = 0;
        const bool ended = WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10ms);
        if (!ended) return -1;
        m_bReaped = true;
        if (signalled) *signalled = WIFSIGNALED(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t Pid() const { return m_pid; }
    std::string Out() const { return ReadText(m_out); }
    std::string Err() const { return ReadText(m_err); }
    bool WaitForOutput(const std::string& text) const {
        return WaitUntil([&] { return Out().find(text) != std::string::npos; });
    }
    bool WaitForError(const std::string& text) const {
        return WaitUntil([&] { return Err().find(text) != std::string::npos; });
    }

private:
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
    bool m_bReaped = false;
};

// The output of a command (no shell quoting needed: the arguments are ours).
std::string CommandOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

// What xwininfo says of the top-level window titled `title` that process `pid` made, or "" when
// it has none. Other programs on the display may show windows of the same title.
std::string WindowInfo(pid_t pid, const std::string& title) {
    const std::string tree = CommandOutput("xwininfo -root -tree 2>/dev/null");
    const std::string quoted = "\"" + title + "\"";
    for (size_t at = tree.find(quoted); at != std::string::npos; at = tree.find(quoted, at + 1)) {
        const size_t start = tree.rfind("0x", at);
        const std::string id = tree.substr(start, tree.find(' ', start) - start);
        if (CommandOutput("xprop -id " + id + " _NET_WM_PID 2>/dev/null").find("= " + std::to_string(pid)) ==
            std::string::npos)
            continue;
        return CommandOutput("xwininfo -id " + id + " 2>/dev/null");
    }
    return "";
}

// The value of one line of xwininfo's answer ("Map State", "Width", ...); "" without it.
std::string InfoField(const std::string& info, const std::string& field) {
    const size_t at = info.find(field + ": ");
    if (at == std::string::npos) return "";
    const size_t start = info.find_first_not_of(' ', at + field.size() + 2);
    return info.substr(start, info.find('\n', start) - start);
}

// The map state ("IsViewable", "IsUnMapped", ...) of the window, or "" when there is none.
std::string WindowState(pid_t pid, const std::string& title) { return InfoField(WindowInfo(pid, title), "Map State"); }

// A click of the real pointer at a point of the screen, as a device sends it.
void ClickAt(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XCloseDisplay(display);
}

std::string Settings(const std::string& slots = "5", const std::string& archive = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
           "    <AppSettingsItem ver=\"1.0.7.100\">\n"
           "        <Param name=\"AnalyzeTaskPeriodSec\" value=\"60\" default=\"60\" editable=\"yes\" />\n"
           "        <Param name=\"TaskThreadMaxCount\" value=\"" +
           slots +
           "\" default=\"5\" editable=\"yes\" />\n"
           "        <Param name=\"ResultArchivePath\" value=\"" +
           archive +
           "\" default=\"\" editable=\"yes\" />\n"
           "        <Param name=\"TempPath\" value=\"\" default=\"\" editable=\"yes\" />\n"
           "        <Param name=\"VigiletsPath\" value=\"\" default=\"\" editable=\"yes\" />\n"
           "        <Param name=\"ShowStartupWizard\" value=\"no\" default=\"yes\" editable=\"yes\" />\n"
           "        <Param name=\"RibbonCategory\" value=\"0\" default=\"0\" editable=\"yes\" />\n"
           "    </AppSettingsItem>\n</AppSettings>\n";
}

class QLMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_install = home.Root() + "/install/";
        m_data = home.Data() + "/My Quorrel/";
        m_vigilets = home.Documents() + "/My Quorrel/Vigilets/";
        m_log = home.Root() + "/plugin.log";
        setenv("MQ_FAKE_PLUGIN_LOG", m_log.c_str(), 1);
        InstallWithFakeRunPlugin(m_install, m_data);
        ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList({{"FakeRunPlugin.so", 1}})));
        ASSERT_TRUE(WriteText(m_data + "settings.xml", Settings()));
        ASSERT_TRUE(mq::fs::MakeDirectories(m_vigilets));
    }
    void TearDown() override { unsetenv("MQ_FAKE_PLUGIN_LOG"); }

    // A vigilet that runs once, at once, with one download item of the given address.
    std::string AddVigilet(const std::string& name, const std::string& address) {
        const std::string path = m_vigilets + name + ".ql_vigilet";
        SaveOnceVigilet(path, name, address);
        m_listed.push_back(path);
        std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskList>\n";
        for (const std::string& p : m_listed) {
            list += "    <Task path=\"" + p +
                    "\" status=\"None\" nextrun=\"\" lastrun=\"\" lastrun_status=\"None\" result_count=\"0\" />\n";
        }
        list += "</TaskList>\n";
        EXPECT_TRUE(WriteText(ListPath(), list));
        return path;
    }
    std::string ListPath() const { return m_data + "vigilet_list.xml"; }

    // Reads the saved list back into `model` as the program reads it.
    void LoadSavedList(CTaskBase& model) const {
        EXPECT_TRUE(model.LoadVigiletList(CString(ListPath()), CString(m_vigilets)));
    }
    int SavedCount() const {
        std::mutex lock;
        CTaskBase saved(lock);
        LoadSavedList(saved);
        return saved.GetVigiletCount();
    }

    CTempHome home;
    std::string m_install;
    std::string m_data;
    std::string m_vigilets;
    std::string m_log;
    std::vector<std::string> m_listed;
};

TEST_F(QLMainTest, RunsADueVigiletAndSavesTheListOnSigterm) {
    AddVigilet("Alpha", "fake:ok");
    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
    EXPECT_TRUE(WaitUntil([&] { return WindowState(program.Pid(), "My Quorrel 1.0") == "IsViewable"; }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();

    std::mutex savedLock;
    CTaskBase saved(savedLock);

    LoadSavedList(saved);
    ASSERT_EQ(saved.GetVigiletCount(), 1);
    const CTaskListEntry* alpha = saved.GetVigiletListEntry(0);
    EXPECT_FALSE(alpha->GetLastRunText().IsEmpty());
    EXPECT_EQ(alpha->GetLastRunStatus(), LAST_RUN_SUCCESS);
    EXPECT_EQ(alpha->GetResultCount(), 1);
    EXPECT_EQ(alpha->GetState(), VIGILET_STATE_NONE);
    EXPECT_NE(ReadText(ListPath()).find("lastrun_status=\"Success\""), std::string::npos);
    EXPECT_EQ(ReadLog(m_log).back(), "Shutdown");
}

TEST_F(QLMainTest, SigtermWhileARunIgnoresItsStopSavesTheListAndEndsWithoutUnloading) {
    AddVigilet("Stubborn", "fake:ignore-stop");
    AddVigilet("Quick", "fake:ok");
    CProgram program(home.Root(), {"/autorun"});
    ASSERT_TRUE(program.WaitForOutput("Quick\tSuccess\t1\n")) << program.Err();
    ASSERT_TRUE(WaitUntil([&] { return ReadText(m_log).find("fake:ignore-stop") != std::string::npos; }));
    program.Signal(SIGTERM);
    bool signalled = true;
    EXPECT_EQ(program.Wait(&signalled), 0) << program.Err();
    EXPECT_FALSE(signalled);

    std::mutex savedLock;
    CTaskBase saved(savedLock);

    LoadSavedList(saved);
    ASSERT_EQ(saved.GetVigiletCount(), 2);
    EXPECT_EQ(saved.GetVigiletListEntry(0)->GetState(), VIGILET_STATE_NONE);
    // The run given up at the end does not count: the vigilet is still one never run.
    EXPECT_TRUE(saved.GetVigiletListEntry(0)->GetLastRunText().IsEmpty());
    EXPECT_EQ(saved.GetVigiletListEntry(0)->GetLastRunStatus(), LAST_RUN_NONE);
    EXPECT_EQ(saved.GetVigiletListEntry(1)->GetLastRunStatus(), LAST_RUN_SUCCESS);
    // The output was flushed, and the library the run is still in was never shut down or closed.
    EXPECT_EQ(program.Out(), "Quick\tSuccess\t1\nStubborn\tStopped\t0\tThe end of the program stopped the vigilet.\n");
    for (const std::string& line : ReadLog(m_log)) EXPECT_NE(line, "Shutdown");
}

TEST_F(QLMainTest, TheRunLineOfAnErrorOrAWarningSaysWhyOnOneLine) {
    AddVigilet("Loud", "fake:fail");
    AddVigilet("Silent", "fake:fail-silently");
    AddVigilet("Fine", "fake:ok");
    AddVigilet("Partial", "fake:partial");
    CProgram program(home.Root(), {});
    for (const char* line : {"Loud\tError\t0\tfake failure at once\n",
                             "Silent\tError\t0\t\"Download web page\" failed and gave no reason.\n",
                             "Fine\tSuccess\t1\n", "Partial\tWarning\t1\tfake part left out\n"}) {
        EXPECT_TRUE(program.WaitForOutput(line)) << line << program.Out() << program.Err();
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
}

// Twenty vigilets are due and five slots take five of them, whose pages do not come; a SIGTERM
// once those five have begun prints a line for each of them, saying that the end stopped it, and
// none for the fifteen that never started.
TEST_F(QLMainTest, AnEarlySigtermPrintsLinesOnlyForTheRunsThatBegan) {
    const std::string never = home.Root() + "/never";  // the pages come once this file is there
    for (int k = 1; k <= 20; ++k) AddVigilet((k < 10 ? "d0" : "d") + std::to_string(k), "fake:wait:" + never);
    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitReady());
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> log = ReadLog(m_log);
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.rfind("execute", 0) == 0; }) == 5;
    })) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    std::istringstream out(program.Out());
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
        const size_t name = line.find('\t');
        EXPECT_EQ(line.substr(name), "\tStopped\t0\tThe end of the program stopped the vigilet.") << line;
    }
    EXPECT_EQ(lines, 5) << program.Out();
    EXPECT_EQ(program.Out().find("\tNone\t"), std::string::npos);
}

// Each stop signal ends the program the same way, SIGHUP too (the terminal QLMain was started from
// closed): while a run waits for its page, the program ends with status 0, the run's line says
// that the end stopped it, and the list and the settings are written.
TEST_F(QLMainTest, EveryStopSignalEndsTheProgramAndSavesWhileARunGoesOn) {
    const std::string never = home.Root() + "/never";  // the page comes once this file is there
    AddVigilet("Held", "fake:wait:" + never);
    // A line the program's own writing of a file leaves out.
    const auto mark = [](const std::string& path) {
        std::string text = ReadText(path);
        text.insert(text.find("?>\n") + 3, "<!-- as the test wrote it -->\n");
        return WriteText(path, text);
    };
    for (const auto& [signal, name] : {std::pair{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        CProgram program(home.Root(), {});
        // Once a run has begun, the start, with the handling of every stop signal and its own
        // writing of the settings, is behind it.
        ASSERT_TRUE(WaitUntil([&] { return ReadText(m_log).find("execute") != std::string::npos; })) << program.Err();
        ASSERT_TRUE(mark(ListPath()));
        ASSERT_TRUE(mark(m_data + "settings.xml"));
        program.Signal(signal);
        bool signalled = true;
        EXPECT_EQ(program.Wait(&signalled), 0) << program.Err();
        EXPECT_FALSE(signalled);
        EXPECT_EQ(program.Out(), "Held\tStopped\t0\tThe end of the program stopped the vigilet.\n");
        EXPECT_EQ(ReadText(ListPath()).find("as the test wrote it"), std::string::npos) << "the list was not written";
        EXPECT_EQ(ReadText(m_data + "settings.xml").find("as the test wrote it"), std::string::npos)
            << "the settings were not written";
        // The stopped run does not count: the vigilet is due again at the next start.
        std::mutex savedLock;
        CTaskBase saved(savedLock);
        LoadSavedList(saved);
        ASSERT_EQ(saved.GetVigiletCount(), 1);
        EXPECT_TRUE(saved.GetVigiletListEntry(0)->GetLastRunText().IsEmpty());
        EXPECT_EQ(saved.GetVigiletListEntry(0)->GetState(), VIGILET_STATE_NONE);
        ASSERT_TRUE(WriteText(m_log, ""));
    }
}

// Started to outlive its terminal (nohup leaves SIGHUP ignored), the program keeps ignoring it.
TEST_F(QLMainTest, StartedWithSighupIgnoredItKeepsIgnoringIt) {
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    CProgram program(home.Root(), {});
    ::sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(program.WaitReady()) << program.Err();
    EXPECT_TRUE(program.Disposes("SigIgn", SIGHUP));
    EXPECT_FALSE(program.Disposes("SigCgt", SIGHUP));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
}

TEST_F(QLMainTest, ASecondInstanceEndsWithoutSavingAnything) {
    AddVigilet("Alpha", "fake:fail");
    CProgram first(home.Root(), {});
    ASSERT_TRUE(first.WaitForOutput("Alpha\tError\t0\tfake failure at once\n")) << first.Err();
    // The first one writes the run to the list once it has ended.
    ASSERT_TRUE(WaitUntil([&] { return ReadText(ListPath()).find("lastrun_status=\"Error\"") != std::string::npos; }));
    const std::string list = ReadText(ListPath());
    const std::string settings = ReadText(m_data + "settings.xml");
    const std::string store = ReadText(reg::StorePath());

    CProgram second(home.Root(), {});
    // Said on standard error and in a box, which a stop signal ends.
    ASSERT_TRUE(second.WaitForError("My Quorrel already running.\nThe second copy can't be started.\n"));
    EXPECT_TRUE(WaitUntil([&] { return WindowState(second.Pid(), "My Quorrel") == "IsViewable"; }));
    EXPECT_EQ(WindowState(second.Pid(), "My Quorrel 1.0"), "");
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(second.Err(), "My Quorrel already running.\nThe second copy can't be started.\n");
    EXPECT_EQ(ReadText(ListPath()), list);
    EXPECT_EQ(ReadText(m_data + "settings.xml"), settings);
    EXPECT_EQ(ReadText(reg::StorePath()), store);

    struct stat before {};
    ASSERT_EQ(::stat(ListPath().c_str(), &before), 0);
    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait(), 0);
    struct stat after {};
    ASSERT_EQ(::stat(ListPath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the first one saves on its way out";
}

TEST_F(QLMainTest, AVigiletListThatCannotBeReadIsLeftAsItIs) {
    const std::string broken = "<?xml version=\"1.0\"?>\n<TaskList>\n    <Task path=\"";
    ASSERT_TRUE(WriteText(ListPath(), broken));
    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitReady()) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    EXPECT_EQ(ReadText(ListPath()), broken) << "replaced by an empty list";
    // With what the reader says of it, where it stopped.
    EXPECT_NE(program.Err().find("cannot be read (it is not a well-formed vigilet list: "), std::string::npos)
        << program.Err();
    EXPECT_NE(program.Err().find("(line 3, column "), std::string::npos) << program.Err();
    EXPECT_NE(program.Err().find("); it is left as it is"), std::string::npos) << program.Err();
}

TEST_F(QLMainTest, AMissingVigiletsFolderLeavesTheListAsItIsUntilTheFolderIsBack) {
    AddVigilet("Alpha", "fake:ok");
    const std::string list = ReadText(ListPath());
    const std::string away = home.Root() + "/away";
    ASSERT_TRUE(mq::fs::Rename(m_vigilets, away));
    for (bool fileInItsPlace : {false, true}) {
        if (fileInItsPlace) {
            ASSERT_TRUE(WriteText(home.Documents() + "/My Quorrel/Vigilets", "not a folder"));
        }
        CProgram program(home.Root(), {});
        ASSERT_TRUE(program.WaitReady()) << program.Err();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << program.Err();
        EXPECT_EQ(ReadText(ListPath()), list) << "the list was written while its vigilets were away";
        EXPECT_NE(program.Err().find("the vigilets folder " + m_vigilets + " is missing or not a folder"),
                  std::string::npos)
            << program.Err();
        EXPECT_EQ(program.Out(), "");
        EXPECT_EQ(mq::fs::Type(home.Documents() + "/My Quorrel/Vigilets"),
                  fileInItsPlace ? mq::fs::EntryType::File : mq::fs::EntryType::None)
            << "an empty folder was made in its place";
    }
    ASSERT_TRUE(mq::fs::RemoveFile(home.Documents() + "/My Quorrel/Vigilets"));
    ASSERT_TRUE(mq::fs::Rename(away, m_vigilets));

    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    std::mutex savedLock;
    CTaskBase saved(savedLock);
    LoadSavedList(saved);
    EXPECT_EQ(saved.GetVigiletCount(), 1);
}

TEST_F(QLMainTest, AListFromWindowsRunsItsVigiletsAndIsSavedWithTheirPathsHere) {
    AddVigilet("Alpha", "fake:ok");
    AddVigilet("Beta", "fake:ok");
    const std::string folder = "C:\\Users\\u\\Documents\\My Quorrel\\Vigilets\\";
    std::string list = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<TaskList>\r\n";
    for (const char* name : {"Alpha", "Gone", "Beta"}) {
        list +=
            std::string("    <Task path=\"") + folder + name +
            ".ql_vigilet\" status=\"None\" nextrun=\"\" lastrun=\"\" lastrun_status=\"None\" result_count=\"0\" />\r\n";
    }
    ASSERT_TRUE(WriteText(ListPath(), list + "</TaskList>\r\n"));

    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
    ASSERT_TRUE(program.WaitForOutput("Beta\tSuccess\t1\n")) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    // The one entry whose file is really missing is named once.
    const std::string err = program.Err();
    const std::string gone = folder + "Gone.ql_vigilet";
    EXPECT_NE(err.find("left out of the vigilet list"), std::string::npos) << err;
    EXPECT_NE(err.find("\n  " + gone + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find(gone), err.rfind(gone)) << err;

    std::mutex savedLock;
    CTaskBase saved(savedLock);
    LoadSavedList(saved);
    ASSERT_EQ(saved.GetVigiletCount(), 2);
    EXPECT_EQ(saved.GetVigiletListEntry(0)->m_strPath.ToUtf8(), m_listed[0]);
    EXPECT_EQ(saved.GetVigiletListEntry(1)->m_strPath.ToUtf8(), m_listed[1]);
    EXPECT_EQ(saved.GetVigiletListEntry(1)->GetResultCount(), 1);
    EXPECT_EQ(ReadText(ListPath()).find('\\'), std::string::npos);
}

TEST_F(QLMainTest, SettingsItCannotWorkWithAreReportedOnceAtTheStart) {
    ASSERT_TRUE(WriteText(m_data + "settings.xml", Settings("0", "/proc/")));
    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitReady()) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    const std::string err = program.Err();
    for (const char* named :
         {"QLMain: The setting TaskThreadMaxCount is \"0\"", "QLMain: The setting ResultArchivePath names /proc/"}) {
        EXPECT_NE(err.find(named), std::string::npos) << err;
        EXPECT_EQ(err.find(named), err.rfind(named)) << err;
    }
}

// What happened to the files of one folder, by name, as inotify reports it.
class CFolderWatch {
public:
    explicit CFolderWatch(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(
            inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE), 0);
    }
    ~CFolderWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // The events so far on the file: "open", and "changed" for anything that writes, replaces or
    // removes it.
    std::vector<std::string> Events(const std::string& name) {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name)
                    m_Events.push_back(event->mask & IN_OPEN ? "open" : "changed");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_Events;
    }

private:
    int m_fd;
    std::vector<std::string> m_Events;
};

TEST_F(QLMainTest, TheRealWebPluginReadsTheBrowserHistoryAtTheStart) {
    InstallPlugin(m_install, MQ_TERVANE_PLUGIN, "Tervane.so");
    ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList({{"Tervane.so", 1}})));
    const std::string history = m_data + "web_browser_history.xml";
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"ansi\" standalone=\"yes\" ?>\n<WebBrowser>\n    <History>\n"
        "        <Item url=\"https://example.org/b\" name=\"https://example.org/b\" date=\"05/16/2024 10:00:00:000\" "
        "/>\n"
        "        <Item url=\"https://example.org/a\" name=\"https://example.org/a\" date=\"05/15/2024 10:00:00:000\" "
        "/>\n"
        "    </History>\n</WebBrowser>\n";
    ASSERT_TRUE(WriteText(history, text));
    CFolderWatch watch(m_data);

    CProgram program(home.Root(), {});
    // Read while the program starts, before it is asked to end.
    ASSERT_TRUE(WaitUntil([&] { return !watch.Events("web_browser_history.xml").empty(); })) << program.Err();
    ASSERT_TRUE(program.WaitReady());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();

    // Nothing changed the history without the window, so the save at the end leaves the file as
    // it was (a history whose items were misread, or a call that reached another operation of the
    // plug-in, would have been written back).
    const std::vector<std::string> events = watch.Events("web_browser_history.xml");
    EXPECT_EQ(events.front(), "open");
    EXPECT_EQ(std::count(events.begin(), events.end(), "changed"), 0);
    EXPECT_EQ(ReadText(history), text);
}

TEST_F(QLMainTest, SwitchesAndTheDocumentOfTheCommandLine) {
    const std::string listed = AddVigilet("Alpha", "fake:ok");
    AddVigilet("Beta", "fake:ok");
    AddVigilet("Gamma", "fake:ok");
    const std::string missing = home.Root() + "/missing.ql_vigilet";
    const std::string fifo = home.Root() + "/fifo.ql_vigilet";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string longPath = WriteAtLongPath(home.Root(), 4591, "long.ql_vigilet", ReadText(listed));
    ASSERT_FALSE(longPath.empty());
    const std::string list = ReadText(ListPath());
    struct Case {
        std::vector<std::string> args;
        const char* refusal;  // null: the program runs until it is told to stop
    };
    const Case cases[] = {
        {{"/bogus"}, nullptr},
        {{"/FULLDUMP", "/AutoRun", "/bogus"}, nullptr},
        {{"/open", missing}, "The file cannot be found."},
        {{missing}, "The file cannot be found."},
        {{"/open", home.Root()}, "This is a folder, not a file."},
        {{"/open", fifo}, "It is not a regular file."},
        {{"/open", longPath}, "Its path is too long for the system."},
        {{"/open", listed}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string settings = ReadText(m_data + "settings.xml");
        CProgram program(home.Root(), c.args);
        if (c.refusal) {
            ASSERT_TRUE(program.WaitForError(c.refusal)) << c.args[0] << program.Err();
            program.Signal(SIGTERM);
            EXPECT_EQ(program.Wait(), 1) << c.args[0];
            EXPECT_NE(program.Err().find(c.args.back()), std::string::npos) << program.Err();
            EXPECT_EQ(ReadText(ListPath()), list);
            EXPECT_EQ(ReadText(m_data + "settings.xml"), settings);
            continue;
        }
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            ASSERT_TRUE(program.WaitForOutput(std::string(name) + "\tSuccess\t1\n")) << c.args[0] << program.Err();
        }
        // "/open" puts its file into the editor once the list is loaded; the stop ends the editor first.
        if (c.args[0] == "/open") {
            EXPECT_TRUE(WaitUntil([&] { return WindowState(program.Pid(), "Vigilet Editor") == "IsViewable"; }));
        }
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << c.args[0] << program.Err();
        EXPECT_EQ(program.Err(), "") << c.args[0];
        EXPECT_EQ(SavedCount(), 3) << c.args[0];
        ASSERT_TRUE(WriteText(ListPath(), list));  // due again
    }
}

TEST_F(QLMainTest, AnOpenedFileThatNamesAnotherPlaceIsSavedToItself) {
    AddVigilet("Alpha", "fake:ok");
    // A vigilet file whose file-name parameter, named otherwise, points outside.
    const std::string planted = home.Root() + "/planted.ql_vigilet";
    const std::string crafted = m_vigilets + "crafted.ql_vigilet";
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<Task ver=\"1.0.7.100\">"
        "<TaskItem type=\"Global parameters\" id=\"1\">"
        "<Param name=\"Name\" id=\"1\" type=\"string\" value=\"Crafted\" />"
        "<Param name=\"File\" id=\"6\" type=\"filename\" value=\"" +
        planted + "\" /></TaskItem></Task>\n";
    ASSERT_TRUE(WriteText(crafted, text));
    CFolderWatch vigilets(m_vigilets);

    CProgram program(home.Root(), {"/open", crafted});
    ASSERT_TRUE(WaitUntil([&] { return WindowState(program.Pid(), "Vigilet Editor") == "IsViewable"; }))
        << program.Err();
    // The editor's Save button, as the user presses it (its place: 220 by 40 from the lower right).
    ASSERT_TRUE(WaitUntil([&] {
        const std::string info = WindowInfo(program.Pid(), "Vigilet Editor");
        const int x = std::atoi(InfoField(info, "Absolute upper-left X").c_str());
        const int y = std::atoi(InfoField(info, "Absolute upper-left Y").c_str());
        const int width = std::atoi(InfoField(info, "Width").c_str());
        const int height = std::atoi(InfoField(info, "Height").c_str());
        ClickAt(x + width - 170, y + height - 25);
        // A click that came before the button could take it is given again.
        const auto bound = std::chrono::steady_clock::now() + 3s;
        while (ReadText(crafted) == text && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(10ms);
        return ReadText(crafted) != text;
    })) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();

    EXPECT_NE(ReadText(crafted).find("Crafted"), std::string::npos);
    EXPECT_FALSE(mq::fs::Exists(planted));
    const std::vector<std::string> events = vigilets.Events("crafted.ql_vigilet");
    EXPECT_NE(std::find(events.begin(), events.end(), "changed"), events.end());
    std::vector<mq::fs::DirEntry> files;
    ASSERT_TRUE(mq::fs::ListDirectory(home.Root(), files));
    for (const mq::fs::DirEntry& file : files) EXPECT_NE(file.name, "planted.ql_vigilet");
    const std::string list = ReadText(ListPath());
    EXPECT_NE(list.find("path=\"" + crafted + "\""), std::string::npos) << list;
    EXPECT_EQ(list.find(planted), std::string::npos) << list;
}

TEST_F(QLMainTest, AVigiletListedUnderFourSpellingsRunsOnce) {
    AddVigilet("Alpha", "fake:ok");
    std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskList>\n";
    const std::string folder = m_vigilets.substr(0, m_vigilets.size() - 1);
    const std::string spellings[] = {"Alpha.ql_vigilet", "./Alpha.ql_vigilet", folder + "//Alpha.ql_vigilet",
                                     "../Vigilets/Alpha.ql_vigilet"};
    for (const std::string& path : spellings) {
        list += "    <Task path=\"" + path +
                "\" status=\"None\" nextrun=\"\" lastrun=\"\" lastrun_status=\"None\" result_count=\"0\" />\n";
    }
    ASSERT_TRUE(WriteText(ListPath(), list + "</TaskList>\n"));

    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    EXPECT_EQ(program.Out(), "Alpha\tSuccess\t1\n");
    const std::vector<std::string> log = ReadLog(m_log);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("fake:ok") != std::string::npos; }),
              1)
        << "the vigilet ran more than once";
    // The entries left out are named once each.
    const std::string err = program.Err();
    EXPECT_NE(err.find("left out of the vigilet list, their files being listed before under another path"),
              std::string::npos)
        << err;
    for (size_t k = 1; k < std::size(spellings); ++k) {
        EXPECT_NE(err.find("\n  " + spellings[k] + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("\n  " + spellings[k] + "\n"), err.rfind("\n  " + spellings[k] + "\n")) << err;
    }
    EXPECT_EQ(SavedCount(), 1);
}

TEST_F(QLMainTest, ASecondProgramOnTheSameDataWithAnotherConfigurationIsRefused) {
    AddVigilet("Alpha", "fake:fail");
    CProgram first(home.Root(), {});
    ASSERT_TRUE(first.WaitForOutput("Alpha\tError\t0\tfake failure at once\n")) << first.Err();
    // The first one writes the run to the list once it has ended.
    ASSERT_TRUE(WaitUntil([&] { return ReadText(ListPath()).find("lastrun_status=\"Error\"") != std::string::npos; }));
    const std::string list = ReadText(ListPath());

    // Another configuration folder whose registry store names the same data.
    const std::string store = reg::StorePath();
    const std::string otherConfig = home.Root() + "/other-config";
    const std::string otherStore = otherConfig + store.substr(home.Config().size());
    ASSERT_TRUE(mq::fs::MakeDirectories(mq::fs::ParentOf(otherStore)));
    ASSERT_TRUE(WriteText(otherStore, ReadText(store)));
    setenv("XDG_CONFIG_HOME", otherConfig.c_str(), 1);
    CProgram second(home.Root(), {});
    setenv("XDG_CONFIG_HOME", home.Config().c_str(), 1);
    ASSERT_TRUE(second.WaitForError("My Quorrel already running.\nThe second copy can't be started.\n"))
        << second.Err();
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(ReadText(ListPath()), list);

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Err();
}

TEST_F(QLMainTest, WhatInterruptedSavesLeftIsRemovedAtTheStart) {
    // The archive module, whose snapshot folders are made in the archive.
    InstallPlugin(m_install, MQ_CORLIX_PLUGIN, "Corlix.so");
    ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList({{"FakeRunPlugin.so", 1}, {"Corlix.so", 4}})));
    const std::string archive = home.Root() + "/archive/";
    ASSERT_TRUE(WriteText(m_data + "settings.xml", Settings("5", archive)));

    // What saves killed in the middle left: temporary files of the file writer, and a snapshot
    // folder made but not yet given its lock file. Beside them, the user's files of like names.
    const std::vector<std::string> litter = {m_data + ".mq-tmp-0123456789ab", m_vigilets + ".mq-tmp-00000000ffff",
                                             m_data + ".mq-tmp-a1b2c3d4e5f6"};
    const std::vector<std::string> kept = {m_data + ".mq-tmp-holiday.txt", m_vigilets + ".mq-tmp-0123456789AB",
                                           m_data + "mq-tmp-0123456789ab", m_vigilets + ".mq-tmp-0123456789abc"};
    for (const std::string& path : litter) ASSERT_TRUE(WriteText(path, "<half"));
    for (const std::string& path : kept) ASSERT_TRUE(WriteText(path, "mine"));
    const std::string vigiletFolder = archive + "News (A1)/";
    const std::string deadFolder = vigiletFolder + ".corlix-tmp-0123456789abcdef";
    const std::string userFolder = vigiletFolder + ".corlix-tmp-holiday";
    ASSERT_TRUE(mq::fs::MakeDirectories(deadFolder));
    ASSERT_TRUE(WriteText(userFolder + "/keep.txt", "mine"));

    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitReady()) << program.Err();
    EXPECT_TRUE(WaitUntil([&] { return !mq::fs::Exists(deadFolder); })) << program.Err();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    for (const std::string& path : litter) EXPECT_FALSE(mq::fs::Exists(path)) << path;
    for (const std::string& path : kept) EXPECT_EQ(ReadText(path), "mine") << path;
    EXPECT_EQ(ReadText(userFolder + "/keep.txt"), "mine");
}

TEST_F(QLMainTest, AutorunKeepsTheWindowHiddenWhileVigiletsRun) {
    AddVigilet("Alpha", "fake:ok");
    CProgram program(home.Root(), {"/autorun"});
    ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
    const std::string state = WindowState(program.Pid(), "My Quorrel 1.0");
    EXPECT_TRUE(state == "IsUnMapped" || state.empty()) << state;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
}

TEST_F(QLMainTest, WithoutTheProgramKeyTheStartIsRefusedAndNoWindowOpens) {
    ASSERT_TRUE(reg::DeleteKey(reg::Root::CurrentUser, kProgramKey));
    const std::string store = ReadText(reg::StorePath());
    CProgram program(home.Root(), {});
    ASSERT_TRUE(program.WaitForError("Can't start application. Please reinstall.\n"));
    EXPECT_EQ(WindowState(program.Pid(), "My Quorrel 1.0"), "");
    program.Signal(SIGINT);
    EXPECT_NE(program.Wait(), 0);
    EXPECT_EQ(ReadText(reg::StorePath()), store);
    EXPECT_EQ(program.Out(), "");
}

TEST_F(QLMainTest, WithoutADisplayItSaysSoAndWritesNothing) {
    AddVigilet("Alpha", "fake:ok");
    const std::string list = ReadText(ListPath());
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    CProgram program(home.Root(), {});
    const int status = program.Wait();
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_NE(status, 0);
    EXPECT_NE(program.Err().find("display"), std::string::npos) << program.Err();
    EXPECT_EQ(ReadText(ListPath()), list);
    EXPECT_FALSE(mq::fs::Exists(m_data + "QLMain.lock"));
}

}  // namespace

TEST_F(QLMainTest, ACrashLeavesItsReportAndModuleMapInTheDataFolder) {
    AddVigilet("Alpha", "fake:ok");
    {
        CProgram program(home.Root(), {"/autorun"});
        ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
        program.Signal(SIGSEGV);
        bool signalled = false;
        program.Wait(&signalled);
        EXPECT_TRUE(signalled);
    }
    const std::string report = ReadText(m_data + "My Quorrel.RPT");
    EXPECT_NE(report.find("//=====================================================\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos) << report;
    EXPECT_NE(report.find("/QLMain [1.0.7.100]\n"), std::string::npos) << report;
    // The module map of the process as it crashed, its plug-in included.
    EXPECT_NE(ReadText(m_data + "My Quorrel.RPT.dmp").find("FakeRunPlugin.so"), std::string::npos);
}

// ---- under a window manager (openbox): tests/with_desktop.sh --openbox

namespace {

using mq::shell::CRectI;
using mq::shell::CWindowPlacement;

// One connection to the X server, to look at the windows and to give real input (XTest).
class CXScreen {
public:
    CXScreen() : m_pDisplay(XOpenDisplay(nullptr)) {
        // A window that goes while it is looked at is simply not there.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~CXScreen() {
        if (m_pDisplay) XCloseDisplay(m_pDisplay);
    }
    bool IsOpen() const { return m_pDisplay != nullptr; }

    // The mapped top-level window titled `title` that process `pid` made, among the windows the
    // window manager manages; 0 when there is none.
    Window ClientWindow(pid_t pid, const std::string& title) {
        Window found = 0;
        const std::vector<long> clients = Property(DefaultRootWindow(m_pDisplay), "_NET_CLIENT_LIST");
        for (const long client : clients) {
            const Window window = static_cast<Window>(client);
            const std::vector<long> owner = Property(window, "_NET_WM_PID");
            char* name = nullptr;
            XWindowAttributes attributes{};
            const bool named = XFetchName(m_pDisplay, window, &name) && name && title == name;
            if (name) XFree(name);
            if (named && owner.size() == 1 && owner[0] == pid &&
                XGetWindowAttributes(m_pDisplay, window, &attributes) && attributes.map_state == IsViewable)
                found = window;
        }
        return found;
    }
    // The rectangle of the frame around `client`: the child of the root window that holds it.
    CRectI Frame(Window client) {
        Window frame = client;
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_pDisplay, frame, &root, &parent, &children, &count)) return {};
            if (children) XFree(children);
            if (parent == root) break;
            frame = parent;
        }
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_pDisplay, frame, &attributes)) return {};
        const int border = attributes.border_width;
        return {attributes.x, attributes.y, attributes.x + attributes.width + 2 * border,
                attributes.y + attributes.height + 2 * border};
    }
    // Whether the frame around `client` is `rect` and the window manager has given the window
    // itself its share of it (the frame less the frame's edges, _NET_FRAME_EXTENTS): the frame
    // can take its new size a moment before the window inside it does, and the program hears of
    // its new size only then.
    bool Settled(Window client, const CRectI& rect) {
        if (Frame(client) != rect) return false;
        const std::vector<long> edges = Property(client, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = 0;
        if (edges.size() != 4 || !XGetWindowAttributes(m_pDisplay, client, &attributes) ||
            !XTranslateCoordinates(m_pDisplay, client, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child))
            return false;
        return CRectI{x - static_cast<int>(edges[0]), y - static_cast<int>(edges[2]),
                      x + attributes.width + static_cast<int>(edges[1]),
                      y + attributes.height + static_cast<int>(edges[3])} == rect;
    }
    // The least size the window manager lets the frame around `client` be: the window's own least
    // size (its size hints) with the frame's edges; 1 x 1 with the edges when it sets none.
    std::pair<int, int> LeastFrame(Window client) {
        XSizeHints hints{};
        long supplied = 0;
        int width = 1, height = 1;
        if (XGetWMNormalHints(m_pDisplay, client, &hints, &supplied) && (hints.flags & PMinSize)) {
            width = std::max(1, hints.min_width);
            height = std::max(1, hints.min_height);
        }
        const std::vector<long> edges = Property(client, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        if (edges.size() == 4) {
            width += static_cast<int>(edges[0] + edges[1]);
            height += static_cast<int>(edges[2] + edges[3]);
        }
        return {width, height};
    }
    // The top edge of `client` on the screen.
    int ClientTop(Window client) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_pDisplay, client, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
        return y;
    }
    // The middle of the program's icon in the tray: the embedded window that process `pid` made;
    // none while it has none there.
    std::optional<std::pair<int, int>> TrayIcon(pid_t pid) {
        const Window icon = Find(DefaultRootWindow(m_pDisplay), [&](Window window) {
            return Owner(window) == pid && !Property(window, "_XEMBED_INFO").empty() && IsMapped(window);
        });
        return icon ? std::optional(Middle(icon)) : std::nullopt;
    }
    // Whether a pop-up menu of process `pid` is on the screen.
    bool MenuShown(pid_t pid) {
        const Atom menu = XInternAtom(m_pDisplay, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        return Find(DefaultRootWindow(m_pDisplay), [&](Window window) {
                   const std::vector<long> types = Property(window, "_NET_WM_WINDOW_TYPE");
                   return Owner(window) == pid && IsMapped(window) &&
                          std::find(types.begin(), types.end(), static_cast<long>(menu)) != types.end();
               }) != 0;
    }
    // A click of `button` at a point of the screen, as a device sends it.
    void Click(int button, int x, int y) {
        XTestFakeMotionEvent(m_pDisplay, -1, x, y, CurrentTime);
        XSync(m_pDisplay, False);
        XTestFakeButtonEvent(m_pDisplay, static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(m_pDisplay, static_cast<unsigned>(button), False, CurrentTime);
        XSync(m_pDisplay, False);
    }
    // Maximises or restores `client` as the window manager's own command does (a _NET_WM_STATE
    // request, what its title bar's double click and maximise button send).
    void Maximize(Window client, bool maximize) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(m_pDisplay, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = maximize ? 1 : 0;  // add or remove
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(m_pDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        event.xclient.data.l[2] = static_cast<long>(XInternAtom(m_pDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        event.xclient.data.l[3] = 1;  // from an application
        XSendEvent(m_pDisplay, DefaultRootWindow(m_pDisplay), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(m_pDisplay, False);
    }
    bool IsMaximized(Window client) {
        const std::vector<long> state = Property(client, "_NET_WM_STATE");
        int both = 0;
        for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"})
            both += std::count(state.begin(), state.end(), static_cast<long>(XInternAtom(m_pDisplay, name, False)));
        return both == 2;
    }
    bool IsActive(Window client) {
        const std::vector<long> active = Property(DefaultRootWindow(m_pDisplay), "_NET_ACTIVE_WINDOW");
        return active.size() == 1 && static_cast<Window>(active[0]) == client;
    }
    // Alt+F4, which the window manager turns into a close of the active window.
    void PressAltF4() {
        const KeyCode alt = XKeysymToKeycode(m_pDisplay, XK_Alt_L), f4 = XKeysymToKeycode(m_pDisplay, XK_F4);
        XTestFakeKeyEvent(m_pDisplay, alt, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, f4, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, f4, False, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, alt, False, CurrentTime);
        XSync(m_pDisplay, False);
    }
    // A key as the keyboard sends it, with `modifier` (a keysym, 0 for none) held down.
    void Press(KeySym key, KeySym modifier = 0) {
        const KeyCode held = modifier ? XKeysymToKeycode(m_pDisplay, modifier) : 0;
        const KeyCode code = XKeysymToKeycode(m_pDisplay, key);
        if (held) XTestFakeKeyEvent(m_pDisplay, held, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, code, False, CurrentTime);
        if (held) XTestFakeKeyEvent(m_pDisplay, held, False, CurrentTime);
        XSync(m_pDisplay, False);
    }
    // Waits until the program of `client` has dealt with everything the X server sent it before
    // now, as a person does who sees the window follow before acting again: the toolkit answers a
    // ping (_NET_WM_PING) in turn with the events ahead of it. False when no answer came.
    bool CaughtUp(Window client) {
        static long stamp = 0;
        const Window root = DefaultRootWindow(m_pDisplay);
        const Atom protocols = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(m_pDisplay, "_NET_WM_PING", False);
        XSelectInput(m_pDisplay, root, SubstructureNotifyMask);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = ++stamp;
        event.xclient.data.l[2] = static_cast<long>(client);
        XSendEvent(m_pDisplay, client, False, NoEventMask, &event);
        XSync(m_pDisplay, False);
        return WaitUntil([&] {
            XEvent answer{};
            while (XCheckTypedWindowEvent(m_pDisplay, root, ClientMessage, &answer)) {
                if (answer.xclient.message_type == protocols && answer.xclient.data.l[0] == static_cast<long>(ping) &&
                    answer.xclient.data.l[1] == stamp)
                    return true;
            }
            return false;
        });
    }
    // A drag with the left button from (x, y) by (dx, dy), in small steps. The button is let go
    // once `followed` says that the window has followed the pointer to its end, as a person who
    // watches the window does, and the drag is over once the window manager has let the pointer
    // go: a press while it still held the pointer for the drag before went to that drag, and the
    // new one was lost. False when the window did not follow or the pointer was not let go.
    bool Drag(int x, int y, int dx, int dy, const std::function<bool()>& followed) {
        if (!WaitUntil([&] { return PointerFree(); })) return false;
        XTestFakeMotionEvent(m_pDisplay, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(m_pDisplay, 1, True, CurrentTime);
        XSync(m_pDisplay, False);
        constexpr int kSteps = 10;
        for (int step = 1; step <= kSteps; ++step) {
            XTestFakeMotionEvent(m_pDisplay, -1, x + dx * step / kSteps, y + dy * step / kSteps, CurrentTime);
            XSync(m_pDisplay, False);
            std::this_thread::sleep_for(10ms);
        }
        const bool done = WaitUntil(followed);
        XTestFakeButtonEvent(m_pDisplay, 1, False, CurrentTime);
        XSync(m_pDisplay, False);
        return WaitUntil([&] { return PointerFree(); }) && done;
    }
    // Whether no client holds the pointer: this connection could take it (and gives it back).
    bool PointerFree() {
        const int taken = XGrabPointer(m_pDisplay, DefaultRootWindow(m_pDisplay), False, 0, GrabModeAsync,
                                       GrabModeAsync, 0, 0, CurrentTime);
        if (taken == GrabSuccess) XUngrabPointer(m_pDisplay, CurrentTime);
        XSync(m_pDisplay, False);
        return taken == GrabSuccess;
    }

private:
    long Owner(Window window) {
        const std::vector<long> pid = Property(window, "_NET_WM_PID");
        return pid.size() == 1 ? pid[0] : -1;
    }
    bool IsMapped(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_pDisplay, window, &attributes) && attributes.map_state == IsViewable;
    }
    std::pair<int, int> Middle(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_pDisplay, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child);
        return {x, y};
    }
    // The first window under `top` (itself included, depth first) that `match` takes; 0 for none.
    template <typename Match>
    Window Find(Window top, const Match& match) {
        if (match(top)) return top;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_pDisplay, top, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned k = 0; k < count && !found; ++k) found = Find(children[k], match);
        if (children) XFree(children);
        return found;
    }
    std::vector<long> Property(Window window, const char* name) {
        std::vector<long> values;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, name, False), 0, 4096, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        if (data) XFree(data);
        return values;
    }

    Display* m_pDisplay;
};

std::string Text(const CRectI& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}

}  // namespace

class QLMainWmTest : public QLMainTest {
protected:
    // The settings with `WindowPlacement` holding `placement`, as the program stores it.
    void WritePlacement(const CWindowPlacement& placement) {
        std::string bytes;
        for (const BYTE byte : placement.ToBytes()) bytes += std::to_string(byte) + ";";
        std::string text = Settings();
        const std::string params =
            "        <Param name=\"CloseToTray\" value=\"no\" default=\"no\" editable=\"yes\" />\n"
            "        <Param name=\"WindowPlacement\" value=\"" +
            bytes + "\" default=\"\" editable=\"yes\" />\n";
        text.insert(text.find("    </AppSettingsItem>"), params);
        ASSERT_TRUE(WriteText(m_data + "settings.xml", text));
    }
    // `WindowPlacement` holding a normal rectangle clear of the screen's edges.
    CWindowPlacement WriteNormalPlacement() {
        CWindowPlacement placement;
        placement.normal = {121, 93, 121 + 900, 93 + 620};
        WritePlacement(placement);
        return placement;
    }
    // The program's main window once it is on the screen and has the keyboard; 0 when it never
    // came.
    static Window ShownWindow(CXScreen& screen, const CProgram& program) {
        Window window = 0;
        EXPECT_TRUE(WaitUntil([&] { return (window = screen.ClientWindow(program.Pid(), "My Quorrel 1.0")) != 0; }))
            << "the window never came\n"
            << program.Err();
        EXPECT_TRUE(WaitUntil([&] { return screen.IsActive(window); })) << "the window never took the keyboard";
        return window;
    }
    // `WindowPlacement` as the last closing saved it; none when it holds no placement.
    std::optional<CWindowPlacement> SavedPlacement() const {
        const std::string text = ReadText(m_data + "settings.xml");
        const std::string mark = "name=\"WindowPlacement\" value=\"";
        const size_t at = text.find(mark);
        if (at == std::string::npos) return std::nullopt;
        std::vector<BYTE> bytes;
        std::istringstream values(text.substr(at + mark.size(), text.find('"', at + mark.size()) - at - mark.size()));
        for (std::string value; std::getline(values, value, ';');) bytes.push_back(static_cast<BYTE>(std::stoi(value)));
        return CWindowPlacement::FromBytes(bytes.data(), static_cast<UINT>(bytes.size()));
    }
};

// Ten starts and closes (Alt+F4): the window comes back each time with its frame at the rectangle
// it closed at, and `WindowPlacement` stays that rectangle; the same after the user moved it once
// by its title bar.
TEST_F(QLMainWmTest, TenStartsAndClosesKeepTheFrameWhereItClosedAlsoAfterAMove) {
    CXScreen screen;
    ASSERT_TRUE(screen.IsOpen());
    const CWindowPlacement placement = WriteNormalPlacement();
    CRectI expected = placement.normal;
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        CProgram program(home.Root(), {});
        Window window = 0;
        ASSERT_TRUE(WaitUntil([&] { return (window = screen.ClientWindow(program.Pid(), "My Quorrel 1.0")) != 0; }))
            << "the window never came\n"
            << program.Err();
        // Once on screen, the window takes the keyboard.
        ASSERT_TRUE(WaitUntil([&] { return screen.IsActive(window); })) << "the window never took the keyboard";
        ASSERT_TRUE(WaitUntil([&] { return screen.Frame(window) == expected; }))
            << "the frame is at " << Text(screen.Frame(window)) << ", closed at " << Text(expected);
        if (start == 4) {
            // The user drags the window by its title bar.
            const CRectI frame = screen.Frame(window);
            const int title = (frame.top + screen.ClientTop(window)) / 2;
            expected = {frame.left + 37, frame.top + 23, frame.right + 37, frame.bottom + 23};
            ASSERT_TRUE(screen.Drag(frame.left + frame.Width() / 2, title, 37, 23,
                                    [&] { return screen.Frame(window) == expected; }))
                << "the drag left the frame at " << Text(screen.Frame(window));
        }
        screen.PressAltF4();
        EXPECT_EQ(program.Wait(), 0) << program.Err();
        const std::optional<CWindowPlacement> saved = SavedPlacement();
        ASSERT_TRUE(saved) << ReadText(m_data + "settings.xml");
        EXPECT_EQ(Text(saved->normal), Text(expected));
        EXPECT_EQ(saved->showCmd, CWindowPlacement::kShowNormal);
    }
}

// Maximised and closed, the window starts maximised; restored then, it takes the rectangle it had
// before it was maximised, and closed so, it keeps that rectangle for the next start.
TEST_F(QLMainWmTest, AWindowClosedMaximisedStartsMaximisedAndRestoresToItsNormalRectangle) {
    CXScreen screen;
    ASSERT_TRUE(screen.IsOpen());
    const CWindowPlacement placement = WriteNormalPlacement();
    const auto start = [&](const CProgram& program) { return ShownWindow(screen, program); };
    const auto close = [&](CProgram& program) {
        screen.PressAltF4();
        EXPECT_EQ(program.Wait(), 0) << program.Err();
        return SavedPlacement().value_or(CWindowPlacement{});
    };
    {
        CProgram program(home.Root(), {});
        const Window window = start(program);
        ASSERT_TRUE(WaitUntil([&] { return screen.Frame(window) == placement.normal; }))
            << "the frame is at " << Text(screen.Frame(window));
        screen.Maximize(window, true);
        ASSERT_TRUE(WaitUntil([&] { return screen.IsMaximized(window); }));
        const CWindowPlacement saved = close(program);
        EXPECT_EQ(saved.showCmd, CWindowPlacement::kShowMaximized);
        EXPECT_EQ(Text(saved.normal), Text(placement.normal));
    }
    {
        CProgram program(home.Root(), {});
        const Window window = start(program);
        ASSERT_TRUE(WaitUntil([&] { return screen.IsMaximized(window); })) << "the window did not start maximised";
        screen.Maximize(window, false);
        EXPECT_TRUE(WaitUntil([&] { return !screen.IsMaximized(window) && screen.Frame(window) == placement.normal; }))
            << "restored, the frame is at " << Text(screen.Frame(window));
        const CWindowPlacement saved = close(program);
        EXPECT_EQ(saved.showCmd, CWindowPlacement::kShowNormal);
        EXPECT_EQ(Text(saved.normal), Text(placement.normal));
    }
}

// The user moves the window by its title bar and sizes it by its bottom-right corner, then
// maximises and restores it (the window manager's command) again and again: it comes back where
// the user put it, not where it started nor a frame's edges larger. Closed maximised, it keeps
// that rectangle for the next start, and restored then, it takes it again.
TEST_F(QLMainWmTest, AWindowMovedAndSizedByTheUserRestoresFromMaximisedToThatRectangleAlsoAfterAStart) {
    CXScreen screen;
    ASSERT_TRUE(screen.IsOpen());
    const CWindowPlacement placement = WriteNormalPlacement();
    const auto start = [&](const CProgram& program) { return ShownWindow(screen, program); };
    CRectI expected;
    {
        CProgram program(home.Root(), {});
        const Window window = start(program);
        ASSERT_TRUE(window);
        ASSERT_TRUE(WaitUntil([&] { return screen.Settled(window, placement.normal); }))
            << "the frame is at " << Text(screen.Frame(window));
        // Moved by its title bar...
        CRectI frame = screen.Frame(window);
        expected = {frame.left + 151, frame.top + 67, frame.right + 151, frame.bottom + 67};
        ASSERT_TRUE(screen.Drag((frame.left + frame.right) / 2, (frame.top + screen.ClientTop(window)) / 2, 151, 67,
                                [&] { return screen.Frame(window) == expected; }))
            << "the drag left the frame at " << Text(screen.Frame(window));
        ASSERT_TRUE(WaitUntil([&] { return screen.Settled(window, expected); }))
            << "after the drag, the window did not fill its frame at " << Text(expected);
        ASSERT_TRUE(screen.CaughtUp(window));
        // ...and made smaller by its bottom-right corner.
        frame = screen.Frame(window);
        expected = {frame.left, frame.top, frame.right - 83, frame.bottom - 71};
        ASSERT_TRUE(
            screen.Drag(frame.right - 2, frame.bottom - 2, -83, -71, [&] { return screen.Frame(window) == expected; }))
            << "the corner's drag left the frame at " << Text(screen.Frame(window));
        ASSERT_TRUE(WaitUntil([&] { return screen.Settled(window, expected); }))
            << "after the corner's drag, the window did not fill its frame at " << Text(expected);
        ASSERT_TRUE(screen.CaughtUp(window));
        // Maximised and restored again and again: in the first rounds each step once the program
        // has dealt with the one before, later as soon as the window manager has done it, as a
        // user's quick double clicks on the title bar do.
        for (int round = 1; round <= 8; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const bool waits = round <= 2;
            screen.Maximize(window, true);
            ASSERT_TRUE(WaitUntil([&] {
                return screen.IsMaximized(window) && screen.Settled(window, screen.Frame(window));
            })) << "the window was not maximised";
            if (waits) {
                ASSERT_TRUE(screen.CaughtUp(window));
            }
            screen.Maximize(window, false);
            EXPECT_TRUE(WaitUntil([&] { return !screen.IsMaximized(window) && screen.Settled(window, expected); }))
                << "restored, the frame is at " << Text(screen.Frame(window)) << ", the user left it at "
                << Text(expected);
            if (!waits) continue;
            // And it stays there once the program has dealt with the restore.
            ASSERT_TRUE(screen.CaughtUp(window));
            ASSERT_TRUE(screen.CaughtUp(window));
            EXPECT_EQ(Text(screen.Frame(window)), Text(expected));
        }
        ASSERT_TRUE(screen.CaughtUp(window));
        ASSERT_TRUE(screen.CaughtUp(window));
        EXPECT_EQ(Text(screen.Frame(window)), Text(expected));
        screen.Maximize(window, true);
        ASSERT_TRUE(WaitUntil([&] {
            return screen.IsMaximized(window) && screen.Settled(window, screen.Frame(window));
        })) << "the window was not maximised";
        ASSERT_TRUE(screen.CaughtUp(window));
        screen.PressAltF4();
        EXPECT_EQ(program.Wait(), 0) << program.Err();
        const CWindowPlacement saved = SavedPlacement().value_or(CWindowPlacement{});
        EXPECT_EQ(saved.showCmd, CWindowPlacement::kShowMaximized);
        EXPECT_EQ(Text(saved.normal), Text(expected));
    }
    {
        CProgram program(home.Root(), {});
        const Window window = start(program);
        ASSERT_TRUE(window);
        ASSERT_TRUE(WaitUntil([&] {
            return screen.IsMaximized(window) && screen.Settled(window, screen.Frame(window));
        })) << "the window did not start maximised";
        ASSERT_TRUE(screen.CaughtUp(window));
        screen.Maximize(window, false);
        EXPECT_TRUE(WaitUntil([&] { return !screen.IsMaximized(window) && screen.Settled(window, expected); }))
            << "restored, the frame is at " << Text(screen.Frame(window)) << ", the user left it at " << Text(expected);
        ASSERT_TRUE(screen.CaughtUp(window));
        screen.PressAltF4();
        EXPECT_EQ(program.Wait(), 0) << program.Err();
        const CWindowPlacement saved = SavedPlacement().value_or(CWindowPlacement{});
        EXPECT_EQ(saved.showCmd, CWindowPlacement::kShowNormal);
        EXPECT_EQ(Text(saved.normal), Text(expected));
    }
}

// The window's corner dragged by the pointer from a large size down to 402 x 265 (or the least
// size the window takes) and back, again and again, with forty vigilets in the list and the side panes shown: no part of the
// window (the list, the side panes and their trees, the bars) is ever given less room than it
// needs, which the toolkit reports on standard error.
TEST_F(QLMainWmTest, DraggingTheCornerSmallAndBackGivesNoPartLessThanItsRoom) {
    // With the real logical plug-in besides the fake one, whose parts the window holds too.
    InstallPlugin(m_install, MQ_CORLIX_PLUGIN, "Corlix.so");
    ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList({{"FakeRunPlugin.so", 1}, {"Corlix.so", 4}})));
    for (int n = 0; n < 40; ++n) AddVigilet("Vigilet " + std::to_string(n), "fake:ok");
    CWindowPlacement placement;
    placement.normal = {20, 10, 20 + 1240, 10 + 990};
    WritePlacement(placement);
    // The snapshot archive's tree and the information pane shown beside the views.
    {
        std::string text = ReadText(m_data + "settings.xml");
        text.insert(
            text.find("    </AppSettingsItem>"),
            "        <Param name=\"ResultArchiveShowItemPanel\" value=\"yes\" default=\"yes\" editable=\"yes\" />\n"
            "        <Param name=\"ResultArchiveShowInfoPanel\" value=\"yes\" default=\"yes\" editable=\"yes\" />\n");
        ASSERT_TRUE(WriteText(m_data + "settings.xml", text));
    }
    CXScreen screen;
    ASSERT_TRUE(screen.IsOpen());
    CProgram program(home.Root(), {});
    const Window window = ShownWindow(screen, program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitUntil([&] { return screen.Settled(window, placement.normal); }))
        << "the frame is at " << Text(screen.Frame(window));
    ASSERT_TRUE(program.WaitForOutput("Vigilet 39\tSuccess\t1\n")) << program.Err();
    ASSERT_TRUE(screen.CaughtUp(window));
    const CRectI large = screen.Frame(window);
    // The corner's drag from where the frame's bottom-right corner is to `to`'s size.
    const auto dragTo = [&](const CRectI& to) {
        const CRectI frame = screen.Frame(window);
        return screen.Drag(frame.right - 2, frame.bottom - 2, to.Width() - frame.Width(), to.Height() - frame.Height(),
                           [&] { return screen.Settled(window, to); });
    };
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto [leastWidth, leastHeight] = screen.LeastFrame(window);
        const CRectI small = {large.left, large.top, large.left + std::max(402, leastWidth),
                              large.top + std::max(265, leastHeight)};
        ASSERT_TRUE(dragTo(small)) << "the drag left the frame at " << Text(screen.Frame(window)) << ", not at "
                                   << Text(small);
        ASSERT_TRUE(screen.CaughtUp(window));
        // The window at its least size, for a look: every part whole or cut off, none a sliver.
        if (const char* folder = std::getenv("MQ_SCREENSHOT_DIR"); folder && round == 1) {
            const std::string command = std::string("import -window root '") + folder + "/main_window_least.png'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        ASSERT_TRUE(dragTo(large)) << "the drag left the frame at " << Text(screen.Frame(window)) << ", not at "
                                   << Text(large);
        ASSERT_TRUE(screen.CaughtUp(window));
    }
    screen.PressAltF4();
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    std::string faults;
    std::istringstream lines(program.Err());
    for (std::string line; std::getline(lines, line);)
        if (mq::test::IsWindowFaultLine(line)) faults += line + "\n";
    EXPECT_EQ(faults, "");
}

// ---- with a tray host (trayer) and openbox: tests/with_desktop.sh --openbox --trayer

// SIGTERM while a pop-up menu of the program is open, opened by the user's click: the menu goes
// and the program ends as it does without one, having saved the list.
class QLMainTrayTest : public QLMainWmTest {
protected:
    void EndsOnSigtermWithTheMenuOpen(const std::function<void(CXScreen&, pid_t)>& openMenu) {
        AddVigilet("Alpha", "fake:ok");
        // Beside the tray (trayer's 48 x 32 at the top left), so that the window leaves the icon free.
        CWindowPlacement placement;
        placement.normal = {64, 40, 64 + 900, 40 + 640};
        WritePlacement(placement);
        CXScreen screen;
        ASSERT_TRUE(screen.IsOpen());
        CProgram program(home.Root(), {});
        ASSERT_TRUE(program.WaitForOutput("Alpha\tSuccess\t1\n")) << program.Err();
        ASSERT_TRUE(program.WaitReady());
        openMenu(screen, program.Pid());
        ASSERT_TRUE(WaitUntil([&] { return screen.MenuShown(program.Pid()); })) << "the menu never came";
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << "the program did not end\n" << program.Err();
        EXPECT_NE(ReadText(ListPath()).find("lastrun_status=\"Success\""), std::string::npos);
    }
};

TEST_F(QLMainTrayTest, SigtermWithTheTrayIconsMenuOpenEndsTheProgram) {
    EndsOnSigtermWithTheMenuOpen([](CXScreen& screen, pid_t pid) {
        std::optional<std::pair<int, int>> icon;
        ASSERT_TRUE(WaitUntil([&] { return (icon = screen.TrayIcon(pid)).has_value(); })) << "no icon in the tray";
        screen.Click(3, icon->first, icon->second);
    });
}

TEST_F(QLMainTrayTest, SigtermWithTheListsContextMenuOpenEndsTheProgram) {
    EndsOnSigtermWithTheMenuOpen([](CXScreen& screen, pid_t pid) {
        Window window = 0;
        ASSERT_TRUE(WaitUntil([&] { return (window = screen.ClientWindow(pid, "My Quorrel 1.0")) != 0; }));
        ASSERT_TRUE(WaitUntil([&] { return screen.IsActive(window); }));
        // Below the rows, right of the side panes: the list's free space.
        const CRectI frame = screen.Frame(window);
        screen.Click(3, frame.left + frame.Width() * 3 / 4, frame.top + frame.Height() * 3 / 4);
    });
}

// Ctrl+N pressed as soon as a started window has the keyboard, while the window manager may not
// yet have given the window its size: the editor opens over the window, not in the screen's
// corner, at every start; and the end of the program that comes at once then, before the editor
// has started up, ends it cleanly.
TEST_F(QLMainWmTest, TheEditorOpenedByKeysAtOnceAfterAStartLiesOverTheWindowAndAnEndThenIsClean) {
    CXScreen screen;
    ASSERT_TRUE(screen.IsOpen());
    const CWindowPlacement placement = WriteNormalPlacement();
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        CProgram program(home.Root(), {});
        Window window = 0, editor = 0;
        ASSERT_TRUE(WaitUntil([&] { return (window = screen.ClientWindow(program.Pid(), "My Quorrel 1.0")) != 0; }))
            << program.Err();
        ASSERT_TRUE(WaitUntil([&] { return screen.IsActive(window); }));
        // A key that comes before the toolkit has taken the keyboard in is lost, as it is for a
        // user; it is pressed again then.
        auto pressed = std::chrono::steady_clock::time_point();
        ASSERT_TRUE(WaitUntil(
            [&] {
                if ((editor = screen.ClientWindow(program.Pid(), "Vigilet Editor")) != 0) return true;
                if (std::chrono::steady_clock::now() - pressed > 10s) {
                    screen.Press(XK_n, XK_Control_L);
                    pressed = std::chrono::steady_clock::now();
                }
                return false;
            },
            10ms))
            << program.Err();
        CRectI under, shown;
        EXPECT_TRUE(WaitUntil([&] {
            under = screen.Frame(window);
            shown = screen.Frame(editor);
            const int dx = (shown.left + shown.right) / 2 - (under.left + under.right) / 2;
            const int dy = (shown.top + shown.bottom) / 2 - (under.top + under.bottom) / 2;
            return under == placement.normal && std::abs(dx) <= under.Width() / 4 && std::abs(dy) <= under.Height() / 4;
        })) << "the window at "
            << Text(under) << ", the editor at " << Text(shown);
        ASSERT_TRUE(program.WaitReady());
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << program.Err() << ReadText(m_data + "My Quorrel.RPT");
    }
}
