// Benchmark of a sweep: the bundled example (examples/bufferexample.mdl and its query
// bufferexample.ecta) swept over 20 values of lambda (0.05 to 1 by 0.05), in this process
// as `chainwell-cli sweep` runs it: on one thread, on one thread per core, and on the
// number of threads the sweep chooses itself (the idle cores). Each setting runs a few
// times and reports the best and the median wall time.
//
// Usage: bench_sweep [EXAMPLES_DIR] [RUNS]   (default: the source tree's examples/, 5 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Sweep.h"
#include "platform/LargeAllocations.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    const std::filesystem::path examples = argc > 1 ? argv[1] : CHAINWELL_EXAMPLES_DIR;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream in(examples / "bufferexample.ecta");
    std::stringstream query;
    query << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", (examples / "bufferexample.ecta").c_str());
        return 1;
    }
    // The query loads "bufferexample" from the current directory.
    std::filesystem::current_path(examples);

    const chainwell::SweepRange lambda{"lambda", 0.05, 1.0, 0.05};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned threads : {1u, cores, 0u}) {
        std::vector<double> times;
        std::size_t rows = 0;
        for (int run = 0; run < runs; ++run) {
            chainwell::SweepRequest request;
            request.threads = threads;
            const auto start = std::chrono::steady_clock::now();
            const chainwell::SweepOutcome outcome =
                chainwell::runSweep("bufferexample.mdl", query.str(), {lambda}, request);
            times.push_back(secondsSince(start));
            if (!outcome.ok()) {
                std::fprintf(stderr, "sweep failed: %s%s (%zu points failed)\n", outcome.usageError.c_str(),
                             outcome.error.c_str(), outcome.failures.size());
                return 1;
            }
            rows = outcome.rows.size();
        }
        std::sort(times.begin(), times.end());
        const std::string setting = threads == 0 ? std::string("idle cores") : std::to_string(threads) + " thread(s)";
        std::printf("20-point sweep of bufferexample, %s: best %.3f s, median %.3f s (%zu rows, %d runs)\n",
                    setting.c_str(), times.front(), times[times.size() / 2], rows, runs);
    }
    return 0;
}
