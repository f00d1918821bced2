/*
 * Checks how CTaskBase converts its enumerations between codes and display texts, using the
 * program's string table as the reference. Each enumeration is a TextCase that bundles a parser,
 * an optional formatter and pairs of code and string-table id. The round-trip test loads each id
 * with LoadResString and expects the parser to give the code back for both the exact and the
 * upper-cased text, and the formatter to give the exact text for the code. The other tests pin
 * literal spellings, the value each parser returns for text it does not match, empty texts for
 * codes outside each table, and the module code for each task type.
 */
#include "TaskBase.h"

#include "ResStrings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One enumeration under test; what only labels failure messages, so a broken row can be told apart
// from the others.
struct TextCase {
    const char* what;
    std::function<int(const CString&)> fromText;
    std::function<CString(int)> toText;  // empty for enumerations that are only read
    std::vector<std::pair<int, unsigned>> codes;  // code, string-table id
};

// Builds a fresh table on each call. Codes need not start at zero or run without gaps: last-run
// status starts at 6. The state entry wraps StateToText in a lambda that casts the int code to the
// unsigned parameter that function takes. Entries whose formatter is nullptr are only parsed.
std::vector<TextCase> Enumerations() {
    return {
        {"task type", CTaskBase::TaskTypeFromText, CTaskBase::TaskTypeToText,
         {{1, 406}, {2, 407}, {3, 408}, {4, 409}, {5, 410}, {6, 411}, {7, 412}, {8, 413}, {9, 430}, {10, 432}, {11, 254}, {12, 561}}},
        {"state", CTaskBase::StateFromText, [](int c) { return CTaskBase::StateToText(static_cast<unsigned>(c)); },
         {{1, 315}, {2, 325}, {3, 326}, {4, 328}}},
        {"last-run status", CTaskBase::LastRunStatusFromText, CTaskBase::LastRunStatusToText, {{6, 261}, {7, 280}, {8, 281}}},
        {"priority", CTaskBase::PriorityFromText, nullptr, {{0, 191}, {1, 192}, {2, 193}, {3, 194}}},
        {"schedule type", CTaskBase::ScheduleTypeFromText, CTaskBase::ScheduleTypeToText,
         {{1, 168}, {2, 151}, {3, 165}, {4, 166}, {5, 167}, {6, 169}, {7, 170}, {8, 173}, {9, 174}, {10, 171},
          {11, 172}, {12, 152}, {13, 153}, {14, 154}, {15, 159}, {16, 160}, {17, 161}, {18, 162}, {19, 163}, {20, 164}}},
        {"alert animation", CTaskBase::AnimationTypeFromText, nullptr, {{0, 203}, {1, 204}, {2, 205}, {3, 206}}},
        {"error processing", CTaskBase::ErrorProcessingFromText, nullptr, {{0, 247}, {1, 248}}},
        {"logging type", CTaskBase::LoggingTypeFromText, nullptr, {{1, 251}, {2, 252}, {3, 253}}},
        {"monitoring type", CTaskBase::MonitoringTypeFromText, CTaskBase::MonitoringTypeToText,
         {{0, 18}, {1, 20}, {2, 21}, {3, 19}}},
    };
}

TEST(TaskTypes, EveryEnumerationRoundTripsThroughItsStringTableText) {
    // Called before any text is loaded or parsed in this test.
    CTaskBase::RegisterOptionTexts();
    for (const TextCase& e : Enumerations()) {
        for (const auto& [code, id] : e.codes) {
            const CString text = LoadResString(id);
            // ASSERT rather than EXPECT ends the test at the first missing resource, so no parser
            // is ever compared against an empty string.
            ASSERT_FALSE(text.IsEmpty()) << e.what << " id " << id;
            EXPECT_EQ(e.fromText(text), code) << e.what << " " << text.ToUtf8();
            // MakeUpper changes its object in place, so a copy is upper-cased and text stays
            // intact for the formatter check below.
            CString upper = text;
            EXPECT_EQ(e.fromText(upper.MakeUpper()), code) << e.what << " " << upper.ToUtf8();
            if (e.toText) {
                EXPECT_EQ(e.toText(code), text) << e.what << " " << code;
            }
        }
    }
}

// Pins exact literals regardless of the string table. State 0 and last-run status 5 format as
// "None" even though neither code appears in the round-trip table.
TEST(TaskTypes, TextsAreSpeltAsStored) {
    EXPECT_EQ(CTaskBase::TaskTypeToText(2), CString(u"Download web page"));
    EXPECT_EQ(CTaskBase::TaskTypeToText(12), CString(u"Context analysis group"));
    EXPECT_EQ(CTaskBase::StateToText(2), CString(u"Runing vigilet"));
    EXPECT_EQ(CTaskBase::StateToText(3), CString(u"Vigilet stoped"));
    EXPECT_EQ(CTaskBase::StateToText(0), CString(u"None"));
    EXPECT_EQ(CTaskBase::LastRunStatusToText(5), CString(u"None"));
    EXPECT_EQ(CTaskBase::ScheduleTypeToText(8), CString(u"Every workdays"));
    EXPECT_EQ(CTaskBase::ScheduleTypeToText(9), CString(u"Every holidays"));
    EXPECT_EQ(CTaskBase::MonitoringTypeToText(3), CString(u"By CLASS html attribute"));
}

// One parser input that is not a plain stored text, with the code it must yield.
struct OddText {
    const char16_t* text;
    std::function<int(const CString&)> fromText;
    int expected;
};

// Parsing ignores case but does not trim: a leading or trailing space gives no match, and only the
// stored spelling matches. Each parser has its own result for unmatched text, for example an empty
// string gives 0 for task type, 1 for priority and -1 for logging and monitoring type. "None"
// parses to 0 for state and 5 for last-run status, the same codes that format as "None".
TEST(TaskTypes, OddTextsAndDefaults) {
    const OddText cases[] = {
        {u"dOWNLOAD wEB pAGE", CTaskBase::TaskTypeFromText, 2},
        {u"Download web page ", CTaskBase::TaskTypeFromText, 0},
        {u" Download web page", CTaskBase::TaskTypeFromText, 0},
        {u"", CTaskBase::TaskTypeFromText, 0},
        {u"RUNING VIGILET", CTaskBase::StateFromText, 2},
        {u"Running vigilet", CTaskBase::StateFromText, 0},
        {u"None", CTaskBase::StateFromText, 0},
        {u"None", CTaskBase::LastRunStatusFromText, 5},
        {u"success", CTaskBase::LastRunStatusFromText, 6},
        {u"nonsense", CTaskBase::LastRunStatusFromText, 5},
        {u"", CTaskBase::PriorityFromText, 1},
        {u"Highest", CTaskBase::PriorityFromText, 1},
        {u"low", CTaskBase::PriorityFromText, 0},
        {u"every WORKDAYS", CTaskBase::ScheduleTypeFromText, 8},
        {u"Every workday", CTaskBase::ScheduleTypeFromText, 0},
        {u"Spin", CTaskBase::AnimationTypeFromText, 0},
        {u"Stop", CTaskBase::ErrorProcessingFromText, -1},
        {u"", CTaskBase::LoggingTypeFromText, -1},
        {u"don't save MESSAGES", CTaskBase::LoggingTypeFromText, 3},
        {u"By id html attribute", CTaskBase::MonitoringTypeFromText, 2},
        {u"", CTaskBase::MonitoringTypeFromText, -1},
    };
    for (const OddText& c : cases) {
        EXPECT_EQ(c.fromText(CString(c.text)), c.expected) << CString(c.text).ToUtf8();
    }
}

// Codes just past each table, such as 13 for task type and 21 for schedule type, and negative
// codes give an empty text rather than a fallback. State 0 and last-run status 5 are left out
// because they format as "None".
TEST(TaskTypes, CodesOutsideTheTablesGiveEmptyTexts) {
    for (int code : {-1, 0, 13}) EXPECT_TRUE(CTaskBase::TaskTypeToText(code).IsEmpty()) << code;
    for (unsigned code : {5u, 100u}) EXPECT_TRUE(CTaskBase::StateToText(code).IsEmpty()) << code;
    for (int code : {0, 4, 9}) EXPECT_TRUE(CTaskBase::LastRunStatusToText(code).IsEmpty()) << code;
    for (int code : {0, 21}) EXPECT_TRUE(CTaskBase::ScheduleTypeToText(code).IsEmpty()) << code;
    for (int code : {-1, 4}) EXPECT_TRUE(CTaskBase::MonitoringTypeToText(code).IsEmpty()) << code;
}

TEST(TaskTypes, ModuleCodeOfEveryTaskType) {
    // Pairs of task type and expected module code. Types outside 1 to 12 (0, 13, -5) get 0, as
    // several types inside that range do.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 0}, {5, 0}, {6, 2}, {7, 0},
                                         {8, 0}, {9, 2}, {10, 4}, {11, 0}, {12, 3}, {13, 0}, {-5, 0}};
    for (const auto& [type, module] : cases) EXPECT_EQ(CTaskBase::ModuleCodeForTaskType(type), module) << type;
}

}  // namespace
