/*
 * Prints the usage text: fixed usage lines, then the parameter keys and the algorithm codes, each
 * taken from its own table.
 */
#include "driver/help.h"

#include <cstring>
#include <ostream>

#include "base/format.h"
#include "driver/algorithm_codes.h"
#include "driver/keys.h"

void writeHelp(std::ostream& out) {
    out << "usage: tolvane <input file> [<evidence file>] <parameter file> <output file>\n"
           "       tolvane --split <input file> [<evidence file>] <parameter file> <folder>\n"
           "       tolvane --solve-subproblem <folder> <number> [--budget <CPU seconds>]\n"
           "       tolvane --split-subproblem <folder> <number> <count>\n"
           "       tolvane --combine <folder> [<solution-value file>]\n"
           "       tolvane --settings <parameter file>\n"
           "       tolvane --help | --version\n"
           "\n"
           "Parameter file, one \"key = value\" per line (# starts a comment):\n";
    // The keys from their table, the codes from theirs, so that neither
    // list can drift.
    for (const KeyRow& row : keyRows())
        if (row.helpLabel != nullptr) out << formatText("  %-14s %s\n", row.helpLabel, row.help);
    out << "\n"
           "Algorithm codes:\n";
    const AlgorithmCodes codes = algorithmCodes();
    // Two adjacent rows with equal descriptions print as one line. For example, rows 3 and 4 would
    // give "3 / 4" and the description followed by ", static / dynamic heuristic".
    for (const AlgorithmCode* row = codes.begin(); row != codes.end(); ++row) {
        const AlgorithmCode* pair = row + 1;
        if (pair != codes.end() && std::strcmp(row->description, pair->description) == 0) {
            out << formatText("  %-14s %s, static / dynamic heuristic\n",
                              formatText("%d / %d", row->code, pair->code).c_str(),
                              row->description);
            // Moving to pair here, plus the loop's ++row, steps past both rows of the pair.
            row = pair;
        } else {
            // A row prints alone unless the very next row has the same description; matching rows
            // that are not adjacent each print alone.
            out << formatText("  %-14d %s\n", row->code, row->description);
        }
    }
}
