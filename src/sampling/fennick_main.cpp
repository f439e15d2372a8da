/*
 * Command-line entry point of fennick. It answers --version and --help, needs three file arguments
 * and hands them to runFennick. Any failure prints one line on standard error and exits with
 * status 1.
 */
#include <iostream>
#include <new>
#include <string>

#include "base/process_heap.h"
#include "base/version.h"
#include "sampling/fennick.h"

int main(int argc, char* argv[]) {
    // Called before any other work of the program.
    prepareProcessHeap();
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "fennick " << programVersion() << "\n";
        return 0;
    }
    const char* const usage = "usage: fennick <problem file> <evidence file> <output file>";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage << "\n"
                  << "       fennick --help | --version\n"
                  << "\n"
                  << "Reads a UAI network (or a DIMACS clause file) and its evidence (a count,\n"
                  << "then variable value pairs; either file may be gzip-compressed), removes\n"
                  << "what the evidence makes irrelevant and writes one line to the output file:\n"
                  << "variables,average domain size,evidence,induced width\n";
        return 0;
    }
    // Arguments beyond the third are ignored.
    if (argc < 4) {
        std::cerr << usage << std::endl;
        return 1;
    }
    std::string error;
    // Running out of memory in any reader or ordering step becomes a one-line message and status
    // 1; other exceptions are not caught here.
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
