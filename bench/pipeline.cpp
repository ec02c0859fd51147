// End-to-end benchmark of the large-chain pipeline. For each benchmark model (bd N,
// tandem2 K, tandem3 K) it writes the model source, then in one child process
// translates and solves it (ts_mg) and in another loads the solved model and runs the
// mean-queue-length query through the query interpreter. Each phase runs in its own
// child so that the peak memory reported beside its time is that phase's alone. The
// model "cells" is bench/models/cells.mdl with its query cells.ecta: a chain of 418,864
// states in a box of 5^12 combinations, whose map and val files have a line for each.
// "ncd:M" is the nearly decomposable tandem of the solver's hard chains (two loads that
// switch once in 10^6 time units, at most M customers: (M+1)(M+2) states); "polling_15"
// and "polling_10" are the users' models of the outside set (../shared/outside beside the
// source tree), each with its own query. The row gives the Krylov iterations of the solve.
//
// Usage: bench_pipeline [-p] [-noquery] [-write DIR] [MODEL ...]   MODEL like bd:1000000,
// tandem2:1000, tandem3:100, cells, ncd:300, polling_15 (default: bd:10000 bd:1000000
// tandem2:300 tandem2:1000 tandem3:50 tandem3:100 cells ncd:300 polling_15; the large runs
// bd:10000000, tandem2:2000 and ncd:989 are named explicitly). -p shows the progress of
// translation and solve with times on standard error; -noquery leaves out the queries.
// -write only writes the model sources into DIR (as examples/large holds them). Files go
// to a scratch directory under $TMPDIR or /tmp, removed after each model (the mtx of 10^7
// states is about 0.5 GB).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "Scratch.h"
#include "core/Pipeline.h"
#include "core/TextFile.h"
#include "ecta/script/InterpretParser.h"
#include "ecta/values/Exceptions.h"
#include "platform/LargeAllocations.h"
#include "run/ErrorStorage.h"
#include "run/Run.h"
#include "support/HardChains.h"

namespace {

struct Bench {
    std::string kind;  // bd, tandem2, tandem3, ncd, cells, or the name of an outside model
    long k;
    int dims() const { return kind == "bd" ? 1 : kind == "tandem2" ? 2 : 3; }
    bool outside() const { return kind == "polling_10" || kind == "polling_15"; }
    // Models that come without a size.
    bool fixed() const { return kind == "cells" || outside(); }
    std::string stemName() const { return fixed() ? kind : kind + "_" + std::to_string(k); }
};

const std::string kModelsDir = CHAINWELL_BENCH_MODELS_DIR;
const std::string kHardChainsDir = CHAINWELL_HARD_CHAIN_DIR;
const std::string kOutsideDir = CHAINWELL_OUTSIDE_DIR;

// The text of a file of the model's own, with the model name "NAME" (as a query loads it)
// replaced by the stem the benchmark wrote it to.
std::string fileText(const std::string& path, const std::string& name = "", const std::string& stem = "")
{
    std::string text;
    chainwell::readText(path, text);
    const std::string quoted = "\"" + name + "\"";
    const size_t at = name.empty() ? std::string::npos : text.find(quoted);
    if (at != std::string::npos)
        text.replace(at, quoted.size(), "\"" + stem + "\"");
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The model source. The language has no conditions: every guarded transition is a loop
// over the states where its guard holds; the valuation of a state is its total queue
// length.
std::string modelText(const Bench& b)
{
    if (b.kind == "cells")
        return fileText(kModelsDir + "/cells.mdl");
    if (b.outside())
        return fileText(kOutsideDir + "/" + b.kind + ".mdl");
    const std::string k = std::to_string(b.k);
    if (b.kind == "ncd") {
        const std::string side = std::to_string(b.k + 1);
        return testsupport::resizedModel(fileText(kHardChainsDir + "/ncd_tandem.mdl"),
                                         "[2, " + side + ", " + side + "]", {{"M", k}});
    }
    std::string s;
    if (b.kind == "bd") {
        s = "module bd [" + k + "];\n#define n " + k +
            "\n#define up 0.9\n#define down 1.0\n\n"
            "for (i; 0; n-2){\n    [i]->up [i+1];\n}\n"
            "for (i; 0; n-2){\n    [i+1]->down [i];\n}\n"
            "for (i; 0; n-1){\n    [i] = i;\n}\n";
    } else if (b.kind == "tandem2") {
        s = "module tandem2 [" + k + ", " + k + "];\n#define k " + k +
            "\n#define arrive 0.9\n#define move 1.0\n#define leave 1.1\n\n"
            "for (a; 0; k-2){\n    for (b; 0; k-1){\n        [a,b]->arrive [a+1,b];\n    }\n}\n"
            "for (a; 1; k-1){\n    for (b; 0; k-2){\n        [a,b]->move [a-1,b+1];\n    }\n}\n"
            "for (a; 0; k-1){\n    for (b; 1; k-1){\n        [a,b]->leave [a,b-1];\n    }\n}\n"
            "for (a; 0; k-1){\n    for (b; 0; k-1){\n        [a,b] = a + b;\n    }\n}\n";
    } else {
        s = "module tandem3 [" + k + ", " + k + ", " + k + "];\n#define k " + k +
            "\n#define arrive 0.9\n#define ab 1.0\n#define bc 1.1\n#define leave 1.2\n\n"
            "for (a; 0; k-2){\n  for (b; 0; k-1){\n    for (c; 0; k-1){\n      [a,b,c]->arrive [a+1,b,c];\n    }\n  }\n}\n"
            "for (a; 1; k-1){\n  for (b; 0; k-2){\n    for (c; 0; k-1){\n      [a,b,c]->ab [a-1,b+1,c];\n    }\n  }\n}\n"
            "for (a; 0; k-1){\n  for (b; 1; k-1){\n    for (c; 0; k-2){\n      [a,b,c]->bc [a,b-1,c+1];\n    }\n  }\n}\n"
            "for (a; 0; k-1){\n  for (b; 0; k-1){\n    for (c; 1; k-1){\n      [a,b,c]->leave [a,b,c-1];\n    }\n  }\n}\n"
            "for (a; 0; k-1){\n  for (b; 0; k-1){\n    for (c; 0; k-1){\n      [a,b,c] = a + b + c;\n    }\n  }\n}\n";
    }
    return s;
}

// The mean queue length over every state of the solved model stored at `stem`.
std::string queryText(const Bench& b, const std::string& stem)
{
    if (b.kind == "cells")
        return fileText(kModelsDir + "/cells.ecta", "cells", stem);
    if (b.outside())
        return fileText(kOutsideDir + "/" + b.kind + ".ecta", b.kind, stem);
    if (b.kind == "ncd") {
        const std::string m = std::to_string(b.k);
        return "load \"" + stem + "\" as t select sum(val[e,a,b]*p[e,a,b]) as L from t for e := 0 to 1, a := 0 to " +
               m + ", b := 0 to " + m + " group 1";
    }
    const std::string last = std::to_string(b.k - 1);
    const char* names[] = {"a", "b", "c"};
    std::string index, ranges;
    for (int d = 0; d < b.dims(); ++d) {
        index += std::string(d ? "," : "") + names[d];
        ranges += std::string(d ? ", " : "") + names[d] + " := 0 to " + last;
    }
    return "load \"" + stem + "\" as t select sum(val[" + index + "]*p[" + index + "]) as L from t for " + ranges +
           " group 1";
}

ProgressCallback showProgress()
{
    auto t0 = std::chrono::steady_clock::now();
    return messagesOnly(
        [t0](const std::string& text) { std::fprintf(stderr, "  %8.3f s  %s\n", secondsSince(t0), text.c_str()); });
}

std::string translateAndSolve(const std::string& mdl, bool progress)
{
    Run run(progress ? showProgress() : ProgressCallback());
    auto t0 = std::chrono::steady_clock::now();
    int rc = chainwell::translateAndSolve(mdl.c_str(), SolveOptions(), DefineValues(), run);
    const double total = secondsSince(t0);
    const SolveStats& s = run.figures;
    char line[512];
    std::snprintf(line, sizeof line, "%d %lld %lld %.3f %.3f %.3f %.3f %.3g %lld %s", rc, s.rows, s.transitions,
                  s.translateMs / 1000, s.writeMs / 1000, s.solveMs / 1000, total, s.residual, s.iterations,
                  s.method.empty() ? "-" : s.method.c_str());
    if (rc != 0)
        std::fprintf(stderr, "%s", run.errors().get().c_str());
    return line;
}

std::string query(const std::string& text)
{
    auto t0 = std::chrono::steady_clock::now();
    try {
        InterpretParser interpreter;
        std::unique_ptr<ResultRows> rows(interpreter.go(text));
        const double seconds = secondsSince(t0);
        if (!rows || rows->empty() || rows->front().empty())
            return "";
        char line[128];
        std::snprintf(line, sizeof line, "%.3f %.10g", seconds, rows->front().front().getDouble());
        return line;
    } catch (const ExceptionBase& e) {
        std::fprintf(stderr, "query failed: %s\n", e.getMessage().c_str());
    }
    return "";
}

void removeFiles(const std::string& stem)
{
    for (const char* ext : {".mdl", ".map", ".mtx", ".val", ".err", ".pbt"})
        std::remove((stem + ext).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    std::vector<std::string> names;
    bool progress = false;
    bool queries = true;
    std::string sourcesDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0)
            progress = true;
        else if (std::strcmp(argv[i], "-noquery") == 0)
            queries = false;
        else if (std::strcmp(argv[i], "-write") == 0 && i + 1 < argc)
            sourcesDir = argv[++i];
        else
            names.push_back(argv[i]);
    }
    if (names.empty())
        names = {"bd:10000",    "bd:1000000", "tandem2:300", "tandem2:1000", "tandem3:50",
                 "tandem3:100", "cells",      "ncd:300",     "polling_15"};
    if (!sourcesDir.empty()) {
        for (const std::string& name : names) {
            const size_t colon = name.find(':');
            Bench b{name.substr(0, colon), colon == std::string::npos ? 0 : std::atol(name.c_str() + colon + 1)};
            if (!chainwell::writeText(sourcesDir + "/" + b.stemName() + ".mdl", modelText(b))) {
                std::perror(sourcesDir.c_str());
                return 1;
            }
        }
        return 0;
    }
    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-pipeline");
    const std::string dir = scratch->path();
    std::printf("%-15s %9s %9s %-22s %8s %6s %8s %8s %8s %8s %8s | %8s %8s | %14s\n", "model", "states", "trans.",
                "method", "residual", "iter.", "transl.s", "files s", "solve s", "total s", "peak MB", "query s",
                "peak MB", "mean");
    int failures = 0;
    for (const std::string& name : names) {
        const size_t colon = name.find(':');
        Bench b{name.substr(0, colon), colon == std::string::npos ? 0 : std::atol(name.c_str() + colon + 1)};
        if (b.fixed() ? colon != std::string::npos
                      : (b.kind != "bd" && b.kind != "tandem2" && b.kind != "tandem3" && b.kind != "ncd") || b.k < 2) {
            std::fprintf(stderr, "unknown model %s\n", name.c_str());
            ++failures;
            continue;
        }
        const std::string stem = dir + "/" + b.stemName();
        const std::string text = modelText(b);
        if (text.empty()) {
            std::fprintf(stderr, "cannot read the model %s\n", name.c_str());
            ++failures;
            continue;
        }
        chainwell::writeText(stem + ".mdl", text);
        struct rusage solveUsage {
        }, queryUsage{};
        const std::string solved = inChild([&] { return translateAndSolve(stem + ".mdl", progress); }, solveUsage);
        int rc = -1;
        long long states = 0, transitions = 0, iterations = 0;
        double translateS = 0, writeS = 0, solveS = 0, totalS = 0, residual = -1;
        char method[128] = "?";
        if (!solved.empty())
            std::sscanf(solved.c_str(), "%d %lld %lld %lf %lf %lf %lf %lf %lld %127[^\n]", &rc, &states, &transitions,
                        &translateS, &writeS, &solveS, &totalS, &residual, &iterations, method);
        std::string queried;
        if (rc == 0 && queries)
            queried = inChild([&] { return query(queryText(b, stem)); }, queryUsage);
        double queryS = 0, mean = 0;
        if (!queried.empty())
            std::sscanf(queried.c_str(), "%lf %lf", &queryS, &mean);
        std::printf("%-15s %9lld %9lld %-22s %8.2g %6lld %8.2f %8.2f %8.2f %8.2f %8.0f | %8.2f %8.0f | %14.8f%s\n",
                    name.c_str(), states, transitions, method, residual, iterations, translateS, writeS, solveS, totalS,
                    solveUsage.ru_maxrss / 1024.0, queryS, queryUsage.ru_maxrss / 1024.0, mean,
                    rc != 0                      ? ("  FAILED code " + std::to_string(rc)).c_str()
                    : queries && queried.empty() ? "  QUERY FAILED"
                                                 : "");
        if (rc != 0 || (queries && queried.empty()))
            ++failures;
        removeFiles(stem);
    }
    return failures == 0 ? 0 : 1;
}
