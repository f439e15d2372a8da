#include "driver/help.h"

#include <cstring>
#include <ostream>

#include "base/format.h"
#include "driver/algorithm_codes.h"

void writeHelp(std::ostream& out) {
    out << "usage: tolvane <input file> [<evidence file>] <parameter file> <output file>\n"
           "       tolvane --split <input file> [<evidence file>] <parameter file> <folder>\n"
           "       tolvane --solve-subproblem <folder> <number>\n"
           "       tolvane --combine <folder> [<solution-value file>]\n"
           "       tolvane --settings <parameter file>\n"
           "       tolvane --help | --version\n"
           "\n"
           "Parameter file, one \"key = value\" per line (# starts a comment):\n"
           "  a              algorithm code (below)\n"
           "  ib, cb         comma lists of i-bounds and cache bounds; one solve each\n"
           "  cs             caching schemes: classic, adaptive\n"
           "  h              pseudo tree: minfill, hypergraph, default, superlink, none, file\n"
           "  ft             pseudo-tree file (with h = file)\n"
           "  l              time limit in CPU seconds, compile included; 0 = none\n"
           "  v              yes: a progress line every CPU second\n"
           "  ubl, ubg       OR-node bounds: none, mb, gls; global bound: none, gls\n"
           "  memory         MB for the best-first graph and the depth-first caches\n"
           "  mbmemory       MB for the mini-bucket tables; picks the i-bound\n"
           "  tighten        cost shifting: none, mm, jglp (rounds: its rounds)\n"
           "  determinism    yes: propagate the zeros of the tables first\n"
           "  prune          yes: remove values another value of the variable dominates\n"
           "  dee            yes: the same on costs made soft arc consistent\n"
           "  orderings      min-fill orders tried; the narrowest is kept\n"
           "  ibtime         yes: small i-bounds first, raised while the search needs it\n"
           "  consistency    depth-first bound kept up in search: none, nc, ac, dac\n"
           "  assignment     file for the assignment behind the value\n"
           "  assignmentlayout  uai (numbers) or names: the assignment file's layout\n"
           "  names          yes: the assignment by name after each result block\n"
           "  json           file for one JSON object per solve (JSON Lines)\n"
           "  anytime        yes: a line per better depth-first solution\n"
           "  gls            yes: a guided local search beside the depth-first search\n"
           "  fs             summary file stem\n"
           "  split          subproblems --split makes at most (default 1)\n"
           "  g n m k p c e sg s, shard   experiments (no input file)\n"
           "\n"
           "Algorithm codes:\n";
    // From the table the dispatch reads, so that the list cannot drift.
    const AlgorithmCodes codes = algorithmCodes();
    for (const AlgorithmCode* row = codes.begin(); row != codes.end(); ++row) {
        const AlgorithmCode* pair = row + 1;
        if (pair != codes.end() && std::strcmp(row->description, pair->description) == 0) {
            out << formatText("  %-14s %s, static / dynamic heuristic\n",
                              formatText("%d / %d", row->code, pair->code).c_str(),
                              row->description);
            row = pair;
        } else {
            out << formatText("  %-14d %s\n", row->code, row->description);
        }
    }
}
