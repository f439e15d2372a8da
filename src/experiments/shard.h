#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "driver/params.h"
#include "experiments/experiment_rows.h"

// Share K of N of an experiment: the instances whose place in the series
// (counted from 0) is K modulo N.
// Every shard still draws every instance in order, so that the random
// numbers, and with them the instances, are those of the single process.
struct Shard {
    int index = 0;  // K, 0 <= K < N
    int count = 1;  // N >= 1

    bool solves(int instance) const { return instance % count == index; }
};

// Reads "K/N" in decimal digits, 0 <= K < N; nullopt when text is anything else.
std::optional<Shard> parseShard(const std::string& text);

// The shard the settings select, nullopt for a whole experiment. The settings
// must have passed shardSettingsProblem.
std::optional<Shard> selectedShard(const Params& p);

// The experiment that the settings run, nullopt when they run none (an input
// file is given, or the code selects no experiment).
std::optional<ExperimentKind> experimentKindOf(const Params& p);

// The experiment that code runs without an input file, nullopt for none.
std::optional<ExperimentKind> experimentKindOfCode(int code);

// Why the shard setting cannot be used, nullopt when it can (or is not set).
std::optional<std::string> shardSettingsProblem(const Params& p);

// The file a shard writes its rows to, in the working directory: the name of
// the experiment's summary file with the shard in it.
std::string shardRowFileName(ExperimentKind kind, const Params& p, const Shard& shard);

// The line a shard prints on standard output after each instance it solved,
// so that following its log shows how far it is; number is that of the
// instance's "Instance:" line (1-based), total the series' length.
void reportShardProgress(std::ostream& out, const Shard& shard, int number, int total);

// The 0-based place in the series of the instance that rows of kind number
// as instance: the best-first experiment numbers its instances from 1.
int seriesPosition(ExperimentKind kind, int instance);
