#include "CorlixApp.h"
#include "CorlixTestSupport.h"
#include "Text.h"

#include <gtest/gtest.h>

using namespace corlixtest;

namespace {

TEST(SnapshotNames, FolderAndDescriptionNames) {
    const struct {
        const char* name;
        const char16_t* id;
        SYSTEMTIME time;
        const char* folder;  // "<vigilet folder>/<run folder>"
        const char* info;
    } cases[] = {
        {"News", u"{A1}", At(2010, 3, 7, 9, 5, 3, 42), "News (A1)/03-07-2010 09-05-03-42", "News.ql_info"},
        {"Daily/News:EU", u"{X1}", At(2011, 2, 1, 0, 0, 0, 5), "Daily-News-EU (X1)/02-01-2011 00-00-00-05",
         "Daily-News-EU.ql_info"},
        {"My {Braces}", u"{ID}", At(2012, 12, 31, 23, 59, 59, 999), "My Braces (ID)/12-31-2012 23-59-59-999",
         "My {Braces}.ql_info"},
        // A leading "." of the vigilet folder name becomes "-", so "../../x" gives "-.-..-x" rather
        // than "..-..-x": a folder name starting with "." is hidden in file managers and listings,
        // and one starting with Corlix's temporary prefix would be passed over by the archive
        // loader. Only the folder name is changed this way, not the description's.
        {"../../x", u"ID", At(2010, 3, 7, 9, 5, 3, 42), "-.-..-x (ID)/03-07-2010 09-05-03-42", "..-..-x.ql_info"},
        {"a/b\\c", u"ID", At(2010, 3, 7, 9, 5, 3, 42), "a-b-c (ID)/03-07-2010 09-05-03-42", "a-b-c.ql_info"},
        {".NET news", u"ID", At(2010, 3, 7, 9, 5, 3, 42), "-NET news (ID)/03-07-2010 09-05-03-42", ".NET news.ql_info"},
        {".corlix-tmp-1", u"ID", At(2010, 3, 7, 9, 5, 3, 42), "-corlix-tmp-1 (ID)/03-07-2010 09-05-03-42",
         ".corlix-tmp-1.ql_info"},
        {"Tab\there*?<>|\"", u"{ID}", At(2010, 3, 7, 9, 5, 3, 100), "Tab-here------ (ID)/03-07-2010 09-05-03-100",
         "Tab-here------.ql_info"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCorlixApp::MakeSnapshotFolderName(W(c.name), c.id, c.time).ToUtf8(), c.folder) << c.name;
        EXPECT_EQ(CSnapshotWriter::MakeInfoFileName(W(c.name)).ToUtf8(), c.info) << c.name;
    }
    EXPECT_TRUE(CCorlixApp::MakeSnapshotFolderName(u"", u"{A1}", At(2010, 3, 7, 9, 5, 3, 42)).IsEmpty());
    EXPECT_TRUE(CCorlixApp::MakeSnapshotFolderName(u"News", u"", At(2010, 3, 7, 9, 5, 3, 42)).IsEmpty());
}

TEST(SnapshotNames, LongNamesAreCutOnCharacterBoundaries) {
    const CString guid(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    for (const char* unit : {"e", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xB7"}) {  // 1 to 4 bytes each
        std::string name;
        for (int i = 0; i < 300; ++i) name += unit;
        const std::string folder = CSnapshotWriter::MakeVigiletFolderName(W(name), guid).ToUtf8();
        const std::string info = CSnapshotWriter::MakeInfoFileName(W(name)).ToUtf8();
        EXPECT_LE(folder.size(), 255u) << unit;
        EXPECT_GE(folder.size(), 255u - 3) << unit;  // only a partial character is dropped
        EXPECT_LE(info.size(), 255u) << unit;
        EXPECT_GE(info.size(), 255u - 3) << unit;
        EXPECT_TRUE(mq::IsValidUtf8(folder) && mq::IsValidUtf8(info)) << unit;
        EXPECT_NE(folder.find(" (6F9619FF-8B86-D011-B42D-00C04FC964FF)"), std::string::npos) << unit;
    }
    // An over-long Id is cut too, so that the folder name stays one component.
    const std::string longId(400, 'I');
    EXPECT_LE(CSnapshotWriter::MakeVigiletFolderName(u"News", W(longId)).ToUtf8().size(), 255u);
}

}  // namespace
