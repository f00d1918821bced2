/*
 * Checks the in-memory result record CTaskRunResultData and the COleVariant value type it stores.
 * A record holds two variant values selected by a bool, plus a type code and a filled flag that
 * together decide validity. Success and shown are each kept as a bool with a matching yes/no text.
 * SetResult, SetTextResult and SetError each rewrite part of this state. Static helpers map type
 * codes to names and split keyword text on CR LF.
 */
#include "TaskRunResult.h"
#include "Variant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Flattens a keyword list to its texts and checks along the way that SplitKeywords leaves every
// item's flag off.
std::vector<CString> Keywords(const CKeywordList& items) {
    std::vector<CString> out;
    for (const auto& item : items) {
        EXPECT_FALSE(item.m_bFlag);
        out.push_back(item.m_strKeyword);
    }
    return out;
}

TEST(VariantTest, KindsAndTextConversion) {
    COleVariant empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.ToString(), CString());

    COleVariant text(CString(u"<html>é</html>"));
    EXPECT_EQ(text.GetType(), VT_BSTR);
    EXPECT_EQ(text.ToString(), CString(u"<html>é</html>"));

    COleVariant number(-42);
    EXPECT_EQ(number.GetType(), VT_I4);
    EXPECT_EQ(number.GetInt(), -42);
    EXPECT_EQ(number.ToString(), CString(u"-42"));

    // A true bool prints as -1 and a false one as 0, following the VARIANT_BOOL convention.
    EXPECT_EQ(COleVariant(true).ToString(), CString(u"-1"));
    EXPECT_EQ(COleVariant(false).ToString(), CString(u"0"));
    EXPECT_EQ(COleVariant(true).GetType(), VT_BOOL);

    EXPECT_EQ(COleVariant(7), COleVariant(7));
    // Equality compares the kind as well as the content, so 7 as a number differs from "7" as
    // text.
    EXPECT_NE(COleVariant(7), COleVariant(CString(u"7")));
    // Clear returns the variant to the empty kind, equal to a default-constructed one.
    text.Clear();
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text, COleVariant());
}

// A record is valid only when it is filled and its type is neither error nor unknown. Any other
// code counts, even one with no name such as 7.
TEST(RunResultTest, IsValidResult) {
    struct Case {
        bool filled;
        int32_t type;
        bool valid;
    };
    const Case cases[] = {
        {false, RESULT_TYPE_HTML, false},        {true, RESULT_TYPE_ERROR, false},
        {true, RESULT_TYPE_UNKNOWN, false},      {true, RESULT_TYPE_PAGEELEMENT, true},
        {true, RESULT_TYPE_TEXT, true},          {true, RESULT_TYPE_HTML, true},
        {false, RESULT_TYPE_PAGEELEMENT, false}, {true, 7, true},
    };
    for (const auto& c : cases) {
        CTaskRunResultData r;
        r.m_bFilled = c.filled;
        r.m_nType = c.type;
        EXPECT_EQ(r.IsValidResult(), c.valid) << c.filled << " " << c.type;
    }
}

// Apart from case, names match exactly, and unknown text gives 0, the same code as "unknown".
// ToName gives the mixed-case spelling for 0..4 and empty text outside that range.
TEST(RunResultTest, ResultTypeNames) {
    struct Case {
        const char16_t* name;
        int32_t type;
    };
    const Case fromName[] = {{u"pageelement", 4}, {u"PageElement", 4}, {u"HTML", 2}, {u"text", 1},
                             {u"Error", 3},       {u"unknown", 0},     {u"", 0},     {u"Page Element", 0},
                             {u"Htm", 0}};
    for (const auto& c : fromName) {
        EXPECT_EQ(CTaskRunResultData::ResultTypeFromName(CString(c.name)), c.type) << CString(c.name).ToUtf8();
    }
    const char16_t* names[] = {u"Unknown", u"Text", u"Html", u"Error", u"PageElement"};
    for (int32_t type = 0; type <= 4; ++type) {
        EXPECT_EQ(CTaskRunResultData::ResultTypeToName(type), CString(names[type]));
        EXPECT_EQ(CTaskRunResultData::ResultTypeFromName(CTaskRunResultData::ResultTypeToName(type)), type);
    }
    EXPECT_TRUE(CTaskRunResultData::ResultTypeToName(5).IsEmpty());
    EXPECT_TRUE(CTaskRunResultData::ResultTypeToName(-1).IsEmpty());
}

TEST(RunResultTest, SetResultFillsTheRecord) {
    CParamDataMap params;
    CTaskRunResultData r;
    r.m_bDeleted = true;
    // The second slot is filled first, so the test can show that SetResult leaves it alone.
    r.SetValue(true, COleVariant(CString(u"downloaded")));
    // The false after the value selects the first slot. The params pointer is stored as given,
    // each bool gets its matching yes/no text, and m_bDeleted is cleared.
    r.SetResult(RESULT_TYPE_HTML, COleVariant(CString(u"<p>x</p>")), false, u"index.html", u"News",
                u"http://a.example/", &params, u"x", false, true);
    EXPECT_EQ(r.m_nType, RESULT_TYPE_HTML);
    EXPECT_TRUE(r.m_bFilled);
    EXPECT_TRUE(r.IsValidResult());
    EXPECT_EQ(r.GetValue(false), COleVariant(CString(u"<p>x</p>")));
    EXPECT_EQ(r.GetValue(true), COleVariant(CString(u"downloaded")));  // the other value is left alone
    EXPECT_EQ(r.GetFileName(), CString(u"index.html"));
    EXPECT_EQ(r.m_strName, CString(u"News"));
    EXPECT_EQ(r.m_strParam, CString(u"http://a.example/"));
    EXPECT_EQ(r.m_strShortText, CString(u"x"));
    EXPECT_EQ(r.m_pItemParams, &params);
    EXPECT_FALSE(r.m_bSuccess);
    EXPECT_EQ(r.m_strSuccess, CString(u"no"));
    EXPECT_TRUE(r.m_bShown);
    EXPECT_EQ(r.m_strShown, CString(u"yes"));
    EXPECT_FALSE(r.m_bDeleted);

    CTaskRunResultData note;
    // Here the bool after the value is true, so only the second slot is written and
    // GetValue(false) stays empty.
    note.SetTextResult(COleVariant(CString(u"report")), true, u"result.txt", u"", u"", nullptr, u"", true, false);
    EXPECT_EQ(note.m_nType, RESULT_TYPE_TEXT);
    EXPECT_TRUE(note.GetValue(false).IsEmpty());
    EXPECT_EQ(note.GetValue(true).ToString(), CString(u"report"));
    EXPECT_EQ(note.m_strSuccess, CString(u"yes"));
    EXPECT_EQ(note.m_strShown, CString(u"no"));

    // A copy holds its own values: changing the copy's first slot leaves the original's unchanged.
    CTaskRunResultData copy(r);
    EXPECT_EQ(copy.GetValue(false), r.GetValue(false));
    copy.SetValue(false, COleVariant(1));
    EXPECT_EQ(r.GetValue(false), COleVariant(CString(u"<p>x</p>")));
}

TEST(RunResultTest, SetErrorAfterSetError) {
    CTaskRunResultData r;
    r.SetResult(RESULT_TYPE_HTML, COleVariant(CString(u"page")), false, u"a.html", u"", u"", nullptr, u"", true, false);
    r.SetValue(true, COleVariant(CString(u"second")));
    // SetError makes the record a filled error record, which is therefore invalid. It empties the
    // first value slot and keeps the second.
    r.SetError(404, u"Not found");
    EXPECT_EQ(r.m_nType, RESULT_TYPE_ERROR);
    EXPECT_TRUE(r.m_bFilled);
    EXPECT_FALSE(r.IsValidResult());
    EXPECT_TRUE(r.GetValue(false).IsEmpty());
    EXPECT_EQ(r.GetValue(true).ToString(), CString(u"second"));
    EXPECT_EQ(r.m_nErrorCode, 404);
    EXPECT_EQ(r.m_strErrorText, CString(u"Not found"));

    r.SetError(1);  // no text: the earlier one stays
    EXPECT_EQ(r.m_nErrorCode, 1);
    EXPECT_EQ(r.m_strErrorText, CString(u"Not found"));
    r.SetError(2, u"");  // an empty text given replaces it
    EXPECT_EQ(r.m_nErrorCode, 2);
    EXPECT_TRUE(r.m_strErrorText.IsEmpty());
}

// Splitting happens on CR LF pairs only, so a lone CR or LF stays inside a keyword. Empty pieces
// are dropped, while spaces and duplicates are kept, and lower=true lower-cases each keyword,
// non-ASCII letters included.
TEST(RunResultTest, SplitKeywords) {
    struct Case {
        const char16_t* text;
        bool lower;
        std::vector<CString> expected;
    };
    const Case cases[] = {
        {u"", false, {}},
        {u"\r\n\r\n", false, {}},
        {u"a\r\n\r\nb", false, {u"a", u"b"}},
        {u"\r\na\r\nb", false, {u"a", u"b"}},
        {u"a", false, {u"a"}},
        {u"a\r\n", false, {u"a"}},
        {u"a\nb\rc", false, {u"a\nb\rc"}},
        {u" a \r\nb", false, {u" a ", u"b"}},
        {u"x\r\nx", false, {u"x", u"x"}},
        {u"Über\r\nNEWS", true, {u"über", u"news"}},
        {u"Über\r\nNEWS", false, {u"Über", u"NEWS"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Keywords(CTaskRunResultData::SplitKeywords(CString(c.text), c.lower)), c.expected)
            << CString(c.text).ToUtf8();
    }
}

}  // namespace
