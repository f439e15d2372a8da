#include "model/table_pool.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/process_heap.h"

std::vector<double> TablePool::take(size_t n) {
    if (n < kSmallEntries) return std::vector<double>(n);
    auto bySize = [](const std::vector<double>& t, size_t k) { return t.size() < k; };
    auto it = std::lower_bound(free_.begin(), free_.end(), n, bySize);
    if (it != free_.end() && it->size() - n <= n / 4) {
        std::vector<double> t = std::move(*it);
        free_.erase(it);
        kept_ -= bytesOf(t);
        out_ += bytesOf(t);
        t.resize(n);  // shrinks: nothing is written
        return t;
    }
    const size_t bytes = n * sizeof(double);
    freeFromLargest(bytes);
    std::vector<double> t;
    t.reserve(n);
    // Huge pages, mapped by the kernel in one call before anything is
    // written: a huge page maps 2 MB instead of 4 KB, and no fault is taken
    // while the table is filled (on a virtual machine the faults cost more
    // than zeroing their pages). Only hints; the table works either way.
    adviseHugePages(t.data(), bytes);
    mapPagesNow(t.data(), bytes);
    t.resize(n);
    out_ += bytesOf(t);
    peak_ = std::max(peak_, out_);
    return t;
}

void TablePool::freeFromLargest(size_t need) {
    const size_t limit = std::max(peak_, expected_);
    while (!free_.empty() && out_ + kept_ + need > limit) {
        kept_ -= bytesOf(free_.back());
        free_.pop_back();
    }
}

void TablePool::give(std::vector<double>&& t) {
    if (t.size() < kSmallEntries) {
        std::vector<double>().swap(t);
        return;
    }
    const size_t bytes = bytesOf(t);
    out_ -= std::min(out_, bytes);
    auto bySize = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() < b.size();
    };
    free_.insert(std::upper_bound(free_.begin(), free_.end(), t, bySize), std::move(t));
    kept_ += bytes;
}

void TablePool::release() {
    free_.clear();
    kept_ = 0;
}

void TablePool::expect(double bytes) {
    const double most = static_cast<double>(std::numeric_limits<size_t>::max() / 2);
    expected_ = bytes > 0 ? static_cast<size_t>(std::min(bytes, most)) : 0;
}
