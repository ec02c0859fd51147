// Benchmark of transient analysis (runTransient): wall time, matrix-vector products and
// dense products for
//   - tandem2 300 (two queues in tandem, 9*10^4 states, examples/large) from the empty
//     state at t = 10, 100 and 1000, each time a run of its own, then all three in one
//     run (each continuing from the last), and at t = 10^4 (past the steady-state solve);
//   - a stiff chain: a queue of N places whose server fails and is repaired, fast rates
//     (arrivals 900, service 1000) 10^6 times the slow ones (failure 0.001, repair 0.01),
//     at t = 10^4, for N = 50 and 500 (100 and 1000 states), and for N = 50 by
//     uniformization alone, for comparison.
// The query is the mean total queue length, so each time also writes the pbt file and
// runs one query; those are in the wall time.
//
// Usage: bench_transient [EXAMPLES_DIR]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Scratch.h"
#include "core/Sweep.h"
#include "core/TextFile.h"
#include "core/Transient.h"

namespace {

std::string stiffModel(int n)
{
    const std::string last = std::to_string(n - 1);
    return "module stiff [" + std::to_string(n) +
           ", 2];\n#define arrive 900\n#define serve 1000\n#define fail 0.001\n#define repair 0.01\n\n"
           "for (i; 0; " +
           std::to_string(n - 2) +
           "){\n    for (m; 0; 1){\n        [i,m]->arrive [i+1,m];\n    }\n}\n"
           "for (i; 1; " +
           last +
           "){\n    [i,0]->serve [i-1,0];\n}\n"
           "for (i; 0; " +
           last +
           "){\n    [i,0]->fail [i,1];\n    [i,1]->repair [i,0];\n}\n"
           "for (i; 0; " +
           last + "){\n    for (m; 0; 1){\n        [i,m] = i;\n    }\n}\n";
}

std::string meanQuery(const std::string& stem, int k, int l)
{
    return "load \"" + stem + "\" as m select sum(val[a,b]*p[a,b]) as L from m for a := 0 to " + std::to_string(k - 1) +
           ", b := 0 to " + std::to_string(l - 1) + " group 1";
}

void run(const char* name, const std::string& model, const std::string& query, const std::vector<double>& times,
         bool squaring = true)
{
    chainwell::TransientRequest request;
    request.squaring = squaring;
    request.from = {0, 0};
    request.times = times;
    const auto t0 = std::chrono::steady_clock::now();
    const chainwell::TransientOutcome outcome = chainwell::runTransient(model, query, request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string at;
    for (double t : times)
        at += (at.empty() ? "" : ",") + chainwell::sweepValueText(t);
    if (!outcome.ok()) {
        std::printf("%-16s t=%-12s failed: %s%s%s\n", name, at.c_str(), outcome.usageError.c_str(),
                    outcome.error.c_str(), outcome.queryFailure.c_str());
        return;
    }
    std::printf("%-16s t=%-12s %9.3f s  q=%-9.4g products=%-9lld dense=%-4lld steady=%s  L=%.10g\n", name, at.c_str(),
                seconds, outcome.rate, outcome.products, outcome.denseProducts,
                outcome.steadyFrom >= 0 ? chainwell::sweepValueText(outcome.steadyFrom).c_str()
                : outcome.steadySolved  ? "solved"
                                        : "-",
                outcome.rows.back()[1].getDouble());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path examples = argc > 1 ? argv[1] : CHAINWELL_EXAMPLES_DIR;
    auto scratch = benchScratch("bench-transient");
    std::string tandem;
    if (!chainwell::readText((examples / "large" / "tandem2_300.mdl").string(), tandem)) {
        std::fprintf(stderr, "Cannot read %s\n", (examples / "large" / "tandem2_300.mdl").c_str());
        return 1;
    }
    const std::string tandemPath = scratch->file("tandem2_300.mdl");
    chainwell::writeText(tandemPath, tandem);
    const std::string tandemQuery = meanQuery(scratch->file("tandem2_300"), 300, 300);
    for (double t : {10.0, 100.0, 1000.0})
        run("tandem2 300", tandemPath, tandemQuery, {t});
    run("tandem2 300", tandemPath, tandemQuery, {10, 100, 1000});
    run("tandem2 300", tandemPath, tandemQuery, {10000});

    for (int n : {50, 500}) {
        const std::string stem = scratch->file("stiff" + std::to_string(n));
        chainwell::writeText(stem + ".mdl", stiffModel(n));
        run(("stiff " + std::to_string(2 * n)).c_str(), stem + ".mdl", meanQuery(stem, n, 2), {1e4});
    }
    // The same by uniformization alone: the products stop once the chain has mixed.
    const std::string stem = scratch->file("stiff50");
    run("stiff 100 unif.", stem + ".mdl", meanQuery(stem, 50, 2), {1e4}, false);
    return 0;
}
