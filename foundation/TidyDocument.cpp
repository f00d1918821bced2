// The libtidy document (see TidyDocument.h): the counting allocator, the budgets it enforces and
// the document's life.
#include "TidyDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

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

// libtidy asks for many small blocks (nodes, attributes, tokens, the text of every report) and
// gives most of them back soon. Blocks of up to kSmallMax bytes are cut from chunks the document
// owns and reused through a free list per size class; larger ones come from malloc, each linked
// into the document's list. Either way an abandoned document's memory is freed without libtidy.
// Both kinds carry their size just before their bytes.
struct CTidyDocument::Allocator {
    TidyAllocator base;  // first: libtidy hands this back to the functions below

    static constexpr size_t kAlign = alignof(std::max_align_t);
    // The size is the last field of either header, right before the block's bytes.
    struct alignas(kAlign) Block {
        Block* prev;
        Block* next;
        size_t spare;
        size_t size;
    };
    struct alignas(kAlign) SmallHeader {
        size_t spare;
        size_t size;
    };
    struct alignas(kAlign) Chunk {
        Chunk* next;
    };
    struct FreeSlot {
        FreeSlot* next;
    };
    static constexpr size_t kSmallMax = 256;
    static constexpr size_t kClasses = kSmallMax / kAlign;  // class c holds (c + 1) * kAlign bytes
    static constexpr size_t kChunkBytes = 64 * 1024;
    static_assert(sizeof(Block) % kAlign == 0 && sizeof(SmallHeader) == kAlign && sizeof(Chunk) == kAlign);
    static_assert(offsetof(Block, size) + sizeof(size_t) == sizeof(Block) &&
                  offsetof(SmallHeader, size) + sizeof(size_t) == sizeof(SmallHeader));

    Block list{&list, &list, 0, 0};
    Chunk* chunks = nullptr;
    char* bump = nullptr;
    char* bumpEnd = nullptr;
    FreeSlot* freeSlots[kClasses] = {};
    size_t used = 0;  // the bytes of the large blocks, and every chunk whole
    size_t budget = kDefaultMemoryBudget;
    const std::atomic<bool>* stopFlag = nullptr;
    int64_t cpuDeadline = 0;  // thread CPU time in nanoseconds; 0: none
    unsigned allocations = 0;
    bool abandoned = false;

    static Allocator* Of(TidyAllocator* allocator) { return reinterpret_cast<Allocator*>(allocator); }
    static Block* BlockOf(void* p) { return reinterpret_cast<Block*>(p) - 1; }
    static void* DataOf(Block* block) { return block + 1; }
    static size_t SizeOf(void* p) { return reinterpret_cast<size_t*>(p)[-1]; }
    static void SetSize(void* p, size_t bytes) { reinterpret_cast<size_t*>(p)[-1] = bytes; }
    static bool IsSmall(size_t bytes) { return bytes <= kSmallMax; }
    static size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kAlign; }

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
        while (chunks) {
            Chunk* next = chunks->next;
            std::free(chunks);
            chunks = next;
        }
        bump = bumpEnd = nullptr;
        std::fill(std::begin(freeSlots), std::end(freeSlots), nullptr);
        used = 0;
    }

    void* AllocSmall(size_t bytes) {
        const size_t c = ClassOf(bytes);
        if (FreeSlot* slot = freeSlots[c]) {
            Admit(0);
            freeSlots[c] = slot->next;
            SetSize(slot, bytes);
            return slot;
        }
        const size_t need = sizeof(SmallHeader) + (c + 1) * kAlign;
        if (static_cast<size_t>(bumpEnd - bump) < need) {
            Admit(kChunkBytes);
            auto* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
            if (!chunk) Abandon(TidyAbandoned::OverMemory);
            chunk->next = chunks;
            chunks = chunk;
            used += kChunkBytes;
            bump = reinterpret_cast<char*>(chunk + 1);
            bumpEnd = reinterpret_cast<char*>(chunk) + kChunkBytes;
        } else {
            Admit(0);
        }
        void* p = bump + sizeof(SmallHeader);
        bump += need;
        SetSize(p, bytes);
        return p;
    }
    void FreeSmall(void* p) {
        auto* slot = static_cast<FreeSlot*>(p);
        const size_t c = ClassOf(SizeOf(p));
        slot->next = freeSlots[c];
        freeSlots[c] = slot;
    }

    static void* TIDY_CALL Alloc(TidyAllocator* allocator, size_t bytes) {
        Allocator* self = Of(allocator);
        if (IsSmall(bytes)) return self->AllocSmall(bytes);
        self->Admit(bytes);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
        if (!block) self->Abandon(TidyAbandoned::OverMemory);
        block->size = bytes;
        self->Link(block);
        self->used += bytes;
        return DataOf(block);
    }
    static void* TIDY_CALL Realloc(TidyAllocator* allocator, void* p, size_t bytes) {
        if (!p) return Alloc(allocator, bytes);
        Allocator* self = Of(allocator);
        const size_t old = SizeOf(p);
        if (IsSmall(old) && IsSmall(bytes) && ClassOf(old) == ClassOf(bytes)) {
            self->Admit(0);
            SetSize(p, bytes);
            return p;
        }
        if (IsSmall(old) || IsSmall(bytes)) {
            // From one kind of block to the other.
            void* moved = Alloc(allocator, bytes);
            std::memcpy(moved, p, std::min(old, bytes));
            Free(allocator, p);
            return moved;
        }
        Block* block = BlockOf(p);
        self->Admit(bytes > old ? bytes - old : 0);
        Unlink(block);
        auto* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + bytes));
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
        const size_t size = SizeOf(p);
        if (IsSmall(size)) {
            self->FreeSmall(p);
            return;
        }
        Block* block = BlockOf(p);
        Unlink(block);
        self->used -= size;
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
