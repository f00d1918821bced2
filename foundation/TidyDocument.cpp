// The libtidy document (see TidyDocument.h): the counting allocator, the budgets it enforces and
// the document's life.
#include "TidyDocument.h"

#include <cstdlib>
#include <ctime>

using mq::TidyAbandoned;

namespace {

Bool TIDY_CALL DiscardReport(TidyDoc, TidyReportLevel, uint, uint, ctmbstr) { return no; }

}  // namespace

namespace mq {

std::recursive_mutex& TidyTagTableLock() {
    static std::recursive_mutex lock;
    return lock;
}

int64_t ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool SetTidyOptions(TidyDoc doc) {
    return tidyOptSetBool(doc, TidyXhtmlOut, yes) && tidyOptSetInt(doc, TidyWrapLen, 0) &&
           tidyOptSetBool(doc, TidyDropEmptyParas, no) && tidyOptParseValue(doc, "char-encoding", "utf8") &&
           tidyOptParseValue(doc, "new-inline-tags", "mql_text mql_removed_text mql_new_text");
}

}  // namespace mq

// Every block carries a header that links it into the document's list, so that an abandoned
// document's memory can be freed without libtidy.
struct CTidyDocument::Allocator {
    TidyAllocator base;  // first: libtidy hands this back to the functions below

    struct Block {
        Block* prev;
        Block* next;
        size_t size;
    };
    static constexpr size_t kHeader =
        (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    Block list{&list, &list, 0};
    size_t used = 0;
    size_t budget = kDefaultMemoryBudget;
    const std::atomic<bool>* stopFlag = nullptr;
    int64_t cpuDeadline = 0;  // thread CPU time in nanoseconds; 0: none
    unsigned allocations = 0;
    bool abandoned = false;

    static Allocator* Of(TidyAllocator* allocator) { return reinterpret_cast<Allocator*>(allocator); }
    static Block* BlockOf(void* p) { return reinterpret_cast<Block*>(static_cast<char*>(p) - kHeader); }
    static void* DataOf(Block* block) { return reinterpret_cast<char*>(block) + kHeader; }

    [[noreturn]] void Abandon(TidyAbandoned::Reason reason) {
        abandoned = true;
        throw TidyAbandoned{reason};
    }
    // The clock is read once every kClockInterval allocations: libtidy allocates for every node
    // it makes, also while it works on a page that costs it minutes.
    static constexpr unsigned kClockInterval = 1024;
    void Admit(size_t more) {
        if (stopFlag && stopFlag->load(std::memory_order_relaxed)) Abandon(TidyAbandoned::Stopped);
        if (more > budget || used > budget - more) Abandon(TidyAbandoned::OverMemory);
        if (cpuDeadline != 0 && ++allocations % kClockInterval == 0 && mq::ThreadCpuNanoseconds() > cpuDeadline)
            Abandon(TidyAbandoned::OverTime);
    }
    void Link(Block* block) {
        block->prev = list.prev;
        block->next = &list;
        list.prev->next = block;
        list.prev = block;
    }
    static void Unlink(Block* block) {
        block->prev->next = block->next;
        block->next->prev = block->prev;
    }
    void FreeAll() {
        while (list.next != &list) {
            Block* block = list.next;
            Unlink(block);
            std::free(block);
        }
        used = 0;
    }

    static void* TIDY_CALL Alloc(TidyAllocator* allocator, size_t bytes) {
        Allocator* self = Of(allocator);
        self->Admit(bytes);
        auto* block = static_cast<Block*>(std::malloc(kHeader + bytes));
        if (!block) self->Abandon(TidyAbandoned::OverMemory);
        block->size = bytes;
        self->Link(block);
        self->used += bytes;
        return DataOf(block);
    }
    static void* TIDY_CALL Realloc(TidyAllocator* allocator, void* p, size_t bytes) {
        if (!p) return Alloc(allocator, bytes);
        Allocator* self = Of(allocator);
        Block* block = BlockOf(p);
        const size_t old = block->size;
        self->Admit(bytes > old ? bytes - old : 0);
        Unlink(block);
        auto* moved = static_cast<Block*>(std::realloc(block, kHeader + bytes));
        if (!moved) {
            self->Link(block);
            self->Abandon(TidyAbandoned::OverMemory);
        }
        moved->size = bytes;
        self->Link(moved);
        self->used = self->used - old + bytes;
        return DataOf(moved);
    }
    static void TIDY_CALL Free(TidyAllocator* allocator, void* p) {
        if (!p) return;
        Allocator* self = Of(allocator);
        Block* block = BlockOf(p);
        Unlink(block);
        self->used -= block->size;
        std::free(block);
    }
    static void TIDY_CALL Panic(TidyAllocator* allocator, ctmbstr) {
        Of(allocator)->Abandon(TidyAbandoned::OverMemory);
    }

    static constexpr TidyAllocatorVtbl kVtbl = {&Alloc, &Realloc, &Free, &Panic};
};

CTidyDocument::CTidyDocument() {
    m_allocator = new Allocator;
    m_allocator->base.vtbl = &Allocator::kVtbl;
    try {
        m_doc = tidyCreateWithAllocator(&m_allocator->base);
    } catch (const TidyAbandoned&) {
        m_doc = nullptr;
    }
    if (!m_doc) return;
    auto* errors = new TidyBuffer;
    tidyBufInit(errors);
    m_errors = errors;
    tidySetErrorBuffer(m_doc, errors);
    tidySetReportFilter(m_doc, &DiscardReport);
}

CTidyDocument::~CTidyDocument() {
    // An abandoned document's tree may be half-built: its memory is freed without libtidy.
    if (m_doc && !m_allocator->abandoned) tidyRelease(m_doc);
    m_allocator->FreeAll();
    delete m_allocator;
    if (m_errors) {
        auto* errors = static_cast<TidyBuffer*>(m_errors);
        tidyBufFree(errors);
        delete errors;
    }
}

TidyDoc CTidyDocument::Get() const { return m_allocator->abandoned ? nullptr : m_doc; }

void CTidyDocument::SetLimits(size_t memoryBudget, const std::atomic<bool>* stopFlag, int64_t cpuDeadline) {
    m_allocator->budget = memoryBudget;
    m_allocator->stopFlag = stopFlag;
    m_allocator->cpuDeadline = cpuDeadline;
}
