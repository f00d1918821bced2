/*
 * Builds the text of one message box. Text starts with the heading and adds each problem with a
 * lowercase ASCII first letter capitalised, at most kMaxNames of its names shortened by ShortName,
 * and then a count of the rest. CPendingMessages keeps each distinct message once, in the order it
 * came, and Take joins them and empties the list.
 */
#include "ProblemReport.h"

#include <algorithm>

void CProblemReport::Add(const CString& text, std::vector<CString> names) {
    m_Problems.push_back({text, std::move(names)});
}

CString CProblemReport::ShortName(const CString& name) {
    if (name.GetLength() <= kMaxNameLength) return name;
    // With kMaxNameLength at 200, head is 99 and tail is 100, so with the ellipsis a shortened
    // name is exactly 200 characters.
    const int head = (kMaxNameLength - 1) / 2;
    const int tail = kMaxNameLength - 1 - head;
    return name.Left(head) + u"\u2026" + name.Right(tail);
}

CString CProblemReport::Text(const CString& heading) const {
    CString text = heading;
    for (const Problem& problem : m_Problems) {
        CString sentence = problem.text;
        if (!sentence.IsEmpty() && sentence[0] >= u'a' && sentence[0] <= u'z')
            sentence.SetAt(0, static_cast<char16_t>(sentence[0] - u'a' + u'A'));
        // With an empty heading, the first problem starts the text with no leading blank line.
        if (!text.IsEmpty()) text += u"\n\n";
        text += sentence;
        const size_t shown = std::min(problem.names.size(), kMaxNames);
        for (size_t k = 0; k < shown; ++k) text += u"\n    " + ShortName(problem.names[k]);
        if (problem.names.size() > shown)
            text += CString::Formatted(u"\n    \u2026 and %i more", static_cast<int>(problem.names.size() - shown));
    }
    return text;
}

bool CPendingMessages::Add(const CString& message) {
    if (std::find(m_Messages.begin(), m_Messages.end(), message) != m_Messages.end()) return false;
    m_Messages.push_back(message);
    return true;
}

CString CPendingMessages::Take() {
    CString text;
    for (const CString& message : m_Messages) {
        if (!text.IsEmpty()) text += u"\n\n";
        text += message;
    }
    m_Messages.clear();
    return text;
}
