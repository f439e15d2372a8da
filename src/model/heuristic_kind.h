#pragma once

// Heuristics of the searches: the static mini-bucket heuristic compiled once
// per run, and the dynamic one recomputed for the subproblem below every node.
// The model's heuristic slots take it, so it lives with the model.
enum class HeuristicKind : int { Static = 0, Dynamic = 1 };
