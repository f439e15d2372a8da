#include "base/process_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#define TOLVANE_TUNE_HEAP 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#undef TOLVANE_TUNE_HEAP
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#undef TOLVANE_TUNE_HEAP
#endif
#endif

namespace {

#if defined(__linux__)
uintptr_t roundUp(uintptr_t at, uintptr_t to) { return (at + to - 1) & ~(to - 1); }

constexpr uintptr_t kHuge = uintptr_t{2} << 20;

// The advice over the whole pages of `unit` bytes inside the range.
void adviseWholePages(void* data, size_t bytes, uintptr_t unit, int advice) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = roundUp(at, unit), end = (at + bytes) & ~(unit - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

}  // namespace

void adviseHugePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseWholePages(data, bytes, kHuge, MADV_HUGEPAGE);
#endif
    (void)data;
    (void)bytes;
}

void mapPagesNow(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    adviseWholePages(data, bytes, 4096, MADV_POPULATE_WRITE);
#endif
    (void)data;
    (void)bytes;
}

void prepareProcessHeap() {
#if defined(TOLVANE_TUNE_HEAP)
    // Blocks up to 1 GB come from the heap, whose freed memory is kept and
    // reused; each separate mapping would be faulted in page by page again.
    constexpr int kMapThreshold = 1 << 30;
    // The heap grows 64 MB at a time, and its first 192 MB are reserved at
    // once (address space only) so that one range of it can be given huge
    // pages.
    constexpr size_t kPad = size_t{64} << 20;
    constexpr size_t kFirst = size_t{128} << 20;
    // Allocators that cap the threshold lower keep their largest.
    if (mallopt(M_MMAP_THRESHOLD, kMapThreshold) == 0) mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, kMapThreshold);
    mallopt(M_TOP_PAD, static_cast<int>(kPad));
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    void* block = std::malloc(kFirst);
    std::free(block);
    const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
    if (block == nullptr || after <= before) return;
    adviseHugePages(reinterpret_cast<void*>(before), after - before);
    // The heap is used from its low end, and the part below the first 2 MB
    // boundary cannot be a huge page: mapped in one call, it takes no fault
    // per 4 KB page.
    const uintptr_t low = std::min(roundUp(before, kHuge), after);
    mapPagesNow(reinterpret_cast<void*>(before), low - before);
#endif
}
