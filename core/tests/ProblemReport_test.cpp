#include "ProblemReport.h"

#include <gtest/gtest.h>

#include <string>

// Names are cut in the middle, keeping the start and the file's own name at the end.
TEST(ProblemReport, ALongNameKeepsItsStartAndItsEnd) {
    struct Case {
        int length;
        bool cut;
    };
    for (const Case& c : {Case{20, false}, Case{CProblemReport::kMaxNameLength, false},
                          Case{CProblemReport::kMaxNameLength + 1, true}, Case{10 * 1000 * 1000, true}}) {
        const CString name = CString(u"/") + CString(u'a', c.length - 14) + u"/x.ql_vigilet";
        ASSERT_EQ(name.GetLength(), c.length);
        const CString shown = CProblemReport::ShortName(name);
        if (!c.cut) {
            EXPECT_EQ(shown, name);
            continue;
        }
        EXPECT_EQ(shown.GetLength(), CProblemReport::kMaxNameLength) << c.length;
        EXPECT_EQ(shown.Left(2), CString(u"/a"));
        EXPECT_EQ(shown.Right(13), CString(u"/x.ql_vigilet"));
        EXPECT_NE(shown.Find(u"\u2026"), -1);
    }
}

TEST(ProblemReport, EachProblemFollowsTheHeadingWithItsNamesBelowIt) {
    CProblemReport report;
    EXPECT_TRUE(report.IsEmpty());
    report.Add(u"the folder is missing.");
    std::vector<CString> names;
    for (int k = 0; k < 12; ++k) names.push_back(CString::Formatted(u"/v/%i", k));
    report.Add(u"Left out:", names);
    EXPECT_EQ(report.Text(u"Heading:").ToUtf8(),
              "Heading:\n\nThe folder is missing.\n\nLeft out:\n    /v/0\n    /v/1\n    /v/2\n    /v/3\n    /v/4\n"
              "    /v/5\n    /v/6\n    /v/7\n    /v/8\n    /v/9\n    \u2026 and 2 more");
    report.Clear();
    EXPECT_TRUE(report.IsEmpty());
}

// A list that could not be saved twice while the window was hidden, with another message between:
// the box says each message once, in the order they came; once told, a message may come again.
TEST(ProblemReport, AWaitingMessageIsSaidOnce) {
    const CString listFailure =
        u"The vigilet list could not be saved to /d/vigilet_list.xml: No space left on device.\n\n"
        u"The runs that end are written to it as soon as it can be written again, and when My Quorrel closes; "
        u"until then a crash would lose them.";
    const CString other = u"The settings could not be saved to /d/settings.xml: No space left on device.";
    CPendingMessages pending;
    EXPECT_TRUE(pending.IsEmpty());
    EXPECT_TRUE(pending.Add(listFailure));
    EXPECT_TRUE(pending.Add(other));
    EXPECT_FALSE(pending.Add(listFailure));
    EXPECT_EQ(pending.Take(), listFailure + u"\n\n" + other);
    EXPECT_TRUE(pending.IsEmpty());
    EXPECT_TRUE(pending.Add(listFailure));
    EXPECT_EQ(pending.Take(), listFailure);
}
