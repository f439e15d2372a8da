// A parameter file.

#include "driver/params.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Params p;
    // Only crashes or sanitizer reports matter; whatever the parser leaves in p or returns is
    // dropped.
    parseParameters(in, p);
    return 0;
}
