// Benchmark of transient analysis (runTransient): wall time, matrix-vector products and
// dense products for
//   - tandem2 300 (two queues in tandem, 9*10^4 states, examples/large) from the empty
//     state at t = 10, 100 and 1000, each time a run of its own, then all three in one
//     run (each continuing from the last), and at t = 10^4 (past the steady-state solve);
//   - a stiff chain: a queue of N places whose server fails and is repaired, fast rates
//     (arrivals 900, service 1000) 10^6 times the slow ones (failure 0.001, repair 0.01),
//     at t = 10^4, for N = 50 and 500 (100 and 1000 states), and for N = 50 by
//     uniformization alone, for comparison;
//   - absorption (runAbsorb, then solveFrom): gambler's ruin on 0..N with both ends
//     absorbing, from the middle, for N = 1000 (the dense LU) and N = 10^5 (the sparse
//     LU), against the closed-form mean duration; and a walk on an N x N grid absorbed
//     at its border (N = 300, 9*10^4 states), from the centre.
// The query is the mean total queue length, so each time also writes the pbt file and
// runs one query; those are in the wall time.
//
// Usage: bench_transient [EXAMPLES_DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Scratch.h"
#include "core/LongRun.h"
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

std::string ruinModel(int n)
{
    return "module ruin [" + std::to_string(n + 1) + "];\n#define up 0.75\n#define down 1.25\nfor (i; 1; " +
           std::to_string(n - 1) + "){\n    [i]->up [i+1];\n    [i]->down [i-1];\n}\n";
}

// Drift to the right and upwards; every border state absorbs.
std::string gridWalkModel(int n)
{
    const std::string inner = std::to_string(n - 2);
    return "module walk [" + std::to_string(n) + ", " + std::to_string(n) +
           "];\n#define e 1\n#define w 0.8\n#define s 0.6\n#define north 1.2\nfor (i; 1; " + inner +
           "){\n    for (j; 1; " + inner +
           "){\n        [i,j]->e [i+1,j];\n        [i,j]->w [i-1,j];\n        [i,j]->north [i,j+1];\n"
           "        [i,j]->s [i,j-1];\n    }\n}\n";
}

// Expected duration of gambler's ruin from k on 0..n, up at rate a and down at rate b:
// the embedded walk's k/(q-p) - n/(q-p) (1-r^k)/(1-r^n), r = q/p, each step taking 1/(a+b).
double ruinDuration(int n, int k, double a, double b)
{
    const double p = a / (a + b), q = b / (a + b), r = q / p;
    // (1 - r^k)/(1 - r^n), written with r^-n so that a long walk does not overflow.
    const double hit = (std::pow(r, -n) - std::pow(r, k - n)) / (std::pow(r, -n) - 1);
    const double steps = k / (q - p) - n / (q - p) * hit;
    return steps / (a + b);
}

void runAbsorb(const char* name, const std::string& model, const std::string& query, const std::vector<int>& from,
               double expected)
{
    chainwell::AbsorbRequest request;
    request.from = from;
    auto t0 = std::chrono::steady_clock::now();
    const chainwell::AbsorbOutcome outcome = chainwell::runAbsorb(model, query, request);
    const double absorbSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.ok()) {
        std::printf("%-16s absorb failed: %s%s%s\n", name, outcome.usageError.c_str(), outcome.error.c_str(),
                    outcome.queryFailure.c_str());
        return;
    }
    t0 = std::chrono::steady_clock::now();
    const chainwell::LongRunOutcome longRun = chainwell::solveFrom(model, from);
    const double fromSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-16s absorb %7.3f s  solve --from %7.3f s%s  transient rows=%-7lld classes=%-4lld mean time=%.12g",
                name, absorbSeconds, fromSeconds, longRun.ok() ? "" : " (failed)", outcome.transientRows,
                outcome.closedClasses, outcome.meanTime);
    if (expected > 0)
        std::printf("  closed form=%.12g  relative error=%.1e", expected,
                    std::fabs(outcome.meanTime - expected) / expected);
    std::printf("\n");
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

    for (int n : {1000, 100000}) {
        const std::string ruin = scratch->file("ruin" + std::to_string(n));
        chainwell::writeText(ruin + ".mdl", ruinModel(n));
        const std::string query = "load \"" + ruin + "\" as m select sum(p[i]) as T from m for i := 1 to " +
                                  std::to_string(n - 1) + " group 1";
        runAbsorb(("ruin " + std::to_string(n + 1)).c_str(), ruin + ".mdl", query, {n / 2},
                  ruinDuration(n, n / 2, 0.75, 1.25));
    }
    const int grid = 300;
    const std::string walk = scratch->file("walk");
    chainwell::writeText(walk + ".mdl", gridWalkModel(grid));
    const std::string inner = std::to_string(grid - 2);
    runAbsorb("grid walk 300^2", walk + ".mdl",
              "load \"" + walk + "\" as m select sum(p[a,b]) as T from m for a := 1 to " + inner + ", b := 1 to " +
                  inner + " group 1",
              {grid / 2, grid / 2}, 0);
    return 0;
}
