#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "driver/algorithm_codes.h"

struct Params;

// The one table of the parameter keys: how a line's key finds its row, how
// the value is parsed into Params and its range, which routines read the
// key, its --help line, its Python keyword argument and its setting in
// examples/best.params. The parser (params.h), --help (help.h), the
// ignored-key warnings (ignored_keys.h) and the Python module read it.

// A line of a parameter file split into its key and value.
struct KeyValue {
    std::string key;
    std::string value;
};

// What a key's value is, for a caller that writes one (the Python module).
enum class KeyKind { None, Integer, IntegerList, Real, Word, WordList, Switch, Text };

enum class KeyMatch { Exact, Prefix };

struct KeyRow {
    // The short name the rules, the readers and the warnings know the key by
    // ("ib", "ubl").
    const char* name;
    // The row takes a key that equals (Exact) or begins with (Prefix) head
    // and, if `contains` is set, also holds that text somewhere. The rows
    // are tried exact ones first, then prefix ones with a text, then the
    // rest, each group in table order; the first that takes the key is the
    // only one used.
    KeyMatch match;
    const char* head;
    const char* contains;
    // Sets the value into Params; what the key expects when the value does
    // not fit it, else empty. Null: the key is swallowed.
    std::string (*apply)(const KeyRow& row, const KeyValue& line, Params& p);
    KeyKind kind;
    int low;  // the range of a number's value (of each item of a list)
    int high;
    // The words of a word key, in the order a complaint lists them.
    std::vector<std::string> (*words)();
    unsigned readers;   // the routines that read the key (routineBit)
    unsigned expected;  // the routines that take it without a word though unread
    // The --help line: its label (null: another row's line covers the key)
    // and its text.
    const char* helpLabel;
    const char* help;
    // The Python keyword argument that sets the key; null: none.
    const char* python;
    // Its value in examples/best.params; null: the key is not set there.
    const char* best;
};

constexpr unsigned routineBit(RunRoutine routine) { return 1u << static_cast<unsigned>(routine); }

// Every row, in table order (the order of --help).
struct KeyRows {
    const KeyRow* first;
    std::size_t count;
    const KeyRow* begin() const { return first; }
    const KeyRow* end() const { return first + count; }
};
KeyRows keyRows();

// The row of the key as written on a line; null when no row takes it.
const KeyRow* findKeyRow(const std::string& key);

// The row of a short name; null when there is none.
const KeyRow* keyRowNamed(const char* name);

// Whether a run of code row by routine reads the parameter key of short
// name `name`, whatever its value.
bool readsKey(const AlgorithmCode& row, RunRoutine routine, const char* name);

// Whether a routine takes the key without a word though it does not read
// it: settings that files for it carry for other codes.
bool expectsKey(RunRoutine routine, const char* name);

// Whether some routine reads the key; keys that choose the routine ("a",
// "f") and keys no routine is known for are not.
bool isRoutineKey(const char* name);

// The settings of examples/best.params: the default Params with every
// row's best value applied.
Params bestParams();

// Every setting of a run from a file as "key", "value" pairs in the
// parameter file's words, defaults included: lists comma-joined, switches
// "yes" or "no", a file that is not set "".
std::vector<std::pair<std::string, std::string>> settingsInEffect(const Params& p);

// The bound-source rows set one key or both: the rule of the "ubl" and
// "ubg" rows.
bool setsBothBounds(const KeyRow& row);
