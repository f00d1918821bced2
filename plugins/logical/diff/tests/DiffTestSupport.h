/*
 * Test helpers: gtest printers so that failing comparisons show QStrings and segments as readable
 * text, the short constructors del, ins and eq, and EXPECT_SPELLS, which checks that an edit list
 * rebuilds both compared texts.
 */
#pragma once

#include "TextDiffEngine.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const DiffSegment& segment, std::ostream* os) {
    // Indexed by the operation's value: Delete 0, Insert 1, Equal 2.
    static const char* const names[] = {"delete", "insert", "equal"};
    *os << names[int(segment.operation)] << " \"" << segment.text.toStdString() << "\"";
}

inline DiffSegment del(const QString& text) { return DiffSegment(DiffOperation::Delete, text); }

inline DiffSegment ins(const QString& text) { return DiffSegment(DiffOperation::Insert, text); }

inline DiffSegment eq(const QString& text) { return DiffSegment(DiffOperation::Equal, text); }

// The text an edit list spells without the given operation: without insertions the
// first text, without deletions the second.
inline QString spelledWithout(const EditList& list, DiffOperation left) {
    QString text;
    for (const DiffSegment& segment : list)
        if (segment.operation != left) text += segment.text;
    return text;
}

inline QString spelledFirst(const EditList& list) { return spelledWithout(list, DiffOperation::Insert); }

inline QString spelledSecond(const EditList& list) { return spelledWithout(list, DiffOperation::Delete); }

// Both checks run even when the first fails; the do-while makes the macro a single statement.
#define EXPECT_SPELLS(list, text1, text2)        \
    do {                                         \
        EXPECT_EQ(spelledFirst(list), (text1));  \
        EXPECT_EQ(spelledSecond(list), (text2)); \
    } while (0)
