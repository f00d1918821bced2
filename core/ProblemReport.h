// Problems the program tells the user about in one message box (and, each as it is found, on
// standard error): what went wrong, each with the files it concerns listed below it, the list cut
// to a length one can read.
#pragma once

#include "CString.h"

#include <vector>

class CProblemReport {
public:
    static constexpr size_t kMaxNames = 10;     // names listed under one problem
    static constexpr int kMaxNameLength = 200;  // characters of one name, the middle cut out

    // A sentence (its first letter is shown as a capital) and the names it concerns.
    void Add(const CString& text, std::vector<CString> names = {});
    bool IsEmpty() const { return m_Problems.empty(); }
    void Clear() { m_Problems.clear(); }
    // The heading, then each problem after an empty line with its names below it, one a line,
    // the first kMaxNames of them and then how many more there are.
    CString Text(const CString& heading) const;
    // A name of at most kMaxNameLength characters: a longer one keeps its start and its end with
    // an ellipsis between them.
    static CString ShortName(const CString& name);

private:
    struct Problem {
        CString text;
        std::vector<CString> names;
    };
    std::vector<Problem> m_Problems;
};

// Messages that wait until the window is on screen, told together in one box then: each message
// once (one said again while it waits, a failure that came back, is not added a second time), in
// the order they came, with an empty line between them.
class CPendingMessages {
public:
    // False when the same message waits already.
    bool Add(const CString& message);
    bool IsEmpty() const { return m_Messages.empty(); }
    // The waiting messages joined; none waits any more.
    CString Take();

private:
    std::vector<CString> m_Messages;
};
