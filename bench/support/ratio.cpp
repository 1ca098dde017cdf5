/*
 * Runs the registered benchmarks, keeps the best figures under each benchmark name and judges
 * pairs of them against the goals. Jobs have to be registered before the run, and the goals are
 * looked up only after it, when the reporter holds the figures.
 */
#include "support/ratio.h"

#include <cstdio>
#include <map>
#include <sys/resource.h>

namespace bench {

namespace {
// Keeps the figures of each run while the console reporter prints them as usual. A job that a
// program measures more than once counts with its best run: on a shared machine other work
// only ever slows a run down.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Failed runs and aggregates such as means are left out, so a job with no good run has
            // no entry and its goal counts as missing.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto [entry, first] = figures.try_emplace(run.benchmark_name());
            Figures &f = entry->second;
            const double time = run.GetAdjustedRealTime();
            // `first` is needed because the default of 0 would beat every real time; runs of 12, 9
            // and 11 leave 9. Time and rate are kept apart, so they may come from different runs.
            if (first || time < f.timePerIteration)
                f.timePerIteration = time;
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end() && (first || rate->second.value > f.bytesPerSecond))
                f.bytesPerSecond = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    struct Figures
    {
        double timePerIteration = 0;
        double bytesPerSecond = 0;
    };
    std::map<std::string, Figures> figures;
};
} // namespace

int runWithGoals(int argc, char **argv, const std::vector<Goal> &goals)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool allMet = true;
    for (const Goal &goal : goals) {
        // The name must match in full, with suffixes such as "/iterations:10000".
        auto ours = reporter.figures.find(goal.ours);
        auto ref = reporter.figures.find(goal.reference);
        if (ours == reporter.figures.end() || ref == reporter.figures.end()) {
            std::printf("RATIO %s missing goal %s %g\n", goal.name.c_str(), goal.op.c_str(),
                        goal.limit);
            allMet = false;
            continue;
        }
        // Times are in each job's own unit, so both jobs of a goal need the same one. Without byte
        // counts a rate goal divides 0 by 0, and the NaN fails either comparison.
        const double ratio = goal.useRate
            ? ours->second.bytesPerSecond / ref->second.bytesPerSecond
            : ours->second.timePerIteration / ref->second.timePerIteration;
        const bool met = goal.op == "<=" ? ratio <= goal.limit : ratio >= goal.limit;
        allMet = allMet && met;
        std::printf("RATIO %s %.3f goal %s %g\n", goal.name.c_str(), ratio, goal.op.c_str(),
                    goal.limit);
    }
    return allMet ? 0 : 1;
}

void registerInTurns(const std::vector<Job> &jobs, int rounds)
{
    // Two jobs and three rounds run as A, B, A, B, A, B when the order is not shuffled.
    for (int round = 0; round < rounds; ++round) {
        for (const Job &job : jobs) {
            benchmark::internal::Benchmark *registered
                = benchmark::RegisterBenchmark(job.name.c_str(), job.function);
            if (job.settings)
                job.settings(registered);
        }
    }
}

double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200. The peak never falls, so it includes
    // earlier jobs.
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace bench
