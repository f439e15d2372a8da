#pragma once

#include <iosfwd>
#include <string>
#include <utility>

// How a run routine ended. No library call ends the process: a failure
// travels up to main as this record, and main reports it and ends with
// status 1.
struct RunStatus {
    enum class Kind {
        Ok,
        // On standard output, where the program has always reported them:
        // "\nFile not found." and "\nHypergraph is disconnected.".
        FileNotFound,
        Disconnected,
        // One line on standard error: a reader's message as it stands...
        BadInput,
        // ...or any other failure, after "tolvane: ".
        Failed,
    };

    RunStatus() = default;
    RunStatus(Kind k, std::string m, std::string d = {})
        : kind(k), message(std::move(m)), detail(std::move(d)) {}

    Kind kind = Kind::Ok;
    std::string message;  // the line without its decoration; empty when ok
    std::string detail;   // FileNotFound: the line on standard error naming the file

    bool ok() const { return kind == Kind::Ok; }
    static RunStatus failed(std::string message) { return {Kind::Failed, std::move(message)}; }
};

// Prints a failed status as the program reports it, standard output flushed
// first so that a combined log keeps the order; prints nothing for ok.
// Returns the process status: 0 for ok, 1 for any failure.
int reportRunStatus(const RunStatus& status, std::ostream& out, std::ostream& err);
