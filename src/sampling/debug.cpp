/*
 * The static instance's constructor prints a start-up banner; vErrorReport writes a fatal-error
 * line to standard output and exits with status 1.
 */
#include "sampling/debug.h"

#include <cstdlib>
#include <iostream>

Debug Debug::xDebugger;

Debug::Debug() { std::cout << "c Debugging is ON." << std::endl; }

Debug::~Debug() {}

void Debug::vErrorReport(const char* message) {
    std::cout << "Fatal error: ";
    if (message != nullptr) {
        std::cout << message;
    }
    std::cout << std::endl;
    std::exit(1);
}
