/*
 * Tests the mq conversions between enumeration codes and their display texts. A table pairs each
 * code of each enumeration with a string-table id. After RegisterOptionTexts, every loaded text
 * must parse back to its code in any letter case, and where a to-text function exists, the code
 * must give back that same text. The other tests fix exact spellings, each parser's answer for odd
 * input and its default, empty texts for codes outside the tables, and the module code of each
 * task type.
 */
#include "TaskTypes.h"

#include "ResStrings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One enumeration under test: a label for failure messages, its parser, its optional formatter and
// its code/string-id pairs.
struct TextCase {
    const char* what;
    std::function<int(const CString&)> fromText;
    std::function<CString(int)> toText;           // empty for enumerations that are only read
    // Codes and ids need not run in step: schedule type 1 uses id 168 while type 2 uses id 151.
    std::vector<std::pair<int, unsigned>> codes;  // code, string-table id
};

// The state formatter takes an unsigned code, so it is wrapped in a lambda that casts from int.
std::vector<TextCase> Enumerations() {
    return {
        {"task type",
         mq::TaskTypeFromText,
         mq::TaskTypeToText,
         {{1, 406},
          {2, 407},
          {3, 408},
          {4, 409},
          {5, 410},
          {6, 411},
          {7, 412},
          {8, 413},
          {9, 430},
          {10, 432},
          {11, 254},
          {12, 561}}},
        {"state",
         mq::StateFromText,
         [](int c) { return mq::StateToText(static_cast<unsigned>(c)); },
         {{1, 315}, {2, 325}, {3, 326}, {4, 328}}},
        {"last-run status", mq::LastRunStatusFromText, mq::LastRunStatusToText, {{6, 261}, {7, 280}, {8, 281}}},
        {"priority", mq::PriorityFromText, nullptr, {{0, 191}, {1, 192}, {2, 193}, {3, 194}}},
        {"schedule type",
         mq::ScheduleTypeFromText,
         mq::ScheduleTypeToText,
         {{1, 168},  {2, 151},  {3, 165},  {4, 166},  {5, 167},  {6, 169},  {7, 170},
          {8, 173},  {9, 174},  {10, 171}, {11, 172}, {12, 152}, {13, 153}, {14, 154},
          {15, 159}, {16, 160}, {17, 161}, {18, 162}, {19, 163}, {20, 164}}},
        {"alert animation", mq::AnimationTypeFromText, nullptr, {{0, 203}, {1, 204}, {2, 205}, {3, 206}}},
        {"error processing", mq::ErrorProcessingFromText, nullptr, {{0, 247}, {1, 248}}},
        {"logging type", mq::LoggingTypeFromText, nullptr, {{1, 251}, {2, 252}, {3, 253}}},
        {"monitoring type", mq::MonitoringTypeFromText, mq::MonitoringTypeToText, {{0, 18}, {1, 20}, {2, 21}, {3, 19}}},
    };
}

TEST(TaskTypes, EveryEnumerationRoundTripsThroughItsStringTableText) {
    // The option texts are registered before any conversion is tried.
    mq::RegisterOptionTexts();
    for (const TextCase& e : Enumerations()) {
        for (const auto& [code, id] : e.codes) {
            const CString text = LoadResString(id);
            // The test stops here if a text is missing, because an empty text would only test each
            // parser's default.
            ASSERT_FALSE(text.IsEmpty()) << e.what << " id " << id;
            EXPECT_EQ(e.fromText(text), code) << e.what << " " << text.ToUtf8();
            // MakeUpper works in place, so it runs on a copy; the original text is still needed
            // for the formatter comparison.
            CString upper = text;
            EXPECT_EQ(e.fromText(upper.MakeUpper()), code) << e.what << " " << upper.ToUtf8();
            // Enumerations that are only read have no formatter and skip this check.
            if (e.toText) {
                EXPECT_EQ(e.toText(code), text) << e.what << " " << code;
            }
        }
    }
}

// The expected texts must match the stored spelling letter for letter. Codes 0 for state and 5 for
// last-run status give "None" even though they are not in the round-trip table.
TEST(TaskTypes, TextsAreSpeltAsStored) {
    EXPECT_EQ(mq::TaskTypeToText(2), CString(u"Download web page"));
    EXPECT_EQ(mq::TaskTypeToText(12), CString(u"Context analysis group"));
    EXPECT_EQ(mq::StateToText(2), CString(u"Runing vigilet"));
    EXPECT_EQ(mq::StateToText(3), CString(u"Vigilet stoped"));
    EXPECT_EQ(mq::StateToText(0), CString(u"None"));
    EXPECT_EQ(mq::LastRunStatusToText(5), CString(u"None"));
    EXPECT_EQ(mq::ScheduleTypeToText(8), CString(u"Every workdays"));
    EXPECT_EQ(mq::ScheduleTypeToText(9), CString(u"Every holidays"));
    EXPECT_EQ(mq::MonitoringTypeToText(3), CString(u"By CLASS html attribute"));
}

struct OddText {
    const char16_t* text;
    std::function<int(const CString&)> fromText;
    int expected;
};

// Matching ignores letter case but not spaces: a leading or trailing blank gives the default. The
// default differs by parser: 0 for task type, state and animation, 5 for last-run status, 1 for
// priority, and -1 for error processing, logging and monitoring. So "None" parses to 0 for state
// but to 5 for last-run status.
TEST(TaskTypes, OddTextsAndDefaults) {
    const OddText cases[] = {
        {u"dOWNLOAD wEB pAGE", mq::TaskTypeFromText, 2},
        {u"Download web page ", mq::TaskTypeFromText, 0},
        {u" Download web page", mq::TaskTypeFromText, 0},
        {u"", mq::TaskTypeFromText, 0},
        {u"RUNING VIGILET", mq::StateFromText, 2},
        {u"Running vigilet", mq::StateFromText, 0},
        {u"None", mq::StateFromText, 0},
        {u"None", mq::LastRunStatusFromText, 5},
        {u"success", mq::LastRunStatusFromText, 6},
        {u"nonsense", mq::LastRunStatusFromText, 5},
        {u"", mq::PriorityFromText, 1},
        {u"Highest", mq::PriorityFromText, 1},
        {u"low", mq::PriorityFromText, 0},
        {u"every WORKDAYS", mq::ScheduleTypeFromText, 8},
        {u"Every workday", mq::ScheduleTypeFromText, 0},
        {u"Spin", mq::AnimationTypeFromText, 0},
        {u"Stop", mq::ErrorProcessingFromText, -1},
        {u"", mq::LoggingTypeFromText, -1},
        {u"don't save MESSAGES", mq::LoggingTypeFromText, 3},
        {u"By id html attribute", mq::MonitoringTypeFromText, 2},
        {u"", mq::MonitoringTypeFromText, -1},
    };
    for (const OddText& c : cases) {
        EXPECT_EQ(c.fromText(CString(c.text)), c.expected) << CString(c.text).ToUtf8();
    }
}

// Each list holds codes just outside that formatter's table, such as 13 for task type and 4 and 9
// for last-run status.
TEST(TaskTypes, CodesOutsideTheTablesGiveEmptyTexts) {
    for (int code : {-1, 0, 13}) EXPECT_TRUE(mq::TaskTypeToText(code).IsEmpty()) << code;
    for (unsigned code : {5u, 100u}) EXPECT_TRUE(mq::StateToText(code).IsEmpty()) << code;
    for (int code : {0, 4, 9}) EXPECT_TRUE(mq::LastRunStatusToText(code).IsEmpty()) << code;
    for (int code : {0, 21}) EXPECT_TRUE(mq::ScheduleTypeToText(code).IsEmpty()) << code;
    for (int code : {-1, 4}) EXPECT_TRUE(mq::MonitoringTypeToText(code).IsEmpty()) << code;
}

TEST(TaskTypes, ModuleCodeOfEveryTaskType) {
    // Pairs of task type and expected module code; the unknown types 13 and -5 fall back to 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1},  {3, 3},  {4, 0},  {5, 0},  {6, 2}, {7, 0},
                                         {8, 0}, {9, 2}, {10, 4}, {11, 0}, {12, 3}, {13, 0}, {-5, 0}};
    for (const auto& [type, module] : cases) EXPECT_EQ(mq::ModuleCodeForTaskType(type), module) << type;
}

}  // namespace
