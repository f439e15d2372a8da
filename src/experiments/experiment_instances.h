#pragma once

#include <string>

#include "driver/params.h"
#include "experiments/experiment_rows.h"

class Problem;

// Bounds the experiments accept: their averages are kept per bound value.
constexpr int kExperimentBoundLimit = 39;

// Why the settings cannot run the experiment of this kind, before any
// instance is drawn; empty when they can.
std::string experimentSettingsError(ExperimentKind kind, const Params& p);

// Fills the empty problem with the next instance of the series that the
// generator settings describe. Random and grid networks get random
// conditional tables; the branch-and-bound experiments draw evidence for
// random networks, and grid networks always get it; coding networks take
// the channel noise first. Everything but the best-first random network is
// then preprocessed. False, with the reason in *error, when the generator
// refuses the settings.
bool generateExperimentInstance(Problem& problem, ExperimentKind kind, const Params& p,
                                std::string* error);
