#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/program_run.h"

// The private one-node Slurm cluster of scripts/slurm-cluster, for the tests
// of the scripts that submit jobs; stopped whatever way the test ends.
class PrivateCluster {
  public:
    // dir must not be shared with another cluster; the munge socket inside
    // it must be reachable by every user, so the working directory is
    // opened to them.
    PrivateCluster(std::string scripts, std::string dir)
        : scripts_(std::move(scripts)), dir_(std::move(dir)) {
        namespace fs = std::filesystem;
        fs::permissions(fs::current_path(), fs::perms::others_exec | fs::perms::group_exec,
                        fs::perm_options::add);
    }
    ~PrivateCluster() {
        if (started_) runShell(shellWord(scripts_ + "/slurm-cluster") + " stop " + shellWord(dir_));
    }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    // 0 ready, 77 packages not installable, else a failure. Once ready, the
    // Slurm commands of this process and its children use the cluster.
    int start() {
        started_ = true;
        const int status =
            runShell(shellWord(scripts_ + "/slurm-cluster") + " start " + shellWord(dir_)).status;
        if (status == 0) setenv("SLURM_CONF", (dir_ + "/slurm.conf").c_str(), 1);
        return status;
    }

    // Waits until the job (empty: every job) has left the queue, at most
    // five minutes, so that a stuck queue fails the test and the cluster is
    // still stopped. False when it has not.
    static bool waitUntilDone(const std::string& job = "") {
        const std::string query = "squeue -h -o %i" + (job.empty() ? "" : " -j " + job);
        for (int i = 0; i < 1200; ++i) {
            if (runShell(query).out.empty()) return true;
            runShell("sleep 0.25");
        }
        return false;
    }

    // The state scontrol reports for the job ("COMPLETED", "CANCELLED", ...).
    static std::string state(const std::string& job) {
        const std::string text = runShell("scontrol show job " + job).out;
        const std::size_t at = text.find("JobState=");
        if (at == std::string::npos) return "";
        const std::size_t from = at + 9;
        return text.substr(from, text.find_first_of(" \n", from) - from);
    }

  private:
    std::string scripts_;
    std::string dir_;
    bool started_ = false;
};
