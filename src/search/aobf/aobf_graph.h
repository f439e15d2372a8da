#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class Problem;

constexpr uint32_t kNoNode = 0xffffffffu;

enum AobfNodeKind : int { kAndNode = 0, kOrNode = 1 };

// Bits of AobfNode::flags.
enum AobfFlag : uint8_t {
    kSolvedFlag = 1,
    kTerminalFlag = 2,  // AND node of a variable without pseudo-tree children
    kExpandedFlag = 4,
    kTipFlag = 8,
    kQueuedFlag = 16,
    kOrFlag = 32,  // the node kind: set for OR nodes
};

// Identifies a node of the search graph. An AND node X = x is keyed by its
// variable and the values of X's context list (x first), the content of its
// key string "x<var>=<val>..." in packed form: the variable as four bytes,
// then one value per context entry, each `valueBytes` wide. Within a search
// the context lists are fixed, so two packed keys are equal exactly when the
// key strings are, at a fraction of the size. An OR node is keyed by a number
// from the OR-key counter ("s<n>"), so OR keys never repeat. The context is a
// view: the graph copies it once, when it creates the node.
struct AobfNodeKey {
    uint32_t hash = 0;         // hashContext of the packed key (AND nodes)
    std::string_view context;  // AND nodes: the packed key
    int kind = kAndNode;
    int variable = -1;
    int value = -1;         // -1 for OR nodes
    uint32_t orNumber = 0;  // OR nodes: the counter value n of "s<n>"
};

// One node of the explicit search graph; nodes refer to each other by index
// into the graph. The graph holds every node until it is destroyed, so the
// record is kept to one cache line: child lists live in the graph's arena
// (sized once, at expansion), the first parent is inline and later parents
// go to the graph's link pool. Child counts follow from the model: an
// expanded OR node has one AND child per value (in value order) followed in
// the same block by the arc weight of each value; an expanded AND node has
// one OR child per pseudo-tree child of its variable, in tree order.
struct alignas(64) AobfNode {
    double h;
    double q;
    const char* key;     // AND nodes: the packed key in the arena; OR: null
    uint32_t* children;  // null until expanded
    uint32_t keySize;    // AND nodes: key length; OR nodes: the n of "s<n>"
    int32_t variable;
    int32_t value;         // -1 for OR nodes
    uint32_t bestChild;    // OR nodes: the marked AND child, kNoNode when none
    uint32_t parent;       // first parent, kNoNode for the root
    uint32_t moreParents;  // tail of the circular list of later parents, kNoNode when none
    int32_t pending;       // queued children counted when the node was queued
    uint8_t flags;

    bool isOr() const { return (flags & kOrFlag) != 0; }
    bool has(AobfFlag f) const { return (flags & f) != 0; }
    void set(AobfFlag f) { flags = static_cast<uint8_t>(flags | f); }
    void clear(AobfFlag f) { flags = static_cast<uint8_t>(flags & ~f); }
};
static_assert(sizeof(AobfNode) == 64, "search nodes exist by the million: keep them small");

// The explicit AND/OR search graph of one search. Nodes are stored in chunks
// (indices stay valid as the graph grows), key bytes and child blocks in a
// bump arena; the node index is an open-addressing table of (hash, node)
// whose probes compare the stored key bytes, so a key is stored once. Only
// AND nodes are indexed: OR keys are unique by construction. `memory` is the
// estimate 65 + 4 x (children + parents + 2 x weight entries) per node,
// counted when the node is created.
class AobfGraph {
  public:
    explicit AobfGraph(const Problem& problem);

    AobfGraph(const AobfGraph&) = delete;
    AobfGraph& operator=(const AobfGraph&) = delete;

    uint32_t root = kNoNode;
    double memory = 0;
    // The tips of the marked partial solution graph, in collection order.
    std::vector<uint32_t> nodeList;

    AobfNode& node(uint32_t i) { return chunks_[i >> kChunkShift][i & kChunkMask]; }
    const AobfNode& node(uint32_t i) const { return chunks_[i >> kChunkShift][i & kChunkMask]; }
    uint32_t size() const { return size_; }
    // Bytes the graph has taken from the allocator: node chunks, arena
    // blocks, the index and the link pool.
    double bytesHeld() const;

    // Looks the key up; when absent creates the node (a tip with h = q = 0).
    // A given parent is linked both ways, the child going to slot childSlot
    // of the parent's child block. Returns the node and whether it is new.
    std::pair<uint32_t, bool> getOrCreateNode(uint32_t parent, uint32_t childSlot,
                                              const AobfNodeKey& key);
    // Gives n its child block (children left unset); OR nodes also get room
    // for one weight per value, all -1.
    void allocateChildren(uint32_t n);

    // 0 until the node is expanded.
    uint32_t childCount(const AobfNode& n) const {
        if (n.children == nullptr) return 0;
        return n.isOr() ? valueCount_[n.variable] : treeChildCount_[n.variable];
    }
    // The arc weights of an expanded OR node, indexed by value; they follow
    // the child indices in the same block, 8-byte aligned.
    double* weights(const AobfNode& n) const {
        return reinterpret_cast<double*>(reinterpret_cast<char*>(n.children) +
                                         weightsOffset(valueCount_[n.variable]));
    }

    template <class F>
    void forEachParent(const AobfNode& n, F visit) const {
        if (n.parent == kNoNode) return;
        visit(n.parent);
        if (n.moreParents == kNoNode) return;
        const uint32_t tail = n.moreParents;
        uint32_t link = links_[tail].next;
        while (true) {
            visit(links_[link].node);
            if (link == tail) break;
            link = links_[link].next;
        }
    }

    // The packed key of an AND node.
    std::string_view packedKey(const AobfNode& n) const { return {n.key, n.keySize}; }

  private:
    static constexpr int kChunkShift = 14;
    static constexpr uint32_t kChunkMask = (1u << kChunkShift) - 1;

    struct Slot {
        uint32_t hash;
        uint32_t node;
    };
    struct Link {
        uint32_t node;
        uint32_t next;
    };

    static size_t weightsOffset(uint32_t count) {
        return (count * sizeof(uint32_t) + 7) & ~size_t{7};
    }
    uint32_t findSlot(const AobfNodeKey& key) const;
    void insertIndex(uint32_t hash, uint32_t n);
    void growIndex();
    uint32_t newNode();
    void addParent(AobfNode& child, uint32_t parent);
    void* allocate(size_t bytes, size_t align);

    std::vector<uint32_t> valueCount_;      // per variable: its domain size
    std::vector<uint32_t> treeChildCount_;  // per variable: its pseudo-tree children
    std::vector<std::unique_ptr<AobfNode[]>> chunks_;
    uint32_t size_ = 0;
    std::vector<Slot> index_;
    uint32_t indexed_ = 0;
    std::vector<Link> links_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* cursor_ = nullptr;
    size_t left_ = 0;
    size_t blockBytes_ = 0;
};
