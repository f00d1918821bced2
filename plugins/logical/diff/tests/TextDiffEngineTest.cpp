/*
 * Tests the engine: table-driven cases for the common start and end, whole diff_main results, the
 * half split, line coding and its caps, the fallbacks after a time-out or the memory guard, and
 * the errors for inconsistent point sets. A reference walk written with maps and sets then traces
 * Myers' walk step by step, both directions included, and diff_walk must match it exactly on
 * thousands of random pairs. Random edits finally check that diff_main and diff_tidySemantic
 * always spell both texts back.
 */
#include "DiffTestSupport.h"

#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>

namespace {

// One diff_main case: the texts, the mode and the exact edit list expected; name labels a failure.
struct MainCase {
    const char* name;
    QString text1;
    QString text2;
    bool lineMode;
    EditList expected;
};

TEST(TextDiffEngine, CommonStartAndEnd) {
    struct Case {
        QString a;
        QString b;
        int head;
        int tail;
    };
    // "same" against itself gives 4 both ways: head and tail are measured on their own and may
    // cover the same code units.
    const Case cases[] = {
        {"abc", "xyz", 0, 0},      {"1234abcdef", "1234xyz", 4, 0},
        {"1234", "1234xyz", 4, 0}, {"abcdef1234", "xyz1234", 0, 4},
        {"1234", "xyz1234", 0, 4}, {"", "abc", 0, 0},
        {"same", "same", 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextDiffEngine::diff_headLength(c.a, c.b), c.head) << c.a.toStdString();
        EXPECT_EQ(TextDiffEngine::diff_tailLength(c.a, c.b), c.tail) << c.a.toStdString();
    }
}

TEST(TextDiffEngine, MainGivesTheExpectedEditLists) {
    const QString as = QString(50, 'a');
    const QString bs = QString(50, 'b');
    // Two empty texts give a single empty equality, not an empty list. The texts of the last case
    // are 101 code units each: 50 letters and a line break, twice.
    const MainCase cases[] = {
        {"two empty texts", "", "", true, {eq("")}},
        {"equal texts", "abc", "abc", true, {eq("abc")}},
        {"against empty", "abc", "", true, {del("abc")}},
        {"from empty", "", "abc", true, {ins("abc")}},
        {"common start", "cart", "card", false, {eq("car"), del("t"), ins("d")}},
        {"insertion in the middle", "abc", "ab123c", false, {eq("ab"), ins("123"), eq("c")}},
        {"deletion in the middle", "a123bc", "abc", false, {eq("a"), del("123"), eq("bc")}},
        {"two insertions", "abc", "a123b456c", false, {eq("a"), ins("123"), eq("b"), ins("456"), eq("c")}},
        {"two deletions", "a123b456c", "abc", false, {eq("a"), del("123"), eq("b"), del("456"), eq("c")}},
        {"containment, insertions", "abc", "xabcy", true, {ins("x"), eq("abc"), ins("y")}},
        {"containment, deletions", "xabcy", "abc", true, {del("x"), eq("abc"), del("y")}},
        {"nothing shared", "a", "b", false, {del("a"), ins("b")}},
        {"walk", "1ayb2", "abxab", false, {del("1"), eq("a"), del("y"), eq("b"), del("2"), ins("xab")}},
        {"walk with one common stretch", "abcy", "xaxcxabc", false, {ins("xaxcx"), eq("abc"), del("y")}},
        {"walk, words",
         "Apples are a fruit.",
         "Bananas are also fruit.",
         false,
         {del("Apple"), ins("Banana"), eq("s are a"), ins("lso"), eq(" fruit.")}},
        {"walk, control characters",
         QString("ax\t"),
         QString(QChar(0x0680)) + "x" + QChar(0),
         false,
         {del("a"), ins(QString(QChar(0x0680))), eq("x"), del("\t"), ins(QString(QChar(0)))}},
        // Half split with an empty front on the second text: the empty part stays empty.
        {"half split, empty parts", "Q123456789", "123456789Z", true, {del("Q"), eq("123456789"), ins("Z")}},
        // The common stretch is exactly half of 101 code units (integer division).
        {"half split at exactly half",
         as + "\n" + bs + "\n",
         bs + "\n" + as + "\n",
         true,
         {ins(bs + "\n"), eq(as + "\n"), del(bs + "\n")}},
    };
    TextDiffEngine engine;
    // No time budget, so the lists never depend on the speed of the machine.
    engine.timeBudget = 0;
    for (const MainCase& c : cases) {
        const EditList list = engine.diff_main(c.text1, c.text2, c.lineMode);
        EXPECT_EQ(list, c.expected) << c.name;
        EXPECT_SPELLS(list, c.text1, c.text2);
    }
}

TEST(TextDiffEngine, NullTextIsAnEmptyText) {
    const TextDiffEngine engine;
    EXPECT_EQ(engine.diff_main(QString(), QString()), EditList{eq("")});
    EXPECT_EQ(engine.diff_main(QString(), "abc"), EditList{ins("abc")});
    EXPECT_EQ(engine.diff_main("abc", QString()), EditList{del("abc")});
    // The empty equality holds an empty but non-null QString.
    EXPECT_FALSE(engine.diff_main(QString(), QString()).front().text.isNull());
}

TEST(TextDiffEngine, HalfSplit) {
    struct Case {
        QString text1;
        QString text2;
        // nullopt when no split is expected; otherwise firstFront, firstBack, secondFront,
        // secondBack and common, in that order.
        std::optional<std::array<QString, 5>> expected;
    };
    const Case cases[] = {
        {"1234567890", "abcdef", std::nullopt},
        {"12345", "23", std::nullopt},
        {"1234567890", "", std::nullopt},
        {"1234567890", "a345678z", std::array<QString, 5>{"12", "90", "a", "z", "345678"}},
        {"a345678z", "1234567890", std::array<QString, 5>{"a", "z", "12", "90", "345678"}},
        {"121231234123451234123121", "a1234123451234z",
         std::array<QString, 5>{"12123", "123121", "a", "z", "1234123451234"}},
        {"x-=-=-=-=-=-=-=-=-=-=-=-=", "xx-=-=-=-=-=-=-=",
         std::array<QString, 5>{"", "-=-=-=-=-=", "x", "", "x-=-=-=-=-=-=-="}},
        {"-=-=-=-=-=-=-=-=-=-=-=-=y", "-=-=-=-=-=-=-=yy",
         std::array<QString, 5>{"-=-=-=-=-=", "", "", "y", "-=-=-=-=-=-=-=y"}},
        // 9 of 19 code units in common: at least 19 div 2, so it splits.
        {"abcdefghiXXXXXXXXXX", "abcdefghiYYYYYYYYYY",
         std::array<QString, 5>{"", "XXXXXXXXXX", "", "YYYYYYYYYY", "abcdefghi"}},
    };
    for (const Case& c : cases) {
        const std::optional<DiffHalves> halves = TextDiffEngine::diff_halfSplit(c.text1, c.text2);
        // ASSERT, so the halves are read only when both sides agree there is a split.
        ASSERT_EQ(halves.has_value(), c.expected.has_value()) << c.text1.toStdString();
        if (!halves) continue;
        const std::array<QString, 5> got{halves->firstFront, halves->firstBack, halves->secondFront, halves->secondBack,
                                         halves->common};
        EXPECT_EQ(got, *c.expected) << c.text1.toStdString();
    }
}

TEST(TextDiffEngine, HalfSplitOnLongRepetitiveTextsSpellsBothBack) {
    // 100,001 occurrences of the seed, each with a long common stretch.
    const QString text1 = "b" + QString(200000, 'a') + "c";
    const QString text2 = QString(150000, 'a') + "e";
    const TextDiffEngine engine;
    const EditList list = engine.diff_main(text1, text2, false);
    EXPECT_SPELLS(list, text1, text2);
    // All 50,000 surplus letters of text 1 are deleted in front of the common stretch, together
    // with its first code unit.
    EXPECT_EQ(list, (EditList{del("b" + QString(50000, 'a')), eq(QString(150000, 'a')), del("c"), ins("e")}));
}

// Builds a text from code-unit values, for writing line-coded texts.
QString codes(std::initializer_list<int> values) {
    QString text;
    for (int value : values) text += QChar(ushort(value));
    return text;
}

TEST(TextDiffEngine, LinesAreCodedInOrderOfFirstAppearance) {
    // Lines keep their line break, so the last line of text 2, "c" without one, gets its own code;
    // the repeated "a" line is coded 1 both times and "b" in text 2 reuses 2.
    const DiffLineCoding coding = TextDiffEngine::diff_linesEncode("a\nb\na\n", "b\nc");
    EXPECT_EQ(coding.text1, codes({1, 2, 1}));
    EXPECT_EQ(coding.text2, codes({2, 3}));
    EXPECT_EQ(coding.lineTable, QStringList({"", "a\n", "b\n", "c"}));

    // Code 9 lies past the end of the four-entry table and decodes to an empty text.
    EditList list{eq(coding.text1), ins(coding.text2), del(QString(QChar(9)))};
    TextDiffEngine::diff_linesDecode(list, coding.lineTable);
    EXPECT_EQ(list, (EditList{eq("a\nb\na\n"), ins("b\nc"), del("")}));
}

TEST(TextDiffEngine, LineCodesStopAtTheCapsAndNeverWrap) {
    QString text1;
    // 40,005 lines against a cap of 40,000 codes: codes 1 to 39,999 are single lines and code
    // 40,000 holds the last six.
    for (int i = 0; i < 40005; ++i) text1 += QString("one %1\n").arg(i);
    QString text2;
    for (int i = 0; i < 30000; ++i) text2 += QString("two %1\n").arg(i);

    const DiffLineCoding coding = TextDiffEngine::diff_linesEncode(text1, text2);
    ASSERT_EQ(coding.text1.size(), 40000);
    EXPECT_EQ(coding.text1.back().unicode(), 40000);
    EXPECT_EQ(coding.lineTable.at(40000), "one 39999\none 40000\none 40001\none 40002\none 40003\none 40004\n");
    // Text 2 gets codes 40,001 to 65,535, which is 25,535 codes: its first 25,534 lines are coded
    // one by one and code 65,535 holds all the rest.
    ASSERT_EQ(coding.text2.size(), 65535 - 40000);
    EXPECT_EQ(coding.text2.back().unicode(), 65535);
    // The unused entry 0 plus codes 1 to 65,535, so no code exceeds what one code unit holds.
    EXPECT_EQ(coding.lineTable.size(), 65536);
    EXPECT_TRUE(coding.lineTable.at(65535).startsWith("two 25534\n"));

    EditList list{del(coding.text1), ins(coding.text2)};
    TextDiffEngine::diff_linesDecode(list, coding.lineTable);
    // The capped last lines still decode to their full text.
    EXPECT_SPELLS(list, text1, text2);
}

TEST(TextDiffEngine, TextsWithMoreThan65535DistinctLinesAreSpelledBack) {
    QString text1;
    QString text2;
    for (int i = 0; i < 70000; ++i) {
        const QString line = QString("line %1\n").arg(i);
        text1 += line;
        text2 += i % 997 == 500 ? QString("changed %1\n").arg(i) : line;
    }
    const TextDiffEngine engine;
    // The two-argument form, so line mode is on.
    const EditList list = engine.diff_main(text1, text2);
    EXPECT_SPELLS(list, text1, text2);
}

// Texts whose remainders, with no common first and last code unit, are n1 and n1 + 50
// (or 51) code units long; one inserted line and two changed ones.
std::pair<QString, QString> lineModeTexts(int length1, int length2) {
    // Worked lengths: "A1" and its line break, the third, fourth and fifth lines and "end 1" make
    // 42 code units, and the dashes line is length1 - 42, so text 1 is exactly length1 long; the
    // inserted line adds length2 - length1.
    const QString dashes = QString(length1 - 43, '-') + "\n";
    const QString inserted = QString(length2 - length1 - 1, 'n') + "\n";
    const QString text1 = "A1\n" + dashes + "third line\n" + "fourth line\n" + "fifth line\n" + "end 1";
    const QString text2 = "B1\n" + dashes + "third line\n" + inserted + "fourth line\n" + "fifth line\n" + "end 2";
    return {text1, text2};
}

TEST(TextDiffEngine, LineModeFromOneHundredCodeUnits) {
    TextDiffEngine engine;
    engine.timeBudget = 0;

    const auto [text1, text2] = lineModeTexts(100, 150);
    ASSERT_EQ(text1.size(), 100);
    ASSERT_EQ(text2.size(), 150);
    // The inserted line of 49 n's stays one insertion, while the first lines and the ends, each
    // differing in one code unit, are refined down to that code unit.
    const EditList lines = engine.diff_main(text1, text2, true);
    // Lines first: the inserted line stays whole, the changed lines are refined.
    const EditList expected{del("A"),
                            ins("B"),
                            eq("1\n" + QString(57, '-') + "\nthird line\n"),
                            ins(QString(49, 'n') + "\n"),
                            eq("fourth line\nfifth line\nend "),
                            del("1"),
                            ins("2")};
    EXPECT_EQ(lines, expected);
    EXPECT_NE(engine.diff_main(text1, text2, false), expected);

    const auto [short1, long2] = lineModeTexts(99, 150);
    ASSERT_EQ(short1.size(), 99);
    const EditList characters = engine.diff_main(short1, long2, true);
    // With text 1 at 99 code units line mode makes no difference.
    EXPECT_EQ(characters, engine.diff_main(short1, long2, false));
    EXPECT_SPELLS(characters, short1, long2);
}

// Texts with no common first or last code unit, no containment and no half split.
std::pair<QString, QString> scatteredTexts(int length, unsigned seed) {
    // Letters from a 20-letter lower-case set; every seventh position of text 2 gets an upper-case
    // letter, so it always differs, and the first and last code units are set to differ.
    std::mt19937 random(seed);
    QString text1;
    for (int i = 0; i < length; ++i) text1 += QChar(ushort('a' + random() % 20));
    QString text2 = text1;
    for (int i = 0; i < length; i += 7) text2[i] = QChar(ushort('A' + random() % 20));
    text1[0] = 'x';
    text2[0] = 'y';
    text1[length - 1] = 'x';
    text2[length - 1] = 'y';
    return {text1, text2};
}

TEST(TextDiffEngine, WalkThatRunsOutOfTimeFallsBackToDeleteAndInsert) {
    const auto [text1, text2] = scatteredTexts(300, 7);
    TextDiffEngine engine;
    engine.timeBudget = 0;  // no budget: a full diff
    const EditList full = engine.diff_main(text1, text2, false);
    // More than one deletion and one insertion, so the fallback below is told apart from the full
    // result.
    EXPECT_GT(full.size(), 2u);
    EXPECT_SPELLS(full, text1, text2);

    engine.timeBudget = 1e-7f;  // truncates to a deadline of 0 ms: gone before the first step
    const EditList expected{del(text1), ins(text2)};
    EXPECT_EQ(engine.diff_main(text1, text2, false), expected);
    // Line mode falls back the same way.
    EXPECT_EQ(engine.diff_main(text1, text2, true), expected);
    // diff_walk itself reports the time-out as an empty list.
    EXPECT_TRUE(engine.diff_walk(text1, text2).empty());
}

TEST(TextDiffEngine, WalkOverItsMemoryGuardFallsBackToDeleteAndInsert) {
    const auto [text1, text2] = scatteredTexts(300, 8);
    TextDiffEngine engine;
    engine.timeBudget = 0;
    // With no time budget, only the guard can end the walk early.
    engine.maxWalkPoints = 100;
    EXPECT_EQ(engine.diff_main(text1, text2, false), (EditList{del(text1), ins(text2)}));
}

TEST(TextDiffEngine, WalkKeepsCommonEndsWhenCalledDirectly) {
    const TextDiffEngine engine;
    // Without the tidy pass the walk's own order shows: the insertion before the deletion, and the
    // common start as a separate equality.
    EXPECT_EQ(engine.diff_walk("ab", "ac"), (EditList{eq("a"), ins("c"), del("b")}));
    EXPECT_EQ(engine.diff_walk("same", "same"), EditList{eq("same")});
    EXPECT_EQ(engine.diff_middle("abx", "aby", false), (EditList{eq("ab"), ins("y"), del("x")}));
}

TEST(TextDiffEngine, InconsistentPointSetsThrow) {
    DiffPointSets sets;
    // Step 1 holds no point at all, a set both path functions reject with the engine's own error
    // text.
    sets.addStep(0).push_back(0);
    sets.addStep(1);
    try {
        TextDiffEngine::diff_path1(sets, u"a", u"b");
        FAIL() << "no exception";
    } catch (const TextDiffError& error) {
        EXPECT_STREQ(error.what(), "No diagonal.  Can't happen. (diff_path1)");
    }
    try {
        TextDiffEngine::diff_path2(sets, u"a", u"b");
        FAIL() << "no exception";
    } catch (const TextDiffError& error) {
        EXPECT_STREQ(error.what(), "No diagonal.  Can't happen. (diff_path2)");
    }
}

// ---------------------------------------------------------------------------------------
// The walk, written out step by step with maps and sets, to check the engine's compact
// working data against.

using Point = std::pair<int, int>;
using PointSets = std::vector<std::set<Point>>;

// Traces a forward walk back from the end (n, m): in each step the move that entered it is found
// from the points of the step before, and segments are built from the front, a code unit joining
// the first segment when its operation repeats.
EditList referencePath1(const PointSets& sets, const QString& text1, const QString& text2) {
    EditList path;
    int x = text1.size();
    int y = text2.size();
    std::optional<DiffOperation> last;
    auto put = [&](DiffOperation op, QChar c) {
        if (last == op)
            path.front().text.prepend(c);
        else
            path.emplace_front(op, QString(c));
        last = op;
    };
    // Starts at size() - 2, as the last set holds the point of the final step, where the trace
    // begins.
    for (int d = int(sets.size()) - 2; d >= 0; --d) {
        for (;;) {
            // A point of step d just left of the current one means a deletion led here, one just
            // above an insertion; otherwise the current point lies on a run of equal code units
            // and steps back along it.
            if (sets[d].count({x - 1, y})) {
                --x;
                put(DiffOperation::Delete, text1[x]);
                break;
            }
            if (sets[d].count({x, y - 1})) {
                --y;
                put(DiffOperation::Insert, text2[y]);
                break;
            }
            --x;
            --y;
            if (text1[x] != text2[y]) throw TextDiffError("reference path1");
            put(DiffOperation::Equal, text1[x]);
        }
    }
    return path;
}

// Same trace for a reverse walk, whose coordinates count from the ends of the texts: code units
// are read at n - x - 1 and m - y - 1, and segments are added at the back so the list reads
// forwards.
EditList referencePath2(const PointSets& sets, const QString& text1, const QString& text2) {
    EditList path;
    const int n = text1.size();
    const int m = text2.size();
    int x = n;
    int y = m;
    std::optional<DiffOperation> last;
    auto put = [&](DiffOperation op, QChar c) {
        if (last == op)
            path.back().text.append(c);
        else
            path.emplace_back(op, QString(c));
        last = op;
    };
    for (int d = int(sets.size()) - 2; d >= 0; --d) {
        for (;;) {
            if (sets[d].count({x - 1, y})) {
                --x;
                put(DiffOperation::Delete, text1[n - x - 1]);
                break;
            }
            if (sets[d].count({x, y - 1})) {
                --y;
                put(DiffOperation::Insert, text2[m - y - 1]);
                break;
            }
            --x;
            --y;
            if (text1[n - x - 1] != text2[m - y - 1]) throw TextDiffError("reference path2");
            put(DiffOperation::Equal, text1[n - x - 1]);
        }
    }
    return path;
}

EditList referenceWalk(const QString& text1, const QString& text2, int dualThreshold) {
    const int n = text1.size();
    const int m = text2.size();
    // The loop stops one step short of n + m, the length of a path that deletes all and inserts
    // all, and then returns an empty list.
    const int maxD = n + m - 1;
    const bool dual = 2 * dualThreshold < maxD;
    // With n + m odd the forward walk looks for the meeting and the reverse walk records its
    // points; with n + m even the roles swap.
    const bool front = (n + m) % 2 == 1;
    // Reach per diagonal; the {1, 0} entry lets step 0 start at x = 0 on diagonal 0.
    std::map<int, int> forward{{1, 0}};
    std::map<int, int> reverse{{1, 0}};
    auto get = [](const std::map<int, int>& reach, int k) {
        const auto it = reach.find(k);
        return it == reach.end() ? 0 : it->second;
    };
    PointSets forwardSets;
    PointSets reverseSets;
    // Each point the recording walk passed, in forward coordinates, with the step that passed it.
    std::map<Point, int> footsteps;
    bool done = false;
    auto join = [](EditList a, EditList b) {
        a.splice(a.end(), b);
        return a;
    };
    for (int d = 0; d < maxD; ++d) {
        forwardSets.emplace_back();
        for (int k = -d; k <= d; k += 2) {
            // From diagonal k + 1 (a move down, an insertion) at the lower edge or when that
            // diagonal reached further, else one to the right of diagonal k - 1 (a deletion).
            int x = (k == -d || (k != d && get(forward, k - 1) < get(forward, k + 1))) ? get(forward, k + 1)
                                                                                       : get(forward, k - 1) + 1;
            int y = x - k;
            Point footstep{x, y};
            // Every point of the step, the first and each one along the run of equal code units,
            // is checked or recorded, not only the last.
            auto step = [&] {
                if (!dual) return;
                footstep = {x, y};
                if (front && footsteps.count(footstep)) done = true;
                if (!front) footsteps[footstep] = d;
            };
            step();
            while (!done && x < n && y < m && text1[x] == text2[y]) {
                ++x;
                ++y;
                step();
            }
            forward[k] = x;
            forwardSets[d].insert({x, y});
            // The forward walk reached the end on its own.
            if (x == n && y == m) return referencePath1(forwardSets, text1, text2);
            if (done) {
                // The meeting point splits the texts: the forward sets trace the front part, and
                // the reverse sets, cut back to the step that passed the point, trace the rest
                // from its end.
                reverseSets.resize(footsteps[footstep] + 1);
                return join(referencePath1(forwardSets, text1.left(x), text2.left(y)),
                            referencePath2(reverseSets, text1.mid(x), text2.mid(y)));
            }
        }
        if (!dual) continue;
        reverseSets.emplace_back();
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && get(reverse, k - 1) < get(reverse, k + 1))) ? get(reverse, k + 1)
                                                                                       : get(reverse, k - 1) + 1;
            int y = x - k;
            // Reverse points are kept in forward coordinates so the two walks can find each
            // other's points in footsteps.
            Point footstep{n - x, m - y};
            auto step = [&] {
                footstep = {n - x, m - y};
                if (!front && footsteps.count(footstep)) done = true;
                if (front) footsteps[footstep] = d;
            };
            step();
            while (!done && x < n && y < m && text1[n - x - 1] == text2[m - y - 1]) {
                ++x;
                ++y;
                step();
            }
            reverse[k] = x;
            reverseSets[d].insert({x, y});
            if (done) {
                forwardSets.resize(footsteps[footstep] + 1);
                return join(referencePath1(forwardSets, text1.left(n - x), text2.left(m - y)),
                            referencePath2(reverseSets, text1.mid(n - x), text2.mid(m - y)));
            }
        }
    }
    return {};
}

TEST(TextDiffEngine, WalkMatchesTheStepByStepWalk) {
    // Fixed seed: the same 3,000 cases on every run.
    std::mt19937 random(20240611);
    TextDiffEngine engine;
    engine.timeBudget = 0;
    int dualRuns = 0;
    for (int round = 0; round < 3000; ++round) {
        // Alphabets of 2 to 5 letters, so the texts share many code units.
        const int alphabet = 2 + int(random() % 4);
        auto make = [&](int length) {
            QString text;
            for (int i = 0; i < length; ++i) text += QChar(ushort('a' + random() % alphabet));
            return text;
        };
        QString text1 = make(1 + int(random() % 60));
        QString text2 = make(1 + int(random() % 60));
        // The walk is only ever given texts without a common first and last code unit.
        const int head = TextDiffEngine::diff_headLength(text1, text2);
        text1.remove(0, head);
        text2.remove(0, head);
        const int tail = TextDiffEngine::diff_tailLength(text1, text2);
        text1.chop(tail);
        text2.chop(tail);
        if (text1.isEmpty() || text2.isEmpty()) continue;
        // Default threshold (the reverse walk from 66 code units) and low ones.
        engine.dualThreshold = qint16(round % 3 == 0 ? 32 : round % 3 == 1 ? 4 : 0);
        const EditList expected = referenceWalk(text1, text2, engine.dualThreshold);
        const EditList got = engine.diff_walk(text1, text2);
        ASSERT_EQ(got, expected) << text1.toStdString() << " / " << text2.toStdString();
        if (!got.empty())  // empty: no result, when the texts share no code unit
            EXPECT_SPELLS(got, text1, text2);
        // Counts the rounds where both walks ran; more than 1,000 of them make sure the reverse
        // walk and the join are exercised.
        if (2 * engine.dualThreshold < text1.size() + text2.size() - 1) ++dualRuns;
    }
    EXPECT_GT(dualRuns, 1000);
}

TEST(TextDiffEngine, ReverseWalkFromSixtySixCodeUnits) {
    // 65 code units together (maxD 64) use the forward walk alone, 66 (maxD 65) both
    // walks; on these texts the two ways give different edit lists.
    TextDiffEngine forwardOnly;
    forwardOnly.dualThreshold = 1000;
    TextDiffEngine bothWays;
    bothWays.dualThreshold = 0;
    const TextDiffEngine engine;  // threshold 32
    const QString text1 = "cbccbbaacbacaacabcccaababbbbccbbacbabccbcaa";
    for (const QString& text2 : {QString("baabcaacbaccaccabaaaac"), QString("baabcaacbaccaccabaaaacb")}) {
        const EditList got = engine.diff_walk(text1, text2);
        EXPECT_SPELLS(got, text1, text2);
        EXPECT_EQ(got, referenceWalk(text1, text2, 32));
        // text1 has 43 code units and the second texts 22 and 23, giving totals of 65 and 66.
        const bool dual = text1.size() + text2.size() == 66;
        // The result must match the engine held in the same mode and differ from the one held in
        // the other.
        EXPECT_EQ(got, (dual ? bothWays : forwardOnly).diff_walk(text1, text2)) << text1.size() + text2.size();
        EXPECT_NE(got, (dual ? forwardOnly : bothWays).diff_walk(text1, text2)) << text1.size() + text2.size();
    }
}

TEST(TextDiffEngine, RandomPairsAreSpelledBack) {
    std::mt19937 random(4711);
    // Pieces of one or more code units, with a line break, a non-ASCII letter and a tab.
    const QString pieces[] = {"a", "b", " ", "\n", "line\n", "é", "\t"};
    TextDiffEngine engine;
    for (int round = 0; round < 400; ++round) {
        QString text1;
        const int count = int(random() % 120);
        for (int i = 0; i < count; ++i) text1 += pieces[random() % std::size(pieces)];
        QString text2 = text1;
        // Up to five random edits, each deleting up to seven code units or inserting one piece.
        const int edits = int(random() % 6);
        for (int e = 0; e < edits && !text2.isEmpty(); ++e) {
            const int at = int(random() % text2.size());
            if (random() % 2)
                text2.remove(at, int(random() % 8));
            else
                text2.insert(at, pieces[random() % std::size(pieces)]);
        }
        for (bool lineMode : {true, false}) {
            // Default time budget here; whatever detail the result has, it must spell both texts.
            EditList list = engine.diff_main(text1, text2, lineMode);
            EXPECT_SPELLS(list, text1, text2);
            // The semantic pass must keep both spellings too.
            TextDiffEngine::diff_tidySemantic(list);
            EXPECT_SPELLS(list, text1, text2);
        }
    }
}

}  // namespace
