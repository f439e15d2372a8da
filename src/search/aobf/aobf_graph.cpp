/*
 * Stores the explicit AND/OR search graph of one best-first search. getOrCreateNode is the entry
 * point: for AND nodes it probes the open-addressing index by hash and packed key, and on a hit
 * only links the parent; otherwise it takes a fresh id from the chunked node storage and copies
 * the key into the bump arena. Child slots of a parent are written by index, so the parent must
 * have had allocateChildren called first. Parents after the first are kept in a circular list in
 * links_.
 */
#include "search/aobf/aobf_graph.h"

#include <cstring>
#include <new>

#include "model/problem.h"

namespace {

// Arena blocks are 1 MiB; a larger request gets a block of exactly its own size.
constexpr size_t kBlockBytes = size_t{1} << 20;
// Must be a power of two: findSlot and insertIndex wrap with size - 1, and growIndex only doubles
// it.
constexpr uint32_t kInitialIndexSize = 1024;

}  // namespace

AobfGraph::AobfGraph(const Problem& problem) : index_(kInitialIndexSize, Slot{0, kNoNode}) {
    valueCount_.assign(problem.domainSizes.begin(), problem.domainSizes.end());
    treeChildCount_.resize(problem.numVars);
    for (int v = 0; v < problem.numVars; ++v)
        treeChildCount_[v] = static_cast<uint32_t>(problem.childrenOfVar(v).size());
}

void* AobfGraph::allocate(size_t bytes, size_t align) {
    // Bytes needed to reach the next multiple of align, e.g. a cursor ending in 13 with align 8
    // gives (8 - 5) % 8 = 3.
    size_t pad = (align - reinterpret_cast<uintptr_t>(cursor_) % align) % align;
    // When the request does not fit, the remainder of the current block is abandoned and a new
    // block is started.
    if (cursor_ == nullptr || pad + bytes > left_) {
        const size_t size = bytes > kBlockBytes ? bytes : kBlockBytes;
        blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
        blockBytes_ += size;
        cursor_ = blocks_.back().get();  // aligned for any fundamental type
        left_ = size;
        pad = 0;
    }
    char* out = cursor_ + pad;
    cursor_ = out + bytes;
    left_ -= pad + bytes;
    return out;
}

double AobfGraph::bytesHeld() const {
    return static_cast<double>(chunks_.size() * (kChunkMask + 1) * sizeof(AobfNode) + blockBytes_ +
                               index_.size() * sizeof(Slot) + links_.capacity() * sizeof(Link));
}

uint32_t AobfGraph::newNode() {
    // An id equal to kNoNode would be read as "no node", so creation stops there.
    if (size_ == kNoNode) throw std::bad_alloc();
    // A new chunk of 16384 nodes starts at each multiple of 16384, e.g. id 16384 opens chunk 1.
    if ((size_ & kChunkMask) == 0) chunks_.push_back(std::make_unique<AobfNode[]>(kChunkMask + 1));
    return size_++;
}

// Linear probing returns the matching slot or the first empty one, where the key would be
// inserted; the loop ends because growth keeps the table at most half full.
uint32_t AobfGraph::findSlot(const AobfNodeKey& key) const {
    const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
    for (uint32_t i = key.hash & mask;; i = (i + 1) & mask) {
        const Slot& s = index_[i];
        if (s.node == kNoNode) return i;
        if (s.hash != key.hash) continue;
        const AobfNode& n = node(s.node);
        if (n.keySize == key.context.size() &&
            std::memcmp(n.key, key.context.data(), n.keySize) == 0)
            return i;
    }
}

void AobfGraph::insertIndex(uint32_t hash, uint32_t n) {
    const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
    uint32_t i = hash & mask;
    while (index_[i].node != kNoNode) i = (i + 1) & mask;
    index_[i] = Slot{hash, n};
}

void AobfGraph::growIndex() {
    // old is built at twice the size and swapped in, so it ends up holding the previous entries,
    // which are reinserted by their stored hash.
    std::vector<Slot> old(index_.size() * 2, Slot{0, kNoNode});
    old.swap(index_);
    for (const Slot& s : old)
        if (s.node != kNoNode) insertIndex(s.hash, s.node);
}

void AobfGraph::addParent(AobfNode& child, uint32_t parent) {
    if (child.parent == kNoNode) {
        child.parent = parent;
        return;
    }
    // The list is circular and moreParents names its tail; e.g. adding B then C gives link 0 = {B,
    // 1}, link 1 = {C, 0}, tail 1, and forEachParent visits B, then C.
    const uint32_t link = static_cast<uint32_t>(links_.size());
    if (child.moreParents == kNoNode) {
        links_.push_back(Link{parent, link});
    } else {
        Link& tail = links_[child.moreParents];
        links_.push_back(Link{parent, tail.next});
        // Indexed again rather than through tail, since push_back may have reallocated links_.
        links_[child.moreParents].next = link;
    }
    child.moreParents = link;
}

std::pair<uint32_t, bool> AobfGraph::getOrCreateNode(uint32_t parent, uint32_t childSlot,
                                                     const AobfNodeKey& key) {
    // OR keys never repeat, so OR nodes skip the lookup and are always created.
    const bool indexed = key.kind == kAndNode;
    uint32_t slot = 0;
    if (indexed) {
        slot = findSlot(key);
        const uint32_t found = index_[slot].node;
        if (found != kNoNode) {
            if (parent != kNoNode) {
                node(parent).children[childSlot] = found;
                addParent(node(found), parent);
            }
            return {found, false};
        }
    }
    const uint32_t id = newNode();
    AobfNode& n = node(id);
    n.h = 0;
    n.q = 0;
    n.children = nullptr;
    n.variable = key.variable;
    n.value = key.value;
    n.bestChild = kNoNode;
    n.parent = kNoNode;
    n.moreParents = kNoNode;
    n.pending = 0;
    n.flags = kTipFlag;
    if (indexed) {
        char* bytes = static_cast<char*>(allocate(key.context.size(), 1));
        std::memcpy(bytes, key.context.data(), key.context.size());
        n.key = bytes;
        n.keySize = static_cast<uint32_t>(key.context.size());
    } else {
        n.key = nullptr;
        n.keySize = key.orNumber;
        n.set(kOrFlag);
    }
    int parents = 0;
    if (parent != kNoNode) {
        node(parent).children[childSlot] = id;
        n.parent = parent;
        parents = 1;
    }
    if (indexed) {
        // The slot from findSlot is still empty, since nothing was inserted since the probe.
        index_[slot] = Slot{key.hash, id};
        // Grows once more than half full: with 1024 slots, the 513th AND node doubles the table to
        // 2048.
        if (++indexed_ * 2 > index_.size()) growIndex();
    }
    memory += 65 + 4 * parents;
    return {id, true};
}

void AobfGraph::allocateChildren(uint32_t n) {
    AobfNode& nd = node(n);
    if (nd.isOr()) {
        const uint32_t d = valueCount_[nd.variable];
        // Child indices padded to 8 bytes, then one double per value; e.g. d = 3 takes 16 + 24 =
        // 40 bytes.
        char* block = static_cast<char*>(allocate(weightsOffset(d) + d * sizeof(double), 8));
        nd.children = reinterpret_cast<uint32_t*>(block);
        double* w = reinterpret_cast<double*>(block + weightsOffset(d));
        for (uint32_t i = 0; i < d; ++i) {
            nd.children[i] = kNoNode;
            w[i] = -1;
        }
    } else {
        const uint32_t c = treeChildCount_[nd.variable];
        // A terminal AND node still gets a (zero-length) block: it marks expansion.
        nd.children = static_cast<uint32_t*>(allocate(c * sizeof(uint32_t), 4));
        for (uint32_t i = 0; i < c; ++i) nd.children[i] = kNoNode;
    }
}
