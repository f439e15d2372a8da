/*
 * Loads a problem and its evidence, removes the parts the evidence makes irrelevant, orders the
 * variables and writes one statistics line. runFennick drives the steps in order: loadProblem
 * tries the clause reader, then the UAI reader, then the named-network readers, and then parses
 * the evidence text against the loaded model. The pruned model then picks the ordering heuristic
 * by its variable count. The statistics are computed from the pruned model, its evidence count and
 * the clusters of the chosen ordering.
 */
#include "sampling/fennick.h"

#include <algorithm>
#include <climits>
#include <fstream>

#include "sampling/token_reader.h"

OrderingKind orderingFor(int numVars) {
    return numVars > 999 ? OrderingKind::MinDegree : OrderingKind::MinFill;
}

bool readEvidence(const std::string& text, GM& model, Evidence& evidence, std::string& error) {
    TokenReader in(text);
    std::string_view token;
    // The evidence is reset first, so an empty or failed read never keeps pairs from an earlier
    // call. Values that pairs set in model before a later failure stay set.
    evidence = Evidence();
    if (!in.next(token)) {
        // An empty or all-blank text gives count 0 and no variables.
        return true;
    }
    // A negative count such as "-3" passes this check, and the loop below then reads no pairs.
    if (!parseInteger(token, evidence.count) || evidence.count < INT_MIN ||
        evidence.count > INT_MAX) {
        in.expected("the number of evidence pairs", token);
        error = in.error();
        return false;
    }
    const long long numVars = (long long)model.variables.size();
    // Only count pairs are read; tokens after the last pair are not looked at.
    for (long long i = 0; i < evidence.count; ++i) {
        long long var = 0;
        long long value = 0;
        // Any integer is accepted here so that an out-of-range variable is reported below with the
        // model's size rather than with nextInt's range.
        if (!in.nextInt("an evidence variable", LLONG_MIN, LLONG_MAX, var)) {
            error = in.error() + " (after " + std::to_string(i) + " of " +
                    std::to_string(evidence.count) + " pairs)";
            return false;
        }
        if (var < 0 || var >= numVars) {
            in.fail("evidence variable " + std::to_string(var) + " is not in the model (" +
                    std::to_string(numVars) + " variables)");
            error = in.error();
            return false;
        }
        const long long domainSize = (long long)model.variables[var].domain.size();
        // For a domain of size 3 the accepted values are 0 to 2.
        if (!in.nextInt("an evidence value", 0, domainSize - 1, value)) {
            error = in.error() + " (variable " + std::to_string(var) + " has " +
                    std::to_string(domainSize) + " values)";
            return false;
        }
        // Either value would answer another question than the file asks;
        // the same value twice says nothing new.
        const int given = model.variables[var].value;
        if (given != INVALID_VALUE && given != value) {
            in.fail("variable " + std::to_string(var) + " is given value " + std::to_string(given) +
                    " and value " + std::to_string(value));
            error = in.error();
            return false;
        }
        // A repeated identical pair passes the check above and lists the variable in
        // evidence.variables a second time.
        model.variables[var].value = (int)value;
        evidence.variables.push_back((int)var);
    }
    return true;
}

uint32_t inducedWidth(const ClusterList& clusters) {
    size_t largest = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        largest = std::max(largest, clusters[i].size());
    }
    // Example: clusters of sizes 2, 4 and 3 give 4 - 1 = 3.
    return (uint32_t)largest - 1u;
}

std::string statisticsLine(const GM& model, long long evidenceCount, const ClusterList& clusters) {
    const long long numVars = (long long)model.variables.size();
    long long values = 0;
    for (const GmVariable& var : model.variables) {
        values += (long long)var.domain.size();
    }
    // Example: domains of sizes 2, 2 and 3 give 7 / 3 = 2.
    const long long average = numVars > 0 ? values / numVars : 0;
    return std::to_string(numVars) + "," + std::to_string(average) + "," +
           std::to_string(evidenceCount) + "," + std::to_string(inducedWidth(clusters)) + "\n";
}

namespace {

bool loadProblem(const char* problemFile, const char* evidenceFile, GM& model, Evidence& evidence,
                 std::string& error) {
    std::string why;
    if (model.readCNF(problemFile, &why)) {
        // For a clause file the evidence column holds the clause count, and the evidence file is
        // not read.
        evidence.count = (long long)model.clauses.size();
        return true;
    }
    // A non-empty reason means the file had the clause header but is broken, so the other readers
    // are not tried.
    if (!why.empty()) {
        error = std::string(problemFile) + ": " + why;
        return false;
    }
    // UAI first, so that its files are read no more often than before.
    if (!model.readUAI08(problemFile, &why)) {
        std::string named;
        // The named-network reader is tried only after the UAI reader has failed.
        if (!model.readNamedNetwork(problemFile, &named)) {
            // The model readers' line names the file.
            error = named.empty() ? std::string(problemFile) + ": " + why : named;
            return false;
        }
    }
    // No evidence file means no evidence; one that opens but cannot be read
    // (a compressed stream cut short) must not pass for none.
    std::string text;
    if (!readWholeFile(evidenceFile, text)) {
        if (!std::ifstream(evidenceFile)) return true;
        error = std::string(evidenceFile) + ": cannot read the file";
        return false;
    }
    // The pairs are checked against the model just loaded, so the model must be read before the
    // evidence.
    if (!readEvidence(text, model, evidence, why)) {
        error = std::string(evidenceFile) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

bool runFennick(const char* problemFile, const char* evidenceFile, const char* outputFile,
                std::string& error) {
    GM model;
    Evidence evidence;
    if (!loadProblem(problemFile, evidenceFile, model, evidence, error)) {
        return false;
    }
    // Evidence variables were already checked against the model, and on success they are
    // renumbered to the pruned model. For clause files and Markov networks the model is left as it
    // is.
    model.removeIrrelevantNetwork(evidence.variables);

    std::vector<int> order;
    ClusterList clusters;
    double logTableSize = 0.0;
    // The pruned variable count chooses the heuristic, not the count in the file.
    if (orderingFor((int)model.variables.size()) == OrderingKind::MinDegree) {
        model.getMinDegreeOrdering(order, clusters, logTableSize);
    } else {
        model.getMinFillOrdering(order, clusters, logTableSize);
    }

    // The output file is opened only after loading succeeded, so a bad input leaves an existing
    // output file untouched.
    std::ofstream out(outputFile, std::ios::trunc);
    if (!out) {
        error = std::string(outputFile) + ": cannot open the file for writing";
        return false;
    }
    out << statisticsLine(model, evidence.count, clusters);
    // The flush makes a failed write visible here rather than only when the stream closes.
    out.flush();
    if (!out) {
        error = std::string(outputFile) + ": cannot write the statistics";
        return false;
    }
    return true;
}
