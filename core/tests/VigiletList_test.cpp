/*
 * Checks how CTaskBase reads, writes and refreshes the vigilet list file, and how its
 * CTaskListEntry rows behave over time. The fixture makes a fresh temporary root holding a
 * Vigilets folder and a list path. Vigilet files are built through a second CTaskBase so their
 * text matches what the program writes, while list files are written by hand as XML. A typical
 * test loads the list with LoadVigiletList, checks the entries and the out-vectors (older
 * versions, dropped, duplicates, unreadable), saves with SaveVigiletList and reads the paths back
 * with TinyXML. Later tests take an editor copy through GetVigiletList/SetVigiletList, refresh
 * rows with UpdateVigiletListEntry, and test progress, repaints, schedules and date filters.
 */
#include "TaskBase.h"

#include "ClockTestKit.h"
#include "CoreTestEnvironment.h"
#include "FileSystem.h"
#include "TaskThreadManager.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Collects each path handed to PostRowRepaint, converted to UTF-8, so a test can count the repaint
// requests a row sends.
struct RecordingSink : CRowRepaintSink {
    void PostRowRepaint(const CString& path) override { paths.push_back(path.ToUtf8()); }
    // Kept in arrival order; a duplicate path is pushed again, so the count equals the number of
    // posts.
    std::vector<std::string> paths;
};

// Each test gets its own temporary root, so files, links, FIFOs and sockets from one test never
// reach another.
class VigiletListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The option texts are registered first, before Vigilet builds any file or the model loads
        // a list.
        CTaskBase::RegisterOptionTexts();
        m_root = mq::fs::MakeTempDirectory("mq-vigilet-list");
        // If the temporary root cannot be made, the fatal assertion ends SetUp and gtest skips the
        // test body, so nothing is written under a path built from an empty root.
        ASSERT_FALSE(m_root.empty());
        // The trailing slash matters: Vigilet appends a name to this directly, and one test strips
        // it to build a doubled-slash spelling.
        m_vigilets = m_root + "/Vigilets/";
        m_list = m_root + "/vigilet_list.xml";
        mq::fs::MakeDirectories(m_vigilets);
    }
    void TearDown() override {
        // Clears the write-failure hook even when a test stopped before clearing it itself, so
        // later tests can write again.
        mq::fs::SetWriteFailureForTesting({});
        // Removes the whole root, including links, FIFOs and sockets the tests left behind.
        mq::fs::RemoveTree(m_root);
    }

    // Writes a vigilet file with a Global parameters item; `version` null leaves ver out.
    std::string Vigilet(const std::string& name, const char16_t* title, const char16_t* priority = u"Normal",
                        const char16_t* repeat = u"Every day", const char* version = "1.0.7.100") {
        // A separate CTaskBase with its own mutex builds the file text, so the fixture's m_model
        // is never touched by the builder.
        std::mutex builderLock;
        CTaskBase builder(builderLock);
        builder.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        // Only title, priority, repeat period and the path vary between calls; description,
        // author, start date and the other texts are fixed, and tests check some of them on the
        // loaded entry.
        builder.CreateGlobalParametersItem(1, title, u"about it", u"Ann", u"05/01/2024 08:00:00", u"It's not used",
                                           priority, repeat, CString(m_vigilets + name), u"Stop vigilet execution",
                                           u"Don't save messages");
        // The creation time and icon are set on the item after it is made; loads later read icon 3
        // back, and a vigilet never run takes its next run from this creation time.
        builder.FindTaskItem(1)->FindParam(PARAM_ID_CREATED)->SetValue(u"05/01/2024 08:00:00");
        builder.FindTaskItem(1)->FindParam(PARAM_ID_ICON)->SetValue(u"3");
        // The serialised text carries the current version attribute; the lines below either swap
        // its value or erase it whole.
        std::string text = CTaskBase::VigiletFileText(builder.GetTaskItems());
        const std::string ver = "ver=\"1.0.7.100\"";
        // With a null version the attribute is removed entirely, which gives a file the loader
        // reports as older and disables, like a file of another version.
        if (version)
            text.replace(text.find(ver), ver.size(), std::string("ver=\"") + version + "\"");
        else
            text.erase(text.find(ver), ver.size());
        // The name may hold "../" or a sub-folder, so the file can land outside the Vigilets
        // folder; the returned path is the one as written.
        const std::string path = m_vigilets + name;
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(WriteText(path, text));
        return path;
    }

    // Builds one <Task> line of a list file with an always-empty nextrun; status and last-run
    // status are copied verbatim, so misspelled and unknown values can be fed to the loader.
    static std::string Task(const std::string& path, const char* status, const char* lastRun = "",
                            const char* lastRunStatus = "None", int count = 0) {
        return "  <Task path=\"" + path + "\" status=\"" + status + "\" nextrun=\"\" lastrun=\"" + lastRun +
               "\" lastrun_status=\"" + lastRunStatus + "\" result_count=\"" + std::to_string(count) + "\" />\n";
    }

    // Wraps the task lines in an XML declaration and a TaskList root, the same framing as a list
    // the program saves.
    void WriteList(const std::string& tasks) {
        ASSERT_TRUE(WriteText(m_list, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskList>\n" +
                                          tasks + "</TaskList>\n"));
    }

    // A list of a good vigilet, `path` with runs of its own and `gone`.
    void WriteListWithRuns(const std::string& good, const std::string& path, const std::string& gone) {
        // The three entries carry distinct runs: `good` none, `path` a Warning run with 7 results,
        // `gone` a disabled Success run with 2; ExpectKeptWithItsRuns checks the 7 and the Warning
        // survive.
        WriteList(Task(good, "None") + Task(path, "None", "05/10/2024 09:00:00", "Warning", 7) +
                  Task(gone, "Vigilet disabled", "05/09/2024 09:00:00", "Success", 2));
    }

    // After a load of that list, whose `gone` was not there and whose `path` could not be read:
    // the entry of `path` stays, second, named by its file, with why (`why` a part of it) and the
    // runs the list gave it; written again, the list keeps its line and its runs.
    void ExpectKeptWithItsRuns(const std::string& good, const std::string& path, const std::string& gone,
                               const std::vector<CString>& dropped, const std::vector<CString>& unreadable,
                               const std::string& why) {
        // Two entries remain, `good` and `path`; `gone` is gone from the model and reported once
        // as dropped.
        ASSERT_EQ(m_model.GetVigiletCount(), 2);
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].ToUtf8(), gone);
        ASSERT_EQ(unreadable.size(), 1u);
        EXPECT_EQ(unreadable[0].ToUtf8(), path);
        const CTaskListEntry* kept = m_model.GetVigiletListEntry(1);
        EXPECT_EQ(kept->m_strPath.ToUtf8(), path);
        // The stream insertion prints the whole reason when `why` is not part of it.
        EXPECT_NE(kept->m_strFileProblem.ToUtf8().find(why), std::string::npos) << kept->m_strFileProblem.ToUtf8();
        // A reason must be recorded whatever `why` holds.
        EXPECT_FALSE(kept->m_strFileProblem.IsEmpty());
        // With the file unreadable no title is known, so the entry is named by the file's base
        // name.
        EXPECT_EQ(kept->m_strName.ToUtf8(), mq::fs::BaseName(path));
        EXPECT_EQ(kept->GetLastRunText(), CString(u"05/10/2024 09:00:00"));
        EXPECT_EQ(kept->GetLastRunStatus(), LAST_RUN_WARNING);
        EXPECT_EQ(kept->GetResultCount(), 7);
        // The readable neighbour in row 0 must carry no problem text.
        EXPECT_TRUE(m_model.GetVigiletListEntry(0)->m_strFileProblem.IsEmpty());

        // Saving writes the unreadable entry back with its runs, so it survives into the next
        // session until its file reads again.
        ASSERT_TRUE(m_model.SaveVigiletList(CString(m_list)));
        // Order is kept, `good` before `path`, and the dropped `gone` is not written.
        EXPECT_EQ(ListedPaths(), (std::vector<std::string>{good, path}));
        EXPECT_NE(
            ReadText(m_list).find("lastrun=\"05/10/2024 09:00:00\" lastrun_status=\"Warning\" result_count=\"7\""),
            std::string::npos)
            << ReadText(m_list);
    }

    // Parses the list file as UTF-8 and returns each path attribute in file order; the loop walks
    // every following sibling element, not only Task ones.
    std::vector<std::string> ListedPaths() {
        std::vector<std::string> paths;
        TiXmlDocument document;
        EXPECT_TRUE(document.LoadFile(m_list.c_str(), TIXML_ENCODING_UTF8));
        for (const TiXmlElement* t = document.RootElement()->FirstChildElement("Task"); t; t = t->NextSiblingElement())
            paths.push_back(t->Attribute("path"));
        return paths;
    }

    // m_vigilets ends in a slash; m_list sits beside the folder, not inside it.
    std::string m_root, m_vigilets, m_list;
    std::mutex m_lock;
    // Declared after m_lock, so the mutex is built before the model that takes it by reference.
    CTaskBase m_model{m_lock};
};

// One list mixes every case the loader sorts: a duplicate, a missing file, another version, no
// version, a relative name, a disabled entry, an unreadable file, a path leading out of the
// folder, a foreign element and unknown status strings.
TEST_F(VigiletListTest, LoadingDropsMissingFilesKeepsUnreadableOnesAndDisablesOtherVersions) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha", u"High", u"Each hour");
    const std::string b = Vigilet("b.ql_vigilet", u"Beta", u"Low", u"Every day", "1.0.6.0");
    const std::string c = Vigilet("c.ql_vigilet", u"Gamma", u"Normal", u"Every day", nullptr);
    const std::string d = Vigilet("d.ql_vigilet", u"Delta");
    Vigilet("e.ql_vigilet", u"Epsilon");
    const std::string f = Vigilet("f.ql_vigilet", u"Phi");
    WriteText(m_vigilets + "broken.ql_vigilet", "<Task");
    Vigilet("../outside.ql_vigilet", u"Outside");  // exists, but not in the vigilets folder
    // The Note element names d but is not a Task, so it adds no entry; the second Task of a is a
    // duplicate; gone and outside are the two losses.
    WriteList(Task(a, "Runing vigilet", "05/10/2024 09:00:00", "Success", 12) +
              Task(m_vigilets + "gone.ql_vigilet", "None") + Task(b, "None") + "  <Note path=\"" + d + "\" />\n" +
              Task(c, "Waiting") + Task("e.ql_vigilet", "Vigilet stoped") + Task(d, "Vigilet disabled") +
              Task(m_vigilets + "broken.ql_vigilet", "None") + Task("../outside.ql_vigilet", "None") + Task(a, "None") +
              Task(f, "nonsense", "", "Bogus"));

    // Each out-vector collects paths of one kind; the call fills them as it meets the list's
    // lines.
    std::vector<CString> older, dropped, duplicates, unreadable;
    ASSERT_TRUE(
        m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), &older, &dropped, &duplicates, &unreadable));
    // Seven entries remain: a, b, c, e, d, broken and f; the duplicate a, the missing gone and the
    // escaping outside are not counted.
    ASSERT_EQ(m_model.GetVigiletCount(), 7);
    // Missing files as listed; a second entry of a file is no loss; a file that cannot be read
    // stays listed.
    std::vector<std::string> droppedPaths;
    for (const CString& path : dropped) droppedPaths.push_back(path.ToUtf8());
    // Dropped paths are reported as the list spells them and in list order, so the relative
    // "../outside.ql_vigilet" stays relative.
    EXPECT_EQ(droppedPaths, (std::vector<std::string>{m_vigilets + "gone.ql_vigilet", "../outside.ql_vigilet"}));
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].ToUtf8(), m_vigilets + "broken.ql_vigilet");
    std::vector<std::string> paths;
    for (const CTaskListEntry& e : m_model.GetTaskList()) paths.push_back(e.m_strPath.ToUtf8());
    EXPECT_EQ(paths,
              (std::vector<std::string>{a, b, c, m_vigilets + "e.ql_vigilet", d, m_vigilets + "broken.ql_vigilet", f}));
    // After a load every entry is visible, rows 0 to 6 in list order.
    EXPECT_EQ(m_model.GetVisibleRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Only b and c are reported as older, in list order; d is disabled because the list says so,
    // not because of its version.
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[0].ToUtf8(), b);
    EXPECT_EQ(older[1].ToUtf8(), c);

    // Reads the state of row i; used for the seven rows below.
    const auto state = [this](int i) { return m_model.GetVigiletListEntry(i)->GetState(); };
    EXPECT_EQ(state(0), VIGILET_STATE_NONE);      // "Runing vigilet" in the file
    EXPECT_EQ(state(1), VIGILET_STATE_DISABLED);  // another version
    EXPECT_EQ(state(2), VIGILET_STATE_DISABLED);  // no version
    EXPECT_EQ(state(3), VIGILET_STATE_NONE);      // "Vigilet stoped"
    EXPECT_EQ(state(4), VIGILET_STATE_DISABLED);  // stays
    EXPECT_EQ(state(5), VIGILET_STATE_NONE);
    EXPECT_EQ(state(6), VIGILET_STATE_NONE);
    // Only row 5, the broken file, carries a problem text.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m_model.GetVigiletListEntry(i)->m_strFileProblem.IsEmpty(), i != 5) << i;

    const CTaskListEntry* alpha = m_model.GetVigiletListEntry(0);
    EXPECT_EQ(alpha->m_strName, CString(u"Alpha"));
    EXPECT_EQ(alpha->m_strDescription, CString(u"about it"));
    EXPECT_EQ(alpha->m_strAuthor, CString(u"Ann"));
    EXPECT_EQ(alpha->m_nPriority, PRIORITY_HIGH);
    EXPECT_EQ(alpha->m_nIcon, 3);
    EXPECT_EQ(alpha->GetScheduleType(), SCHEDULE_EACH_HOUR);
    EXPECT_EQ(alpha->GetResultCount(), 12);
    EXPECT_EQ(alpha->GetLastRunStatus(), LAST_RUN_SUCCESS);
    // The shown next run is a date only, so an hourly vigilet whose last run was in the morning
    // shows that same day.
    EXPECT_EQ(alpha->GetNextRunText(), CString(u"05/10/2024"));  // from the last run
    EXPECT_EQ(alpha->m_strProgress, CString(u"0%"));
    EXPECT_EQ(m_model.GetVigiletListEntry(1)->m_nPriority, PRIORITY_LOW);
    // Beta never ran, so its daily next run is one day after its creation day.
    EXPECT_EQ(m_model.GetVigiletListEntry(1)->GetNextRunText(), CString(u"05/02/2024"));  // from its creation
    EXPECT_EQ(m_model.GetVigiletListEntry(6)->GetLastRunStatus(), LAST_RUN_NONE);
    // Indexes past either end give null rather than an entry.
    EXPECT_EQ(m_model.GetVigiletListEntry(7), nullptr);
    EXPECT_EQ(m_model.GetVigiletListEntry(-1), nullptr);

    // The file written again leaves out what was dropped and reads back the same.
    ASSERT_TRUE(m_model.SaveVigiletList(CString(m_list)));
    // The saved file lists the same seven paths in the same order, with nothing of what was
    // dropped or duplicated.
    EXPECT_EQ(ListedPaths(), paths);
    std::mutex againLock;
    // A second model with its own mutex reads the saved file from scratch, proving the runs
    // round-trip through the file.
    CTaskBase again(againLock);
    ASSERT_TRUE(again.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    EXPECT_EQ(again.GetVigiletCount(), 7);
    EXPECT_EQ(again.GetVigiletListEntry(0)->GetResultCount(), 12);
    EXPECT_EQ(again.GetVigiletListEntry(0)->GetLastRunText(), CString(u"05/10/2024 09:00:00"));
}

TEST_F(VigiletListTest, AFileListedUnderSeveralSpellingsKeepsItsFirstEntry) {
    const std::string x = Vigilet("x.ql_vigilet", u"Ex");
    const std::string y = Vigilet("y.ql_vigilet", u"Why");
    // A link outside the folder pointing at x is taken as another spelling of x, so it is reported
    // as a duplicate and not dropped.
    ASSERT_EQ(::symlink(x.c_str(), (m_root + "/link.ql_vigilet").c_str()), 0);
    // The folder without its trailing slash, used to build a spelling with a doubled slash.
    const std::string folder = m_vigilets.substr(0, m_vigilets.size() - 1);
    // Six spellings of x, the first carrying a run with 3 results, and y listed twice.
    WriteList(Task("x.ql_vigilet", "None", "05/10/2024 09:00:00", "Success", 3) + Task("./x.ql_vigilet", "None") +
              Task(y, "None") + Task(folder + "//x.ql_vigilet", "None") + Task("../Vigilets/x.ql_vigilet", "None") +
              Task(m_root + "/link.ql_vigilet", "None") + Task(y, "None"));

    std::vector<CString> older, dropped, duplicates;
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), &older, &dropped, &duplicates));
    std::vector<std::string> paths, duplicatePaths;
    for (const CTaskListEntry& e : m_model.GetTaskList()) paths.push_back(e.m_strPath.ToUtf8());
    for (const CString& path : duplicates) duplicatePaths.push_back(path.ToUtf8());
    // Each kept entry holds the resolved path, so the first entry's bare name is stored as x's
    // full path.
    EXPECT_EQ(paths, (std::vector<std::string>{x, y}));
    EXPECT_EQ(m_model.GetVigiletListEntry(0)->GetResultCount(), 3) << "the first entry is the one kept";
    // Every later spelling is reported as written and in list order, including the second y.
    EXPECT_EQ(duplicatePaths, (std::vector<std::string>{"./x.ql_vigilet", folder + "//x.ql_vigilet",
                                                        "../Vigilets/x.ql_vigilet", m_root + "/link.ql_vigilet", y}));
    EXPECT_TRUE(dropped.empty());

    // A save under another spelling of a listed file refreshes its entry, which keeps its path.
    EXPECT_EQ(m_model.UpdateVigiletListEntry(CString(m_root + "/Vigilets/../Vigilets/x.ql_vigilet")), 0);
    EXPECT_EQ(m_model.UpdateVigiletListEntry(CString(m_root + "/link.ql_vigilet")), 0);
    ASSERT_EQ(m_model.GetVigiletCount(), 2);
    EXPECT_EQ(m_model.GetVigiletListEntry(0)->m_strPath.ToUtf8(), x);
    // The refresh leaves the run data from the list in place.
    EXPECT_EQ(m_model.GetVigiletListEntry(0)->GetResultCount(), 3);
}

// Three hundred entries: numbers with remainder 7 mod 50 (7, 57, 107, 157, 207, 257) are
// unreadable, and those with remainder 3 mod 70 (3, 73, 143, 213, 283) carry an older version; the
// two sets never meet.
TEST_F(VigiletListTest, ALongListIsReadInListOrder) {
    std::string tasks;
    std::vector<std::string> expected, older;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "v" + std::to_string(i) + ".ql_vigilet";
        const std::u16string title = u"Vigilet " + CString(std::to_string(i)).str();
        std::string path;
        if (i % 50 == 7) {
            path = m_vigilets + name;
            // The text opens with a valid version attribute and then breaks off inside an element,
            // so it cannot be parsed.
            WriteText(path, "<Task ver=\"1.0.7.100\"><TaskItem");  // unreadable: kept, named by its file
            expected.push_back(path);
        } else {
            path = Vigilet(name, title.c_str(), u"Normal", u"Every day", i % 70 == 3 ? "0.9" : "1.0.7.100");
            expected.push_back(path);
            // Recorded in list order, the order the loader reports older files in.
            if (i % 70 == 3) older.push_back(path);
        }
        tasks += Task(path, "None");
    }
    WriteList(tasks);
    std::vector<CString> reported;
    // Only the first out-vector is passed; it receives the older versions.
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), &reported));
    ASSERT_EQ(m_model.GetVigiletCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const CTaskListEntry* entry = m_model.GetVigiletListEntry(static_cast<int>(i));
        EXPECT_EQ(entry->m_strPath.ToUtf8(), expected[i]);
        const std::string file = mq::fs::BaseName(expected[i]);
        const bool readable = entry->m_strFileProblem.IsEmpty();
        // stoi stops at the dot, so "v57.ql_vigilet" gives 57, and 57 mod 50 is 7, an unreadable
        // file.
        EXPECT_EQ(readable, std::stoi(file.substr(1)) % 50 != 7) << file;
        // For "v12.ql_vigilet" the dot is at 3, so substr(1, 2) gives "12" and the title is
        // "Vigilet 12"; unreadable ones are named by the file.
        EXPECT_EQ(entry->m_strName.ToUtf8(), readable ? "Vigilet " + file.substr(1, file.find('.') - 1) : file);
    }
    std::vector<std::string> reportedPaths;
    for (const CString& path : reported) reportedPaths.push_back(path.ToUtf8());
    // The older versions come out in list order, from v3 to v283.
    EXPECT_EQ(reportedPaths, older);
    EXPECT_EQ(m_model.GetVisibleRows().size(), expected.size());
    // The last visible row is 299, the last entry.
    EXPECT_EQ(m_model.GetVisibleRows().back(), static_cast<int>(expected.size()) - 1);
}

// A listed file that is there but cannot be read keeps its entry, with what the list file says
// of its runs, until it reads again; a file that is gone loses its entry.
TEST_F(VigiletListTest, AnUnreadableVigiletFileKeepsItsEntryUntilItReadsAgain) {
    // The good file's text is also cut in half for the first case.
    const std::string good = Vigilet("good.ql_vigilet", u"Good");
    const std::string whole = ReadText(good);
    struct Case {
        const char* name;
        std::string text;
        const char* why;  // part of the reason kept in the entry
    };
    // Four ways a present file fails to read: cut short, empty, nested far too deep and a UTF-16
    // text; the last two need no particular reason wording.
    const Case cases[] = {
        {"half", whole.substr(0, whole.size() / 2), "line"},
        {"empty", "", "it is empty"},
        {"deep", std::string(5000, '<') + "Task>", ""},
        {"utf16", std::string("\xFF\xFE<\0T\0a\0s\0k\0/\0>\0", 16), ""},
    };
    // Each case reuses the same list and the same gone name; gone is written again each round and
    // then removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is first written readable, and that text is kept as the mended copy before the
        // case breaks it.
        const std::string path = Vigilet(std::string(c.name) + ".ql_vigilet", u"Mended");
        const std::string mended = ReadText(path);
        const std::string gone = Vigilet("gone.ql_vigilet", u"Gone");
        // The list is written while both files still exist, and only then is the vigilet broken
        // and gone removed, so the load meets exactly those two states.
        WriteListWithRuns(good, path, gone);
        ASSERT_TRUE(WriteText(path, c.text));
        ASSERT_TRUE(mq::fs::RemoveFile(gone));

        std::vector<CString> dropped, unreadable;
        // Nulls stand for the out-vectors the test does not read: older versions and duplicates.
        ASSERT_TRUE(
            m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), nullptr, &dropped, nullptr, &unreadable));
        ExpectKeptWithItsRuns(good, path, gone, dropped, unreadable, c.why);

        // Mended, it reads again at the next load, and a refresh of its entry after it was
        // written clears the problem at once.
        ASSERT_TRUE(WriteText(path, mended));
        std::mutex againLock;
        // A fresh model reads the list from scratch, so the mended title and the list's runs come
        // from the file alone.
        CTaskBase again(againLock);
        ASSERT_TRUE(again.LoadVigiletList(CString(m_list), CString(m_vigilets)));
        ASSERT_EQ(again.GetVigiletCount(), 2);
        EXPECT_TRUE(again.GetVigiletListEntry(1)->m_strFileProblem.IsEmpty());
        EXPECT_EQ(again.GetVigiletListEntry(1)->m_strName, CString(u"Mended"));
        EXPECT_EQ(again.GetVigiletListEntry(1)->GetResultCount(), 7);
        // On the model that still holds the broken entry, a refresh returns its row 1, clears the
        // problem and keeps the 7 results from the list.
        EXPECT_EQ(m_model.UpdateVigiletListEntry(CString(path)), 1);
        EXPECT_TRUE(m_model.GetVigiletListEntry(1)->m_strFileProblem.IsEmpty());
        EXPECT_EQ(m_model.GetVigiletListEntry(1)->GetResultCount(), 7);
        EXPECT_EQ(m_model.GetVigiletListEntry(1)->m_strName, CString(u"Mended"));
    }
}

// A listed file that is there but is no regular file (a FIFO, a socket, a link to a device), or
// whose path is too long for the system to look at, keeps its entry with why, as a file that
// cannot be read does; reading the list waits on none of them.
TEST_F(VigiletListTest, AVigiletFileThatIsNoRegularFileOrHasAPathTooLongKeepsItsEntry) {
    const std::string good = Vigilet("good.ql_vigilet", u"Good");
    // Each case makes a path that exists but must not be read as a vigilet file.
    const struct {
        const char* name;
        std::function<std::string()> make;  // the path, or empty on failure
        const char* why;
    } cases[] = {
        {"FIFO",
         [&] {
             const std::string path = m_vigilets + "fifo.ql_vigilet";
             // Opening a FIFO for reading waits for a writer, so a loader that opens it would
             // hang; the load below runs on a thread to catch that.
             return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
         },
         "it is not a regular file"},
        {"socket",
         [&] {
             const std::string path = m_vigilets + "socket.ql_vigilet";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // A path that does not fit in sun_path cannot be bound, so the case reports failure
             // rather than binding a cut path.
             if (path.size() >= sizeof address.sun_path) return std::string();
             // No terminator is copied; the zero-initialised address already ends the string.
             path.copy(address.sun_path, path.size());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             // Closing the descriptor leaves the bound socket file on disk, which is what the list
             // names.
             if (fd >= 0) ::close(fd);
             return bound ? path : std::string();
         },
         "it is not a regular file"},
        {"link to /dev/zero",
         [&] {
             const std::string path = m_vigilets + "zero.ql_vigilet";
             // Reading through this link would never reach an end of file.
             return ::symlink("/dev/zero", path.c_str()) == 0 ? path : std::string();
         },
         "it is not a regular file"},
        {"path of 4,591 bytes", [&] { return WriteAtLongPath(m_vigilets, 4591, "long.ql_vigilet", ReadText(good)); },
         "its path is too long for the system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        ASSERT_FALSE(path.empty()) << std::strerror(errno);
        // Never created, so this entry is dropped as missing.
        const std::string gone = m_vigilets + "gone.ql_vigilet";
        WriteListWithRuns(good, path, gone);

        std::vector<CString> dropped, unreadable;
        // Runs the load on its own thread, so a load stuck on one of these files shows up as a
        // timeout rather than a test that never ends.
        auto loading = std::async(std::launch::async, [&] {
            return m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), nullptr, &dropped, nullptr,
                                           &unreadable);
        });
        // Two minutes bound the wait before the case is failed.
        if (loading.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            ADD_FAILURE() << "reading the list waits on " << c.name;
            // A non-blocking open for writing frees a reader stuck opening the FIFO; closing it
            // right away gives that reader an end of file.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // lets a FIFO go
            if (writer >= 0) ::close(writer);
        }
        // get() waits for the load to finish, so the out-vectors are complete before they are
        // checked.
        ASSERT_TRUE(loading.get());
        ExpectKeptWithItsRuns(good, path, gone, dropped, unreadable, c.why);
    }
}

TEST_F(VigiletListTest, AnUnreadableListGivesAnEmptyList) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    WriteList(Task(a, "None"));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    // A list cut off inside an element; the earlier good load must not survive it.
    WriteText(m_list, "<TaskList><Task");
    EXPECT_FALSE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    // A failed load leaves the model empty, not holding the previous list.
    EXPECT_EQ(m_model.GetVigiletCount(), 0);
    EXPECT_TRUE(m_model.GetVisibleRows().empty());
    // A list file that does not exist also fails.
    EXPECT_FALSE(m_model.LoadVigiletList(CString(m_root + "/none.xml"), CString(m_vigilets)));
}

TEST_F(VigiletListTest, WithoutItsVigiletsFolderTheListIsNotRead) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    WriteList(Task(a, "None") + Task("a.ql_vigilet", "None"));
    const std::string away = m_root + "/away";
    // The folder is moved away while the list stays, so the list names files the loader cannot
    // check.
    ASSERT_TRUE(mq::fs::Rename(m_vigilets, away));
    // First with no folder at all, then with a plain file standing where the folder was.
    for (bool fileInItsPlace : {false, true}) {
        if (fileInItsPlace) {
            // Written without a trailing slash, so the file takes the folder's own name.
            ASSERT_TRUE(WriteText(m_root + "/Vigilets", "not a folder"));
        }
        std::vector<CString> dropped;
        EXPECT_FALSE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), nullptr, &dropped));
        EXPECT_EQ(m_model.GetVigiletCount(), 0);
        EXPECT_TRUE(dropped.empty()) << "nothing was dropped: the list was not read";
    }
    // Restores the folder; the same list now loads.
    ASSERT_TRUE(mq::fs::RemoveFile(m_root + "/Vigilets"));
    ASSERT_TRUE(mq::fs::Rename(away, m_vigilets));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    // One entry, because the bare name a.ql_vigilet is the same file as a and counts as a
    // duplicate.
    EXPECT_EQ(m_model.GetVigiletCount(), 1);
}

TEST_F(VigiletListTest, AListWrittenOnWindowsFindsItsFilesByNameInTheVigiletsFolder) {
    const std::string news = Vigilet("News.ql_vigilet", u"News");
    const std::string weather = Vigilet("Weather.ql_vigilet", u"Weather");
    const std::string prices = Vigilet("Prices.ql_vigilet", u"Prices");
    // A non-ASCII name checks that UTF-8 file names and titles pass through intact.
    const std::string russian = Vigilet("Новости.ql_vigilet", u"Новости");
    Vigilet("../Escape.ql_vigilet", u"Escape");
    // A link inside the folder that leads to a file outside it.
    ASSERT_EQ(::symlink((m_root + "/Escape.ql_vigilet").c_str(), (m_vigilets + "Link.ql_vigilet").c_str()), 0);
    ASSERT_TRUE(mq::fs::MakeDirectories(m_vigilets + "Sub"));
    // A real file one level down, in a sub-folder.
    const std::string nested = Vigilet("Sub/Nested.ql_vigilet", u"Nested");

    // As the original program leaves it: a byte-order mark, CRLF line ends, Windows paths.
    const std::string folder = "C:\\Users\\u\\Documents\\My Quorrel\\Vigilets\\";
    // The first four are found by base name in the Vigilets folder whatever drive, share or folder
    // they name; the other six are dropped.
    const std::vector<std::string> stored = {
        folder + "News.ql_vigilet",
        "d:/Data/Vigilets/Weather.ql_vigilet",
        "\\\\server\\share\\Prices.ql_vigilet",
        folder + "Новости.ql_vigilet",
        folder + "Gone.ql_vigilet",
        folder + "..",
        "C:\\Users\\u\\",
        folder + "Link.ql_vigilet",
        "C:\\x\\Sub\\Nested.ql_vigilet",
        "/home/u/Vigilets/News2.ql_vigilet",
    };
    // Header and line ends as the existing comment describes, then every task line shares the same
    // runs: Success with 4 results.
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<TaskList>\r\n";
    for (const std::string& path : stored) {
        text += "    <Task path=\"" + path +
                "\" status=\"None\" nextrun=\"05/17/2024\" lastrun=\"05/16/2024 10:00:00\" "
                "lastrun_status=\"Success\" result_count=\"4\" />\r\n";
    }
    ASSERT_TRUE(WriteText(m_list, text + "</TaskList>\r\n"));

    std::vector<CString> dropped;
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets), nullptr, &dropped));
    std::vector<std::string> paths;
    for (const CTaskListEntry& e : m_model.GetTaskList()) paths.push_back(e.m_strPath.ToUtf8());
    EXPECT_EQ(paths, (std::vector<std::string>{news, weather, prices, russian}));
    EXPECT_EQ(m_model.GetVigiletListEntry(3)->m_strName, CString(u"Новости"));
    EXPECT_EQ(m_model.GetVigiletListEntry(0)->GetResultCount(), 4);
    EXPECT_EQ(m_model.GetVigiletListEntry(0)->GetLastRunText(), CString(u"05/16/2024 10:00:00"));
    // Only one clean name directly in the folder: no "..", no link leading out, no sub-folder.
    std::vector<std::string> droppedPaths;
    for (const CString& path : dropped) droppedPaths.push_back(path.ToUtf8());
    // Dropped in list order and as written: the missing Gone, "..", a folder path with no name,
    // the link leading out, the sub-folder file and a News2 that does not exist.
    EXPECT_EQ(droppedPaths, std::vector<std::string>(stored.begin() + 4, stored.end()));
    // The nested file exists, so it was dropped for being in a sub-folder, not for being absent.
    EXPECT_TRUE(mq::fs::IsRegularFile(nested));

    // Saved with the paths found.
    ASSERT_TRUE(m_model.SaveVigiletList(CString(m_list)));
    // The saved list holds the resolved local paths, not the paths stored by Windows.
    EXPECT_EQ(ListedPaths(), paths);
}

TEST_F(VigiletListTest, ARunningVigiletIsSavedRunningAndReadsBackIdle) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    const std::string b = Vigilet("b.ql_vigilet", u"Beta");
    const std::string c = Vigilet("c.ql_vigilet", u"Gamma");
    WriteList(Task(a, "None") + Task(b, "None") + Task(c, "None"));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    // The running state, a Warning run and 4 results are set in memory only, to see what a save
    // writes.
    m_model.GetVigiletListEntry(0)->SetState(VIGILET_STATE_RUNNING);
    m_model.GetVigiletListEntry(0)->SetLastRunStatus(LAST_RUN_WARNING);
    m_model.GetVigiletListEntry(0)->SetResultCount(4);
    // Beta is marked deleted, and Gamma's file is removed from disk below; neither may reach the
    // saved list.
    m_model.GetVigiletListEntry(1)->m_bDeleted = true;
    mq::fs::RemoveFile(c);

    ASSERT_TRUE(m_model.SaveVigiletList(CString(m_list)));
    const std::string text = ReadText(m_list);
    // The running state is written with the same spelling the first test feeds in, which a load
    // turns back to idle.
    EXPECT_NE(text.find("status=\"Runing vigilet\""), std::string::npos);
    EXPECT_NE(text.find("lastrun_status=\"Warning\" result_count=\"4\""), std::string::npos);
    // Only Alpha is written: the deleted Beta and the missing Gamma are both left out.
    EXPECT_EQ(ListedPaths(), std::vector<std::string>{a});

    std::mutex againLock;

    CTaskBase again(againLock);
    ASSERT_TRUE(again.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    ASSERT_EQ(again.GetVigiletCount(), 1);
    // Read back, the running vigilet is idle, since nothing runs it in the new model; its last-run
    // status is kept.
    EXPECT_EQ(again.GetVigiletListEntry(0)->GetState(), VIGILET_STATE_NONE);
    EXPECT_EQ(again.GetVigiletListEntry(0)->GetLastRunStatus(), LAST_RUN_WARNING);

    // A failed write keeps the old list file.
    const std::string before = ReadText(m_list);
    // The hook answers true for every path, making each file write fail.
    mq::fs::SetWriteFailureForTesting([](const std::string&) { return true; });
    EXPECT_FALSE(m_model.SaveVigiletList(CString(m_list)));
    mq::fs::SetWriteFailureForTesting({});
    // The failed save leaves the previous list file byte for byte.
    EXPECT_EQ(ReadText(m_list), before);
}

// The list file holds finished runs only: while a run is under way its vigilet is written with
// the run before it, also after the editor's copy of the list was taken back meanwhile; once the
// run's outcome stands, with that.
TEST_F(VigiletListTest, ARunUnderWayIsWrittenAsTheRunBeforeIt) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    WriteList(Task(a, "None", "05/10/2024 09:00:00", "Success", 2));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    CTaskListEntry* alpha = m_model.GetVigiletListEntry(0);
    alpha->SetState(VIGILET_STATE_RUNNING);
    // Slot 0 marks the entry as owned by a running thread.
    alpha->m_nThreadSlot = 0;
    // Snapshots the finished run (Success, 2 results) before the new run overwrites the visible
    // fields.
    alpha->KeepFinishedRun();
    const CString begun = u"06/01/2024 12:00:00";
    // The new run's start time and a blank status replace what the row shows.
    alpha->SetLastRunTime(&begun);
    alpha->SetLastRunStatus(LAST_RUN_NONE);

    CTaskList copy;
    std::vector<int> rows;
    m_model.GetVigiletList(copy, rows);
    // Takes back the editor's copy; the entry must stay at the same address, with its snapshot.
    m_model.SetVigiletList(copy, rows);
    ASSERT_EQ(m_model.GetVigiletListEntry(0), alpha);
    ASSERT_TRUE(m_model.SaveVigiletList(CString(m_list)));
    // The save writes the snapshot, not the run under way.
    EXPECT_NE(ReadText(m_list).find("lastrun=\"05/10/2024 09:00:00\" lastrun_status=\"Success\" result_count=\"2\""),
              std::string::npos);
    EXPECT_EQ(alpha->GetLastRunText(), begun);  // the list shows the run under way

    alpha->SetResultCount(3);
    alpha->SetLastRunStatus(LAST_RUN_WARNING);
    // With the snapshot dropped, the next save writes the current fields: the new start time,
    // Warning and 3 results.
    alpha->ForgetFinishedRun();
    ASSERT_TRUE(m_model.SaveVigiletList(CString(m_list)));
    EXPECT_NE(ReadText(m_list).find("lastrun=\"06/01/2024 12:00:00\" lastrun_status=\"Warning\" result_count=\"3\""),
              std::string::npos);
}

TEST_F(VigiletListTest, RefreshingAnEntryKeepsWhatARunOwns) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    const std::string b = Vigilet("b.ql_vigilet", u"Beta");
    WriteList(Task(a, "None", "05/10/2024 09:00:00", "Success", 2) + Task(b, "None"));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    CTaskListEntry* alpha = m_model.GetVigiletListEntry(0);
    alpha->SetState(VIGILET_STATE_RUNNING);
    // Slot 1 marks the entry as running in a thread.
    alpha->m_nThreadSlot = 1;

    // The file was saved again from the editor while the vigilet runs.
    Vigilet("a.ql_vigilet", u"Alpha 2", u"High");
    // Row 0 is refreshed in place and its index returned.
    EXPECT_EQ(m_model.UpdateVigiletListEntry(CString(a)), 0);
    EXPECT_EQ(m_model.GetVigiletListEntry(0), alpha);  // same entry, same address
    EXPECT_EQ(alpha->m_strName, CString(u"Alpha 2"));
    EXPECT_EQ(alpha->m_nPriority, PRIORITY_HIGH);
    EXPECT_EQ(alpha->GetState(), VIGILET_STATE_RUNNING);
    EXPECT_EQ(alpha->m_nThreadSlot, 1);
    // The refresh takes name and priority from the file, but state, slot and the result count of 2
    // stay with the run.
    EXPECT_EQ(alpha->GetResultCount(), 2);

    // A duplicate of the running vigilet under a new path is a new, idle entry.
    const std::string copy = Vigilet("a_0001.ql_vigilet", u"Alpha copy");
    // A copy of the running entry carries its running state and slot into the template.
    CTaskListEntry duplicate = *alpha;
    duplicate.m_strPath = CString(copy);
    // The new path gets a new entry at row 2; state and slot from the template are not taken over.
    EXPECT_EQ(m_model.UpdateVigiletListEntry(CString(copy), &duplicate), 2);
    EXPECT_EQ(m_model.GetVigiletListEntry(2)->GetState(), VIGILET_STATE_NONE);
    EXPECT_EQ(m_model.GetVigiletListEntry(2)->m_nThreadSlot, -1);
    EXPECT_EQ(m_model.GetVisibleRows(), (std::vector<int>{0, 1, 2}));

    // A deleted entry is not revived: its path gets a new entry.
    m_model.GetVigiletListEntry(1)->m_bDeleted = true;
    // A new entry at row 3 holds b's title from its file.
    EXPECT_EQ(m_model.UpdateVigiletListEntry(CString(b)), 3);
    EXPECT_EQ(m_model.GetVigiletListEntry(3)->m_strName, CString(u"Beta"));

    // Paths are compared exactly.
    EXPECT_EQ(m_model.FindVisibleRow(CString(a)), 0);
    CString upper(a);
    // MakeUpper changes the copy in place; the case-changed path finds no row.
    EXPECT_EQ(m_model.FindVisibleRow(upper.MakeUpper()), -1);
    EXPECT_EQ(m_model.FindVisibleRow(CString(b)), 3);

    // A file that cannot be read: the entry keeps its fields with the path set.
    const int missing = m_model.UpdateVigiletListEntry(CString(m_vigilets + "missing.ql_vigilet"));
    EXPECT_EQ(missing, 4);
    EXPECT_TRUE(m_model.GetVigiletListEntry(4)->m_strName.IsEmpty());
    EXPECT_EQ(m_model.GetVigiletListEntry(4)->m_nPriority, PRIORITY_NORMAL);
}

TEST_F(VigiletListTest, TakingBackTheEditorsCopyNeverMovesOrDestroysALiveEntry) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    const std::string b = Vigilet("b.ql_vigilet", u"Beta");
    const std::string c = Vigilet("c.ql_vigilet", u"Gamma");
    WriteList(Task(a, "None") + Task(b, "None") + Task(c, "None"));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));

    CTaskList copy;
    std::vector<int> rows;
    // The editor's copy is taken before the scheduler changes anything below.
    m_model.GetVigiletList(copy, rows);
    ASSERT_EQ(copy.size(), 3u);

    // Meanwhile the scheduler starts Alpha and queues Gamma.
    CTaskListEntry* alpha = m_model.GetVigiletListEntry(0);
    CTaskListEntry* gamma = m_model.GetVigiletListEntry(2);
    alpha->SetState(VIGILET_STATE_RUNNING);
    alpha->m_nThreadSlot = 0;
    // Sets a last-run time on the live entry; the copy still has none.
    alpha->SetLastRunTime(nullptr);
    gamma->SetState(VIGILET_STATE_WAITING);

    // The editor renamed Alpha and added Delta (from a stale copy of a running entry); its rows
    // name one entry too many. Its copy of Gamma still shows Gamma idle.
    copy[0].m_strName = u"Alpha renamed";
    // Delta starts from the stale copy of Alpha and is then marked running in slot 0 by hand,
    // which the model must ignore.
    CTaskListEntry delta = copy[0];
    delta.m_strPath = CString(m_vigilets + "d.ql_vigilet");
    delta.m_nState = VIGILET_STATE_RUNNING;
    delta.m_nThreadSlot = 0;
    copy.push_back(delta);
    // The row list names index 7, beyond the four entries; it is left out of the visible rows.
    m_model.SetVigiletList(copy, {0, 1, 2, 3, 7});

    // The live entry keeps its address: the new name comes from the copy, the run fields stay with
    // the entry.
    EXPECT_EQ(m_model.GetVigiletListEntry(0), alpha);
    EXPECT_EQ(alpha->m_strName, CString(u"Alpha renamed"));
    EXPECT_EQ(alpha->GetState(), VIGILET_STATE_RUNNING);
    EXPECT_EQ(alpha->m_nThreadSlot, 0);
    // The live last-run time survives though the copy had none.
    EXPECT_FALSE(alpha->GetLastRunText().IsEmpty());
    EXPECT_EQ(m_model.GetVigiletListEntry(2), gamma);
    EXPECT_EQ(gamma->GetState(), VIGILET_STATE_WAITING);
    const CTaskListEntry* added = m_model.GetVigiletListEntry(3);
    // An entry new to the model is idle with no slot, whatever the copy said.
    EXPECT_EQ(added->GetState(), VIGILET_STATE_NONE);  // nothing runs it
    EXPECT_EQ(added->m_nThreadSlot, -1);
    EXPECT_EQ(m_model.GetVisibleRows(), (std::vector<int>{0, 1, 2, 3}));

    // A shorter list marks the entries beyond it deleted instead of destroying them; an entry a
    // slot or the queue points at keeps its address and its run fields even when the copy puts
    // another vigilet in its place.
    CTaskList shorter(copy.begin(), copy.begin() + 1);
    shorter.push_back(copy[3]);
    m_model.SetVigiletList(shorter, {0, 1});
    // The count stays four: entries beyond the copy are marked deleted, not removed.
    EXPECT_EQ(m_model.GetVigiletCount(), 4);
    EXPECT_EQ(m_model.GetVigiletListEntry(2), gamma);
    // Gamma, queued, stays at its index, marked deleted with its waiting state kept.
    EXPECT_TRUE(gamma->m_bDeleted);
    EXPECT_EQ(gamma->GetState(), VIGILET_STATE_WAITING);
    // Beta's row is no longer visible.
    EXPECT_EQ(m_model.FindVisibleRow(CString(b)), -1);
    EXPECT_EQ(m_model.FindVisibleRow(CString(m_vigilets + "d.ql_vigilet")), 1);

    // Scheduling reads the list, not the rows a filter shows.
    m_model.SetVigiletList(shorter, {});
    EXPECT_TRUE(m_model.GetVisibleRows().empty());
    EXPECT_EQ(m_model.GetTaskList().size(), 4u);
    // The first entry is still live, so scheduling, which reads the list, still sees it.
    EXPECT_FALSE(m_model.GetTaskList().front().m_bDeleted);
}

TEST_F(VigiletListTest, TakingBackAReorderedCopyKeepsEachRunOnItsOwnVigilet) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha");
    const std::string b = Vigilet("b.ql_vigilet", u"Beta");
    WriteList(Task(a, "None") + Task(b, "None"));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    CTaskList copy;
    std::vector<int> rows;
    m_model.GetVigiletList(copy, rows);

    // Alpha runs in slot 0 while the editor moves Beta above it and renames Alpha.
    CTaskListEntry* alpha = m_model.GetVigiletListEntry(0);
    alpha->SetState(VIGILET_STATE_RUNNING);
    alpha->m_nThreadSlot = 0;
    // The copy puts Beta first and Alpha second, then renames Alpha.
    std::swap(copy[0], copy[1]);
    copy[1].m_strName = u"Alpha renamed";
    m_model.SetVigiletList(copy, {0, 1});

    // The slot's entry still holds Alpha, with its run; Beta takes the other place; the rows
    // still show Beta first.
    EXPECT_EQ(m_model.GetVigiletListEntry(0), alpha);
    EXPECT_EQ(alpha->m_strPath, CString(a));
    EXPECT_EQ(alpha->m_strName, CString(u"Alpha renamed"));
    EXPECT_EQ(alpha->GetState(), VIGILET_STATE_RUNNING);
    const CTaskListEntry* beta = m_model.GetVigiletListEntry(1);
    EXPECT_EQ(beta->m_strPath, CString(b));
    EXPECT_EQ(beta->GetState(), VIGILET_STATE_NONE);
    EXPECT_EQ(beta->m_nThreadSlot, -1);
    // The order the editor chose is kept in the rows only: row 0 shows entry 1, Beta.
    EXPECT_EQ(m_model.GetVisibleRows(), (std::vector<int>{1, 0}));
    // The result is a position in the visible rows: Beta is shown first.
    EXPECT_EQ(m_model.FindVisibleRow(CString(b)), 0);
}

TEST_F(VigiletListTest, EntryProgressRepaintsAndSchedule) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha", u"Normal", u"Every day");
    WriteList(Task(a, "None", "05/14/2024 10:00:00"));
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    CTaskListEntry& entry = *m_model.GetVigiletListEntry(0);

    RecordingSink sink;
    // Three steps starting at 0, so the text starts at 0%.
    entry.BeginProgress(3, 0);
    std::vector<std::string> texts{entry.m_strProgress.ToUtf8()};
    for (int position : {1, 2, 3, 0}) {
        entry.SetProgress(position, &sink);
        texts.push_back(entry.m_strProgress.ToUtf8());
    }
    // The percentage truncates: 1 of 3 is 33, 2 of 3 is 66, not 67; a return to 0 shows 0% again.
    EXPECT_EQ(texts, (std::vector<std::string>{"0%", "33%", "66%", "100%", "0%"}));
    entry.SetState(VIGILET_STATE_RUNNING, &sink);
    entry.SetState(VIGILET_STATE_NONE);
    // Five posts: four from SetProgress and one from the SetState given the sink; the SetState
    // without a sink posts none.
    EXPECT_EQ(sink.paths, std::vector<std::string>(5, a));

    // A daily vigilet whose last run was at 10:00 is due the next day from 10:00 and not a minute
    // before.
    EXPECT_FALSE(entry.IsDue(At(2024, 5, 15, 9, 59)));
    EXPECT_TRUE(entry.IsDue(At(2024, 5, 15, 10, 0)));
    CTimeOperation next;
    const SYSTEMTIME base = At(2024, 5, 15, 10);
    // From a base on a given day, the daily next run is the following day, both as text and as a
    // time.
    EXPECT_EQ(entry.GetNextRunTime(&base, &next), CString(u"05/16/2024"));
    EXPECT_EQ(next.GetDay(), 16);

    // The clock is fixed for the rest of the test, so SetLastRunTime records a known time.
    ClockAt clock(At(2024, 5, 20, 7, 5));
    entry.SetLastRunTime();
    EXPECT_EQ(entry.GetLastRunText(), CString(u"05/20/2024 07:05:00"));
    entry.m_strLastRun = u"garbage";
    // An unparseable last run gives an all-zero time rather than a guess.
    EXPECT_EQ(entry.GetLastRunSystemTime(), SYSTEMTIME{});
    entry.UpdateNextRun();  // an unreadable base counts as now
    // With no usable base, the next run is one day after the fixed clock.
    EXPECT_EQ(entry.GetNextRunText(), CString(u"05/21/2024"));
}

TEST_F(VigiletListTest, EntriesWithoutGlobalParametersShowNothingOfTheirNeighbours) {
    const std::string a = Vigilet("a.ql_vigilet", u"Alpha", u"High");
    const std::string bare = m_vigilets + "bare.ql_vigilet";
    // The file has only a Group item, so there are no global parameters to read.
    WriteText(bare, "<Task ver=\"1.0.7.100\"><TaskItem type=\"Group\" id=\"1\" /></Task>");
    WriteList(Task(a, "None") + Task(bare, "None"));
    // Alpha is loaded just before, so leftover fields from it would show in the bare entry.
    ASSERT_TRUE(m_model.LoadVigiletList(CString(m_list), CString(m_vigilets)));
    const CTaskListEntry* entry = m_model.GetVigiletListEntry(1);
    EXPECT_TRUE(entry->m_strName.IsEmpty());
    EXPECT_EQ(entry->m_nPriority, PRIORITY_NORMAL);
    EXPECT_EQ(entry->GetScheduleType(), SCHEDULE_NONE);
    // With no schedule the entry is never due, even years later.
    EXPECT_FALSE(entry->IsDue(At(2030, 1, 1)));
}

// Builds a string parameter with the given id and value, the shape the Global parameters item
// holds.
CParamData StringParam(int id, const char16_t* value) {
    CParamData p;
    p.m_nId = id;
    p.m_nType = PARAM_TYPE_STRING;
    p.m_strValue = value;
    return p;
}

TEST(TaskListEntry, ScheduleTypeFollowsTheItems) {
    const auto param = StringParam;
    CTaskData global;
    global.m_nType = TASK_TYPE_GLOBAL_PARAMETERS;
    global.AddParam(param(PARAM_ID_NAME, u"n"), 1);
    // The repeat text matches regardless of case: "every WEEK" gives the weekly schedule.
    global.AddParam(param(PARAM_ID_REPEAT_PERIOD, u"every WEEK"), 2);
    CTaskListEntry entry;
    EXPECT_EQ(entry.GetScheduleType(), SCHEDULE_NONE);
    entry.m_Items.Insert(1, global);
    EXPECT_EQ(entry.GetScheduleType(), SCHEDULE_EVERY_WEEK);
    // A copy of the entry reads the same schedule from its own items.
    const CTaskListEntry copy = entry;
    EXPECT_EQ(copy.GetScheduleType(), SCHEDULE_EVERY_WEEK);

    CTaskData moved;
    moved.m_nType = TASK_TYPE_GLOBAL_PARAMETERS;
    // An author parameter holding a repeat text is ignored, since only the repeat id counts.
    moved.AddParam(param(PARAM_ID_AUTHOR, u"Every day"), 2);
    moved.AddParam(param(PARAM_ID_REPEAT_PERIOD, u"Each hour"), 4);
    moved.AddParam(param(PARAM_ID_REPEAT_PERIOD, u"Once only"), 5);
    entry.m_Items.RemoveAll();
    // The Global parameters item sits at key 3, not 1, and is still found.
    entry.m_Items.Insert(3, moved);
    EXPECT_EQ(entry.GetScheduleType(), SCHEDULE_EACH_HOUR);  // the first of the id, not position 2
    // Changing the first repeat parameter to an unknown text gives no schedule; the second one at
    // key 5 is not used instead.
    entry.m_Items.Find(3)->GetParam(4)->SetValue(u"nonsense");
    EXPECT_EQ(entry.GetScheduleType(), SCHEDULE_NONE);
}

// A vigilet made a week ago and never run, on Wednesday 05/15/2024 at noon. Starting tomorrow at
// 09:00, it shows as its next run the day the scheduler first starts it, never a day before its
// start; started before its creation, it shows the next run from its creation alone.
TEST(TaskListEntry, TheNextRunShownIsNeverBeforeTheStartAndIsTheDayTheSchedulerFirstStartsIt) {
    SYSTEMTIME now = At(2024, 5, 15, 12);
    // The test clock reads `now` through the lambda, so each assignment to `now` below moves time.
    mq::clock::SetForTesting([&now] { return now; });
    struct RealClock {
        // Restores the real clock when the test ends, even after a failed assertion.
        ~RealClock() { mq::clock::SetForTesting({}); }
    } realClock;
    CTaskThreadManager scheduler;
    // Builds an entry from a Global parameters item with a fixed name, start, repeat and creation
    // time, filled as the loader fills it.
    auto entryOf = [](const char16_t* repeat, const char16_t* start) {
        CTaskData global;
        global.m_nType = TASK_TYPE_GLOBAL_PARAMETERS;
        global.AddParam(StringParam(PARAM_ID_NAME, u"n"), 1);
        global.AddParam(StringParam(PARAM_ID_START_DATE, start), 2);
        global.AddParam(StringParam(PARAM_ID_REPEAT_PERIOD, repeat), 3);
        global.AddParam(StringParam(PARAM_ID_CREATED, u"05/08/2024 08:00:00"), 4);
        CTaskListEntry entry;
        entry.m_Items.Insert(1, global);
        entry.FillFromGlobalParameters(global);
        return entry;
    };
    const struct {
        const char16_t* repeat;
        SYSTEMTIME ahead;    // the first run, starting tomorrow
        const char* behind;  // shown when the start has passed
    } table[] = {
        {u"Each hour", At(2024, 5, 16), "05/08/2024"},       {u"Every day", At(2024, 5, 16), "05/09/2024"},
        {u"Every week", At(2024, 5, 16), "05/15/2024"},      {u"Every month", At(2024, 6, 8), "06/08/2024"},
        {u"Every year", At(2025, 5, 8), "05/08/2025"},       {u"Each even day", At(2024, 5, 16), "05/10/2024"},
        {u"Each odd day", At(2024, 5, 17), "05/09/2024"},    {u"Every workdays", At(2024, 5, 16), "05/09/2024"},
        {u"Every holidays", At(2024, 5, 18), "05/11/2024"},  {u"Every Monday", At(2024, 5, 20), "05/13/2024"},
        {u"Every Tuesday", At(2024, 5, 21), "05/14/2024"},   {u"Every Wednesday", At(2024, 5, 22), "05/15/2024"},
        {u"Every Thursday", At(2024, 5, 16), "05/09/2024"},  {u"Every Friday", At(2024, 5, 17), "05/10/2024"},
        {u"Every Saturday", At(2024, 5, 18), "05/11/2024"},  {u"Every Sunday", At(2024, 5, 19), "05/12/2024"},
        {u"Each 10 minutes", At(2024, 5, 16), "05/08/2024"}, {u"Each 20 minutes", At(2024, 5, 16), "05/08/2024"},
        {u"Each 30 minutes", At(2024, 5, 16), "05/08/2024"}, {u"Once only", At(2024, 5, 16), "05/08/2024"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(CString(row.repeat).ToUtf8());
        now = At(2024, 5, 15, 12);
        const CTaskListEntry behind = entryOf(row.repeat, u"05/01/2024 08:00:00");
        // Start passed: the weekly row, for one, shows the creation day plus seven days.
        EXPECT_EQ(behind.GetNextRunText().ToUtf8(), row.behind);

        const CTaskListEntry ahead = entryOf(row.repeat, u"05/16/2024 09:00:00");
        // Start ahead: the shown next run equals the row's first run day, formatted the same way.
        EXPECT_EQ(ahead.GetNextRunText().ToUtf8(), CTimeOperation::FormatRunDate(row.ahead).ToUtf8());
        // Three early moments must not be due: the last second of today, one second before the
        // start, and the last second of the day before the first run.
        for (const SYSTEMTIME& early : {At(2024, 5, 15, 23, 59, 59), At(2024, 5, 16, 8, 59, 59),
                                        At(row.ahead.wYear, row.ahead.wMonth, row.ahead.wDay - 1, 23, 59, 59)}) {
            now = early;
            EXPECT_FALSE(scheduler.IsTaskDue(&ahead)) << CTimeOperation::FormatRunDate(early).ToUtf8();
        }
        // Late on the first run day the scheduler does start it.
        now = At(row.ahead.wYear, row.ahead.wMonth, row.ahead.wDay, 23, 59);
        EXPECT_TRUE(scheduler.IsTaskDue(&ahead));
    }

    // A start moved past the next run from the last run: the end of a run shows it too.
    CTaskListEntry moved = entryOf(u"Each hour", u"05/22/2024 09:00:00");
    moved.m_strLastRun = u"05/15/2024 10:00:00";
    moved.UpdateNextRun();
    // The next run shown is the start day, not the day of the last run.
    EXPECT_EQ(moved.GetNextRunText().ToUtf8(), "05/22/2024");
}

TEST(TaskListEntry, DateFilterTestsTheLowestBit) {
    ClockAt clock(At(2024, 3, 13, 12));  // a Wednesday
    CTaskListEntry entry;
    // A vigilet never run passes each of the five single filters.
    for (int filter : {1, 2, 4, 8, 16}) EXPECT_TRUE(entry.MatchesDateFilter(filter)) << "never run, " << filter;

    entry.m_strLastRun = u"03/10/2024 08:00:00";  // this Sunday
    entry.m_strNextRun = u"03/20/2024";
    const struct {
        int filter;
        bool passes;
    } table[] = {{-1, true},  {1, false}, {2, true},   {4, true},   {6, true},  {8, false},
                 {16, false}, {0, true},  {128, true}, {32, false}, {64, false}};
    for (const auto& row : table) EXPECT_EQ(entry.MatchesDateFilter(row.filter), row.passes) << row.filter;

    entry.m_strLastRun = u"03/12/2024 08:00:00";
    entry.m_strNextRun = u"03/14/2024";
    // With runs close to now, filters 8 and 16 pass and 1 still fails.
    EXPECT_TRUE(entry.MatchesDateFilter(8));
    EXPECT_TRUE(entry.MatchesDateFilter(16));
    EXPECT_FALSE(entry.MatchesDateFilter(1));

    // March of the previous year is not this month.
    entry.m_strLastRun = u"03/12/2023 08:00:00";
    entry.m_strNextRun = u"03/13/2023";
    EXPECT_FALSE(entry.MatchesDateFilter(4));
    // 6 is judged by its lowest bit, 2, alone: the week fails although the run is in March.
    EXPECT_FALSE(entry.MatchesDateFilter(6));  // this week only

    entry.SetState(VIGILET_STATE_RUNNING);
    // A running entry passes 32 combined with 64, since the lowest bit, 32, is tested.
    EXPECT_TRUE(entry.MatchesDateFilter(32 | 64));
    entry.SetState(VIGILET_STATE_DISABLED);
    // A disabled entry passes 64 but not 32.
    EXPECT_TRUE(entry.MatchesDateFilter(64));
    EXPECT_FALSE(entry.MatchesDateFilter(32));
}

}  // namespace
