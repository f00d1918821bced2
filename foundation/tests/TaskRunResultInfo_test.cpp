/*
 * Checks how a stored run is read back: the description (.ql_info) file in a snapshot folder
 * becomes a CTaskRunResultInfo header plus a vector of CTaskRunResultData records. It also checks
 * the side-file path helper and the loading of per-result change maps from .ql_changes files. A
 * fixture makes a fresh temporary folder for each test and removes it afterwards, and Write puts
 * raw bytes into that folder. LoadInfoFile finds the description, fills the header and appends one
 * record per accepted child, giving each a full path joined from the folder and its file name.
 * LoadChangesFile locates its side file from that full path, so read-back records need the
 * description loaded first.
 */
#include "TaskRunResultInfo.h"

#include "FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Each test gets its own folder, so files written by one test never reach another.
class SnapshotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = mq::fs::MakeTempDirectory("mq-records");
        // An empty name means no folder was made, and the assertion stops the test before anything
        // is written.
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { mq::fs::RemoveTree(m_dir); }

    // Binary mode writes the bytes exactly as given, with no line-end conversion.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream out(mq::fs::Join(m_dir, name), std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good());
    }
    // slash adds a trailing '/', so tests can pass both forms of the folder.
    CString Folder(bool slash = false) const { return CString(m_dir + (slash ? "/" : "")); }

    std::string m_dir;
};

// The header date is written month first. The keywords attribute encodes a CR LF pair, shorttext
// uses {BREAK_LINE} markers, one child has another element name, and the File entries after the
// second give file names that yield no record.
const char kInfo[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
    "<TaskResult date=\"01/02/2010 13:05:09\" gtid=\"{A1B2}\" name=\"Daily &amp; N\xC3\xBC"
    "ws\" success=\"yes\" "
    "shown=\"no\">\n"
    "  <File type=\"Html\" name=\"Front page\" param=\"http://a.example/\" elemname=\"\" "
    "keywords=\"one&#x0D;&#x0A;two\" "
    "usekeywordshighlight=\"yes\" ignorecharcase=\"no\" keywordshighlightcolor=\"#10ffc0\" "
    "newchangeshighlightcolor=\"#ff0000\" removedchangeshighlightcolor=\"#0000ff\" filename=\"index.php.html\" "
    "shorttext=\"first{BREAK_LINE}second{BREAK_LINE}third\" success=\"yes\" shown=\"no\" "
    "previousresult=\"/old/index.php.html\" />\n"
    "  <File type=\"pageelement\" name=\"Box\" param=\"Front page - Box\" elemname=\"Box\" filename=\"box.html\" "
    "success=\"no\" shown=\"YES\" />\n"
    "  <File type=\"Html\" filename=\"../../x\" />\n"
    "  <File type=\"Html\" filename=\"\" />\n"
    "  <File type=\"Html\" />\n"
    "  <File type=\"Html\" filename=\"sub/x.html\" />\n"
    "  <File type=\"Html\" filename=\"sub\\x.html\" />\n"
    "  <File type=\"Html\" filename=\"/etc/passwd\" />\n"
    "  <File type=\"Html\" filename=\"..\" />\n"
    "  <Other type=\"Text\" filename=\"note.txt\" />\n"
    "</TaskResult>\n";

// The description's own file name is not compared with anything; only its extension makes it the
// one to read.
TEST_F(SnapshotFolder, ReadsTheDescriptionExactly) {
    Write("Daily - News.ql_info", kInfo);
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> results;
    // The folder passed in is used for full paths, but it is not stored in m_strFolder, which
    // stays empty.
    ASSERT_TRUE(info.LoadInfoFile(Folder(), results));

    EXPECT_EQ(info.m_strGtid, CString(u"{A1B2}"));
    EXPECT_EQ(info.m_strName, CString(u"Daily & Nüws"));
    EXPECT_EQ(info.m_strSuccess, CString(u"yes"));
    EXPECT_TRUE(info.m_bSuccess);
    EXPECT_EQ(info.m_strShown, CString(u"no"));
    EXPECT_FALSE(info.m_bShown);
    // Month first: 2 January 2010.
    EXPECT_EQ(info.m_Date.wYear, 2010);
    EXPECT_EQ(info.m_Date.wMonth, 1);
    EXPECT_EQ(info.m_Date.wDay, 2);
    EXPECT_EQ(info.m_Date.wHour, 13);
    EXPECT_EQ(info.m_Date.wMinute, 5);
    EXPECT_EQ(info.m_Date.wSecond, 9);
    // When the date parses, its text is kept exactly as written.
    EXPECT_EQ(info.m_strDate, CString(u"01/02/2010 13:05:09"));
    EXPECT_TRUE(info.m_strFolder.IsEmpty());

    // The two File entries, the element after them whatever its name; unsafe names left out.
    ASSERT_EQ(results.size(), 3u);
    // The seven File entries after the second yield nothing: empty or missing names, "..", and any
    // name containing '/' or '\' are all dropped. That gives two File records plus the <Other>
    // one.
    const CTaskRunResultData& page = results[0];
    EXPECT_EQ(page.m_nType, RESULT_TYPE_HTML);
    EXPECT_EQ(page.m_strName, CString(u"Front page"));
    EXPECT_EQ(page.m_strParam, CString(u"http://a.example/"));
    // The &#x0D;&#x0A; entities decode to CR LF, and shorttext's {BREAK_LINE} markers become the
    // same CR LF pair.
    EXPECT_EQ(page.m_strKeywords, CString(u"one\r\ntwo"));
    EXPECT_TRUE(page.m_bUseKeywordsHighlight);
    EXPECT_FALSE(page.m_bIgnoreCharCase);
    // Colours are read from #rrggbb. For example, #10ffc0 gives red 0x10, green 0xff and blue 0xc0
    // in RGB.
    EXPECT_EQ(page.m_crKeywordsHighlight, RGB(0x10, 0xff, 0xc0));
    EXPECT_EQ(page.m_crNewChanges, RGB(0xff, 0, 0));
    EXPECT_EQ(page.m_crRemovedChanges, RGB(0, 0, 0xff));
    EXPECT_EQ(page.m_strFileName, CString(u"index.php.html"));
    // The full path is the folder, one '/', then the file name.
    EXPECT_EQ(page.m_strFullPath, Folder() + u"/index.php.html");
    EXPECT_EQ(page.m_strShortText, CString(u"first\r\nsecond\r\nthird"));
    EXPECT_EQ(page.m_strSuccess, CString(u"yes"));
    EXPECT_TRUE(page.m_bSuccess);
    EXPECT_FALSE(page.m_bShown);
    EXPECT_EQ(page.m_strPreviousResult, CString(u"/old/index.php.html"));
    // Each record takes the header's gtid, because File elements carry none of their own.
    EXPECT_EQ(page.m_strGtid, CString(u"{A1B2}"));
    // A result read back is not a valid result: its values were never filled.
    EXPECT_FALSE(page.m_bFilled);
    EXPECT_FALSE(page.IsValidResult());

    const CTaskRunResultData& box = results[1];
    EXPECT_EQ(box.m_nType, RESULT_TYPE_PAGEELEMENT);
    EXPECT_EQ(box.m_strElementName, CString(u"Box"));
    EXPECT_FALSE(box.m_bSuccess);
    // shown="YES" counts as true, so the yes check ignores case here too. Attributes the element
    // leaves out come back as zero or empty.
    EXPECT_TRUE(box.m_bShown);
    EXPECT_EQ(box.m_crKeywordsHighlight, 0u);
    EXPECT_TRUE(box.m_strShortText.IsEmpty());

    // This record comes from the <Other> element. Its type attribute sets the type, so a child is
    // read whatever its element name.
    EXPECT_EQ(results[2].m_nType, RESULT_TYPE_TEXT);
    EXPECT_EQ(results[2].m_strFileName, CString(u"note.txt"));
}

// Both folder forms must give identical full paths, so a trailing slash is never doubled in the
// join.
TEST_F(SnapshotFolder, TrailingSlashGivesTheSameFullPaths) {
    Write("x.ql_info", kInfo);
    CTaskRunResultInfo a, b;
    std::vector<CTaskRunResultData> ra, rb;
    ASSERT_TRUE(a.LoadInfoFile(Folder(false), ra));
    ASSERT_TRUE(b.LoadInfoFile(Folder(true), rb));
    ASSERT_EQ(ra.size(), rb.size());
    for (std::size_t i = 0; i < ra.size(); ++i) EXPECT_EQ(ra[i].m_strFullPath, rb[i].m_strFullPath);
}

// The description may be named just ".ql_info", and its root element name is not checked. A date
// that fails to parse leaves m_Date all zero and m_strDate empty, while the gtid and the records
// are still read.
TEST_F(SnapshotFolder, FindsAFileNamedOnlyDotQlInfoAndAnyRootName) {
    // A file without the description extension is ignored.
    Write("page.html", "<html/>");
    Write(".ql_info", "<Whatever date=\"bad date\" gtid=\"{G}\"><File type=\"Text\" filename=\"r.txt\"/></Whatever>");
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> results;
    ASSERT_TRUE(info.LoadInfoFile(Folder(), results));
    EXPECT_EQ(info.m_strGtid, CString(u"{G}"));
    EXPECT_EQ(info.m_Date, SYSTEMTIME());
    EXPECT_TRUE(info.m_strDate.IsEmpty());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].m_strFileName, CString(u"r.txt"));
}

TEST_F(SnapshotFolder, FailsWithoutAReadableDescription) {
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> results;
    // Each failing call returns false and appends no records.
    EXPECT_FALSE(info.LoadInfoFile(Folder(), results));                     // no description
    EXPECT_FALSE(info.LoadInfoFile(CString(m_dir + "/missing"), results));  // no folder
    // The closing tag does not match, so TinyXML fails the parse and the load fails with it.
    Write("a.ql_info", "<TaskResult><File filename=\"a\"></TaskResult>");   // not well-formed
    EXPECT_FALSE(info.LoadInfoFile(Folder(), results));
    EXPECT_TRUE(results.empty());
}

// The extension matches in any case, and only regular files count: the folder A.ql_info and the
// link B.ql_info are skipped. Among the remaining candidates the first in name order wins, so
// C.ql_info is read before d.QL_INFO.
TEST_F(SnapshotFolder, TheFirstDescriptionFileInNameOrderIsRead) {
    // A folder and a link with the extension come first in name order and are passed over.
    ASSERT_TRUE(mq::fs::MakeDirectory(mq::fs::Join(m_dir, "A.ql_info")));
    Write("target.xml", "<TaskResult name=\"link\"><File filename=\"l\"/></TaskResult>");
    // The link points at a readable description, so skipping it shows that links are not followed.
    ASSERT_EQ(::symlink("target.xml", mq::fs::Join(m_dir, "B.ql_info").c_str()), 0);
    Write("d.QL_INFO", "<TaskResult name=\"d\"><File filename=\"d\"/></TaskResult>");
    Write("C.ql_info", "<TaskResult name=\"C\"><File filename=\"c\"/></TaskResult>");
    // a.html holds valid description XML but has the wrong extension, so it is not a candidate.
    Write("a.html", "<TaskResult name=\"html\"><File filename=\"h\"/></TaskResult>");
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> results;
    ASSERT_TRUE(info.LoadInfoFile(Folder(), results));
    EXPECT_EQ(info.m_strName, CString(u"C"));
}

// A description whose only child has no file name still loads: the header is filled and the vector
// stays empty. The upper-case extension is accepted as well.
TEST_F(SnapshotFolder, HeaderOnlyDescription) {
    Write("a.QL_INFO", "<TaskResult name=\"N\"><Note/></TaskResult>");
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> results;
    ASSERT_TRUE(info.LoadInfoFile(Folder(), results));
    EXPECT_EQ(info.m_strName, CString(u"N"));
    EXPECT_TRUE(results.empty());
}

// MakeResultSideFilePath replaces the extension of the last path part with the given one, or
// appends it when that part has none. A leading dot (".hidden") is not an extension, a trailing
// dot is replaced, and a path ending in '/' or an empty path gives empty text.
TEST(SideFilePathTest, ReplacesTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char16_t* path;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"/a/index.php.html", u"/a/index.php.ql_changes"},
        {u"/a/page", u"/a/page.ql_changes"},
        {u"/a/b.c/page", u"/a/b.c/page.ql_changes"},  // a dot in a folder name
        {u"/a/.hidden", u"/a/.hidden.ql_changes"},
        {u"/a/x.", u"/a/x.ql_changes"},
        {u"page.html", u"page.ql_changes"},
        {u"/a/", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeResultSideFilePath(CString(c.path), kChangesFileExtension), CString(c.expected))
            << CString(c.path).ToUtf8();
    }
    EXPECT_EQ(MakeResultSideFilePath(u"/a/index.php.html", kTagsFileExtension), CString(u"/a/index.php.ql_tags"));
}

// Its File names the result in another case (INDEX.php.html), which the loads below still accept.
// Id 7 appears twice, and the third child has a different element name.
const char kChanges[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
    "<Changes>\n"
    "  <File filename=\"INDEX.php.html\" name=\"Front page\" elemname=\"\">\n"
    "    <ChangesTexts>\n"
    "      <Item id=\"7\" value=\"new words\" tagname=\"p\" />\n"
    "      <Item id=\"7\" value=\"duplicate\" tagname=\"div\" />\n"
    "      <Other id=\"8\" value=\"caf\xC3\xA9\" tagname=\"span\" />\n"
    "    </ChangesTexts>\n"
    "    <NewHtmls>\n"
    "      <Item id=\"3\" value=\"&lt;b&gt;x&lt;/b&gt;\" tagname=\"b\" />\n"
    "    </NewHtmls>\n"
    "    <RemovedHtmls />\n"
    "  </File>\n"
    "</Changes>\n";

// Builds a record as LoadInfoFile would leave it; a file name and a full path in the folder are
// enough for LoadChangesFile.
CTaskRunResultData StoredResult(const std::string& dir, const char16_t* fileName) {
    CTaskRunResultData r;
    r.m_strFileName = fileName;
    r.m_strFullPath = CString(dir) + u'/' + r.m_strFileName;
    return r;
}

// The flag chooses which of the three maps to fill. Each map is keyed by id and holds value text
// with a tag name. A repeated id keeps its first item, and a child is read whatever its element
// name.
TEST_F(SnapshotFolder, LoadChangesFileReadsTheChosenMapsOnce) {
    Write("index.php.ql_changes", kChanges);
    CTaskRunResultData r = StoredResult(m_dir, u"index.php.html");
    ASSERT_TRUE(r.LoadChangesFile(CTaskRunResultData::CHANGES_TEXTS));
    ASSERT_EQ(r.m_ChangesTexts.size(), 2u);
    EXPECT_EQ(r.m_ChangesTexts[u"7"], CStringPair(u"new words", u"p"));  // the first of a repeated id
    EXPECT_EQ(r.m_ChangesTexts[u"8"], CStringPair(u"café", u"span"));
    EXPECT_TRUE(r.m_NewHtmls.empty());

    // A map that already holds items is not touched.
    r.m_NewHtmls[u"9"] = CStringPair(u"kept", u"i");
    ASSERT_TRUE(r.LoadChangesFile(CTaskRunResultData::CHANGES_NEW_HTML));
    ASSERT_EQ(r.m_NewHtmls.size(), 1u);
    EXPECT_EQ(r.m_NewHtmls[u"9"], CStringPair(u"kept", u"i"));

    // CHANGES_ALL fills every map, and an empty section leaves its map empty. Entities such as
    // &lt; come back decoded.
    CTaskRunResultData all = StoredResult(m_dir, u"index.php.html");
    ASSERT_TRUE(all.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
    EXPECT_EQ(all.m_ChangesTexts.size(), 2u);
    ASSERT_EQ(all.m_NewHtmls.size(), 1u);
    EXPECT_EQ(all.m_NewHtmls[u"3"], CStringPair(u"<b>x</b>", u"b"));
    EXPECT_TRUE(all.m_RemovedHtmls.empty());
    // Reading again adds nothing.
    ASSERT_TRUE(all.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
    EXPECT_EQ(all.m_ChangesTexts.size(), 2u);
}

// Success with no data and failure are distinct results. A changes file whose first File names
// another result, or that has no File at all, returns true with nothing read; a missing or broken
// file, or a record without a path, returns false.
TEST_F(SnapshotFolder, LoadChangesFileOfOtherFilesAndFailures) {
    // The first File names another result: nothing is read.
    Write("other.ql_changes", kChanges);
    CTaskRunResultData other = StoredResult(m_dir, u"other.html");
    EXPECT_TRUE(other.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
    EXPECT_TRUE(other.m_ChangesTexts.empty());

    // A dotless file name has its changes file beside it with the extension appended.
    Write("page.ql_changes",
          "<Changes><File filename=\"page\"><ChangesTexts><Item id=\"1\" value=\"v\" tagname=\"p\"/>"
          "</ChangesTexts></File></Changes>");
    // The dotless name "page" looks for page.ql_changes.
    CTaskRunResultData dotless = StoredResult(m_dir, u"page");
    EXPECT_TRUE(dotless.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
    EXPECT_EQ(dotless.m_ChangesTexts.size(), 1u);

    CTaskRunResultData missing = StoredResult(m_dir, u"missing.html");
    EXPECT_FALSE(missing.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));

    Write("broken.ql_changes", "<Changes><File filename=\"broken.html\">");
    CTaskRunResultData broken = StoredResult(m_dir, u"broken.html");
    EXPECT_FALSE(broken.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));

    Write("empty.ql_changes", "<Changes/>");
    CTaskRunResultData noFile = StoredResult(m_dir, u"empty.html");
    EXPECT_TRUE(noFile.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));

    // Without a full path there is no side file to look for.
    CTaskRunResultData noPath;
    EXPECT_FALSE(noPath.LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
}

// Joins the two halves: the record's full path comes from the description load with a
// trailing-slash folder, and its changes file is found beside it by swapping the extension.
TEST_F(SnapshotFolder, ReadBackResultsFindTheirChanges) {
    Write("News.ql_info", kInfo);
    Write("index.php.ql_changes", kChanges);
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> results;
    ASSERT_TRUE(info.LoadInfoFile(Folder(true), results));
    ASSERT_FALSE(results.empty());
    ASSERT_TRUE(results[0].LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
    EXPECT_EQ(results[0].m_ChangesTexts.size(), 2u);
    EXPECT_EQ(results[0].m_NewHtmls.size(), 1u);
}

}  // namespace
