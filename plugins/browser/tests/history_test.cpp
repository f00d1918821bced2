// The built-in browser's history: adding, ordering, menus, the file and clearing.
#include "HistoryMenu.h"
#include "TervaneTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tervane::test;

namespace {

// FixDayOfWeek fills in the day of the week, which the fields set above leave unset.
SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second, int ms) {
    SYSTEMTIME t;
    t.wYear = WORD(year), t.wMonth = WORD(month), t.wDay = WORD(day);
    t.wHour = WORD(hour), t.wMinute = WORD(minute), t.wSecond = WORD(second), t.wMilliseconds = WORD(ms);
    mq::civil::FixDayOfWeek(t);
    return t;
}

// A clock that moves on by one millisecond at every reading.
class HistoryTest : public ::testing::Test {
protected:
    // File time counts in 100 ns units, so 10000 is one millisecond. m_ticks is bumped after each
    // read, so the first reading is exactly 23:00:00.000.
    void SetUp() override {
        mq::clock::SetForTesting([this] {
            return mq::civil::FromFileTime(mq::civil::ToFileTime(Time(2010, 12, 31, 23, 0, 0, 0)) +
                                           10000ull * static_cast<uint64_t>(m_ticks++));
        });
    }
    // Passing an empty function ends the use of this lambda, which captures this, before the
    // fixture is destroyed.
    void TearDown() override { mq::clock::SetForTesting({}); }

    // URLs come back in the list's order, newest first.
    std::vector<std::string> Urls(const CHistoryMenu& history) {
        std::vector<std::string> urls;
        for (const CHistoryItem& item : history.GetItems()) urls.push_back(item.m_strUrl);
        return urls;
    }
    // Wraps the given items in the same framing that Save writes: an encoding="ansi" declaration
    // with WebBrowser and History elements.
    std::string HistoryFile(const std::string& items) {
        const std::string path = m_folder.File("web_browser_history.xml");
        EXPECT_TRUE(mq::fs::WriteFileAtomic(
            path, "<?xml version=\"1.0\" encoding=\"ansi\" standalone=\"yes\" ?>\n<WebBrowser><History>" + items +
                      "</History></WebBrowser>"));
        return path;
    }

    TempFolder m_folder;
    int m_ticks = 0;
    CHistoryMenu m_history;
};

}  // namespace

// The match ignores case over the whole address. The old item takes the new spelling as both its
// URL and its name, moves to the front, and the count stays at 2.
TEST_F(HistoryTest, SameAddressInOtherCaseUpdatesTheItemAndMovesItFirst) {
    m_history.AddItem(u"http://a.test/Page");
    m_history.AddItem(u"http://b.test/");
    EXPECT_EQ(Urls(m_history), (std::vector<std::string>{"http://b.test/", "http://a.test/Page"}));
    EXPECT_TRUE(m_history.AddItem(u"HTTP://A.TEST/page"));
    ASSERT_EQ(m_history.GetCount(), 2);
    const CHistoryItem& first = m_history.GetItems()[0];
    EXPECT_EQ(first.m_strUrl, "HTTP://A.TEST/page");
    EXPECT_EQ(first.m_strName, "HTTP://A.TEST/page");
    // The third clock reading is 2 ms after the start, which gives ":02".
    EXPECT_EQ(first.m_strDate, "12/31/2010 23:00:00:02");
    EXPECT_EQ(first.m_nStamp, mq::civil::ToFileTime(first.m_Time));
}

// Month/day/year order, a 24-hour clock, and milliseconds padded to at least two digits: 5 becomes
// "05", 0 becomes "00", and 123 stays "123".
TEST_F(HistoryTest, DateTextHasMonthFirstAndAtLeastTwoDigitsOfMilliseconds) {
    EXPECT_EQ(CHistoryMenu::FormatDate(Time(2010, 12, 31, 23, 59, 58, 5)), "12/31/2010 23:59:58:05");
    EXPECT_EQ(CHistoryMenu::FormatDate(Time(2011, 1, 2, 3, 4, 5, 123)), "01/02/2011 03:04:05:123");
    EXPECT_EQ(CHistoryMenu::FormatDate(Time(2011, 1, 2, 3, 4, 5, 0)), "01/02/2011 03:04:05:00");
}

// 40000..41999 holds 2000 ids, so of 2001 items the oldest, site 0, is left out. The newest, site
// 2000, gets 40000.
TEST_F(HistoryTest, MenusShowTheNewestWithinTheIdRange) {
    for (int i = 0; i < 2001; ++i) m_history.AddItem(CString::Formatted(u"http://site.test/%i", i));
    CMenuModel menu, second;
    CMenuEntry clear;
    clear.id = 32776;
    clear.text = u"Clear History...";
    menu.entries.push_back(clear);
    EXPECT_EQ(m_history.BuildMenu(&menu, &second, 40000, 41999, 0), &menu);
    ASSERT_EQ(menu.entries.size(), 2001u);
    ASSERT_EQ(second.entries.size(), 2000u);
    for (size_t i = 0; i < 2000; ++i) {
        EXPECT_EQ(menu.entries[i].id, 40000 + i);
        EXPECT_EQ(second.entries[i].id, 40000 + i);
    }
    EXPECT_EQ(menu.entries[0].text, CString(u"http://site.test/2000"));
    EXPECT_EQ(menu.entries[0].data, CString(u"http://site.test/2000"));
    EXPECT_EQ(menu.entries[1999].text, CString(u"http://site.test/1"));
    // Entries are inserted at position 0, which pushes the existing Clear entry to the end.
    EXPECT_EQ(menu.entries[2000].id, 32776u);  // entries go in at the given position

    CMenuModel untouched;
    // Without a second menu nothing is added, though the first menu is returned. Without a first
    // menu, null comes back and the second menu is left alone.
    EXPECT_EQ(m_history.BuildMenu(&untouched, nullptr, 40000, 41999, 0), &untouched);
    EXPECT_TRUE(untouched.IsEmpty());
    EXPECT_EQ(m_history.BuildMenu(nullptr, &untouched, 40000, 41999, 0), nullptr);
    EXPECT_TRUE(untouched.IsEmpty());
}

TEST_F(HistoryTest, MenuTextIsTheRawAddress) {
    m_history.AddItem(u"http://a.test/?x=1&y=2");
    CMenuModel menu, second;
    m_history.BuildMenu(&menu, &second, 40000, 41999, 0);
    ASSERT_EQ(menu.entries.size(), 1u);
    // '&' reaches the menu text as it is, neither escaped nor doubled.
    EXPECT_EQ(menu.entries[0].text, CString(u"http://a.test/?x=1&y=2"));
}

TEST_F(HistoryTest, LoadSortsAndSaveWritesOnlyAfterAChange) {
    const std::string path = HistoryFile(
        "<Item url=\"http://old.test/\" name=\"x\" date=\"01/02/2009 10:00:00:00\" />"
        "<Item url=\"http://new.test/?a=1&amp;b=&quot;2&quot;\" name=\"y\" date=\"03/04/2010 11:12:13:14\" />"
        "<Entry url=\"http://no-date.test/\" name=\"z\" />"
        "<Item url=\"http://caf\xC3\xA9.test/\" date=\"02/03/2010 00:00:00:00\" />"
        "<Item url=\"http://old.test/\" date=\"01/01/2009 00:00:00:00\" />");
    ASSERT_TRUE(m_history.Load(CString(path)));
    // Sorted newest first by date, and undated items go last. Duplicates survive loading, unlike
    // AddItem. &amp; and &quot; are decoded, and UTF-8 bytes are kept even though the file
    // declares "ansi".
    EXPECT_EQ(Urls(m_history),
              (std::vector<std::string>{"http://new.test/?a=1&b=\"2\"", "http://caf\xC3\xA9.test/", "http://old.test/",
                                        "http://old.test/", "http://no-date.test/"}));
    EXPECT_EQ(m_history.GetItems()[0].m_strName, "y");
    const SYSTEMTIME& time = m_history.GetItems()[0].m_Time;
    EXPECT_EQ(std::vector<int>(
                  {time.wMonth, time.wDay, time.wYear, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds}),
              std::vector<int>({3, 4, 2010, 11, 12, 13, 14}));
    // The fifth item, from the element without a date, ends with empty date text.
    EXPECT_TRUE(m_history.GetItems()[4].m_strDate.empty());

    // Unchanged: nothing is written.
    const std::string copy = m_folder.File("copy.xml");
    // Right after a load nothing has changed, so Save succeeds without creating the file.
    EXPECT_TRUE(m_history.Save(CString(copy)));
    EXPECT_FALSE(mq::fs::Exists(copy));

    // An added item is written with its URL as its name. Reading the file back gives the same
    // order and the same date text.
    m_history.AddItem(u"http://latest.test/");
    ASSERT_TRUE(m_history.Save(CString(copy)));
    CHistoryMenu reread;
    ASSERT_TRUE(reread.Load(CString(copy)));
    EXPECT_EQ(Urls(reread), Urls(m_history));
    EXPECT_EQ(reread.GetItems()[0].m_strDate, m_history.GetItems()[0].m_strDate);
    std::string text;
    ASSERT_TRUE(mq::fs::ReadFile(copy, text));
    EXPECT_NE(text.find("encoding=\"ansi\""), std::string::npos);
    EXPECT_NE(text.find("<WebBrowser>"), std::string::npos);
    EXPECT_NE(text.find("name=\"http://latest.test/\""), std::string::npos);
}

TEST_F(HistoryTest, LoadFailuresLeaveTheListAlone) {
    m_history.AddItem(u"http://kept.test/");
    const std::string garbage = m_folder.File("garbage.xml");
    ASSERT_TRUE(mq::fs::WriteFileAtomic(garbage, "<WebBrowser><History><Item url="));
    const std::string noHistory = m_folder.File("nohistory.xml");
    ASSERT_TRUE(mq::fs::WriteFileAtomic(noHistory, "<WebBrowser><Other /></WebBrowser>"));
    // An empty History, truncated XML, a missing History element, a missing file and a folder path
    // all fail, and the in-memory list is kept each time.
    for (const std::string& path :
         {HistoryFile("<!-- nothing -->"), garbage, noHistory, m_folder.File("missing.xml"), m_folder.Path()}) {
        EXPECT_FALSE(m_history.Load(CString(path))) << path;
        EXPECT_EQ(Urls(m_history), (std::vector<std::string>{"http://kept.test/"}));
    }
}

TEST_F(HistoryTest, SaveReportsAFailedWrite) {
    m_history.AddItem(u"http://a.test/");
    // The parent folder does not exist. Save reports false, and the list is kept.
    EXPECT_FALSE(m_history.Save(CString(m_folder.File("no-such-folder/history.xml"))));
    EXPECT_EQ(m_history.GetCount(), 1);
}

TEST_F(HistoryTest, ClearDeletesTheFileAndSaveThenWritesNothing) {
    const std::string path = HistoryFile("<Item url=\"http://a.test/\" date=\"01/02/2009 10:00:00:00\" />");
    ASSERT_TRUE(m_history.Load(CString(path)));
    // Clear empties the list and deletes the file. Afterwards Save sees nothing to write,
    // succeeds, and creates nothing.
    m_history.Clear(CString(path));
    EXPECT_EQ(m_history.GetCount(), 0);
    EXPECT_FALSE(mq::fs::Exists(path));
    EXPECT_TRUE(m_history.Save(CString(path)));
    EXPECT_FALSE(mq::fs::Exists(path));

    // A folder where the file should be: nothing thrown, the list is emptied all the same.
    m_history.AddItem(u"http://b.test/");
    // The path is a folder: the list is still emptied, and the folder stays.
    EXPECT_NO_THROW(m_history.Clear(CString(m_folder.Path())));
    EXPECT_EQ(m_history.GetCount(), 0);
    EXPECT_TRUE(mq::fs::IsDirectory(m_folder.Path()));
    EXPECT_NO_THROW(m_history.Clear(CString()));
}

TEST_F(HistoryTest, ClearEmptiesAFileThatCannotBeDeleted) {
    // The file sits in a folder its user may not change; the case runs as an unprivileged user.
    const std::string folder = m_folder.File("locked");
    ASSERT_TRUE(mq::fs::MakeDirectory(folder));
    const std::string path = mq::fs::Join(folder, "web_browser_history.xml");
    ASSERT_TRUE(mq::fs::WriteFileChecked(
        path, "<WebBrowser><History><Item url=\"http://a.test/\" /></History></WebBrowser>", 0666));
    // The chmod repeats the mode because umask may have narrowed it when the file was created.
    // 0666 keeps the file writable while the 0555 folder blocks deleting it; 0755 lets the dropped
    // user reach the folder.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // When run as root, the child drops to uid and gid 65534 so that permission checks apply,
        // and exits 2 if it cannot. _exit skips the test framework's exit handlers in the copied
        // process.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        CHistoryMenu history;
        history.AddItem(u"http://b.test/");
        history.Clear(CString(path));
        ::_exit(history.GetCount() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The file survived but was rewritten without items, which is why loading it now fails.
    ASSERT_TRUE(mq::fs::Exists(path));
    CHistoryMenu reread;
    EXPECT_FALSE(reread.Load(CString(path)));  // an empty history
    std::string text;
    ASSERT_TRUE(mq::fs::ReadFile(path, text));
    EXPECT_EQ(text.find("http://a.test/"), std::string::npos);
}
