// The hard chains of the solver's tests (tests/data/solver/hard) at large sizes, solved
// end to end and compared with references that are exact at any size. For each chain it
// writes the model resized by its #define constants (10^5 to 10^6 rows), then in one
// child process translates and solves it through the core API, as the window and the
// command-line tool do (the time of both phases and the peak memory are that child's
// alone), and in another solves the written mtx file once more by the same automatic
// choice to get the solution at full precision. The reference law is computed from the
// generated map, val and mtx files in long double: a closed form where the chain has
// one, else the Grassmann-Taksar-Heyman elimination in a banded order. The table gives
// the relative error of the mean queue length and the largest relative error of the
// probabilities at or above the floor, both at full precision and as the pbt file's six
// digits give them. Chains with two closed classes have no law: their row says whether
// the solver refused them with code 18. A chain whose reference is out of reach at the
// large size (the tandem with two loads) gives its mean at full precision alone.
//
// After the catalogue come the models of the outside set (users' models, as they are:
// polling_15), each with the mean of its valuation against the reference value that the
// set's README gives. Every row also gives the Krylov iterations of the solve and the
// methods tried, with their times and outcomes.
//
// Usage: bench_hard_chains [-p] [-small] [-models DIR] [-outside DIR] [-write DIR] [NAME ...]
//   NAME     a chain of the catalogue (Stiff, NearlyDecomposable, ...) or of the outside
//            set (polling_15); default: all
//   -small   the models as the tests solve them, not resized
//   -models  where the model files are (default: the source tree's tests/data/solver/hard)
//   -outside where the outside set is (default: ../shared/outside beside the source tree);
//            its rows are left out when it is not there
//   -write   only write the resized model sources into DIR
//   -p       show the progress of translation and solve on standard error
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "Scratch.h"
#include "core/CoreApi.h"
#include "platform/LargeAllocations.h"
#include "solver/solver.h"
#include "support/ChainReference.h"
#include "support/Files.h"
#include "support/HardChains.h"
#include "support/MtxSolve.h"

namespace {

using testsupport::GeneratedChain;
using testsupport::HardChain;
using testsupport::kErrorFloor;
using testsupport::Law;
using testsupport::LawError;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string solveEndToEnd(const std::string& model, bool progress)
{
    chainwell::SolveRequest request;
    request.echoSolverErrors = false;
    if (progress) {
        auto t0 = std::chrono::steady_clock::now();
        request.progress = [t0](const ProgressEvent& e) {
            std::fprintf(stderr, "  %8.3f s  %s: %s\n", secondsSince(t0), e.phase.c_str(), e.message.c_str());
        };
    }
    auto t0 = std::chrono::steady_clock::now();
    const chainwell::SolveOutcome outcome = chainwell::solveModel(model, request);
    const double total = secondsSince(t0);
    const SolveStats& s = outcome.figures;
    char line[512];
    std::snprintf(line, sizeof line, "%d %lld %lld %.3f %.3g %lld %s|", outcome.code, s.states, s.rows, total,
                  s.residual, s.iterations, s.method.empty() ? "-" : s.method.c_str());
    std::string attempts;
    for (const SolveAttempt& a : s.attempts)
        attempts += (attempts.empty() ? "" : "; ") + attempt_text(a);
    return line + attempts;
}

// The solution at full precision (the pbt file has six digits): the mtx file solved
// again through the solver's entry points, compared with the reference in the child;
// without a reference, its mean alone.
std::string fullPrecisionErrors(const std::string& mtx, const GeneratedChain& chain, const Law& reference)
{
    int rc = 0;
    const std::vector<double> x = testsupport::solveMtx(mtx, SolveOptions(), rc);
    if (rc != 0)
        return "";
    char line[128];
    if (reference.empty()) {
        long double mean = 0;
        for (int32_t r = 0; r < chain.rows(); ++r)
            mean += static_cast<long double>(chain.valueOfRow[r]) * x[r];
        std::snprintf(line, sizeof line, "%.17Lg", mean);
        return line;
    }
    const LawError e = testsupport::compareLaws(chain, reference, x, kErrorFloor);
    std::snprintf(line, sizeof line, "%.3g %.3g %.3g %.17Lg", e.meanError, e.worstRelative, e.worstAbsolute, e.mean);
    return line;
}

void removeFiles(const std::string& stem)
{
    for (const char* ext : {".mdl", ".map", ".mtx", ".val", ".err", ".pbt"})
        std::remove((stem + ext).c_str());
}

struct Row {
    std::string chain, states = "-", method = "-", time = "-", peak = "-", residual = "-", iterations = "-",
                       mean = "-", meanFull = "-", worstFull = "-", meanPbt = "-", worstPbt = "-", reference = "-",
                       attempts = "-", note;
};

void printRow(const Row& r)
{
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |%s\n", r.chain.c_str(),
                r.states.c_str(), r.method.c_str(), r.time.c_str(), r.peak.c_str(), r.residual.c_str(),
                r.iterations.c_str(), r.mean.c_str(), r.meanFull.c_str(), r.worstFull.c_str(), r.meanPbt.c_str(),
                r.worstPbt.c_str(), r.reference.c_str(), r.attempts.c_str(), r.note.c_str());
    std::fflush(stdout);
}

std::string format(const char* pattern, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// Writes the model at stem.mdl, solves it end to end in a child and fills the row's
// figures; false (noted in the row) when the solving process failed.
bool solveModelFile(const std::string& stem, const std::string& text, bool progress, Row& row, int& code)
{
    if (!testsupport::writeFile(stem + ".mdl", text)) {
        row.note = " cannot write " + stem + ".mdl";
        return false;
    }
    struct rusage usage { };
    const std::string solved = inChild([&] { return solveEndToEnd(stem + ".mdl", progress); }, usage);
    code = -2;
    long long states = 0, rows = 0, iterations = 0;
    double seconds = 0, residual = -1;
    char method[128] = "-";
    if (solved.empty() || std::sscanf(solved.c_str(), "%d %lld %lld %lf %lf %lld %127[^|]", &code, &states, &rows,
                                      &seconds, &residual, &iterations, method) < 6) {
        row.note = " the solving process failed";
        return false;
    }
    row.states = std::to_string(rows) + (rows != states ? " of " + std::to_string(states) : "");
    row.method = method;
    row.time = format("%.2f", seconds);
    row.peak = format("%.0f", usage.ru_maxrss / 1024.0);
    if (residual >= 0)
        row.residual = format("%.2g", residual);
    row.iterations = std::to_string(iterations);
    const size_t bar = solved.find('|');
    if (bar != std::string::npos && bar + 1 < solved.size())
        row.attempts = solved.substr(bar + 1);
    return true;
}

// Solves one chain and prints its row; false when something did not go as it must.
bool run(const HardChain& hard, const std::string& text, const std::string& dir, bool progress)
{
    Row row;
    row.chain = hard.name;
    const std::string stem = dir + "/" + hard.file.substr(0, hard.file.rfind('.'));
    int code = -2;
    if (!solveModelFile(stem, text, progress, row, code)) {
        printRow(row);
        removeFiles(stem);
        return false;
    }
    bool ok = true;
    if (!hard.reference) {
        ok = code == SOLVER_NOT_SOLVED;
        row.note = code == 0 ? " solved, but the chain has two closed classes"
                             : " code " + std::to_string(code) + (ok ? " as it must" : "");
        printRow(row);
        removeFiles(stem);
        return ok;
    }
    if (code != 0) {
        row.note = " code " + std::to_string(code);
        printRow(row);
        removeFiles(stem);
        return false;
    }
    GeneratedChain chain;
    std::string why;
    auto t0 = std::chrono::steady_clock::now();
    Law reference;
    if (testsupport::readGeneratedChain(stem, chain, why))
        reference = hard.reference(chain, why);
    if (reference.empty()) {
        // Out of reach at this size: the mean at full precision is the answer shown.
        struct rusage again { };
        const std::string mean = inChild([&] { return fullPrecisionErrors(stem + ".mtx", chain, {}); }, again);
        row.mean = mean.empty() ? "-" : mean;
        row.note = " no reference: " + why;
        printRow(row);
        removeFiles(stem);
        return !mean.empty();
    }
    row.reference = std::string(hard.closedForm ? "closed form" : "GTH") + format(" %.1f s", secondsSince(t0)) +
                    format(", defect %.1g", static_cast<double>(testsupport::balanceDefect(chain, reference)));
    std::vector<double> pbt;
    if (testsupport::readPbt(stem + ".pbt", pbt, why)) {
        const LawError e = testsupport::compareLaws(chain, reference, pbt, kErrorFloor);
        row.meanPbt = format("%.2g", e.meanError);
        row.worstPbt = format("%.2g", e.worstRelative);
    }
    struct rusage again { };
    const std::string full = inChild([&] { return fullPrecisionErrors(stem + ".mtx", chain, reference); }, again);
    double meanError = 0, worstRelative = 0, worstAbsolute = 0;
    char mean[64] = "-";
    if (std::sscanf(full.c_str(), "%lf %lf %lf %63s", &meanError, &worstRelative, &worstAbsolute, mean) == 4) {
        row.mean = mean;
        row.meanFull = format("%.2g", meanError);
        row.worstFull = format("%.2g", worstRelative);
        if (worstAbsolute > 0)
            row.note = format(" absolute error below the floor %.2g", worstAbsolute);
    } else {
        row.note = " the second solve failed";
        ok = false;
    }
    printRow(row);
    removeFiles(stem);
    return ok;
}

// A model of the outside set and the mean of its valuation that the set's README gives.
struct OutsideModel {
    std::string name;
    double mean;
};

// polling_15: W, the long-run probability that station 1 holds a customer that is not
// being served (the set's query sums val * p over every state).
const std::vector<OutsideModel>& outsideModels()
{
    static const std::vector<OutsideModel> models = {{"polling_15", 0.13073413236381975}};
    return models;
}

// Solves one model of the outside set as it is and prints its row.
bool runOutside(const OutsideModel& model, const std::string& text, const std::string& dir, bool progress)
{
    Row row;
    row.chain = model.name;
    row.reference = format("README %.17g", model.mean);
    const std::string stem = dir + "/" + model.name;
    int code = -2;
    bool ok = solveModelFile(stem, text, progress, row, code);
    GeneratedChain chain;
    std::string why;
    if (ok && code != 0) {
        row.note = " code " + std::to_string(code);
        ok = false;
    } else if (ok && !testsupport::readGeneratedChain(stem, chain, why)) {
        row.note = " " + why;
        ok = false;
    }
    if (ok) {
        struct rusage again { };
        const std::string mean = inChild([&] { return fullPrecisionErrors(stem + ".mtx", chain, {}); }, again);
        ok = !mean.empty();
        if (ok) {
            row.mean = mean;
            row.meanFull = format("%.2g", std::fabs(std::strtod(mean.c_str(), nullptr) - model.mean) / model.mean);
        } else {
            row.note = " the second solve failed";
        }
    }
    printRow(row);
    removeFiles(stem);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    std::vector<std::string> names;
    bool progress = false, small = false;
    std::string models = CHAINWELL_HARD_CHAIN_DIR, outside = CHAINWELL_OUTSIDE_DIR, writeDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0)
            progress = true;
        else if (std::strcmp(argv[i], "-small") == 0)
            small = true;
        else if (std::strcmp(argv[i], "-models") == 0 && i + 1 < argc)
            models = argv[++i];
        else if (std::strcmp(argv[i], "-outside") == 0 && i + 1 < argc)
            outside = argv[++i];
        else if (std::strcmp(argv[i], "-write") == 0 && i + 1 < argc)
            writeDir = argv[++i];
        else
            names.push_back(argv[i]);
    }
    auto named = [&names](const std::string& name) {
        return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<const HardChain*> chosen;
    for (const HardChain& hard : testsupport::hardChains())
        if (named(hard.name))
            chosen.push_back(&hard);
    std::vector<const OutsideModel*> chosenOutside;
    for (const OutsideModel& model : outsideModels())
        if (named(model.name))
            chosenOutside.push_back(&model);
    if (!names.empty() && chosen.size() + chosenOutside.size() != names.size()) {
        std::fprintf(stderr, "unknown chain; the chains are:");
        for (const HardChain& hard : testsupport::hardChains())
            std::fprintf(stderr, " %s", hard.name.c_str());
        for (const OutsideModel& model : outsideModels())
            std::fprintf(stderr, " %s", model.name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::string> texts;
    for (const HardChain* hard : chosen) {
        const std::string source = testsupport::readFile(models + "/" + hard->file);
        const std::string text =
            small ? source : testsupport::resizedModel(source, hard->largeDims, hard->largeDefines);
        if (text.empty()) {
            std::fprintf(stderr, "cannot read or resize %s/%s\n", models.c_str(), hard->file.c_str());
            return 1;
        }
        texts.push_back(text);
    }
    if (!writeDir.empty()) {
        for (size_t i = 0; i < chosen.size(); ++i)
            if (!testsupport::writeFile(writeDir + "/" + chosen[i]->file, texts[i])) {
                std::perror(writeDir.c_str());
                return 1;
            }
        return 0;
    }
    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-hard");
    std::printf("Errors at full precision and in the pbt file's six digits: relative error of the mean queue length, "
                "largest relative error of a probability >= %g.\n\n",
                kErrorFloor);
    std::printf(
        "| chain | rows | method | translate + solve s | peak MB | residual | iterations | mean | mean err | max rel "
        "err | mean err (pbt) | max rel err (pbt) | reference | attempts |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (!run(*chosen[i], texts[i], scratch->path(), progress))
            ++failures;
    for (const OutsideModel* model : chosenOutside) {
        const std::string text = testsupport::readFile(outside + "/" + model->name + ".mdl");
        if (text.empty()) {
            std::printf("| %s | not found in %s |\n", model->name.c_str(), outside.c_str());
            continue;
        }
        if (!runOutside(*model, text, scratch->path(), progress))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
