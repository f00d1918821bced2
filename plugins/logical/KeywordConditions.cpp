/*
 * Tests a run result's texts against a keyword list. Condition and grouping texts are turned into
 * codes through a table of text ids. MatchKeywords splits the keywords, walks either the tag
 * pieces or the inserted texts from change detection, and calls EvaluateKeywords per text. That
 * call sets flags stored in the keyword list, and once set a flag stays true.
 * CombineKeywordResults then folds the flags by grouping. "Contain" and "Equal" stop as soon as
 * the fold holds. The negated conditions record occurrences over every text, then invert the
 * flags.
 */
#include "KeywordConditions.h"

#include "PellamText.h"

#include <functional>

namespace {

// Pairs a text id with the condition or grouping code it parses to.
struct ConditionText {
    unsigned id;
    int code;
};

// In the order the texts are compared.
constexpr ConditionText kConditionTexts[] = {
    {184, KEYWORD_CONTAIN},   {185, KEYWORD_NOT_CONTAIN},  {186, KEYWORD_EQUAL},
    {187, KEYWORD_NOT_EQUAL}, {243, KEYWORD_GROUPING_AND}, {244, KEYWORD_GROUPING_OR},
};

// Calls `visit` with every text the keyword search looks at, in order, until it returns false.
void ForEachSearchedText(const CTaskRunResultData& result, bool newOnly,
                         const std::function<bool(const CString&)>& visit) {
    // Each change's first string is the text inserted there.
    if (newOnly) {
        for (const auto& [id, change] : result.m_ChangesTexts)
            if (!visit(change.m_strFirst)) return;
        return;
    }
    for (const auto& [id, element] : result.m_Tags)
        for (const CStringPair& piece : element.m_Pieces)
            if (!visit(piece.m_strFirst)) return;
}

}  // namespace

int ParseConditionType(const CString& text) {
    // The first match in table order wins.
    for (const ConditionText& entry : kConditionTexts)
        if (text.CompareNoCase(PellamString(entry.id)) == 0) return entry.code;
    return KEYWORD_CONDITION_NONE;
}

bool EvaluateKeywords(const CString& text, CKeywordList& keywordList, bool ignoreCase, int condition) {
    if (text.IsEmpty()) return false;
    // Grouping codes and KEYWORD_CONDITION_NONE fall outside this range and are refused.
    if (condition < KEYWORD_CONTAIN || condition > KEYWORD_NOT_EQUAL) return false;
    CString searched = text;
    // Only the text is lowered; the keywords must already be lower-case.
    if (ignoreCase) searched.MakeLower();
    bool setOne = false;
    for (CKeywordItem& keyword : keywordList) {
        // A flag set by an earlier text is skipped, so across calls flags only ever go from false
        // to true.
        if (keyword.m_bFlag) continue;
        bool found = false;
        switch (condition) {
            case KEYWORD_CONTAIN: found = searched.Find(keyword.m_strKeyword) >= 0; break;
            case KEYWORD_NOT_CONTAIN: found = searched.Find(keyword.m_strKeyword) < 0; break;
            case KEYWORD_EQUAL: found = searched == keyword.m_strKeyword; break;
            case KEYWORD_NOT_EQUAL: found = searched != keyword.m_strKeyword; break;
        }
        keyword.m_bFlag = found;
        setOne = setOne || found;
    }
    return setOne;
}

bool CombineKeywordResults(const CKeywordList& keywordList, int grouping) {
    if (keywordList.empty()) return false;
    // For example, flags {true, false} give true under "Or" and false under "And". A grouping code
    // other than "Or" also takes the "And" path.
    if (grouping == KEYWORD_GROUPING_OR) {
        for (const CKeywordItem& keyword : keywordList)
            if (keyword.m_bFlag) return true;
        return false;
    }
    for (const CKeywordItem& keyword : keywordList)
        if (!keyword.m_bFlag) return false;
    return true;
}

bool MatchKeywords(const CTaskRunResultData* result, const CString& keywords, bool ignoreCase, int grouping,
                   int condition, bool newOnly) {
    if (!result || keywords.IsEmpty()) return false;
    if (condition < KEYWORD_CONTAIN || condition > KEYWORD_NOT_EQUAL) return false;
    CKeywordList keywordList = CTaskRunResultData::SplitKeywords(keywords, ignoreCase);
    if (keywordList.empty()) return false;

    if (condition == KEYWORD_CONTAIN || condition == KEYWORD_EQUAL) {
        // A keyword holds as soon as one text satisfies it, so the answer can come early.
        bool holds = false;
        // For keywords "a b" under "And" with texts "xa" then "yb", the first text gives flags {T,
        // F} and the walk goes on. The second gives {T, T}, and the walk stops.
        ForEachSearchedText(*result, newOnly, [&](const CString& text) {
            EvaluateKeywords(text, keywordList, ignoreCase, condition);
            holds = CombineKeywordResults(keywordList, grouping);
            return !holds;
        });
        return holds;
    }

    // "Not contain" ("Not equal") holds for a keyword only when no searched text contains
    // (equals) it: find where each keyword occurs, over every text, and turn the flags round.
    const int occurs = condition == KEYWORD_NOT_CONTAIN ? KEYWORD_CONTAIN : KEYWORD_EQUAL;
    bool searchedAny = false;
    // Empty texts are skipped, so searchedAny is set only when some non-empty text was tested.
    ForEachSearchedText(*result, newOnly, [&](const CString& text) {
        if (!text.IsEmpty()) {
            searchedAny = true;
            EvaluateKeywords(text, keywordList, ignoreCase, occurs);
        }
        return true;
    });
    if (!searchedAny) return false;
    // For "Not contain" with keywords "a" and "z" and the single text "abc", occurrence flags {T,
    // F} become {F, T]. "Or" then gives true and "And" false.
    for (CKeywordItem& keyword : keywordList) keyword.m_bFlag = !keyword.m_bFlag;
    return CombineKeywordResults(keywordList, grouping);
}
