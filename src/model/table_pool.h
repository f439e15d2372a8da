#pragma once

#include <cstddef>
#include <vector>

// Storage for large derived tables that outlives them. A compile makes
// hundreds of message tables of megabytes each and drops them at the next
// reset; allocated afresh, every one costs a page fault per 4 KB and a pass
// of zeros. Tables given back here are handed out again, unfilled, to the
// next table that fits, within a bucket run, across compiles at several
// i-bounds and across the subtree runs of the dynamic heuristic.
//
// A block serves a request of n entries when it holds n to n + n/4
// entries (best fit); it is truncated to n, which writes nothing. What the
// pool keeps plus what it has out stays within the larger of the most it
// has had out at once and what the owner expects the coming work to need
// (`expect`): when a new table would pass that, kept blocks are freed,
// largest first. So a compile at a smaller i-bound after a larger one
// reuses the larger one's memory without holding both, and a larger one
// after a smaller one frees only what it cannot use.
class TablePool {
  public:
    TablePool() = default;
    TablePool(const TablePool&) = delete;
    TablePool& operator=(const TablePool&) = delete;

    // A table of exactly n entries; the caller writes every entry.
    std::vector<double> take(size_t n);
    // Takes t back (any table; small ones are simply freed).
    void give(std::vector<double>&& t);
    // Frees every table the pool keeps.
    void release();
    // The bytes of large tables the coming work will have out at once, at
    // most: kept blocks up to that much stay for it.
    void expect(double bytes);

    size_t keptBytes() const { return kept_; }

  private:
    // Below this many entries the allocator serves tables without page
    // faults anyway.
    static constexpr size_t kSmallEntries = 16384;

    static size_t bytesOf(const std::vector<double>& t) { return t.capacity() * sizeof(double); }
    void freeFromLargest(size_t need);

    std::vector<std::vector<double>> free_;  // by increasing size()
    size_t kept_ = 0;                        // bytes held in free_
    size_t out_ = 0;                         // bytes of large tables handed out
    size_t peak_ = 0;                        // the most ever out at once
    size_t expected_ = 0;
};
