// Keyword conditions of a "Keywords analysis group": the condition type ("Contain", "Not
// contain", "Equal", "Not equal"), the grouping of the keywords ("And", "Or"), and the test of a
// result's texts against them.
#pragma once

#include "CString.h"
#include "TaskRunResult.h"

enum KeywordCondition : int {
    KEYWORD_CONDITION_NONE = -1,
    KEYWORD_CONTAIN = 0,
    KEYWORD_NOT_CONTAIN = 1,
    KEYWORD_EQUAL = 2,
    KEYWORD_NOT_EQUAL = 3,
    KEYWORD_GROUPING_AND = 0x10000,
    KEYWORD_GROUPING_OR = 0x20000,
};

// The code of a condition or grouping text ("Contain", "Not contain", "Equal", "Not equal",
// "And", "Or", compared ignoring case in that order); -1 for any other text.
int ParseConditionType(const CString& text);

// True when the keyword condition holds for the result. The searched texts are the pieces of
// the result's tag map, or with `newOnly` the texts of its changed-texts map; empty texts are
// not searched. "Contain" and "Equal" hold for a keyword that some text contains (equals);
// "Not contain" and "Not equal" hold for a keyword that no searched text contains (equals).
// "Or" asks for one keyword that holds, any other grouping for all of them. When no non-empty
// text is searched, or the condition is none of the four, the result is false. The result is
// read only.
bool MatchKeywords(const CTaskRunResultData* result, const CString& keywords, bool ignoreCase, int grouping,
                   int condition, bool newOnly);

// Tests one text against every keyword whose found flag is still false and sets the flag of
// each keyword the text satisfies; the keywords are expected lower-cased when `ignoreCase`.
// True when it set a flag. An empty text tests nothing.
bool EvaluateKeywords(const CString& text, CKeywordList& keywordList, bool ignoreCase, int condition);

// "Or" (0x20000): any found flag; any other grouping: every found flag. An empty list is false.
bool CombineKeywordResults(const CKeywordList& keywordList, int grouping);
