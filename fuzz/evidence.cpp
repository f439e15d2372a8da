// An evidence file against a fixed small network.

#include <cstddef>
#include <cstdint>

#include "model/loader.h"
#include "model/problem.h"
#include "scratch_file.h"

namespace {

// Three variables of domain sizes 2, 3 and 2; 2 has the parents 0 and 1.
const char kNetwork[] =
    "3\n2 3 2\n0\n0\n2 0 1\n/\n"
    "0 0.4 0.6\n1 0.2 0.3 0.5\n2 0.1 0.9 0.5 0.5 0.3 0.7 1 0 0 1 0.6 0.4\n"
    "/\n0 a\n1 b\n2 c\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile network("evidence-network");
    static ScratchFile evidence("evidence");
    static const std::string& networkPath = network.write(kNetwork);
    const std::string& evidencePath = evidence.write(data, size);
    Problem p(0);
    readNetworkWithEvidence(p, networkPath, &evidencePath);
    return 0;
}
