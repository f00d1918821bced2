/*
 * Tests the clean-up passes of TextDiffEngine and the helpers that keep UTF-16 surrogate pairs
 * whole. Most passes are checked through tables of input and expected edit lists run by checkPass.
 * checkPass also requires that the list still spells both texts of the input. diff_edgeScore is
 * checked on its own table of seam scores. The surrogate tests build texts from whole code points
 * and run diff_main, then diff_tidySemantic where wanted, then diff_tidySurrogates, and require
 * that no segment starts with a low half or ends with a high one. A seeded random test repeats
 * this on many edited texts.
 */
#include "DiffTestSupport.h"

#include <random>

namespace {

// One table row: name is printed when the row fails, input is given to the pass, expected is the
// list the pass must leave.
struct TidyCase {
    const char* name;
    EditList input;
    EditList expected;
};

// Runs one clean-up pass over each case: the expected list, and both texts kept.
template <size_t N>
void checkPass(void (*pass)(EditList&), const TidyCase (&cases)[N]) {
    for (const TidyCase& c : cases) {
        // The pass edits the list in place, so it works on a copy and c.input stays untouched for
        // the spelling check below.
        EditList list = c.input;
        pass(list);
        EXPECT_EQ(list, c.expected) << c.name;
        // Both texts are taken from the input, so a pass that changes either text fails here even
        // when the list happens to match expected.
        EXPECT_SPELLS(list, spelledFirst(c.input), spelledSecond(c.input));
    }
}

TEST(TextDiffTidy, Merge) {
    // Worked case "common start and end": del("a"), ins("abc"), del("dc") first merge to
    // del("adc"), ins("abc"); the shared prefix "a" and suffix "c" then become equalities, leaving
    // eq("a"), del("d"), ins("b"), eq("c").
    const TidyCase cases[] = {
        {"empty list", {}, {}},
        {"nothing to merge", {eq("a"), del("b"), ins("c")}, {eq("a"), del("b"), ins("c")}},
        {"equalities", {eq("a"), eq("b"), eq("c")}, {eq("abc")}},
        {"two equalities", {eq("a"), eq("b")}, {eq("ab")}},
        {"deletions", {del("a"), del("b"), del("c")}, {del("abc")}},
        {"insertions", {ins("a"), ins("b"), ins("c")}, {ins("abc")}},
        {"interwoven", {del("a"), ins("b"), del("c"), ins("d"), eq("e"), eq("f")}, {del("ac"), ins("bd"), eq("ef")}},
        {"interwoven pairs", {del("a"), ins("b"), del("x"), ins("y")}, {del("ax"), ins("by")}},
        {"common start and end", {del("a"), ins("abc"), del("dc")}, {eq("a"), del("d"), ins("b"), eq("c")}},
        {"common start and end, z", {del("a"), ins("abz"), del("dz")}, {eq("a"), del("d"), ins("b"), eq("z")}},
        {"common start and end between equalities",
         {eq("x"), del("a"), ins("abc"), del("dc"), eq("y")},
         {eq("xa"), del("d"), ins("b"), eq("cy")}},
        {"empty edits disappear", {del(""), ins(""), eq("a")}, {eq("a")}},
        {"slide left", {eq("a"), ins("ba"), eq("c")}, {ins("ab"), eq("ac")}},
        {"slide left, z", {eq("a"), ins("ba"), eq("z")}, {ins("ab"), eq("az")}},
        {"slide right", {eq("c"), ins("ab"), eq("a")}, {eq("ca"), ins("ba")}},
        {"slide left twice", {eq("a"), del("b"), eq("c"), del("ac"), eq("x")}, {del("abc"), eq("acx")}},
        {"slide right twice", {eq("x"), del("ca"), eq("c"), del("b"), eq("a")}, {eq("xca"), del("cba")}},
        {"empty equality between edits stays", {ins("a"), eq(""), del("b")}, {ins("a"), eq(""), del("b")}},
    };
    // The pass is passed as a plain function pointer, so diff_tidyMerge must be static and take
    // the list by reference.
    checkPass(&TextDiffEngine::diff_tidyMerge, cases);
}

TEST(TextDiffTidy, Semantic) {
    // Worked case "simple elimination": the equality "b" is one character long and the changes on
    // each side are also one character, so it is turned into del("b") plus ins("b"); merging then
    // gives del("abc"), ins("b").
    const TidyCase cases[] = {
        {"empty list", {}, {}},
        {"equality longer than the changes after it",
         {del("ab"), ins("cd"), eq("12"), del("e")},
         {del("ab"), ins("cd"), eq("12"), del("e")}},
        // Deletions and insertions count together: 4 <= 3 + 3 and 4 <= 4.
        {"changes on each side are summed",
         {del("abc"), ins("ABC"), eq("1234"), del("wxyz")},
         {del("abc1234wxyz"), ins("ABC1234")}},
        {"simple elimination", {del("a"), eq("b"), del("c")}, {del("abc"), ins("b")}},
        {"simple elimination, x", {del("a"), eq("b"), del("x")}, {del("abx"), ins("b")}},
        {"elimination falls back", {del("ab"), eq("cd"), del("e"), eq("f"), ins("g")}, {del("abcdef"), ins("cdfg")}},
        {"several eliminations",
         {ins("1"), eq("A"), del("B"), ins("2"), eq("_"), ins("1"), eq("A"), del("B"), ins("2")},
         {del("AB_AB"), ins("1A2_1A2")}},
        {"word boundaries",
         {eq("The c"), del("ow and the c"), eq("at.")},
         {eq("The "), del("cow and the "), eq("cat.")}},
        {"only an empty first equality is turned", {eq(""), del("a"), eq("bc")}, {del("a"), eq("bc")}},
    };
    checkPass(&TextDiffEngine::diff_tidySemantic, cases);
}

TEST(TextDiffTidy, Edges) {
    // In "blank seams beat letters" the insertion can slide by one character, and the expected
    // list picks the place where both of its seams touch a space.
    const TidyCase cases[] = {
        {"blank seams beat letters", {eq("The b"), ins("ig b"), eq("oat")}, {eq("The "), ins("big "), eq("boat")}},
        {"nothing to slide", {eq("ab"), ins("cd"), eq("ef")}, {eq("ab"), ins("cd"), eq("ef")}},
        {"edge removes the equality before", {eq("a"), ins("ba"), eq("c")}, {ins("ab"), eq("ac")}},
        // An edge (10) beats two seams at blank lines (4 + 4); ties go to the later place.
        {"an edge beats two blank lines",
         {eq("a\n\nb"), ins("a\n\nb"), eq("a\n\nb")},
         {eq("a\n\nba\n\nb"), ins("a\n\nb")}},
        {"only between two equalities", {del("ab"), ins("b"), eq("bc")}, {del("ab"), ins("b"), eq("bc")}},
    };
    checkPass(&TextDiffEngine::diff_tidyEdges, cases);
}

TEST(TextDiffTidy, EdgeScore) {
    // One row: the texts on each side of a seam and the score diff_edgeScore must give for them.
    struct Case {
        QString one;
        QString two;
        int score;
    };
    // 10 when either side is empty, 0 for letters or digits on both sides, 4 where a blank line
    // ends one or starts two; the rows in between rank punctuation, white space and line ends.
    const Case cases[] = {
        {"", "x", 10},
        {"x", "", 10},
        {"", "", 10},
        {"ab", "cd", 0},
        {"1", "x", 0},
        {"a,", "b", 1},
        {QString(QChar(0x85)), "b", 1},  // NEL is a control character, not white space here
        {" ", "b", 2},
        {"a" + QString(QChar(0xA0)), "b", 2},
        {"a", QString(QChar(0x2028)) + "b", 2},
        {"\n", "b", 3},
        {"a\t", "b", 3},
        {"a\r\n", "b", 3},
        {"\n\n", "b", 4},
        {"a\n\r\n", "b", 4},
        {"a", "\r\n\r\nb", 4},
        {"a", "\n\nb", 4},
        {"a", "\n\r\nb", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextDiffEngine::diff_edgeScore(c.one, c.two), c.score)
            << c.one.toStdString() << "|" << c.two.toStdString();
}

// Above U+FFFF the result holds two UTF-16 units, a high and a low surrogate, which is what the
// pair tests need.
QString codePoint(char32_t value) { return QString::fromUcs4(&value, 1); }

// No segment may start with a low surrogate or end with a high one.
void expectNoCutPairs(const EditList& list) {
    for (const DiffSegment& segment : list) {
        // An empty segment fails here outright, and the assertion also keeps front() and back()
        // below from running on an empty string.
        ASSERT_FALSE(segment.text.isEmpty());
        EXPECT_FALSE(segment.text.front().isLowSurrogate()) << segment.text.toStdString();
        EXPECT_FALSE(segment.text.back().isHighSurrogate()) << segment.text.toStdString();
    }
}

// Same order as the highlighting path: raw diff, semantic clean-up, then diff_tidySurrogates last,
// after every boundary has been moved.
EditList highlightSegments(const QString& text1, const QString& text2) {
    const TextDiffEngine engine;
    EditList list = engine.diff_main(text1, text2);
    TextDiffEngine::diff_tidySemantic(list);
    TextDiffEngine::diff_tidySurrogates(list);
    return list;
}

TEST(TextDiffTidy, SurrogatePairsStayWhole) {
    const QString grinning = codePoint(0x1F600);  // D83D DE00
    const QString beaming = codePoint(0x1F601);   // D83D DE01: shares the high half
    const QString squared = codePoint(0x1F200);   // D83C DE00: shares the low half with grinning

    // Although the two code points share their high half, the result holds no equality of a lone
    // half, only one whole deletion and one whole insertion.
    EXPECT_EQ(highlightSegments(grinning, beaming), (EditList{del(grinning), ins(beaming)}));
    EXPECT_EQ(highlightSegments(squared, grinning), (EditList{del(squared), ins(grinning)}));
    EXPECT_EQ(highlightSegments("x" + grinning + "y", "x" + beaming + "y"),
              (EditList{eq("x"), del(grinning), ins(beaming), eq("y")}));
    // squared's low half equals grinning's, yet squared is inserted whole between two whole
    // grinning equalities.
    EXPECT_EQ(highlightSegments(grinning + grinning, grinning + squared + grinning),
              (EditList{eq(grinning), ins(squared), eq(grinning)}));
}

TEST(TextDiffTidy, SurrogateShiftHandlesLooseLists) {
    const QString grinning = codePoint(0x1F600);
    const QChar high = grinning.at(0);
    const QChar low = grinning.at(1);
    // A pure insertion whose pair halves fall on both sides of it, and an equality made
    // of one low half between two changes.
    EditList list{eq(QString("a") + high), ins(QString(low) + "b" + high), eq(QString(low) + "c")};
    TextDiffEngine::diff_tidySurrogates(list);
    EXPECT_EQ(list, (EditList{eq("a"), del(grinning), ins(grinning + "b" + grinning), eq("c")}));

    const QString squared = codePoint(0x1F200);
    // The equality is a lone low half between two changes, so it joins both sides; the changes
    // then merge to del(grinning + "y") and ins(squared + "z").
    list = {del(QString(high)), ins(QString(squared.at(0))), eq(QString(low)), del("y"), ins("z"), eq("c")};
    TextDiffEngine::diff_tidySurrogates(list);
    EXPECT_EQ(list, (EditList{del(grinning + "y"), ins(squared + "z"), eq("c")}));

    // A list without surrogates must come back unchanged.
    EditList plain{eq("a"), del("b"), ins("c")};
    TextDiffEngine::diff_tidySurrogates(plain);
    EXPECT_EQ(plain, (EditList{eq("a"), del("b"), ins("c")}));
}

TEST(TextDiffTidy, RandomUtf16PairsAreSpelledBackWithoutCutPairs) {
    // ASCII, a BMP letter, pairs that share one half, and the lowest and highest code points that
    // need a surrogate pair.
    const char32_t alphabet[] = {U'a', U'b', U' ', U'\n', 0xE9, 0x1F600, 0x1F601, 0x1F200, 0x1F201, 0x10000, 0x10FFFF};
    // The fixed seed repeats the same rounds on each run, so the round number printed by
    // SCOPED_TRACE reproduces a failure.
    std::mt19937 random(99);
    auto pick = [&] { return codePoint(alphabet[random() % std::size(alphabet)]); };
    for (int round = 0; round < 1500; ++round) {
        std::vector<QString> points;
        // Every fifth round allows up to 159 code points instead of 39.
        const int count = int(random() % (round % 5 == 0 ? 160 : 40));
        for (int i = 0; i < count; ++i) points.push_back(pick());
        std::vector<QString> changed = points;
        // One to five edits insert, erase or replace a whole code point, so text2 stays valid
        // UTF-16.
        const int edits = 1 + int(random() % 5);
        for (int e = 0; e < edits; ++e) {
            // On an empty text only the insertion at position 0 applies; the erase and replace
            // branches are guarded.
            const size_t at = changed.empty() ? 0 : random() % changed.size();
            switch (random() % 3) {
                case 0: changed.insert(changed.begin() + std::ptrdiff_t(at), pick()); break;
                case 1:
                    if (!changed.empty()) changed.erase(changed.begin() + std::ptrdiff_t(at));
                    break;
                default:
                    if (!changed.empty()) changed[at] = pick();
            }
        }
        QString text1;
        for (const QString& p : points) text1 += p;
        QString text2;
        for (const QString& p : changed) text2 += p;

        SCOPED_TRACE("round " + std::to_string(round));
        // expectNoCutPairs fails on any empty segment, so it is skipped when both texts are empty.
        const bool bothEmpty = text1.isEmpty() && text2.isEmpty();
        const EditList list = highlightSegments(text1, text2);
        EXPECT_SPELLS(list, text1, text2);
        if (!bothEmpty) expectNoCutPairs(list);

        // Straight from diff_main, without the semantic clean-up.
        const TextDiffEngine engine;
        EditList raw = engine.diff_main(text1, text2, false);
        // diff_tidySurrogates must also repair a list that never went through diff_tidySemantic.
        TextDiffEngine::diff_tidySurrogates(raw);
        EXPECT_SPELLS(raw, text1, text2);
        if (!bothEmpty) expectNoCutPairs(raw);
        // Stops at the first failing round so the log holds one trace instead of hundreds.
        if (HasFailure()) break;
    }
}

}  // namespace
