#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Ordered multiset of nodes waiting for revision, keyed by a node's pending
// count (compared as unsigned, so a count driven below zero sorts last).
// An entry goes after the entries of equal key and the queue is taken from
// its smallest end. Stored in descending order with later arrivals of an
// equal key in front of earlier ones, so the smallest end is the vector's
// back. The queue holds the nodes on the paths above one expansion: few
// entries, so linear walks are cheaper than a node-based multiset.
class RevisionQueue {
  public:
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    void insert(uint32_t key, uint32_t node) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, uint32_t k) { return e.key > k; });
        entries_.insert(at, Entry{key, node});
    }

    uint32_t takeFirst() {
        const uint32_t node = entries_.back().node;
        entries_.pop_back();
        return node;
    }

    // Removes the node's first entry (walking from the smallest end); false
    // when the node has none.
    bool removeFirst(uint32_t node) {
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].node == node) {
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }

    // The nodes from the smallest end on.
    std::vector<uint32_t> inOrder() const {
        std::vector<uint32_t> out;
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) out.push_back(it->node);
        return out;
    }

  private:
    struct Entry {
        uint32_t key;
        uint32_t node;
    };
    std::vector<Entry> entries_;
};
