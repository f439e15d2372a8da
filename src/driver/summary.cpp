/*
 * Formats the summary text of one model's solves for the from-file run routines. startRow seeds a
 * ResultRow with the code, the i-bound and the model's width and height, and the caller fills in
 * the rest. writeSummary then prints the averages, a fixed instance count of 1, the layout's
 * algorithm line, the column heads and one tab-separated line per row.
 */
#include "driver/summary.h"

#include <fstream>
#include <ostream>

#include "base/format.h"
#include "model/problem.h"

std::string summaryInputName(const std::string& inputFile) {
    const size_t slash = inputFile.find_last_of('/');
    // Keeps what follows the last slash: "nets/a/b.uai" gives "b.uai", a name without a slash is
    // returned whole, and one ending in a slash gives an empty name.
    return slash == std::string::npos ? inputFile : inputFile.substr(slash + 1);
}

double summaryCost(const ResultRow& row) { return row.solved ? row.cost : 0.0; }

ResultRow startRow(const Problem& p, int code, int iBound) {
    ResultRow row;
    row.code = code;
    row.iBound = iBound;
    row.width = p.inducedWidth > 0 ? p.inducedWidth : 0;
    row.height = p.pseudoTreeDepth > 0 ? p.pseudoTreeDepth : 0;
    return row;
}

void writeSummary(std::ostream& out, const SummaryLayout& layout, int width, int height,
                  const std::vector<ResultRow>& rows) {
    if (layout.realAverages) {
        // With realAverages the single model's integer width prints as a real, so 7 shows as "
        // 7.00".
        out << formatText("\nAverage induced width: %5.2f", static_cast<double>(width));
        out << formatText("\nAverage pseudo-tree height: %5.2f", static_cast<double>(height));
    } else {
        out << formatText("\nAverage induced width: %d", width);
        out << formatText("\nAverage pseudo-tree height: %d", height);
    }
    out << formatText("\nNumber of instances: %d", 1);
    out << layout.algorithmLine;
    out << (layout.cacheBoundColumn ? "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
                                    : "\na,\tib,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved");
    for (const ResultRow& r : rows) {
        out << formatText("\n%d,\t%d,", r.code, r.iBound);
        if (layout.cacheBoundColumn) out << formatText("\t%d,", r.cacheBound);
        out << formatText("\t%d,\t%d,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d", r.width, r.height, r.wall,
                          r.time, r.nodes, summaryCost(r), r.solved ? 1 : 0);
        if (r.outOfMemory) out << ",\tout of memory";
    }
    if (layout.finalLineEnd) out << "\n";
}

void writeSummaryFile(const std::string& name, const SummaryLayout& layout, const Problem& p,
                      const std::vector<ResultRow>& rows) {
    std::ofstream file(name, std::ios::binary);
    if (!file) return;
    // Only the width and height of this row are used; its code and i-bound are placeholders.
    const ResultRow model = startRow(p, 0, 0);
    writeSummary(file, layout, model.width, model.height, rows);
}
