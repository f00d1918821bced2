/*
 * Rewrites edit lists in place without changing the two texts they spell. diff_tidyMerge joins
 * each run of changes between equalities into one deletion and one insertion, moves their common
 * start and end into the equalities around them, then shifts single edits sideways and runs again
 * while that changes anything. diff_tidySemantic turns short equalities between larger changes
 * into changes, calls diff_tidyMerge when it did, and always ends with diff_tidyEdges, which
 * slides each single edit to the place diff_edgeScore rates best. diff_tidySurrogates regroups the
 * list into blocks so that no surrogate pair is split across segments.
 */
#include "TextDiffEngine.h"

#include <iterator>
#include <vector>

namespace {

bool startsWith(QStringView text, QStringView start) {
    return text.size() >= start.size() && text.left(start.size()) == start;
}

bool endsWith(QStringView text, QStringView end) { return text.size() >= end.size() && text.right(end.size()) == end; }

// UTF-16 ranges: a high surrogate (D800 to DBFF) comes first in a pair, a low one (DC00 to DFFF)
// second.
bool isHighSurrogate(QChar c) { return c.unicode() >= 0xD800 && c.unicode() <= 0xDBFF; }

bool isLowSurrogate(QChar c) { return c.unicode() >= 0xDC00 && c.unicode() <= 0xDFFF; }

// White space for the seam score: the separators (Zs, Zl, Zp) and U+0009 to U+000D.
// Not QChar::isSpace, which also counts U+0085.
bool isWhite(QChar c) {
    // Checked first because tab, line feed, vertical tab, form feed and carriage return are in
    // category Cc, not a separator category, so the category test alone would miss them.
    if (c.unicode() >= 0x09 && c.unicode() <= 0x0D) return true;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Cc only; tab and line breaks are in it, so a seam at them scores above one at a plain space.
bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

// \n\r?\n at the end.
bool endsWithBlankLine(QStringView text) { return endsWith(text, u"\n\n") || endsWith(text, u"\n\r\n"); }

// \r?\n\r?\n at the start.
bool startsWithBlankLine(QStringView text) {
    return startsWith(text, u"\n\n") || startsWith(text, u"\n\r\n") || startsWith(text, u"\r\n\n") ||
           startsWith(text, u"\r\n\r\n");
}

bool isEqual(const DiffSegment& segment) { return segment.operation == DiffOperation::Equal; }

}  // namespace

void TextDiffEngine::diff_tidyMerge(EditList& list) {
    // Sentinel equality at the end, so the last run of changes is flushed by the same code as the
    // others; it is dropped again below if it stays empty.
    list.emplace_back(DiffOperation::Equal, QString());
    int countDelete = 0;
    int countInsert = 0;
    QString textDelete;
    QString textInsert;
    // The equality handled last while no change has followed it; a following equality is merged
    // into it. Set to end() as soon as a change is seen.
    auto previousEqual = list.end();
    for (auto it = list.begin(); it != list.end();) {
        if (!isEqual(*it)) {
            const bool deletion = it->operation == DiffOperation::Delete;
            ++(deletion ? countDelete : countInsert);
            (deletion ? textDelete : textInsert) += it->text;
            previousEqual = list.end();
            ++it;
            continue;
        }

        if (countDelete + countInsert > 0) {
            auto runStart = it;
            // Every segment of the run was counted, so the run is exactly the countDelete +
            // countInsert segments before the cursor; they are erased and rebuilt from the joined
            // texts.
            std::advance(runStart, -(countDelete + countInsert));
            list.erase(runStart, it);

            // Example: eq "ab", del "xyc", ins "xzc", eq "d" gives head 1 and tail 1, and the list
            // becomes eq "abx", del "y", ins "z", eq "cd".
            const int head = diff_headLength(textInsert, textDelete);
            if (head > 0) {
                // After the erase, the segment before the cursor is the equality that ended the
                // previous run; with none, a new equality is made at the front.
                if (it != list.begin()) {
                    auto before = std::prev(it);
                    if (!isEqual(*before)) throw TextDiffError("Previous diff should have been an equality.");
                    before->text += textInsert.left(head);
                } else {
                    list.emplace(it, DiffOperation::Equal, textInsert.left(head));
                }
                textInsert.remove(0, head);
                textDelete.remove(0, head);
            }
            const int tail = diff_tailLength(textInsert, textDelete);
            if (tail > 0) {
                // The common end goes to the front of the current equality, which may be the
                // sentinel.
                it->text.prepend(textInsert.right(tail));
                textInsert.chop(tail);
                textDelete.chop(tail);
            }
            // Empty texts are not re-added, so a run whose deleted and inserted texts were equal
            // disappears, its text now held by the equalities. Deletion always goes before
            // insertion.
            if (!textDelete.isEmpty()) list.emplace(it, DiffOperation::Delete, textDelete);
            if (!textInsert.isEmpty()) list.emplace(it, DiffOperation::Insert, textInsert);
            previousEqual = it;
            ++it;
        } else if (previousEqual != list.end()) {
            // Two equalities in a row are joined into the first.
            previousEqual->text += it->text;
            it = list.erase(it);
        } else {
            previousEqual = it;
            ++it;
        }
        countDelete = countInsert = 0;
        textDelete.clear();
        textInsert.clear();
    }
    // The last segment is an equality here: the sentinel, or the one it was merged into.
    if (!list.empty() && list.back().text.isEmpty()) list.pop_back();

    // Shift single edits between two equalities sideways where that removes an equality:
    // A<ins>BA</ins>C becomes <ins>AB</ins>AC.
    bool changed = false;
    if (list.size() >= 3) {
        auto current = std::next(list.begin());
        while (current != list.end() && std::next(current) != list.end()) {
            auto before = std::prev(current);
            auto after = std::next(current);
            if (isEqual(*before) && isEqual(*after)) {
                // The edit ends with the equality before it: that text moves round to the front of
                // the edit and of the equality after, leaving the equality before empty, so it is
                // erased.
                if (endsWith(current->text, before->text)) {
                    current->text = before->text + current->text.left(current->text.size() - before->text.size());
                    after->text = before->text + after->text;
                    list.erase(before);
                    changed = true;
                    current = std::next(after);
                    continue;
                }
                // Mirror case: the edit starts with the equality after it, which moves to the end
                // of the edit and onto the equality before.
                if (startsWith(current->text, after->text)) {
                    before->text += after->text;
                    current->text = current->text.mid(after->text.size()) + after->text;
                    current = list.erase(after);
                    changed = true;
                    continue;
                }
            }
            ++current;
        }
    }
    // Each shift erases one segment, so the recursion ends; the new pass joins the equalities and
    // edits that became neighbours.
    if (changed) diff_tidyMerge(list);
}

void TextDiffEngine::diff_tidySemantic(EditList& list) {
    if (list.empty()) return;

    bool changed = false;
    std::vector<QString> equalities;  // texts of the equalities passed, a stack
    bool hasLastEquality = false;
    QString lastEquality;
    // changesBefore is the length of the changes between the last two equalities, changesAfter
    // that of the changes after the last one so far, deletions and insertions counted together.
    int changesBefore = 0;
    int changesAfter = 0;

    // The nearest equality holding text, at or before from; end() when there is none.
    auto findBack = [&list](EditList::iterator from, const QString& text) {
        // Only changes lie between the cursor and the equality searched for, so the first match
        // going back is that equality.
        for (;;) {
            if (isEqual(*from) && from->text == text) return from;
            if (from == list.begin()) return list.end();
            --from;
        }
    };

    auto it = list.begin();
    while (it != list.end()) {
        if (isEqual(*it)) {
            equalities.push_back(it->text);
            changesBefore = changesAfter;
            changesAfter = 0;
            lastEquality = it->text;
            hasLastEquality = true;
            ++it;
            continue;
        }
        changesAfter += it->text.size();
        // Example: del "ab", eq "c", ins "de": at the insertion 1 is no more than 2 on either
        // side, so "c" becomes del "c" and ins "c", which diff_tidyMerge later folds into del
        // "abc", ins "cde".
        if (!hasLastEquality || lastEquality.size() > changesBefore || lastEquality.size() > changesAfter) {
            ++it;
            continue;
        }

        // The last equality is no longer than the changes on either side: turn it into
        // a deletion and an insertion of its text.
        auto equality = findBack(it, equalities.back());
        if (equality == list.end()) break;  // cannot happen: the stack's top is an equality before the cursor
        equality->operation = DiffOperation::Delete;
        auto insertion = list.emplace(std::next(equality), DiffOperation::Insert, lastEquality);
        equalities.pop_back();
        if (!equalities.empty()) equalities.pop_back();  // the one before must be weighed again

        // The scan resumes at that earlier equality, which is pushed again with fresh counts, or
        // at the start when none is left.
        if (equalities.empty()) {
            it = list.begin();
        } else {
            it = findBack(insertion, equalities.back());
            if (it == list.end()) it = list.begin();
        }
        changesBefore = changesAfter = 0;
        hasLastEquality = false;
        lastEquality.clear();
        changed = true;
    }

    if (changed) diff_tidyMerge(list);
    // Runs whether or not any equality was turned into changes.
    diff_tidyEdges(list);
}

void TextDiffEngine::diff_tidyEdges(EditList& list) {
    if (list.size() < 3) return;

    // Only a segment with an equality on each side is tried, so the first and last segments are
    // never moved.
    auto current = std::next(list.begin());
    while (current != list.end() && std::next(current) != list.end()) {
        auto before = std::prev(current);
        auto after = std::next(current);
        if (!isEqual(*before) || !isEqual(*after)) {
            ++current;
            continue;
        }
        const QString& equality1 = before->text;
        const QString& edit = current->text;
        const QString& equality2 = after->text;
        // shared is how far the edit can slide left (its last code units repeat the end of the
        // equality before it); canSlideRight tests one step right. With neither, only the current
        // place is possible.
        const int shared = diff_tailLength(equality1, edit);
        const int editLength = edit.size();
        const bool canSlideRight = editLength > 0 && !equality2.isEmpty() && edit.at(0) == equality2.at(0);
        if (shared == 0 && !canSlideRight) {
            ++current;
            continue;
        }

        // Every position of the edit is a window of editLength code units in the
        // three texts put together.
        const QString all = equality1 + edit + equality2;
        const QStringView view(all);
        const int originalStart = equality1.size();
        auto score = [&](int start) {
            const QStringView middle = view.mid(start, editLength);
            return diff_edgeScore(view.left(start), middle) + diff_edgeScore(middle, view.mid(start + editLength));
        };

        // Slide as far left as possible, then step right one code unit at a time.
        int start = originalStart - shared;
        int bestStart = start;
        // Example: "The c" + ins "at c" + "ame.": shared is 2, so the search starts at 3 (" cat",
        // score 2 + 2), ties at 4 ("cat ", 2 + 2), scores 0 at 5 and 6 and stops there as "t" and
        // "m" differ; the result is "The ", "cat ", "came.".
        int bestScore = score(start);
        // A step right keeps both texts spelled only when the code unit leaving the window on the
        // left equals the one entering on the right.
        while (editLength > 0 && start + editLength < all.size() && view[start] == view[start + editLength]) {
            ++start;
            const int s = score(start);
            // Ties go to the rightmost position.
            if (s >= bestScore) {
                bestScore = s;
                bestStart = start;
            }
        }

        if (bestStart != originalStart) {
            const QString bestEquality1 = all.left(bestStart);
            const QString bestEdit = all.mid(bestStart, editLength);
            const QString bestEquality2 = all.mid(bestStart + editLength);
            // A place that empties an equality scores at least 10, more than the 8 two real seams
            // can reach, so such a place wins and the emptied equality is erased.
            if (!bestEquality1.isEmpty())
                before->text = bestEquality1;
            else
                list.erase(before);
            current->text = bestEdit;
            if (!bestEquality2.isEmpty()) {
                after->text = bestEquality2;
            } else {
                list.erase(after);
                continue;  // look at the edit again with the segment that followed
            }
        }
        ++current;
    }
}

int TextDiffEngine::diff_edgeScore(QStringView one, QStringView two) {
    if (one.isEmpty() || two.isEmpty()) return 10;
    const QChar last = one.back();
    const QChar first = two.front();
    if (last.isLetterOrNumber() && first.isLetterOrNumber()) return 0;
    if (!isWhite(last) && !isWhite(first)) return 1;
    if (!isControl(last) && !isControl(first)) return 2;
    if (endsWithBlankLine(one) || startsWithBlankLine(two)) return 4;
    return 3;
}

void TextDiffEngine::diff_tidySurrogates(EditList& list) {
    // The list is rebuilt only when some segment starts with a low or ends with a high surrogate;
    // otherwise it is left untouched.
    bool cut = false;
    for (const DiffSegment& segment : list) {
        if (!segment.text.isEmpty() && (isLowSurrogate(segment.text.front()) || isHighSurrogate(segment.text.back()))) {
            cut = true;
            break;
        }
    }
    if (!cut) return;

    // Blocks of (deleted, inserted, equal) text in that order: text 1 is the deleted and
    // equal texts of all blocks, text 2 the inserted and equal texts.
    struct Block {
        QString deleted;
        QString inserted;
        QString equal;
    };
    // One block to begin with, whose change stays empty when the list opens with an equality; a
    // change after a non-empty equality opens the next block, so every later block is opened by a
    // change segment.
    std::vector<Block> blocks(1);
    for (const DiffSegment& segment : list) {
        if (isEqual(segment)) {
            blocks.back().equal += segment.text;
            continue;
        }
        if (!blocks.back().equal.isEmpty()) blocks.emplace_back();
        (segment.operation == DiffOperation::Delete ? blocks.back().deleted : blocks.back().inserted) += segment.text;
    }

    // A low surrogate that starts an equality belongs with the high one that ends the
    // change before it, in both texts; a high surrogate that ends an equality goes with
    // the low one that starts the change after it.
    for (size_t i = 0; i < blocks.size();) {
        Block& block = blocks[i];
        const bool changeBefore = !block.deleted.isEmpty() || !block.inserted.isEmpty();
        // Moving a code unit from the front of the equality to the end of both changed texts keeps
        // text 1 (deleted then equal) and text 2 (inserted then equal) as they were; the same
        // holds for moving the last code unit to the front of the next block's changes.
        if (changeBefore && !block.equal.isEmpty() && isLowSurrogate(block.equal.front())) {
            const QChar low = block.equal.front();
            block.deleted += low;
            block.inserted += low;
            block.equal.remove(0, 1);
        }
        const bool changeAfter = i + 1 < blocks.size();
        // Example, with h a high and l1, l2 low surrogates: eq "ah", del "l1", ins "l2" becomes eq
        // "a", del "hl1", ins "hl2".
        if (changeAfter && !block.equal.isEmpty() && isHighSurrogate(block.equal.back())) {
            const QChar high = block.equal.back();
            block.equal.chop(1);
            blocks[i + 1].deleted.prepend(high);
            blocks[i + 1].inserted.prepend(high);
        }
        if (changeAfter && block.equal.isEmpty()) {
            // The equality is gone: the two changes become one.
            Block next = std::move(blocks[i + 1]);
            blocks.erase(blocks.begin() + std::ptrdiff_t(i) + 1);
            blocks[i].deleted += next.deleted;
            blocks[i].inserted += next.inserted;
            blocks[i].equal = next.equal;
            // No step forward: the equality taken over is checked again, as it may start with a
            // low surrogate or end with a high one.
            continue;
        }
        ++i;
    }

    // Rebuilt in delete, insert, equal order, leaving out empty texts.
    list.clear();
    for (const Block& block : blocks) {
        if (!block.deleted.isEmpty()) list.emplace_back(DiffOperation::Delete, block.deleted);
        if (!block.inserted.isEmpty()) list.emplace_back(DiffOperation::Insert, block.inserted);
        if (!block.equal.isEmpty()) list.emplace_back(DiffOperation::Equal, block.equal);
    }
}
