// A UAI network (plain or gzip-compressed) read through the same entry the
// program uses, then preprocessing and the pseudo-tree build.

#include <cstddef>
#include <cstdint>
#include <sstream>

#include "driver/prepare.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "scratch_file.h"
#include "structure/builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("uai");
    Problem p(0);
    if (!load(p, kFormatNetworkWithEvidence, file.write(data, size), nullptr).ok()) return 0;
    preprocess(p);
    std::ostringstream out;
    prepareStructure(p, BuildOptions(), out);
    return 0;
}
