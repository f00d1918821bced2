/*
 * Tests the detection of text changes between a page and an archived snapshot of the same result.
 * HighlightTextChanges writes a view of the new text and a view of the old text with the differing
 * runs wrapped in marks, plus the inserted text alone. DetectContextChanges finds the previous
 * snapshot through FindPreviousResult and reads its tags file with LoadResultTags. It then records
 * changed texts per owning element in m_NewHtmls, m_RemovedHtmls and m_ChangesTexts. The fixture
 * files processed pages into a CSnapshotArchive and runs detection against its store. Random tests
 * require that no mark cuts a surrogate pair and that removing the marks gives back both texts.
 */
#include "ContextChanges.h"
#include "ArchiveLayout.h"
#include "PellamTestSupport.h"
#include "PreviousResult.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using pellam_test::CSnapshotArchive;
using pellam_test::Date;
using pellam_test::PageResult;
using pellam_test::ProcessPage;

// Every snapshot and current result here shares this id and file name; PreviousResultLookup shows
// that lookups match them regardless of case.
constexpr const char16_t* kGtid = u"{6F1C2B0E-0000-4000-8000-00000000A001}";
constexpr const char16_t* kFile = u"News.html";

// A page with a heading, a paragraph, a paragraph with inline markup inside a division and a
// text that stands in the body itself. The processor numbers them:
//   1-1-2 body, 1-1-2-1 h1, 1-1-2-2 p (text run 1-1-2-2-1), 1-1-2-3 div, 1-1-2-3-2 p
//   (runs 1-1-2-3-2-1 and 1-1-2-3-2-5, b 1-1-2-3-2-3), 1-1-2-4 the body's own text run.
std::string Page(const std::string& price = "Price 10 EUR today", const std::string& inner = "Inner",
                 const std::string& tail = "tail", const std::string& loose = "Body text",
                 const std::string& heading = "News") {
    // Each argument lands in its own text run, so a test that changes one argument changes only
    // the run named in the numbering above.
    return "<html><head><title>T</title></head><body><h1>" + heading + "</h1><p>" + price + "</p><div>Loose text<p>" +
           inner + " <b>bold</b> " + tail + "</p></div>" + loose + "</body></html>";
}

// Opening tags of a marked run; the new view closes its marks with "</span>" and the removed view
// with "</span></strike>", as the random test splits them.
const CString kNewMark = CString(u"<span style=\"border:1px dotted #cfcfcf; background:#acff9c;\">");
const CString kRemovedMark = CString(u"<strike><span style=\"border:1px dotted #cfcfcf; background:#fd8181;\">");

// "Price 10 EUR" against "Price 12 EUR": only the digit after "Price 1" differs, so the new view
// marks "2", the removed view strikes "0", and inserted holds just "2".
TEST(HighlightTextChangesTest, WorkedExample) {
    CTaskRunResultData result;
    result.m_crNewChanges = 10289068;
    result.m_crRemovedChanges = 8487421;
    CString added, removed, inserted;
    ASSERT_TRUE(
        HighlightTextChanges(CString(u"Price 10 EUR"), CString(u"Price 12 EUR"), &result, &added, &removed, &inserted));
    EXPECT_EQ(added, CString(u"Price 1<span style=\"border:1px dotted #cfcfcf; background:#acff9c;\">2</span> EUR"));
    EXPECT_EQ(
        removed,
        CString(
            u"Price 1<strike><span style=\"border:1px dotted #cfcfcf; background:#fd8181;\">0</span></strike> EUR"));
    EXPECT_EQ(inserted, CString(u"2"));
}

TEST(HighlightTextChangesTest, EmptyTextsAndMissingOutputs) {
    CTaskRunResultData result;
    result.m_crNewChanges = 10289068;
    result.m_crRemovedChanges = 8487421;
    CString added(u"x"), removed(u"x"), inserted(u"x");
    // Two empty texts give false and still clear all three outputs, which held "x" before.
    EXPECT_FALSE(HighlightTextChanges(CString(), CString(), &result, &added, &removed, &inserted));
    EXPECT_TRUE(added.IsEmpty() && removed.IsEmpty() && inserted.IsEmpty());

    // With no old text the whole new text is marked, and removed stays empty.
    ASSERT_TRUE(HighlightTextChanges(CString(), CString(u"new"), &result, &added, &removed, &inserted));
    EXPECT_EQ(added, kNewMark + u"new</span>");
    EXPECT_TRUE(removed.IsEmpty());
    EXPECT_EQ(inserted, CString(u"new"));

    // A null inserted output or a null result makes the call fail.
    EXPECT_FALSE(HighlightTextChanges(CString(u"a"), CString(u"b"), &result, &added, &removed, nullptr));
    EXPECT_FALSE(HighlightTextChanges(CString(u"a"), CString(u"b"), nullptr, &added, &removed, &inserted));
}

TEST(HighlightTextChangesTest, MarksWholeSurrogatePairs) {
    CTaskRunResultData result;
    // U+1F600 -> U+1F601 share the high half, U+1F200 -> U+1F600 the low half.
    const struct {
        const char16_t* before;
        const char16_t* after;
        const char16_t* insertedText;
    } cases[] = {
        {u"a\U0001F600b", u"a\U0001F601b", u"\U0001F601"},
        {u"a\U0001F200b", u"a\U0001F600b", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        CString added, removed, inserted;
        ASSERT_TRUE(HighlightTextChanges(CString(c.before), CString(c.after), &result, &added, &removed, &inserted));
        EXPECT_EQ(inserted, CString(c.insertedText));
        EXPECT_GE(added.Find(CString(c.insertedText)), 0);
        // Mid(1, 2) is the two UTF-16 units of the old character after "a", so the removed view
        // must contain that pair whole.
        EXPECT_GE(removed.Find(CString(c.before).Mid(1, 2)), 0);
    }
}

// The plain and the marked pieces of a view, in order; false when a mark is not closed.
bool SplitView(const CString& view, const CString& open, const CString& close, std::vector<CString>& plain,
               std::vector<CString>& marked) {
    int pos = 0;
    for (;;) {
        const int start = view.Find(open, pos);
        // Text up to the next mark, or the rest of the view when no mark is left. An empty piece
        // is pushed too, so on success plain has exactly one entry more than marked. For example,
        // "a<open>b<close>c" gives plain {"a", "c"} and marked {"b"}.
        plain.push_back(view.Mid(pos, (start < 0 ? view.GetLength() : start) - pos));
        if (start < 0) return true;
        // The close is searched from the end of the open tag onwards.
        const int end = view.Find(close, start + open.GetLength());
        if (end < 0) return false;
        marked.push_back(view.Mid(start + open.GetLength(), end - start - open.GetLength()));
        pos = end + close.GetLength();
    }
}

// True when a piece starts with a low surrogate (DC00–DFFF) or ends with a high one (D800–DBFF),
// that is when a mark boundary fell inside a pair.
bool CutsAPair(const CString& piece) {
    if (piece.IsEmpty()) return false;
    const char16_t first = piece.view().front();
    const char16_t last = piece.view().back();
    return (first >= 0xDC00 && first <= 0xDFFF) || (last >= 0xD800 && last <= 0xDBFF);
}

// The pieces of a view without its marks: plain, marked, plain, ...
std::u16string Unmarked(const std::vector<CString>& plain, const std::vector<CString>& marked) {
    std::u16string text;
    // Appends plain[i] then marked[i]; because plain is one longer on success, the last plain
    // piece ends the text. Given an empty marked list, it only joins the plain pieces.
    for (size_t i = 0; i < plain.size(); ++i) {
        text += plain[i].view();
        if (i < marked.size()) text += marked[i].view();
    }
    return text;
}

TEST(HighlightTextChangesTest, RandomTextsKeepSurrogatePairsWhole) {
    // Characters that share the high half (U+1F600, U+1F601) or the low half (U+1F200, U+1F600).
    const std::u16string alphabet[] = {u"a", u"b", u" ", u"\U0001F600", u"\U0001F601", u"\U0001F200", u"\U00010000"};
    CTaskRunResultData result;
    result.m_crNewChanges = 10289068;
    result.m_crRemovedChanges = 8487421;
    std::mt19937 random(17);
    // Texts as lists of characters, so that every edit keeps them valid UTF-16.
    auto characters = [&](int count) {
        std::vector<std::u16string> out;
        for (int i = 0; i < count; ++i) out.push_back(alphabet[random() % std::size(alphabet)]);
        return out;
    };
    auto join = [](const std::vector<std::u16string>& chars) {
        std::u16string out;
        for (const std::u16string& c : chars) out += c;
        return out;
    };
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Up to 29 characters; an empty first text leaves second empty too, since the edit loop
        // needs a non-empty list.
        const std::vector<std::u16string> first = characters(static_cast<int>(random() % 30));
        std::vector<std::u16string> second = first;
        for (int e = 0; e < 3 && !second.empty(); ++e) {
            const auto at = second.begin() + static_cast<std::ptrdiff_t>(random() % second.size());
            const auto replacement = characters(static_cast<int>(random() % 3));
            // Each edit replaces one character with zero to two new ones; erase returns the
            // position where the replacement goes in.
            second.insert(second.erase(at), replacement.begin(), replacement.end());
        }
        const std::u16string before = join(first), after = join(second);
        CString added, removed, inserted;
        // The result is not checked: two empty texts make the call return false with empty views,
        // which the checks below still accept.
        HighlightTextChanges(CString(before), CString(after), &result, &added, &removed, &inserted);
        std::vector<CString> newPlain, newMarked, oldPlain, oldMarked;
        ASSERT_TRUE(SplitView(added, kNewMark, CString(u"</span>"), newPlain, newMarked));
        ASSERT_TRUE(SplitView(removed, kRemovedMark, CString(u"</span></strike>"), oldPlain, oldMarked));
        // Without the marks the views are the two texts again, and the inserted text is what is marked new.
        EXPECT_EQ(Unmarked(newPlain, newMarked), after);
        EXPECT_EQ(Unmarked(oldPlain, oldMarked), before);
        // The inserted text must be the marked pieces of the new view joined in order.
        EXPECT_EQ(inserted.view(), Unmarked(newMarked, {}));
        // No piece of either view, plain or marked, may start or end inside a surrogate pair.
        for (const auto* pieces : {&newPlain, &newMarked, &oldPlain, &oldMarked})
            for (const CString& piece : *pieces) EXPECT_FALSE(CutsAPair(piece)) << piece.ToUtf8();
        if (HasFailure()) break;
    }
}

// Each test gets a fresh archive. Snapshot files a processed page under kGtid and kFile and
// returns the stored path. Detect runs DetectContextChanges against that archive's store.
class DetectContextChangesTest : public ::testing::Test {
protected:
    // Detects the changes of `page` against the archive; the count, or -1 when detection failed.
    int Detect(CTaskRunResultData& current, bool* noPrevious = nullptr) {
        int count = -1;
        // -1 stands for a failed call, so a test tells failure from zero changes with one
        // comparison.
        if (!DetectContextChanges(&current, &m_archive.Store(), &count, noPrevious)) return -1;
        return count;
    }

    CString Snapshot(const std::string& page, const SYSTEMTIME& date = Date(2024, 5, 1), bool writeTags = true) {
        // With writeTags false the snapshot is stored without its tags file, as
        // WithoutTheTagsFileEveryTextIsNew relies on.
        return m_archive.AddSnapshot(CString(kGtid), CString(kFile), ProcessPage(page), date, writeTags);
    }

    static void ExpectNoChanges(const CTaskRunResultData& result) {
        EXPECT_TRUE(result.m_NewHtmls.empty());
        EXPECT_TRUE(result.m_RemovedHtmls.empty());
        EXPECT_TRUE(result.m_ChangesTexts.empty());
    }

    CSnapshotArchive m_archive;
};

// What the program's runs of unchanged pages rely on: a page compared with the tags file written
// from its own records finds no change whenever those records read back unchanged.
TEST_F(DetectContextChangesTest, ARecordsOwnTagsFileShowsNoChange) {
    // The second page mixes entities, preformatted white space, unclosed table cells and
    // paragraphs, a line break, quotes and misnested font markup, with non-ASCII text in UTF-8.
    const std::string pages[] = {
        Page(),
        "<html><head><title>Caf\xC3\xA9 &amp; co</title></head><body><h2>\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80</h2>"
        "<pre>  tab\there\n    and  lines &amp; &lt;tags&gt;\n</pre><table border=1><tr><td>Row 1</td><td>Value "
        "&amp; 7 &lt;3&gt;</td></tr><tr><td><p>Cell<td>Two</table><p>A line<br>break and \"quotes\" 'too'.</p>"
        "<font color=red>open font<p>after</font></body></html>",
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        CSnapshotArchive archive;
        const CElementTextMap tags = ProcessPage(page);
        // Checks the test's own premise: only records that survive the tags file round trip are
        // expected to show no change.
        ASSERT_TRUE(mq::archive::ReadsBackUnchanged(tags));
        archive.AddSnapshot(CString(kGtid), CString(kFile), tags, Date(2024, 5, 1));
        CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), page);
        int count = -1;
        // Each page uses its own archive here, not the fixture's, so DetectContextChanges is
        // called directly.
        ASSERT_TRUE(DetectContextChanges(&current, &archive.Store(), &count, nullptr));
        EXPECT_EQ(count, 0);
        ExpectNoChanges(current);
    }

    // Records that may read back otherwise.
    const auto record = [](const char16_t* tag, std::u16string text, const char16_t* id) {
        CElementText element;
        element.m_strTagName = tag;
        element.m_Pieces = CElementTextPieces({CStringPair(CString(std::move(text)), CString(id))});
        return element;
    };
    const struct {
        const char* what;
        CElementTextMap tags;
    } others[] = {
        {"a carriage return", {{u"1", record(u"p", u"a\rb", u"1")}}},
        {"a lone surrogate", {{u"1", record(u"p", std::u16string(u"a") + char16_t(0xD800), u"1")}}},
        {"an id with a control character", {{u"1\x01", record(u"p", u"text", u"1\x01")}}},
        {"a text of a table row's own", {{u"1", record(u"tr", u"text", u"1")}}},
    };
    // Each record holds something that, going by its name, the tags file does not carry back as
    // is, so ReadsBackUnchanged must say false.
    for (const auto& other : others) EXPECT_FALSE(mq::archive::ReadsBackUnchanged(other.tags)) << other.what;
}

TEST_F(DetectContextChangesTest, FirstRunHasNothingToCompareWith) {
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page());
    bool noPrevious = false;
    // No snapshot yet: the call succeeds with zero changes, sets noPrevious, and leaves
    // m_strPreviousResult empty.
    EXPECT_EQ(Detect(current, &noPrevious), 0);
    EXPECT_TRUE(noPrevious);
    EXPECT_TRUE(current.m_strPreviousResult.IsEmpty());
    ExpectNoChanges(current);

    // Nor is there anything without a store.
    int count = -1;
    noPrevious = false;
    // A null store is not an error: the call succeeds with zero changes and reports that nothing
    // was there to compare with.
    EXPECT_TRUE(DetectContextChanges(&current, nullptr, &count, &noPrevious));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(noPrevious);
}

TEST_F(DetectContextChangesTest, TheSamePageAgainHasNoChanges) {
    const CString stored = Snapshot(Page());
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page());
    bool noPrevious = false;
    EXPECT_EQ(Detect(current, &noPrevious), 0);
    EXPECT_FALSE(noPrevious);
    // m_strPreviousResult receives the path that AddSnapshot returned for the stored snapshot.
    EXPECT_EQ(current.m_strPreviousResult, stored);
    ExpectNoChanges(current);
}

// A text holding a NUL (the page's "&amp;#0;") is written as a reference to it and reads back
// whole: the page again finds no change.
TEST_F(DetectContextChangesTest, APageWithANulInItsTextAgainHasNoChanges) {
    const std::string page =
        "<html><body><h1>Expat</h1><p>Ends at &amp;#0; and goes on</p><div>Body text "
        "&amp;#0;</div>&amp;#0;</body></html>";
    const CElementTextMap tags = ProcessPage(page);
    bool holdsNul = false;
    // Scans every piece for a NUL, so the test cannot pass without a NUL actually present in a
    // record.
    for (const auto& [id, record] : tags)
        for (const CStringPair& piece : record.m_Pieces)
            holdsNul |= piece.m_strFirst.view().find(u'\0') != std::u16string_view::npos;
    ASSERT_TRUE(holdsNul);
    Snapshot(page);
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), page);
    EXPECT_EQ(Detect(current), 0);
    ExpectNoChanges(current);
}

TEST_F(DetectContextChangesTest, OneChangedWordInAParagraph) {
    Snapshot(Page());
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page("Price 12 EUR today"));
    // Only the run 1-1-2-2-1 changes, from "10" to "12", so exactly one change is counted.
    EXPECT_EQ(Detect(current), 1);

    const CString paragraph(u"1-1-2-2");
    ASSERT_EQ(current.m_NewHtmls.size(), 1u);
    ASSERT_EQ(current.m_RemovedHtmls.size(), 1u);
    ASSERT_EQ(current.m_ChangesTexts.size(), 1u);
    // The views are the owner's markup with mql ids on each element and text run, with the run
    // text marked as in WorkedExample; the second member of the pair is the owner's tag name.
    EXPECT_EQ(current.m_NewHtmls.at(paragraph),
              CStringPair(CString(u"<p mql=\"1-1-2-2\">\r\n<mql_text mql=\"1-1-2-2-1\">Price 1") + kNewMark +
                              u"2</span> EUR today</mql_text></p>",
                          CString(u"p")));
    EXPECT_EQ(current.m_RemovedHtmls.at(paragraph),
              CStringPair(CString(u"<p mql=\"1-1-2-2\">\r\n<mql_text mql=\"1-1-2-2-1\">Price 1") + kRemovedMark +
                              u"0</span></strike> EUR today</mql_text></p>",
                          CString(u"p")));
    // The changes entry pairs the inserted text "2" with the owner's tag name.
    EXPECT_EQ(current.m_ChangesTexts.at(paragraph), CStringPair(CString(u"2"), CString(u"p")));
}

TEST_F(DetectContextChangesTest, ChangesAreCountedPerTextAndRecordedPerOwner) {
    const struct {
        const char* name;
        std::string page;
        int count;
        const char16_t* owner;
        bool markup;  // the owner's markup gets the marked entries
    } cases[] = {
        {"two texts of one paragraph", Page("Price 10 EUR today", "Outer", "end"), 2, u"1-1-2-3-2", true},
        {"a text in the body itself", Page("Price 10 EUR today", "Inner", "tail", "Body words"), 1, u"1-1-2", false},
        {"a longer heading", Page("Price 10 EUR today", "Inner", "tail", "Body text", "News and more"), 1, u"1-1-2-1",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSnapshotArchive archive;
        archive.AddSnapshot(CString(kGtid), CString(kFile), ProcessPage(Page()), Date(2024, 5, 1));
        CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), c.page);
        int count = -1;
        ASSERT_TRUE(DetectContextChanges(&current, &archive.Store(), &count, nullptr));
        EXPECT_EQ(count, c.count);
        ASSERT_EQ(current.m_ChangesTexts.size(), 1u);
        // With exactly one entry, begin() gives the owner id of every counted change.
        EXPECT_EQ(current.m_ChangesTexts.begin()->first, CString(c.owner));
        EXPECT_EQ(current.m_NewHtmls.size(), c.markup ? 1u : 0u);
        EXPECT_EQ(current.m_RemovedHtmls.size(), c.markup ? 1u : 0u);
    }
}

TEST_F(DetectContextChangesTest, SwappedTextsAreNoChange) {
    Snapshot(Page("Price 10 EUR today", "Inner", "tail", "Body text"));
    CTaskRunResultData current =
        PageResult(CString(kGtid), CString(kFile), Page("Body text", "Inner", "tail", "Price 10 EUR today"));
    // Only the two texts have traded places, and that counts as no change.
    EXPECT_EQ(Detect(current), 0);
    ExpectNoChanges(current);
}

TEST_F(DetectContextChangesTest, WithoutTheTagsFileEveryTextIsNew) {
    // Without the tags file the previous snapshot has no records, so every text run of the page
    // counts as new.
    Snapshot(Page(), Date(2024, 5, 1), false);
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page());
    // News, the price, Loose text, Inner, bold, tail, Body text.
    EXPECT_EQ(Detect(current), 7);
    EXPECT_FALSE(current.m_ChangesTexts.empty());
}

TEST(DetectContextChangesOrderTest, ComparesWithTheLatestSnapshot) {
    // Filed newest first whatever the order they were read in: a saved change is not found again.
    for (const bool latestReadFirst : {true, false}) {
        SCOPED_TRACE(latestReadFirst ? "latest read first" : "latest read last");
        CSnapshotArchive archive;
        const auto add = [&](const std::string& page, const SYSTEMTIME& date) {
            return archive.AddSnapshot(CString(kGtid), CString(kFile), ProcessPage(page), date);
        };
        CString latest;
        // The snapshot dated the 20th is filed either before or after the older one. Its path must
        // be found either way, so the date decides, not the filing order.
        if (latestReadFirst) latest = add(Page("Price 12 EUR today"), Date(2024, 5, 20));
        add(Page(), Date(2024, 5, 1));
        if (!latestReadFirst) latest = add(Page("Price 12 EUR today"), Date(2024, 5, 20));

        CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page("Price 12 EUR today"));
        int count = -1;
        ASSERT_TRUE(DetectContextChanges(&current, &archive.Store(), &count, nullptr));
        // The page equals the latest snapshot, so comparing with the older one would have found
        // the price change.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(current.m_strPreviousResult, latest);
    }
}

TEST_F(DetectContextChangesTest, ASecondDetectionFindsTheSameSnapshotAgain) {
    const CString stored = Snapshot(Page());
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page("Price 12 EUR today"));
    ASSERT_EQ(Detect(current), 1);
    // Kept to compare with the second detection's entries.
    const CChangeMap first = current.m_NewHtmls;

    // A newer snapshot arrives meanwhile: the second detection keeps to the recorded one.
    Snapshot(Page("Price 12 EUR today"), Date(2024, 5, 20));
    EXPECT_EQ(Detect(current), 1);
    EXPECT_EQ(current.m_strPreviousResult, stored);
    EXPECT_EQ(current.m_NewHtmls, first);

    // Once the recorded snapshot's file is gone, detection finds nothing to compare with. It
    // reports noPrevious and sets m_strPreviousResult to kPreviousResultRemoved.
    ASSERT_TRUE(mq::fs::RemoveFile(stored.ToUtf8()));
    bool noPrevious = false;
    EXPECT_EQ(Detect(current, &noPrevious), 0);
    EXPECT_TRUE(noPrevious);
    EXPECT_EQ(current.m_strPreviousResult, CString(kPreviousResultRemoved));
}

TEST_F(DetectContextChangesTest, TheStoreKeepsNothingOfADetection) {
    Snapshot(Page());
    Snapshot(Page("Price 11 EUR today"), Date(2024, 4, 1));
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page("Price 12 EUR today"));
    ASSERT_EQ(Detect(current), 1);
    // After detection every record in the store still has empty m_Tags and m_ChangesTexts.
    for (const CTaskRunResult& snapshot : m_archive.Store().m_Snapshots) {
        for (const CTaskRunResultData& record : snapshot.m_Results) {
            EXPECT_TRUE(record.m_Tags.empty());
            EXPECT_TRUE(record.m_ChangesTexts.empty());
        }
    }
}

TEST_F(DetectContextChangesTest, AStopLeavesTheResultAsItWas) {
    Snapshot(Page());
    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page("Price 12 EUR today"));
    // A stop flag that is already set: the call returns false, the sentinel 42 in count is
    // untouched, and the result gets no changes.
    const std::atomic<bool> stop{true};
    int count = 42;
    EXPECT_FALSE(DetectContextChanges(&current, &m_archive.Store(), &count, nullptr, &stop));
    EXPECT_EQ(count, 42);
    ExpectNoChanges(current);
    // A null current result or a null count also makes the call fail.
    EXPECT_FALSE(DetectContextChanges(nullptr, &m_archive.Store(), &count, nullptr));
    EXPECT_FALSE(DetectContextChanges(&current, &m_archive.Store(), nullptr, nullptr));
}

TEST_F(DetectContextChangesTest, APreviousPathWithoutFolderIsRefused) {
    // A stored result whose full path names no folder (a file in the working folder).
    const std::string name = "pellam-no-folder.html";
    ASSERT_TRUE(mq::fs::WriteFileChecked(name, "<html></html>"));
    CTaskRunResult run;
    run.m_Info.m_strGtid = CString(kGtid);
    CTaskRunResultData stored;
    stored.m_strFileName = CString(kFile);
    stored.m_strFullPath = CString(name);
    run.m_Results.push_back(stored);
    // AddRun must not return a negative value, or the refusal below would have another cause.
    ASSERT_GE(m_archive.Store().AddRun(run, Date(2024, 6, 1)), 0);

    CTaskRunResultData current = PageResult(CString(kGtid), CString(kFile), Page("Price 12 EUR today"));
    int count = 42;
    // Detection fails and leaves count at 42, yet m_strPreviousResult already names the bare file,
    // so the lookup ran before the refusal.
    EXPECT_FALSE(DetectContextChanges(&current, &m_archive.Store(), &count, nullptr));
    EXPECT_EQ(count, 42);
    EXPECT_EQ(current.m_strPreviousResult, CString(name));
    ExpectNoChanges(current);
    // The file was written into the working folder, so it is removed by hand.
    mq::fs::RemoveFile(name);
}

TEST_F(DetectContextChangesTest, PreviousResultLookup) {
    const CString older = Snapshot(Page(), Date(2024, 5, 1));
    const CString newer = Snapshot(Page(), Date(2024, 5, 2));
    const CResultArchivePreviewVariants& store = m_archive.Store();
    CString lowerId(kGtid);
    lowerId.MakeLower();
    // A lower-case id and an upper-case file name still find the newer snapshot, so the match
    // ignores case.
    const CTaskRunResultData* found = FindPreviousResult(&store, lowerId, CString(u"NEWS.HTML"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strFullPath, newer);
    // The newer result flagged deleted, or its whole snapshot, is passed over while its file is there.
    for (auto& snapshot : m_archive.Store().m_Snapshots) {
        if (snapshot.m_Results.empty() || snapshot.m_Results[0].m_strFullPath != newer) continue;
        // Each deleted flag is set in turn and cleared again before the next one, so only one is
        // set at a time.
        for (bool* deleted : {&snapshot.m_Results[0].m_bDeleted, &snapshot.m_bDeleted}) {
            *deleted = true;
            found = FindPreviousResult(&store, CString(kGtid), CString(kFile));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->m_strFullPath, older);
            *deleted = false;
        }
    }
    // A snapshot that the running vigilet stored itself in this run is passed over, however the
    // run spells its folder.
    CRunFolders ownRuns;
    // The newer snapshot's folder with "./" appended still names the same folder and excludes that
    // snapshot.
    ownRuns.Add(CCommonFunctions::GetFolderPath(newer) + u"./");
    found = FindPreviousResult(&store, CString(kGtid), CString(kFile), &ownRuns);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strFullPath, older);
    // With the newer file removed, the lookup falls back to the older snapshot.
    ASSERT_TRUE(mq::fs::RemoveFile(newer.ToUtf8()));
    found = FindPreviousResult(&store, CString(kGtid), CString(kFile));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strFullPath, older);
    // An unknown id or a null store yields nullptr.
    EXPECT_EQ(FindPreviousResult(&store, CString(u"{OTHER}"), CString(kFile)), nullptr);
    EXPECT_EQ(FindPreviousResult(nullptr, CString(kGtid), CString(kFile)), nullptr);
}

TEST(LoadResultTagsTest, ReadsTheArchiveFormat) {
    const std::string folder = mq::fs::MakeTempDirectory("pellam-tags");
    ASSERT_FALSE(folder.empty());
    // dir ends with "/"; the tags file for kFile is read as News.ql_tags inside it, the file name
    // with its extension replaced.
    const CString dir = CString(folder + "/");
    std::string doc = pellam_test::TagsDocument(CString(kFile), ProcessPage(Page()));
    // A second item with an id already read: the first one wins.
    const std::string twin = "<Item id=\"1-1-2-2\" tagname=\"div\" html=\"\"><Values /></Item>";
    // rfind places the twin last inside the File element, after the record it repeats.
    doc.insert(doc.rfind("</File>"), twin);
    ASSERT_TRUE(mq::fs::WriteFileChecked(folder + "/News.ql_tags", doc));

    CTaskRunResultData stored;
    // The stored file name differs in case from the file's filename attribute and still matches.
    stored.m_strFileName = CString(u"news.HTML");
    ASSERT_TRUE(LoadResultTags(CString(kFile), &stored, dir));
    EXPECT_EQ(stored.m_Tags.at(CString(u"1-1-2-2")).m_strTagName, CString(u"p"));
    EXPECT_EQ(stored.m_Tags.count(CString(u"1-1")), 0u);  // html records are not kept in the file
    EXPECT_EQ(stored.m_Tags.at(CString(u"1-1-2")).m_Pieces.size(), 7u);

    // A map that holds records already is not read into.
    EXPECT_FALSE(LoadResultTags(CString(kFile), &stored, dir));
    // A file that names another result gives no records.
    CTaskRunResultData other;
    other.m_strFileName = CString(u"Other.html");
    // The file is read, but no File element names Other.html, so the call succeeds with no
    // records.
    EXPECT_TRUE(LoadResultTags(CString(kFile), &other, dir));
    EXPECT_TRUE(other.m_Tags.empty());
    // No file, or no XML.
    EXPECT_FALSE(LoadResultTags(CString(u"Missing.html"), &other, dir));
    ASSERT_TRUE(mq::fs::WriteFileChecked(folder + "/Broken.ql_tags", "<Items><File"));
    EXPECT_FALSE(LoadResultTags(CString(u"Broken.html"), &other, dir));
    mq::fs::RemoveTree(folder);
}

TEST(LoadResultTagsTest, WithoutMarkupTheRecordsAreTheSame) {
    const std::string folder = mq::fs::MakeTempDirectory("pellam-tags");
    ASSERT_FALSE(folder.empty());
    const CString dir = CString(folder + "/");
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"archive format", pellam_test::TagsDocument(CString(kFile), ProcessPage(Page()))},
        {"comments, sections and quotes",
         "<?xml version=\"1.0\"?><!DOCTYPE Items><!-- <Item id=\"c\" html=\"x\"> --><Items><File "
         "filename=\"News.html\">"
         "<Item id=\"1\" tagname=\"p\" html='&lt;p a=\"1\"&gt;x &gt; y&lt;/p&gt;' xhtml=\"keep\"><![CDATA[<Item "
         "id=\"d\">]]>"
         "<Values><Value Value=\"x &amp; y\" id=\"1\"/><Value Value='say \"hi\"' id=\"1\"/></Values></Item>"
         "<Item id = \"2\" html = \"&lt;b&gt;\" tagname=\"b\"><Values/></Item><?pi html=\"no\"?></File></Items>"},
        {"a document the scan leaves to the parser",
         "<Items><File filename=\"News.html\"><Item id=\"1\" tagname=p html=\"&lt;p&gt;\"><Values><Value Value=\"a\" "
         "id=\"1\"/>"
         "</Values></Item></File></Items>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mq::fs::WriteFileChecked(folder + "/News.ql_tags", c.body));
        CTaskRunResultData full, texts;
        full.m_strFileName = texts.m_strFileName = CString(kFile);
        ASSERT_TRUE(LoadResultTags(CString(kFile), &full, dir));
        // The extra false loads the records without their markup; names and pieces must match the
        // full load, and m_strMarkup stays empty.
        ASSERT_TRUE(LoadResultTags(CString(kFile), &texts, dir, false));
        ASSERT_FALSE(full.m_Tags.empty());
        ASSERT_EQ(texts.m_Tags.size(), full.m_Tags.size());
        bool anyMarkup = false;
        for (const auto& [id, record] : full.m_Tags) {
            const CElementText& other = texts.m_Tags.at(id);
            EXPECT_EQ(other.m_strTagName, record.m_strTagName);
            EXPECT_EQ(other.m_Pieces, record.m_Pieces);
            EXPECT_TRUE(other.m_strMarkup.IsEmpty());
            anyMarkup = anyMarkup || !record.m_strMarkup.IsEmpty();
        }
        // Each case must carry some markup in the full load, or the comparison above proves
        // nothing.
        EXPECT_TRUE(anyMarkup);
    }
    // The sections and quotes case read as written.
    ASSERT_TRUE(mq::fs::WriteFileChecked(folder + "/News.ql_tags", cases[1].body));
    CTaskRunResultData texts;
    texts.m_strFileName = CString(kFile);
    ASSERT_TRUE(LoadResultTags(CString(kFile), &texts, dir, false));
    // The Item inside the comment and the one inside CDATA are not records, so exactly ids 1 and 2
    // are read.
    EXPECT_EQ(texts.m_Tags.size(), 2u);
    const auto& pieces = texts.m_Tags.at(CString(u"1")).m_Pieces;
    ASSERT_EQ(pieces.size(), 2u);
    // The entity decodes to "&", and the single-quoted value keeps its inner double quotes.
    EXPECT_EQ(pieces.front().m_strFirst, CString(u"x & y"));
    EXPECT_EQ(pieces.back().m_strFirst, CString(u"say \"hi\""));
    mq::fs::RemoveTree(folder);
}

}  // namespace
