// A clause file as fennick reads it, then ordering and statistics.

#include <cstddef>
#include <cstdint>

#include "fennick_common.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("fennick-cnf");
    const std::string& path = file.write(data, size);
    GM model;
    std::string error;
    if (!model.readCNF(path.c_str(), &error)) return 0;
    Evidence evidence;
    evidence.count = static_cast<long long>(model.clauses.size());
    orderAndReport(model, evidence);
    return 0;
}
