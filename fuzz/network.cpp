// A network-with-evidence file, then the preparation every search does with
// it: preprocessing, min-fill order, pseudo tree and buckets.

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
    static ScratchFile file("network");
    Problem p(0);
    if (!readNetworkWithEvidence(p, file.write(data, size), nullptr).ok()) return 0;
    preprocess(p);
    std::ostringstream out;
    prepareStructure(p, BuildOptions(), out);
    return 0;
}
