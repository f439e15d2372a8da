#include <exception>
#include <iostream>
#include <new>

#include "driver/params.h"
#include "experiments/shard.h"
#include "experiments/shard_merge.h"
#include "program/dispatch.h"

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = runShardMode(argc, argv, std::cout, std::cerr))
        return *status;
    Params& p = params();
    if (!parseCommandLine(argc, argv, p)) {
        std::cout
            << "Call with input file, (optional) evidence file, parameter file and output file"
            << std::endl;
        return 0;
    }
    parseParameterFile(argc, argv, p, std::cerr);
    if (const std::optional<std::string> problem = shardSettingsProblem(p)) {
        std::cerr << "tolvane: " << *problem << "\n";
        return 1;
    }
    try {
        return reportRunStatus(runRoutine(selectRunRoutine(p), p), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "tolvane: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tolvane: " << e.what() << "\n";
        return 1;
    }
}
