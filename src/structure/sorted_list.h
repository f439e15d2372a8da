#pragma once

#include <algorithm>
#include <vector>

// Adjacency sets of the graphs are sorted vectors without duplicates; these
// are the set operations on them.

inline bool sortedContains(const std::vector<int>& list, int x) {
    return std::binary_search(list.begin(), list.end(), x);
}

// Inserts x into a sorted list unless it is there already.
inline void sortedInsert(std::vector<int>& list, int x) {
    auto it = std::lower_bound(list.begin(), list.end(), x);
    if (it == list.end() || *it != x) list.insert(it, x);
}

inline void sortedErase(std::vector<int>& list, int x) {
    auto it = std::lower_bound(list.begin(), list.end(), x);
    if (it != list.end() && *it == x) list.erase(it);
}

// Size of the intersection of two sorted lists.
inline int commonCount(const std::vector<int>& a, const std::vector<int>& b) {
    int count = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++count;
            ++i;
            ++j;
        }
    }
    return count;
}
