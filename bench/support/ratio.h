#pragma once

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace bench {

// A goal compares our job with a reference job measured in the same run:
// RATIO <name> <ours/reference> goal <op> <limit>.
struct Goal
{
    std::string name;
    std::string ours; // benchmark name of our job
    std::string reference; // benchmark name of the reference job
    std::string op; // "<=" or ">="
    double limit;
    bool useRate = false; // compare bytes per second instead of time per iteration
};

// Runs every registered benchmark, prints their figures, then one RATIO line per goal. A job
// measured several times (registered more than once under one name) counts with its best run.
// Returns 0 when every goal is met, 1 otherwise.
int runWithGoals(int argc, char **argv, const std::vector<Goal> &goals);

// The process's peak resident memory so far, in MiB.
double peakMiB();

} // namespace bench
