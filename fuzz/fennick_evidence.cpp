// A fennick evidence file against a fixed small Bayesian network, then
// pruning, ordering and statistics.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fennick_common.h"
#include "scratch_file.h"

namespace {

// A chain 0 -> 1 -> 2 and 3 -> 2; domain sizes 2, 3, 2, 2.
const char kNetwork[] =
    "BAYES\n4\n2 3 2 2\n4\n1 0\n2 0 1\n3 1 3 2\n1 3\n"
    "2 0.4 0.6\n6 0.2 0.3 0.5 0.1 0.1 0.8\n"
    "12 0.1 0.9 0.5 0.5 0.3 0.7 1 0 0 1 0.6 0.4\n2 0.5 0.5\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("fennick-network");
    static const std::string& path = file.write(kNetwork);
    static GM network;
    static const bool read = network.readUAI08(path.c_str());
    if (!read) std::abort();
    GM model = network;
    Evidence evidence;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!readEvidence(text, model, evidence, error)) return 0;
    orderAndReport(model, evidence);
    return 0;
}
