#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/load_status.h"

class Complaint;
class Problem;

// A discrete Bayesian network as the BIF, XMLBIF and Hugin readers find it in
// their files: variables with named states, and conditional tables that name
// their child, their parents and (for BIF rows) the parents' states. The
// readers only parse; buildNamedNetwork resolves the names, checks the
// network and assembles the tables, the same way for every format.
struct NamedNetwork {
    struct Variable {
        std::string name;
        std::vector<std::string> states;
        int line = 0;
    };

    // The order of a table's values.
    enum class Layout {
        ParentsThenChild,  // parents in order, then the child, fastest last
        ChildThenParents,  // the child slowest, then the parents, fastest last
    };

    // Values for one configuration of the parents, named by their states:
    // the table's rowStates from firstState on, one per parent, and its
    // rowValues from firstValue on (two lists for all rows, so that a table
    // of many rows costs few allocations).
    struct Row {
        int line = 0;
        size_t firstState = 0;
        size_t stateCount = 0;
        size_t firstValue = 0;
        size_t valueCount = 0;
    };

    struct Table {
        std::string child;
        std::vector<std::string> parents;
        int line = 0;
        // Either every value in one list (`hasValues`)...
        bool hasValues = false;
        Layout layout = Layout::ParentsThenChild;
        std::vector<double> values;
        // ...or rows by parent states, with a default for the rows not given
        // (each list one value per state of the child). Values given in a
        // list come first; rows then overwrite their configurations.
        std::vector<Row> rows;
        std::vector<std::string> rowStates;
        std::vector<double> rowValues;
        bool hasDefault = false;
        std::vector<double> defaultValues;
    };

    std::vector<Variable> variables;
    std::vector<Table> tables;
};

// Fills an empty problem from the network: the variables in declaration
// order (the input's numbering), with their names and state names in
// p.names, and one table per variable (function i for variable i, kind 0,
// scope its parents in the listed order, then the variable, which varies
// fastest). Every variable needs exactly one table; a name declared twice, a
// state listed twice, an unknown variable or state, a parent listed twice or
// as its own parent, a table of the wrong size, a missing or repeated row, a
// negative value and parents that form a cycle are errors, reported through
// complaint at the line where they were found.
LoadStatus buildNamedNetwork(NamedNetwork network, const Complaint& complaint, Problem& p);

// A variable on a directed cycle of the graph whose arcs are (parent, child)
// pairs over variables 0..n-1, or -1 when there is none.
int variableOnCycle(int n, const std::vector<std::pair<int, int>>& arcs);
