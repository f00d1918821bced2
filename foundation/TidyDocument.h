// The libtidy document of the page processor: a libtidy document with the program's options and
// error sink, whose memory is counted by an allocator of its own and whose work has a budget of
// memory and CPU time. Past a budget libtidy is abandoned in the middle of its work (libtidy
// itself would end the program when an allocation fails, or spend minutes on some shapes of
// markup): the allocator throws mq::TidyAbandoned out of libtidy, and the document frees every
// block it handed out without libtidy's help.
#pragma once

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A libtidy document with the program's error sink: every diagnostic goes to a buffer that is
// thrown away, so nothing is printed. Releases the document when destroyed.
//
// libtidy's memory for the document is counted: some malformed pages send libtidy into a loop
// that allocates without end, and libtidy ends the whole program when an allocation fails.
// Some shapes of markup cost libtidy minutes of CPU, so its time is counted at the same place.
// Past the memory budget or the CPU deadline, or once the stop flag is set, the libtidy call
// under way is abandoned (by an exception that the processor catches), all the document's
// memory is freed and the document is unusable (Get gives null).
class CTidyDocument {
public:
    static constexpr size_t kDefaultMemoryBudget = 64u * 1024u * 1024u;

    CTidyDocument();
    ~CTidyDocument();
    CTidyDocument(const CTidyDocument&) = delete;
    CTidyDocument& operator=(const CTidyDocument&) = delete;

    TidyDoc Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    // The memory budget in bytes, the stop flag (may be null) and the deadline in the calling
    // thread's CPU time (nanoseconds, CLOCK_THREAD_CPUTIME_ID; 0: none) for what follows.
    void SetLimits(size_t memoryBudget, const std::atomic<bool>* stopFlag, int64_t cpuDeadline = 0);

    struct Allocator;  // libtidy's allocator for this document (source file)

private:
    TidyDoc m_doc = nullptr;
    void* m_errors = nullptr;  // TidyBuffer*
    Allocator* m_allocator = nullptr;
};

namespace mq {

// Thrown out of libtidy by a document's allocator: the call under way is abandoned.
struct TidyAbandoned {
    enum Reason { Stopped, OverMemory, OverTime } reason;
};

// libtidy keeps its tag table in one table shared by every document, and changes it while it
// reads a page: each parse starts by setting the table back, and a page whose doctype is not
// HTML5 switches some tags (a, button, caption, object) to their older content models. Two pages
// read at once on two threads would each see the other's table, and come out differently than
// when read alone (whitespace and structure around links in preformatted text, for one). Every
// libtidy parse, repair, tree walk and print of the program therefore holds this lock. It is
// recursive: the page emitter reprints texts while the page it emits is held.
std::recursive_mutex& TidyTagTableLock();

// CPU time the calling thread has used, in nanoseconds (CLOCK_THREAD_CPUTIME_ID).
int64_t ThreadCpuNanoseconds();

// Sets the options every pass of the processor uses: XHTML output, no wrapping, empty paragraphs
// kept, UTF-8, and the program's own inline elements. False when one is refused.
bool SetTidyOptions(TidyDoc doc);

inline bool NodeIs(TidyNode node, TidyTagId id) { return node && tidyNodeGetId(node) == id; }

// A libtidy output buffer that is freed also when libtidy is abandoned while it writes.
struct OwnedTidyBuffer {
    TidyBuffer buffer;
    OwnedTidyBuffer() { tidyBufInit(&buffer); }
    ~OwnedTidyBuffer() { tidyBufFree(&buffer); }
    OwnedTidyBuffer(const OwnedTidyBuffer&) = delete;
    OwnedTidyBuffer& operator=(const OwnedTidyBuffer&) = delete;
};

}  // namespace mq
