/*
 * Takes the file names from the command line, applies the parameter file to the process-wide
 * settings, then runs the routine those settings select.
 */
#include <iostream>

#include "driver/dispatch.h"
#include "driver/params.h"

int main(int argc, char* argv[]) {
    Params& p = params();
    if (!parseCommandLine(argc, argv, p)) {
        std::cout
            << "Call with input file, (optional) evidence file, parameter file and output file"
            << std::endl;
        return 0;
    }
    parseParameterFile(argc, argv, p, std::cerr);
    runRoutine(selectRunRoutine(p), p);
    return 0;
}
