/*
 * Turns a RunStatus into the program's output and its process status. File and connectivity
 * failures go to standard output, with an optional detail line on standard error; input errors and
 * other failures go to standard error.
 */
#include "driver/run_status.h"

#include <ostream>

int reportRunStatus(const RunStatus& status, std::ostream& out, std::ostream& err) {
    out.flush();
    switch (status.kind) {
        case RunStatus::Kind::Ok:
            return 0;
        case RunStatus::Kind::FileNotFound:
        case RunStatus::Kind::Disconnected:
            out << "\n" << status.message << std::flush;
            if (!status.detail.empty()) err << status.detail << std::endl;
            break;
        case RunStatus::Kind::BadInput:
            err << status.message << std::endl;
            break;
        case RunStatus::Kind::Failed:
            err << "tolvane: " << status.message << "\n" << std::flush;
            break;
    }
    return 1;
}
