/*
 * Computes the difference of two UTF-16 texts as a list of equal, deleted and inserted segments.
 * diff_main cuts off the common head and tail, and diff_middle handles the rest: it settles empty
 * or contained texts directly and tries a half split around a long common stretch, diffing both
 * sides again through diff_main. Otherwise it may code whole lines as single code units, then runs
 * the Myers walk (diff_walk), going forward and, for longer texts, also backward from the ends
 * until the two meet. The stored steps of each direction are traced back into segments by
 * diff_path1 and diff_path2, and in line mode each replaced block of lines is diffed again code
 * unit by code unit.
 */
#include "TextDiffEngine.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A null QString is an empty text, never a missing one.
QString nonNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }

// KMP failure function of p.
std::vector<int> prefixFunction(const char16_t* p, int m) {
    // pi[i] is the length of the longest proper prefix of p[0..i] that also ends at i; for "abab"
    // this gives 0, 0, 1, 2.
    std::vector<int> pi(m, 0);
    for (int i = 1, k = 0; i < m; ++i) {
        while (k > 0 && p[i] != p[k]) k = pi[k - 1];
        if (p[i] == p[k]) ++k;
        pi[i] = k;
    }
    return pi;
}

// First position of needle in haystack, or -1. Linear in both lengths, whatever the
// texts repeat (a plain search is quadratic on long runs of one character).
int findFirst(QStringView haystack, QStringView needle) {
    const int n = int(haystack.size());
    const int m = int(needle.size());
    // An empty needle is found at position 0, as QString::indexOf finds it.
    if (m == 0) return 0;
    if (m > n) return -1;
    const char16_t* h = haystack.utf16();
    const char16_t* p = needle.utf16();
    const std::vector<int> pi = prefixFunction(p, m);
    for (int i = 0, k = 0; i < n; ++i) {
        while (k > 0 && h[i] != p[k]) k = pi[k - 1];
        // k counts the needle units matched so far; a mismatch falls back along pi rather than
        // restarting, e.g. "ab" in "aab" backs off at index 1 and returns 1.
        if (h[i] == p[k] && ++k == m) return i - m + 1;
    }
    return -1;
}

// out[j] = number of first code units that pattern and text from position j share,
// for every j (Z algorithm, linear).
std::vector<int> matchLengths(const char16_t* p, int m, const char16_t* t, int n) {
    // z[i] is the common length of p and p from i, so that a box [l, r) already matched in t can
    // be reused below.
    std::vector<int> z(m, 0);
    if (m > 0) z[0] = m;
    for (int i = 1, l = 0, r = 0; i < m; ++i) {
        int len = i < r ? std::min(r - i, z[i - l]) : 0;
        while (i + len < m && p[len] == p[i + len]) ++len;
        z[i] = len;
        if (i + len > r) {
            l = i;
            r = i + len;
        }
    }
    std::vector<int> out(n, 0);
    for (int j = 0, l = 0, r = 0; j < n; ++j) {
        // Inside the box, t[j..r) equals p[j-l..r-l), so the match at j is at least min(r-j,
        // z[j-l]) and only the units beyond it are compared; for p "ab" and t "aab" the result is
        // 1, 2, 0.
        int len = j < r ? std::min(r - j, z[j - l]) : 0;
        while (len < m && j + len < n && p[len] == t[j + len]) ++len;
        out[j] = len;
        if (j + len > r) {
            l = j;
            r = j + len;
        }
    }
    return out;
}

// Lets matchLengths measure matches that run backward, by comparing the reversed texts forward.
std::vector<char16_t> reversed(QStringView text) {
    std::vector<char16_t> out(text.utf16(), text.utf16() + text.size());
    std::reverse(out.begin(), out.end());
    return out;
}

// Runs of one operation over consecutive positions of text 1 (deletions, equalities)
// or text 2 (insertions); the paths collect these and cut the texts once at the end.
struct Run {
    DiffOperation op;
    // A position in text 2 for an insertion, and in text 1 for a deletion or an equality.
    int start;
    int length;
};

EditList runsToList(const std::vector<Run>& runs, QStringView text1, QStringView text2) {
    EditList list;
    for (const Run& run : runs) {
        QStringView source = run.op == DiffOperation::Insert ? text2 : text1;
        // Each run becomes one segment, so a segment's text is cut once, however long the run.
        list.emplace_back(run.op, source.mid(run.start, run.length).toString());
    }
    return list;
}

// One direction of a walk: the furthest x reached on each diagonal and the point sets.
struct WalkSide {
    // Indexed by diagonal k = x - y shifted by offset, so that negative diagonals fit.
    std::vector<int> reachByDiagonal;
    int offset = 0;
    DiffPointSets sets;

    int at(int k) const { return reachByDiagonal[k + offset]; }
    void set(int k, int x) { reachByDiagonal[k + offset] = x; }
    // At the lower edge, or when diagonal k+1 reaches further, the step comes down from k+1 (an
    // insertion, x unchanged); otherwise it comes right from k-1 (a deletion, x + 1).
    int next(int d, int k) const { return (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1; }
};

// The x at which step d started on diagonal k (before following equal code units).
int stepStart(const DiffPointSets& sets, int d, int k) {
    // The same choice as WalkSide::next, made on the stored reaches of step d-1 instead of the
    // running array.
    if (d == 0) return 0;
    if (k == -d || (k != d && sets.reach(d - 1, k - 1) < sets.reach(d - 1, k + 1))) return sets.reach(d - 1, k + 1);
    return sets.reach(d - 1, k - 1) + 1;
}

// The footsteps of a side: every point it passed in step d on diagonal k lies between
// the start of that step and its reach, and on one diagonal these stretches grow with d
// without overlapping. Returns the step at which the side passed (x, y), given in its
// own coordinates, looking at its complete steps 0..lastStep; -1 when it did not.
int footstepOf(const WalkSide& side, int lastStep, int x, int y) {
    const int k = x - y;
    const int ak = std::abs(k);
    // A step d only visits diagonals with |k| <= d of the same parity, so the candidate steps are
    // |k|, |k|+2, ... up to lastStep; a lastStep of -1 (no complete step yet) always gives -1
    // here.
    if (ak > lastStep || x > side.at(k)) return -1;
    int lo = 0;
    int hi = (lastStep - ak) / 2;
    int found = -1;
    // Step starts on one diagonal grow with d, so a binary search finds the last candidate step
    // that began at or before x.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int d = ak + 2 * mid;
        if (stepStart(side.sets, d, k) <= x) {
            found = d;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // The point was passed by that step only if the step reached at least x on the diagonal.
    if (found < 0 || x > side.sets.reach(found, k)) return -1;
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DiffPointSets

bool DiffPointSets::contains(int d, int x, int y) const {
    if (d < 0 || d >= size()) return false;
    const int k = x - y;
    // Step d holds diagonals -d, -d+2, ..., d at index (k+d)/2, so a diagonal of the wrong parity
    // or out of range is never in it.
    if (k < -d || k > d || ((k + d) & 1)) return false;
    const std::vector<int>& step = m_steps[d];
    const size_t index = size_t((k + d) / 2);
    // The size check covers a last step that the walk left half filled when it returned.
    return index < step.size() && step[index] == x;
}

// Step d holds d + 1 points; the returned reference stays valid only until the next addStep on the
// same sets.
std::vector<int>& DiffPointSets::addStep(int d) {
    m_steps.emplace_back();
    m_steps.back().reserve(size_t(d) + 1);
    return m_steps.back();
}

void DiffPointSets::truncate(int count) {
    // Keeps the first `count` steps; a negative count empties the sets.
    if (count < size()) m_steps.resize(size_t(std::max(count, 0)));
}

// ---------------------------------------------------------------------------------------
// diff_main and its speed-ups

EditList TextDiffEngine::diff_main(const QString& text1, const QString& text2) const {
    return diff_main(text1, text2, true);
}

EditList TextDiffEngine::diff_main(const QString& text1In, const QString& text2In, bool lineMode) const {
    const QString text1 = nonNull(text1In);
    const QString text2 = nonNull(text2In);
    // Equal texts, both empty ones included, give a single equal segment.
    if (text1 == text2) return EditList{DiffSegment(DiffOperation::Equal, text1)};

    const int head = diff_headLength(text1, text2);
    const QString prefix = text1.left(head);
    QString rest1 = text1.mid(head);
    QString rest2 = text2.mid(head);
    // The tail is measured on the rests so that it cannot overlap the head: for "aa" against "aaa"
    // the head is 2 and the tail 0.
    const int tail = diff_tailLength(rest1, rest2);
    const QString suffix = rest1.right(tail);
    rest1.chop(tail);
    rest2.chop(tail);

    EditList list = diff_middle(rest1, rest2, lineMode);
    if (!prefix.isEmpty()) list.emplace_front(DiffOperation::Equal, prefix);
    if (!suffix.isEmpty()) list.emplace_back(DiffOperation::Equal, suffix);
    diff_tidyMerge(list);
    return list;
}

EditList TextDiffEngine::diff_middle(const QString& text1, const QString& text2, bool lineMode) const {
    if (text1.isEmpty()) return EditList{DiffSegment(DiffOperation::Insert, text2)};
    if (text2.isEmpty()) return EditList{DiffSegment(DiffOperation::Delete, text1)};

    const bool firstIsLong = text1.size() > text2.size();
    const QString& longText = firstIsLong ? text1 : text2;
    const QString& shortText = firstIsLong ? text2 : text1;
    // When the shorter text lies inside the longer, the diff is the text around it plus the short
    // text as equal; an outer segment is empty when the short text stands at an end.
    const int at = findFirst(longText, shortText);
    if (at != -1) {
        const DiffOperation op = firstIsLong ? DiffOperation::Delete : DiffOperation::Insert;
        return EditList{DiffSegment(op, longText.left(at)), DiffSegment(DiffOperation::Equal, shortText),
                        DiffSegment(op, longText.mid(at + shortText.size()))};
    }

    if (const std::optional<DiffHalves> halves = diff_halfSplit(text1, text2)) {
        // The halves are diffed again through diff_main, each with its own head and tail.
        EditList list = diff_main(halves->firstFront, halves->secondFront, lineMode);
        list.emplace_back(DiffOperation::Equal, halves->common);
        list.splice(list.end(), diff_main(halves->firstBack, halves->secondBack, lineMode));
        return list;
    }

    // Line coding applies only when both texts have at least 100 code units.
    lineMode = lineMode && text1.size() >= 100 && text2.size() >= 100;
    QString a = text1;
    QString b = text2;
    QStringList lineTable;
    if (lineMode) {
        DiffLineCoding coding = diff_linesEncode(text1, text2);
        a = coding.text1;
        b = coding.text2;
        lineTable = coding.lineTable;
    }

    EditList list = diff_walk(a, b);
    // An empty list means the walk gave up (time or memory), so the texts are taken as wholly
    // replaced.
    if (list.empty()) {
        list.emplace_back(DiffOperation::Delete, a);
        list.emplace_back(DiffOperation::Insert, b);
    }

    if (lineMode) {
        diff_linesDecode(list, lineTable);
        diff_tidySemantic(list);

        // Diff every block that replaced lines again, code unit by code unit.
        list.emplace_back(DiffOperation::Equal, QString());
        int countDelete = 0;
        int countInsert = 0;
        QString textDelete;
        QString textInsert;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->operation != DiffOperation::Equal) {
                const bool deletion = it->operation == DiffOperation::Delete;
                ++(deletion ? countDelete : countInsert);
                (deletion ? textDelete : textInsert) += it->text;
                continue;
            }
            if (countDelete >= 1 && countInsert >= 1) {
                auto runStart = it;
                // The block's deletions and insertions lie directly before the equal segment, so
                // stepping back by their count finds its start.
                std::advance(runStart, -(countDelete + countInsert));
                list.erase(runStart, it);
                // List iterators stay valid across erase and splice, so the loop carries on from
                // the same equal segment.
                list.splice(it, diff_main(textDelete, textInsert, false));
            }
            countDelete = countInsert = 0;
            textDelete.clear();
            textInsert.clear();
        }
        list.pop_back();
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// Half split

std::optional<DiffHalves> TextDiffEngine::diff_halfSplit(const QString& text1, const QString& text2) {
    const bool firstIsLong = text1.size() > text2.size();
    const QString& longText = firstIsLong ? text1 : text2;
    const QString& shortText = firstIsLong ? text2 : text1;
    // Long texts under 10 code units are not split.
    if (longText.size() < 10 || shortText.isEmpty()) return std::nullopt;

    // Seeds start a quarter and half way into the long text; for 20 units at 5 and at 10, each
    // seed 5 units long.
    const std::optional<DiffHalves> h1 = diff_halfSplitAt(longText, shortText, (longText.size() + 3) / 4);
    const std::optional<DiffHalves> h2 = diff_halfSplitAt(longText, shortText, (longText.size() + 1) / 2);
    if (!h1 && !h2) return std::nullopt;
    DiffHalves best;
    if (!h2)
        best = *h1;
    else if (!h1)
        best = *h2;
    else
        best = h1->common.size() > h2->common.size() ? *h1 : *h2;

    if (firstIsLong) return best;
    // Halves are built with the long text first, so they are swapped back when text 1 is the short
    // one.
    return DiffHalves{best.secondFront, best.secondBack, best.firstFront, best.firstBack, best.common};
}

std::optional<DiffHalves> TextDiffEngine::diff_halfSplitAt(const QString& longText, const QString& shortText,
                                                           int seedStart) {
    const int longLength = longText.size();
    const int shortLength = shortText.size();
    if (seedStart < 0 || seedStart > longLength) return std::nullopt;
    const int seedLength = std::min(longLength / 4, longLength - seedStart);
    if (seedLength <= 0) return std::nullopt;

    const QStringView longView(longText);
    const QStringView shortView(shortText);
    // Without the seed in the short text no split from this start exists, and j below starts from
    // its first place.
    const int firstSeed = findFirst(shortView, longView.mid(seedStart, seedLength));
    if (firstSeed < 0) return std::nullopt;

    // For every position j of the short text: how far it matches the long text forward
    // from the seed start (ahead) and backward from it (behind). The seed occurs at j
    // exactly when ahead[j] reaches the seed length.
    const std::vector<int> ahead =
        matchLengths(longView.utf16() + seedStart, longLength - seedStart, shortView.utf16(), shortLength);
    const std::vector<char16_t> longBefore = reversed(longView.left(seedStart));
    const std::vector<char16_t> shortReversed = reversed(shortView);
    const std::vector<int> behindReversed =
        matchLengths(longBefore.data(), seedStart, shortReversed.data(), shortLength);

    int bestLength = 0;
    int bestAt = 0;
    int bestBehind = 0;
    int bestAhead = 0;
    for (int j = firstSeed; j < shortLength; ++j) {
        if (ahead[j] < seedLength) continue;
        // behindReversed at shortLength - j compares the units before j, read backward, with those
        // before seedStart; j = 0 has none.
        const int behind = j > 0 ? behindReversed[shortLength - j] : 0;
        if (bestLength < behind + ahead[j]) {
            bestLength = behind + ahead[j];
            bestAt = j;
            bestBehind = behind;
            bestAhead = ahead[j];
        }
    }
    // The common stretch must cover at least half the long text, e.g. 10 of 20 units.
    if (bestLength < longLength / 2) return std::nullopt;

    DiffHalves halves;
    halves.firstFront = longText.left(seedStart - bestBehind);
    halves.firstBack = longText.mid(seedStart + bestAhead);
    halves.secondFront = shortText.left(bestAt - bestBehind);
    halves.secondBack = shortText.mid(bestAt + bestAhead);
    halves.common = shortText.mid(bestAt - bestBehind, bestLength);
    return halves;
}

// ---------------------------------------------------------------------------------------
// Line coding

DiffLineCoding TextDiffEngine::diff_linesEncode(const QString& text1, const QString& text2) {
    DiffLineCoding coding;
    // Code 0 holds an empty line so that no real line is coded as 0.
    coding.lineTable.append(QString());
    QHash<QString, int> lineIndex;
    coding.text1 = diff_linesEncodeOne(text1, coding.lineTable, lineIndex, kMaxLinesText1);
    // One table serves both texts, so a line shared by them gets the same code; text 2 may fill it
    // further than text 1.
    coding.text2 = diff_linesEncodeOne(text2, coding.lineTable, lineIndex, kMaxLinesTotal);
    return coding;
}

QString TextDiffEngine::diff_linesEncodeOne(const QString& text, QStringList& lineTable, QHash<QString, int>& lineIndex,
                                            int maxLines) {
    QString coded;
    const int length = text.size();
    int lineStart = 0;
    while (lineStart < length) {
        int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        // A line keeps its "\n"; the last line without one runs to the end, so "a\nb" codes as
        // "a\n" then "b".
        if (lineEnd == -1) lineEnd = length - 1;
        QString line = text.mid(lineStart, lineEnd - lineStart + 1);
        auto known = lineIndex.constFind(line);
        // Once the table is full, a new line takes the whole rest of the text, which may still be
        // a known line.
        if (known == lineIndex.constEnd() && lineTable.size() >= maxLines) {
            // The table is full: the rest of the text becomes one last line.
            line = text.mid(lineStart);
            lineEnd = length - 1;
            known = lineIndex.constFind(line);
        }
        if (known != lineIndex.constEnd()) {
            coded.append(QChar(ushort(known.value())));
        } else {
            const int code = lineTable.size();
            lineTable.append(line);
            lineIndex.insert(line, code);
            coded.append(QChar(ushort(code)));
        }
        lineStart = lineEnd + 1;
    }
    return coded;
}

void TextDiffEngine::diff_linesDecode(EditList& list, const QStringList& lineTable) {
    for (DiffSegment& segment : list) {
        const QString coded = segment.text;
        int total = 0;
        // A first pass sums the lengths so that the text is allocated once; codes outside the
        // table add nothing.
        for (QChar code : coded) {
            if (code.unicode() < lineTable.size()) total += lineTable.at(code.unicode()).size();
        }
        QString text;
        text.reserve(total);
        for (QChar code : coded) {
            if (code.unicode() < lineTable.size()) text += lineTable.at(code.unicode());
        }
        segment.text = text;
    }
}

// ---------------------------------------------------------------------------------------
// The walk

EditList TextDiffEngine::diff_walk(const QString& text1, const QString& text2) const {
    QElapsedTimer timer;
    timer.start();
    const bool budgetOn = timeBudget > 0;
    // timeBudget counts seconds, truncated to whole milliseconds: 1.5 gives 1,500,000,000 ns; zero
    // or less sets no limit.
    const qint64 deadlineNs = budgetOn ? qint64(timeBudget * 1000) * 1000000 : 0;

    const QStringView a(text1);
    const QStringView b(text2);
    const char16_t* ua = a.utf16();
    const char16_t* ub = b.utf16();
    const int n = int(a.size());
    const int m = int(b.size());
    const int maxD = n + m - 1;
    // Short texts are walked forward only; longer ones also backward from the ends, so the walks
    // meet about halfway.
    const bool dual = 2 * int(dualThreshold) < maxD;
    // With n + m odd the two walks can only meet during a forward step, otherwise during a reverse
    // step.
    const bool front = (n + m) % 2 == 1;
    if (maxD <= 0) return {};

    // Diagonals reach at most the last step the memory guard lets the walk take.
    const double guardSteps = std::sqrt(2.0 * double(std::max<qint64>(maxWalkPoints, 0))) + 2;
    const int span = int(std::min<double>(maxD, guardSteps)) + 2;
    WalkSide fwd;
    WalkSide rev;
    for (WalkSide* side : {&fwd, &rev}) {
        side->reachByDiagonal.assign(size_t(2 * span + 1), 0);
        side->offset = span;
        // Seeding diagonal 1 with 0 makes step 0 start at x = 0 through next.
        side->set(1, 0);
    }

    qint64 stored = 0;
    for (int d = 0; d < maxD; ++d) {
        if (budgetOn && timer.nsecsElapsed() > deadlineNs) return {};
        // Step d stores d + 1 points per direction; past the memory guard the walk gives
        // up as it does when its time is up.
        stored += qint64(d + 1) * (dual ? 2 : 1);
        // Stopping when d + 1 reaches span keeps the diagonals k - 1 and k + 1 read by next inside
        // the array.
        if (stored > maxWalkPoints || d + 1 >= span) return {};

        // Forward step.
        std::vector<int>& forwardSet = fwd.sets.addStep(d);
        for (int k = -d; k <= d; k += 2) {
            int x = fwd.next(d, k);
            int y = x - k;
            int meet = -1;
            // The point is turned into reverse coordinates and checked against the reverse steps
            // completed so far (0..d-1), before and after each equal pair.
            if (dual && front) meet = footstepOf(rev, d - 1, n - x, m - y);
            while (meet < 0 && x < n && y < m && ua[x] == ub[y]) {
                ++x;
                ++y;
                if (dual && front) meet = footstepOf(rev, d - 1, n - x, m - y);
            }
            fwd.set(k, x);
            forwardSet.push_back(x);
            if (x == n && y == m) return diff_path1(fwd.sets, a, b);
            if (meet >= 0) {
                // The path builders treat the last kept step as the one holding the meeting point
                // and trace back from there, hence the cut after the meeting step.
                rev.sets.truncate(meet + 1);
                EditList list = diff_path1(fwd.sets, a.left(x), b.left(y));
                list.splice(list.end(), diff_path2(rev.sets, a.mid(x), b.mid(y)));
                return list;
            }
        }

        if (!dual) continue;

        // Reverse step.
        std::vector<int>& reverseSet = rev.sets.addStep(d);
        for (int k = -d; k <= d; k += 2) {
            int x = rev.next(d, k);
            int y = x - k;
            int meet = -1;
            // A reverse step d runs after forward step d, so all forward steps 0..d are complete.
            if (!front) meet = footstepOf(fwd, d, n - x, m - y);
            while (meet < 0 && x < n && y < m && ua[n - x - 1] == ub[m - y - 1]) {
                ++x;
                ++y;
                if (!front) meet = footstepOf(fwd, d, n - x, m - y);
            }
            rev.set(k, x);
            reverseSet.push_back(x);
            if (meet >= 0) {
                fwd.sets.truncate(meet + 1);
                // The meeting point, (n - x, m - y) in forward coordinates, splits both texts
                // between the two paths.
                EditList list = diff_path1(fwd.sets, a.left(n - x), b.left(m - y));
                list.splice(list.end(), diff_path2(rev.sets, a.mid(n - x), b.mid(m - y)));
                return list;
            }
        }
    }
    return {};
}

EditList TextDiffEngine::diff_path1(const DiffPointSets& pointSets, QStringView text1, QStringView text2) {
    int x = int(text1.size());
    int y = int(text2.size());
    std::vector<Run> runs;  // last run first
    auto add = [&runs](DiffOperation op, int at) {
        if (!runs.empty() && runs.back().op == op) {
            // Runs are built from the end backward, so a growing run moves its start down; they
            // are reversed below.
            runs.back().start = at;
            ++runs.back().length;
        } else {
            runs.push_back({op, at, 1});
        }
    };
    auto diagonal = [&] {
        --x;
        --y;
        // Throws TextDiffError when the point sets and the texts disagree on an equal pair.
        if (x < 0 || y < 0 || text1[x] != text2[y]) throw TextDiffError("No diagonal.  Can't happen. (diff_path1)");
        add(DiffOperation::Equal, x);
    };

    // The last step holds the end point; each earlier step is reached by one deletion or
    // insertion, after equal pairs passed diagonally.
    for (int d = pointSets.size() - 2; d >= 0; --d) {
        for (;;) {
            if (pointSets.contains(d, x - 1, y)) {
                --x;
                add(DiffOperation::Delete, x);
                break;
            }
            if (pointSets.contains(d, x, y - 1)) {
                --y;
                add(DiffOperation::Insert, y);
                break;
            }
            diagonal();
        }
    }
    // Step 0 began with the equal code units from (0, 0); diff_main strips them before
    // any walk, but a text given here directly keeps them.
    while (x > 0 || y > 0) diagonal();

    std::reverse(runs.begin(), runs.end());
    return runsToList(runs, text1, text2);
}

EditList TextDiffEngine::diff_path2(const DiffPointSets& pointSets, QStringView text1, QStringView text2) {
    const int n = int(text1.size());
    const int m = int(text2.size());
    // x and y count code units taken from the ends, so tracing back in reverse coordinates moves
    // forward in the texts and the runs come out in order.
    int x = n;
    int y = m;
    std::vector<Run> runs;
    auto add = [&runs](DiffOperation op, int at) {
        if (!runs.empty() && runs.back().op == op)
            ++runs.back().length;
        else
            runs.push_back({op, at, 1});
    };
    auto diagonal = [&] {
        --x;
        --y;
        if (x < 0 || y < 0 || text1[n - x - 1] != text2[m - y - 1])
            throw TextDiffError("No diagonal.  Can't happen. (diff_path2)");
        add(DiffOperation::Equal, n - x - 1);
    };

    for (int d = pointSets.size() - 2; d >= 0; --d) {
        for (;;) {
            if (pointSets.contains(d, x - 1, y)) {
                --x;
                // Reverse x after the decrement stands at text position n - x - 1: with n = 5, x
                // going from 5 to 4 deletes position 0.
                add(DiffOperation::Delete, n - x - 1);
                break;
            }
            if (pointSets.contains(d, x, y - 1)) {
                --y;
                add(DiffOperation::Insert, m - y - 1);
                break;
            }
            diagonal();
        }
    }
    while (x > 0 || y > 0) diagonal();

    return runsToList(runs, text1, text2);
}

// ---------------------------------------------------------------------------------------
// Common ends

int TextDiffEngine::diff_headLength(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* ua = a.utf16();
    const char16_t* ub = b.utf16();
    qsizetype i = 0;
    while (i < n && ua[i] == ub[i]) ++i;
    return int(i);
}

int TextDiffEngine::diff_tailLength(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* ua = a.utf16() + a.size();
    const char16_t* ub = b.utf16() + b.size();
    qsizetype i = 0;
    while (i < n && ua[-1 - i] == ub[-1 - i]) ++i;
    return int(i);
}
