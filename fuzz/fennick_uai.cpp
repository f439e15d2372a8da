// A UAI network as fennick reads it, then pruning, ordering and statistics.

#include <cstddef>
#include <cstdint>

#include "fennick_common.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file("fennick-uai");
    const std::string& path = file.write(data, size);
    GM model;
    if (!model.readUAI08(path.c_str())) return 0;
    Evidence none;
    orderAndReport(model, none);
    return 0;
}
