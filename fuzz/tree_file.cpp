// A pseudo-tree file; what reads well is written back and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scratch_file.h"
#include "structure/pseudo_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("tree");
    static ScratchFile copy("tree-copy");
    PseudoTree tree;
    std::string error;
    if (!tree.readTreeFile(file.write(data, size), &error)) return 0;
    // A tree the reader accepted must survive its own writer unchanged.
    PseudoTree again;
    if (!tree.writeTreeFile(copy.path()) || !again.readTreeFile(copy.path(), &error) ||
        again.nodes.size() != tree.nodes.size() || again.depth != tree.depth)
        std::abort();
    return 0;
}
