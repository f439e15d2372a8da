#include <iostream>
#include <new>
#include <string>

#include "base/process_heap.h"
#include "base/version.h"
#include "sampling/fennick.h"

int main(int argc, char* argv[]) {
    prepareProcessHeap();
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "fennick " << programVersion() << "\n";
        return 0;
    }
    if (argc < 4) {
        std::cerr << "usage: fennick <problem file> <evidence file> <output file>" << std::endl;
        return 1;
    }
    std::string error;
    try {
        if (!runFennick(argv[1], argv[2], argv[3], error)) {
            std::cerr << "fennick: " << error << std::endl;
            return 1;
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "fennick: out of memory" << std::endl;
        return 1;
    }
    return 0;
}
