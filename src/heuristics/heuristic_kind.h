#pragma once

// Heuristics of the searches: the static mini-bucket heuristic compiled once
// per run, and the dynamic one recomputed for the subproblem below every node.
enum HeuristicKind : int { kHeuristicStatic = 0, kHeuristicDynamic = 1 };
