#pragma once

// Text-difference engine: the edit list between two texts (Myers' O(ND) walk with
// speed-ups for common ends, containment, a half split and a line mode) and the
// passes that tidy an edit list. Everything works on UTF-16 code units.
//
// The engine keeps nothing between calls; build one per comparison. Several threads
// may each run their own engine at the same time (no Qt object is shared).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <list>
#include <optional>
#include <stdexcept>
#include <vector>

enum class DiffOperation : int { Delete = 0, Insert = 1, Equal = 2 };

struct DiffSegment {
    DiffOperation operation = DiffOperation::Equal;
    QString text;

    DiffSegment() = default;
    DiffSegment(DiffOperation op, const QString& segmentText) : operation(op), text(segmentText) {}

    bool operator==(const DiffSegment& other) const { return operation == other.operation && text == other.text; }
    bool operator!=(const DiffSegment& other) const { return !(*this == other); }
};

// An edit list: the equalities and deletions in order spell the first text, the
// equalities and insertions in order spell the second. A linked list, so that the
// clean-up passes can insert and remove next to a cursor that stays valid.
using EditList = std::list<DiffSegment>;

// The engine's own failures ("No diagonal.  Can't happen. (diff_path1)" and the like),
// raised only when its working data is inconsistent.
class TextDiffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Five texts of a half split. For diff_halfSplit "first" is text 1 and "second" text 2;
// for diff_halfSplitAt "first" is the long text and "second" the short one.
struct DiffHalves {
    QString firstFront;
    QString firstBack;
    QString secondFront;
    QString secondBack;
    QString common;
};

// Result of line coding: each line of a text replaced by one code unit, the position
// of the line in the table. Entry 0 of the table is an empty line that no code uses.
struct DiffLineCoding {
    QString text1;
    QString text2;
    QStringList lineTable;
};

// The points one direction of a walk reached, one set per step d. Step d reaches
// exactly one point on each diagonal k = -d, -d + 2, ..., d, so a set is stored as the
// x of those points in that order; the last step may be cut short.
class DiffPointSets {
public:
    int size() const { return static_cast<int>(m_steps.size()); }
    bool contains(int d, int x, int y) const;
    // The x reached on diagonal k in step d (k must belong to the step).
    int reach(int d, int k) const { return m_steps[d][(k + d) / 2]; }
    std::vector<int>& addStep(int d);
    void truncate(int count);

private:
    std::vector<std::vector<int>> m_steps;
};

class TextDiffEngine {
public:
    // Each walk gives up once this many seconds have passed since it began; 0 or less
    // means no budget.
    float timeBudget = 1.0f;
    // The reverse walk runs only when 2 * dualThreshold < length 1 + length 2 - 1.
    qint16 dualThreshold = 32;
    // Memory guard: a walk whose point sets would hold more points than this gives up
    // like a walk that ran out of time, also when there is no time budget (its working
    // data grows with the square of the edit distance). 16 M points are 64 MiB, reached
    // at an edit distance of about 8,000 code units (lines, in line mode) when both walks
    // run, 5,800 with the forward walk alone. The fallback is the same one deletion and
    // one insertion as after a time-out: whether two texts differ never changes, only how
    // finely a very large change is marked.
    qint64 maxWalkPoints = qint64(1) << 24;

    // Line coding limits: text 1 gets codes up to 40,000, both texts together up to
    // 65,535; past the limit the rest of a text becomes one last line.
    static constexpr int kMaxLinesText1 = 40000;
    static constexpr int kMaxLinesTotal = 65535;

    // The edit list between two texts, tidied by diff_tidyMerge. A null QString is an
    // empty text. The two-argument form has line mode on.
    EditList diff_main(const QString& text1, const QString& text2, bool lineMode) const;
    EditList diff_main(const QString& text1, const QString& text2) const;

    // For two texts without a common first and a common last code unit.
    EditList diff_middle(const QString& text1, const QString& text2, bool lineMode) const;

    static std::optional<DiffHalves> diff_halfSplit(const QString& text1, const QString& text2);
    static std::optional<DiffHalves> diff_halfSplitAt(const QString& longText, const QString& shortText, int seedStart);

    static DiffLineCoding diff_linesEncode(const QString& text1, const QString& text2);
    // Codes the lines of one text into the shared table; once the table holds maxLines
    // entries, the rest of the text becomes one line.
    static QString diff_linesEncodeOne(const QString& text, QStringList& lineTable, QHash<QString, int>& lineIndex,
                                       int maxLines);
    static void diff_linesDecode(EditList& list, const QStringList& lineTable);

    // Myers' walk; an empty list means no result (time budget or memory guard hit).
    EditList diff_walk(const QString& text1, const QString& text2) const;
    static EditList diff_path1(const DiffPointSets& pointSets, QStringView text1, QStringView text2);
    static EditList diff_path2(const DiffPointSets& pointSets, QStringView text1, QStringView text2);

    static int diff_headLength(QStringView a, QStringView b);
    static int diff_tailLength(QStringView a, QStringView b);

    // Clean-up passes, in place.
    static void diff_tidyMerge(EditList& list);
    static void diff_tidySemantic(EditList& list);
    static void diff_tidyEdges(EditList& list);
    // How good a seam lies between the end of one and the start of two: 0 to 4, or 10
    // when one of them is empty.
    static int diff_edgeScore(QStringView one, QStringView two);

    // For a final edit list (never a line-coded one): moves segment boundaries so that
    // no segment starts with a low surrogate or ends with a high one, in both texts.
    // A pair whose halves end up in different segments is moved whole into the change.
    static void diff_tidySurrogates(EditList& list);
};
