#include "XmlAllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

#include <libxml/xmlmemory.h>

#include "TStopToken.h"

// Reaches the budget's counters from the allocator's functions.
struct TBudgetAccess {
    // The budget in force on this thread; null outside any scope.
    static thread_local TXmlMemoryBudget* Current;

    // Whether size more bytes (less released, given back at once) fit; refuses and halts once.
    static bool Admit(std::size_t size, std::size_t released) {
        TXmlMemoryBudget* budget = Current;
        if (budget == nullptr) return true;
        const long long after = budget->Used - static_cast<long long>(released) + static_cast<long long>(size);
        if (after <= 0 || static_cast<unsigned long long>(after) <= budget->Bytes) return true;
        if (!budget->Over) {
            budget->Over = true;
            if (budget->Halt) budget->Halt();
        }
        return false;
    }
    static void Count(long long change) {
        if (TXmlMemoryBudget* budget = Current) budget->Used += change;
    }
};

thread_local TXmlMemoryBudget* TBudgetAccess::Current = nullptr;

namespace {

std::atomic<std::size_t> Limit{DefaultXmlAllocationLimit};

long long Held(void* block) { return block != nullptr ? static_cast<long long>(malloc_usable_size(block)) : 0; }

// Every block is also a checkpoint of the run on this thread: a long XPath expression passes
// through no instruction, but allocates as it goes.
void* LimitedMalloc(std::size_t size) {
    TStopToken::Checkpoint();
    if (size > Limit || !TBudgetAccess::Admit(size, 0)) return nullptr;
    void* block = std::malloc(size);
    TBudgetAccess::Count(Held(block));
    return block;
}

void* LimitedRealloc(void* block, std::size_t size) {
    TStopToken::Checkpoint();
    const long long before = Held(block);
    if (size > Limit || !TBudgetAccess::Admit(size, static_cast<std::size_t>(before))) return nullptr;
    void* moved = std::realloc(block, size);
    if (moved != nullptr) TBudgetAccess::Count(Held(moved) - before);
    return moved;
}

void CountedFree(void* block) {
    TBudgetAccess::Count(-Held(block));
    std::free(block);
}

// A copy of a block that was allowed, counted like any other.
char* Strdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    if (!TBudgetAccess::Admit(size, 0)) return nullptr;
    char* copy = ::strdup(text);
    TBudgetAccess::Count(Held(copy));
    return copy;
}

}  // namespace

// Blocks allocated before with malloc are freed by the same free, so the swap is safe at any time.
void InstallXmlAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] { xmlMemSetup(CountedFree, LimitedMalloc, LimitedRealloc, Strdup); });
}

std::size_t SetXmlAllocationLimit(std::size_t bytes) { return Limit.exchange(bytes); }

std::size_t DefaultXmlMemoryBudget() {
    constexpr std::size_t Most = std::size_t{2} << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return Most;
    const std::size_t quarter = static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize);
    return quarter < Most ? quarter : Most;
}

TXmlMemoryBudget::TXmlMemoryBudget(std::size_t bytes, std::function<void()> halt)
    : Bytes(bytes), Halt(std::move(halt)) {}

TXmlMemoryBudget::TScope::TScope(TXmlMemoryBudget& budget) : Outer(TBudgetAccess::Current) {
    InstallXmlAllocationLimit();
    TBudgetAccess::Current = &budget;
}

TXmlMemoryBudget::TScope::~TScope() { TBudgetAccess::Current = Outer; }
