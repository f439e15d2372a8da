// A BIF network read by its reader, then preprocessing and the pseudo-tree
// build, as the program takes a network it has read.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/prepare.h"
#include "model/named_readers.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "structure/builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Problem p(0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!readBif(p, "fuzz.bif", text).ok()) return 0;
    preprocess(p);
    std::ostringstream out;
    prepareStructure(p, BuildOptions(), out);
    return 0;
}
