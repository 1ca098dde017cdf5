#pragma once

#include <benchmark/benchmark.h>
#include <functional>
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

// A job registered by registerInTurns: its benchmark name, its body and its settings
// (iterations, unit, …), which make the name that the goals give.
struct Job
{
    std::string name;
    void (*function)(benchmark::State &);
    std::function<void(benchmark::internal::Benchmark *)> settings;
};

// Registers every job `rounds` times, the jobs in turn, so that a slow spell of the shared
// machine falls on both sides of a goal alike; runWithGoals counts each with its best run.
void registerInTurns(const std::vector<Job> &jobs, int rounds = 3);

// The process's peak resident memory so far, in MiB.
double peakMiB();

} // namespace bench
