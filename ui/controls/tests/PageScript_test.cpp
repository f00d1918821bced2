/*
 * Tests the page helpers that fill the information templates and build the scripts run in the page
 * view. The first group checks which template is shown for a record, how record values reach their
 * placeholders, how long values are cut, and that the HTML templates carry their labels and
 * placeholders in order. The second group checks three things. JSON put into a script stays ASCII
 * and never contains "</". Marks are taken from a task run result, and the page script wraps its
 * body around the index function and the payload.
 */
#include "PageScript.h"

#include "ProgramResources.h"
#include "TaskRunResult.h"
#include "WebViewDecisions.h"

#include <gtest/gtest.h>

using namespace mq::ui;

namespace {

// Each byte is read as unsigned, so any UTF-8 lead or continuation byte (0x80 and up) fails the
// check. An empty string counts as ASCII.
bool IsAscii(const std::string& text) {
    for (const unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

// Without a record, every template id falls back to IDR_NO_INFORMATION, and every value is empty.
// With a record, even an empty one, the asked-for id is kept.
TEST(InfoTemplate, NoRecordShowsNoInformationWithEveryValueEmpty) {
    for (const int id : {458, 459, 461, 462}) EXPECT_EQ(InfoTemplateToShow(id, nullptr), IDR_NO_INFORMATION) << id;
    CInfoRecord record;
    EXPECT_EQ(InfoTemplateToShow(461, &record), 461);
    for (const auto& [id, value] : InfoTemplateValues(nullptr)) EXPECT_TRUE(value.IsEmpty()) << id.ToUtf8();
}

TEST(InfoTemplate, ValuesGoToTheirPlaceholdersInOrderAsText) {
    // The eight fields are given in the record's member order, and the expected pairs below come
    // out in that same order. The fifth field holds markup to show that it is not interpreted.
    CInfoRecord record{CString(u"n"),        CString(u"f"), CString(u"c"), CString(u"i"),
                       CString(u"<b>x</b>"), CString(u"u"), CString(u"l"), CString(u"x")};
    const auto values = InfoTemplateValues(&record);
    const char* expected[][2] = {{"%name%", "n"},     {"%filename%", "f"},     {"%created%", "c"},
                                 {"%id%", "i"},       {"%descr%", "<b>x</b>"}, {"%url%", "u"},
                                 {"%last_run%", "l"}, {"%next_run%", "x"}};
    // Pairs are compared by index, so both the placeholder order and the value under each one are
    // checked.
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].first.ToUtf8(), expected[i][0]);
        EXPECT_EQ(values[i].second.ToUtf8(), expected[i][1]);
    }
    // Put in as a text node, the markup JSON-encoded: shown literally, never parsed.
    CElementChanges changes;
    for (const auto& [id, value] : values) changes.Set(id, value, 1, CString());
    const std::string script = changes.BuildScript();
    // The slash after "<" is escaped in the JSON, so the value reaches the script as "<\/b>".
    EXPECT_NE(script.find(R"("<b>x<\/b>")"), std::string::npos) << script;
    EXPECT_NE(script.find("createTextNode"), std::string::npos);
    // The value must go in through createTextNode and never through innerHTML, so its tags show as
    // text.
    EXPECT_EQ(script.find("innerHTML"), std::string::npos);
}

// A value of megabytes (a name written by hand) reaches the page cut; one of the most characters
// reaches it whole.
TEST(InfoTemplate, ALongValueIsCut) {
    // A value of exactly kInfoValueChars characters is the longest that is kept whole.
    const std::u16string most(kInfoValueChars, u'w');
    CInfoRecord record;
    // 10u << 20 is 10,485,760 characters, far past the limit.
    record.m_strName = CString(std::u16string(10u << 20, u'W'));
    record.m_strFileName = CString(most);
    const auto values = InfoTemplateValues(&record);
    // The cut value is the first kInfoValueChars characters followed by "...".
    EXPECT_EQ(values[0].second, CString(std::u16string(kInfoValueChars, u'W') + u"..."));
    EXPECT_EQ(values[1].second, CString(most));
}

// Template 458 carries no run labels, 461 adds "Last run:" and "Next run:", and 462 carries only
// the URL.
TEST(InfoTemplate, TemplatesCarryTheirLabelsAndPlaceholders) {
    struct Row {
        int id;
        std::vector<std::string> labels;
        std::vector<std::string> placeholders;
    } rows[] = {
        {458, {"Name:", "Filename:", "Created:", "Id:"}, {"%name%", "%filename%", "%created%", "%id%", "%descr%"}},
        {461,
         {"Name:", "Filename:", "Created:", "Last run:", "Next run:", "Id:"},
         {"%name%", "%filename%", "%created%", "%last_run%", "%next_run%", "%id%", "%descr%"}},
        {462, {"Url:"}, {"%url%"}},
    };
    for (const Row& row : rows) {
        // The page bytes are searched as raw text, so labels and placeholders must appear exactly
        // as written here.
        const auto page = FindProgramResource(kResTypeHtml, row.id);
        ASSERT_TRUE(page) << row.id;
        size_t last = 0;
        for (const std::string& label : row.labels) {
            const size_t at = page->bytes.find("<b>" + label + "</b>");
            EXPECT_NE(at, std::string::npos) << row.id << " " << label;
            // last starts at 0, so the first label must sit after the first byte, and each later
            // label must come after the one before it.
            EXPECT_GT(at, last) << row.id << " " << label << " out of order";
            last = at;
        }
        for (const std::string& id : row.placeholders)
            EXPECT_NE(page->bytes.find("<span id=\"" + id + "\">0</span>"), std::string::npos) << row.id << " " << id;
        EXPECT_NE(page->bytes.find("overflow: hidden"), std::string::npos);
    }
}

TEST(PageScript, PayloadCannotLeaveItsScript) {
    const std::string hostile =
        "</script><script>alert(1)</script> \"quoted\" 'single' \\ line\xE2\x80\xA8sep\xE2\x80\xA9 bad\xFF";
    const std::string json = ScriptJson(nlohmann::json{{"v", hostile}});
    EXPECT_TRUE(IsAscii(json)) << json;
    EXPECT_EQ(json.find("</"), std::string::npos) << json;
    // U+2028 and U+2029 must be escaped, because they are line terminators inside older JavaScript
    // string literals.
    EXPECT_NE(json.find("\\u2028"), std::string::npos);
    EXPECT_NE(json.find("\\u2029"), std::string::npos);
    // Reads back as the same text, the invalid byte as U+FFFD.
    const auto back = nlohmann::json::parse(json)["v"].get<std::string>();
    // U+FFFD takes three bytes in UTF-8 and replaces the one invalid byte. So the text read back,
    // minus its last three bytes, equals the payload minus its last byte.
    EXPECT_EQ(back.substr(0, back.size() - 3), hostile.substr(0, hostile.size() - 1));
    EXPECT_EQ(back.substr(back.size() - 3), "\xEF\xBF\xBD");

    CPageMarks marks;
    // The payload goes in both as a change's third field and as a keyword, and both routes must
    // keep the script within ASCII and free of "</script".
    marks.changes.push_back({CString(u"p"), CString(u"1"), CString::FromUtf8(hostile)});
    marks.keywords.push_back(CString::FromUtf8(hostile));
    const std::string script = BuildMarkingScript(marks);
    EXPECT_TRUE(IsAscii(script));
    EXPECT_EQ(script.find("</script"), std::string::npos);
    EXPECT_EQ(script.find("alert(1)</"), std::string::npos);
}

TEST(PageScript, MarksComeFromTheResult) {
    CTaskRunResultData result;
    result.m_NewHtmls[CString(u"9")] = {CString(u"<p mql=\"9\">new</p>"), CString(u"p")};
    result.m_NewHtmls[CString(u"4")] = {CString(u"<td mql=\"4\">cell</td>"), CString(u"td")};
    // An entry with empty markup is still marked; only the tag and the key are used.
    result.m_NewHtmls[CString(u"12")] = {CString(), CString(u"div")};
    result.m_RemovedHtmls[CString(u"5")] = {CString(u"<i>gone</i>"), CString(u"i")};
    // Red is the low byte, so 0x00332211 gives "#112233". In the same way, 0x0000FFFF below gives
    // red ff, green ff and blue 00, which is "#ffff00".
    result.m_crNewChanges = 0x00332211;  // red 0x11, green 0x22, blue 0x33
    result.m_crKeywordsHighlight = 0x0000FFFF;
    // Split at CR LF, the empty line is dropped and the duplicate is kept, giving three keywords
    // that are lower-cased because case is ignored.
    result.m_strKeywords = CString(u"Foo\r\nfoo\r\n\r\nBar");
    result.m_bIgnoreCharCase = true;
    result.m_bUseKeywordsHighlight = true;

    const CPageMarks marks = MarksFromResult(result);
    ASSERT_EQ(marks.changes.size(), 3u);                                // the removed markup is not marked
    // The keys are strings, so "12" sorts before "4", and "4" before "9".
    const char* order[][2] = {{"12", "div"}, {"4", "td"}, {"9", "p"}};  // the map's key order
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(marks.changes[i].mql.ToUtf8(), order[i][0]);
        EXPECT_EQ(marks.changes[i].tag.ToUtf8(), order[i][1]);
    }
    EXPECT_EQ(marks.newColor.ToUtf8(), "#112233");
    EXPECT_EQ(marks.keywordColor.ToUtf8(), "#ffff00");
    ASSERT_EQ(marks.keywords.size(), 3u);
    EXPECT_EQ(marks.keywords[0].ToUtf8(), "foo");
    EXPECT_EQ(marks.keywords[1].ToUtf8(), "foo");
    EXPECT_EQ(marks.keywords[2].ToUtf8(), "bar");
    EXPECT_TRUE(marks.wrap);

    // When case matters, the keyword keeps its original capitals.
    result.m_bIgnoreCharCase = false;
    EXPECT_EQ(MarksFromResult(result).keywords[0].ToUtf8(), "Foo");
}

TEST(PageScript, ScriptRunsTheBodyWithTheIndexAndThePayload) {
    const std::string script = BuildPageScript("return find('p','1');", nlohmann::json{{"a", 1}});
    // rfind starting at position 0 checks that the script begins with the wrapper.
    EXPECT_EQ(script.rfind("(function(find,data){", 0), 0u);
    EXPECT_NE(script.find(std::string(MqlIndexFunction())), std::string::npos);
    // The script ends by calling the wrapper with the payload serialised as compact JSON.
    EXPECT_NE(script.find(R"({"a":1});)"), std::string::npos);
}
