/*
 * Checks the keyword helpers. ParseConditionType turns a condition or grouping text into its code,
 * ignoring case. MatchKeywords looks for keywords, split from a CRLF-separated text, in a result's
 * piece texts; with new-only set it looks in the changed-texts map instead. EvaluateKeywords takes
 * one text at a time and sets found flags on a keyword list, and CombineKeywordResults later folds
 * those flags under and or or. Each test runs a table of cases through one loop, so a new case is
 * one more row.
 */
#include "KeywordConditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the exact name matches, apart from case. A plural, a trailing blank or an empty text each
// give -1, and the grouping words give their own codes, separate from the condition codes.
TEST(ParseConditionTypeTest, TextsIgnoringCase) {
    const struct {
        const char16_t* text;
        int code;
    } cases[] = {
        {u"Contain", 0},  {u"nOT cONTAIN", 1}, {u"EQUAL", 2},     {u"not equal", 3}, {u"and", 0x10000},
        {u"OR", 0x20000}, {u"", -1},           {u"Contains", -1}, {u"Contain ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseConditionType(CString(c.text)), c.code) << CString(c.text).ToUtf8();
}

// A result whose tag map holds the texts as the pieces of one record, and whose changed-texts
// map holds `changed`.
CTaskRunResultData ResultWith(const std::vector<const char16_t*>& texts,
                              const std::vector<const char16_t*>& changed = {}) {
    CTaskRunResultData result;
    CElementText& body = result.m_Tags[CString(u"1-1-2")];
    body.m_strTagName = CString(u"body");
    // The changed texts carry on the same running number as the pieces. With two texts and one
    // change, the pieces are 1-1-2-1 and 1-1-2-2 and the change is 1-1-2-3, so no change key
    // repeats a piece key.
    int n = 0;
    for (const char16_t* text : texts) body.m_Pieces.emplace_back(CString(text), CString::Formatted(u"1-1-2-%i", ++n));
    for (const char16_t* text : changed)
        result.m_ChangesTexts.emplace(CString::Formatted(u"1-1-2-%i", ++n), CStringPair(CString(text), CString(u"p")));
    return result;
}

// Contain under and holds even when each keyword sits in a different text. Not contain fails once
// any text holds a keyword under and, but under or it holds if one keyword occurs nowhere. Equal
// compares whole texts, so "Sold out " with its trailing blank does not equal "Sold out". Empty
// lines in the keyword text are skipped, and an empty keyword text matches nothing.
TEST(MatchKeywordsTest, ConditionsOverTheSearchedTexts) {
    // Two rows also pass these grouping codes as the condition, where they match nothing, and one
    // row passes -1 as the grouping, which behaves like and.
    constexpr int And = KEYWORD_GROUPING_AND, Or = KEYWORD_GROUPING_OR;
    const struct {
        const char* name;
        std::vector<const char16_t*> texts;
        std::vector<const char16_t*> changed;
        const char16_t* keywords;
        bool ignoreCase;
        int grouping;
        int condition;
        bool newOnly;
        bool expected;
    } cases[] = {
        {"contain/and, keywords found in different texts",
         {u"Big news", u"on sale"},
         {},
         u"big\r\nsale",
         true,
         And,
         0,
         false,
         true},
        {"contain/and, exact case", {u"Big news", u"on sale"}, {}, u"big\r\nsale", false, And, 0, false, false},
        {"contain/or, one keyword", {u"Big news"}, {}, u"small\r\nnews", false, Or, 0, false, true},
        {"empty lines are no keywords", {u"big sale"}, {}, u"\r\nbig\r\n\r\nsale", false, And, 0, false, true},
        {"duplicated keywords under and", {u"big"}, {}, u"big\r\nbig", false, And, 0, false, true},
        {"not contain: one text holds it", {u"ok", u"error 5"}, {}, u"error", false, And, 1, false, false},
        {"not contain: no text holds it", {u"ok"}, {}, u"error", false, And, 1, false, true},
        {"not contain/and: one of two keywords occurs",
         {u"ok", u"error 5"},
         {},
         u"error\r\nfail",
         false,
         And,
         1,
         false,
         false},
        {"not contain/or: the other keyword never occurs",
         {u"ok", u"error 5"},
         {},
         u"error\r\nfail",
         false,
         Or,
         1,
         false,
         true},
        {"not contain ignoring case", {u"ERROR 5"}, {}, u"Error", true, And, 1, false, false},
        {"equal: a trailing blank differs", {u"Sold out "}, {}, u"Sold out", false, And, 2, false, false},
        {"equal: whole text", {u"x", u"Sold out"}, {}, u"Sold out", false, And, 2, false, true},
        {"not equal: one text equals it", {u"Sold out", u"x"}, {}, u"Sold out", false, And, 3, false, false},
        {"not equal: no text equals it", {u"x", u"Sold out "}, {}, u"Sold out", false, And, 3, false, true},
        {"a grouping code as condition finds nothing (and)", {u"news"}, {}, u"news", false, And, And, false, false},
        {"a grouping code as condition finds nothing (or)", {u"news"}, {}, u"news", false, Or, Or, false, false},
        {"an unknown grouping acts as and", {u"big news"}, {}, u"big\r\nsale", false, -1, 0, false, false},
        {"empty keywords", {u"news"}, {}, u"", false, And, 0, false, false},
        {"new only searches the changed texts", {u"error"}, {u"all fine"}, u"error", false, And, 0, true, false},
        {"new only finds in the changed texts", {u"fine"}, {u"error 5"}, u"error", false, And, 0, true, true},
        {"new only, not contain over a changed text", {u"error"}, {u"all fine"}, u"error", false, And, 1, true, true},
    };
    for (const auto& c : cases) {
        // Each row builds its own result, so flags or maps touched by one search cannot reach the
        // next row.
        const CTaskRunResultData result = ResultWith(c.texts, c.changed);
        EXPECT_EQ(MatchKeywords(&result, CString(c.keywords), c.ignoreCase, c.grouping, c.condition, c.newOnly),
                  c.expected)
            << c.name;
    }
}

TEST(MatchKeywordsTest, NothingSearchedMeansNoConditionHolds) {
    // An empty changed-texts map with new-only, and a tag map of empty texts only.
    const CTaskRunResultData noChanges = ResultWith({u"ok", u"error"});
    const CTaskRunResultData emptyTexts = ResultWith({u"", u""});
    const CTaskRunResultData nothing;
    // The loop needs the condition codes to run without gaps from KEYWORD_CONTAIN to
    // KEYWORD_NOT_EQUAL. Even not contain and not equal give false here, so when nothing is
    // searched, that never counts as a keyword being absent.
    for (int condition = KEYWORD_CONTAIN; condition <= KEYWORD_NOT_EQUAL; ++condition) {
        for (int grouping : {int(KEYWORD_GROUPING_AND), int(KEYWORD_GROUPING_OR)}) {
            EXPECT_FALSE(MatchKeywords(&noChanges, CString(u"error"), false, grouping, condition, true)) << condition;
            EXPECT_FALSE(MatchKeywords(&emptyTexts, CString(u"error"), false, grouping, condition, false)) << condition;
            EXPECT_FALSE(MatchKeywords(&nothing, CString(u"error"), false, grouping, condition, false)) << condition;
        }
    }
    // A null result gives false, like an empty one.
    EXPECT_FALSE(MatchKeywords(nullptr, CString(u"error"), false, KEYWORD_GROUPING_AND, KEYWORD_CONTAIN, false));
}

// EvaluateKeywords returns whether this one text matched and sets the flag of each keyword it
// holds, but never clears a flag. After "BIG news" only "big" is flagged, so and fails while or
// holds. After "On Sale" both are flagged, and and holds.
TEST(EvaluateKeywordsTest, FlagsStaySetAndOnlyNewOnesCount) {
    CKeywordList list = CTaskRunResultData::SplitKeywords(CString(u"big\r\nsale"), true);
    // An empty text matches nothing and flags nothing.
    EXPECT_FALSE(EvaluateKeywords(CString(), list, true, KEYWORD_CONTAIN));
    EXPECT_TRUE(EvaluateKeywords(CString(u"BIG news"), list, true, KEYWORD_CONTAIN));
    EXPECT_TRUE(list[0].m_bFlag);
    EXPECT_FALSE(list[1].m_bFlag);
    EXPECT_FALSE(CombineKeywordResults(list, KEYWORD_GROUPING_AND));
    EXPECT_TRUE(CombineKeywordResults(list, KEYWORD_GROUPING_OR));
    // A text without either keyword leaves the found flag of "big" set.
    EXPECT_FALSE(EvaluateKeywords(CString(u"nothing"), list, true, KEYWORD_CONTAIN));
    EXPECT_TRUE(list[0].m_bFlag);
    EXPECT_TRUE(EvaluateKeywords(CString(u"On Sale"), list, true, KEYWORD_CONTAIN));
    EXPECT_TRUE(CombineKeywordResults(list, KEYWORD_GROUPING_AND));
    // An empty list never holds, not even under or.
    EXPECT_FALSE(CombineKeywordResults(CKeywordList(), KEYWORD_GROUPING_OR));
}

}  // namespace
