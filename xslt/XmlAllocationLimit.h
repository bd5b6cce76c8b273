#pragma once
// The memory libxml2 and libxslt may take. Two bounds, both on the allocator that is put in
// place once for the whole process:
// - a ceiling on any one block. They count the lengths of strings and buffers in int: a
//   stylesheet that builds a string of 2 GiB or more makes them go wrong without an error
//   (concat() then yields nothing, so string-length() gives -1). Refusing larger blocks turns
//   that into a memory error, which fails the run.
// - a budget per run (TXmlMemoryBudget): what one run's thread holds at once, so that a
//   stylesheet that grows without end fails its run instead of taking the machine's memory.
#include <cstddef>
#include <functional>

inline constexpr std::size_t DefaultXmlAllocationLimit = std::size_t{1} << 30;

// Puts the limited allocator in place for the whole process; call once, before the first run.
void InstallXmlAllocationLimit();
// Changes the ceiling and returns the one before: tests lower it to show the failure without
// gigabytes.
std::size_t SetXmlAllocationLimit(std::size_t bytes);

// The budget a run gets when nothing else is said: a quarter of the machine's memory, at most
// 2 GiB.
std::size_t DefaultXmlMemoryBudget();

// What one piece of work (a run, a parse) may hold through libxml2 and libxslt. While a scope
// lives, the blocks its thread allocates through them count against the budget and those it
// frees count back; a block that would take the count past the budget is refused (libxml2 then
// reports running out of memory) and halt is called on that thread, once, from inside the
// allocator: it may only set flags. Blocks freed on another thread are not counted back, so
// what a run hands over stays counted until the budget goes. Scopes nest on a thread; the inner
// one counts alone.
class TXmlMemoryBudget {
public:
    explicit TXmlMemoryBudget(std::size_t bytes, std::function<void()> halt = {});
    TXmlMemoryBudget(const TXmlMemoryBudget&) = delete;
    TXmlMemoryBudget& operator=(const TXmlMemoryBudget&) = delete;

    bool Exceeded() const { return Over; }

    class TScope {
    public:
        explicit TScope(TXmlMemoryBudget& budget);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TXmlMemoryBudget* Outer;
    };

private:
    friend struct TBudgetAccess;
    std::size_t Bytes;
    std::function<void()> Halt;
    long long Used = 0;  // may go below 0 when the thread frees blocks of earlier work
    bool Over = false;
};
