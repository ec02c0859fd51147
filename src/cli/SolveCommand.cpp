// `chainwell-cli solve MODEL`: translate and solve one model file, timed in whole
// seconds of calendar time as the window does, and report the outcome.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "Commands.h"
#include "solver/ErrorStorage.h"
#include "solver/SolveStats.h"
#include "translator/translator.h"

namespace {

void printFigures()
{
    const SolveStats& s = solveStats();
    std::printf("States: %lld\n", s.states);
    std::printf("Rows (R): %lld\n", s.rows);
    std::printf("Transitions: %lld\n", s.transitions);
    std::printf("Translate: %.0f ms\n", s.translateMs);
    std::printf("Write files: %.0f ms\n", s.writeMs);
    std::printf("Solve: %.0f ms\n", s.solveMs);
    if (!s.method.empty())
        std::printf("Method: %s\n", s.method.c_str());
    if (s.residual >= 0)
        std::printf("Residual: %g\n", s.residual);
}

}  // namespace

int runSolve(const std::string& modelPath, bool verbose)
{
    if (verbose || isatty(STDERR_FILENO))
        setProgressReporter([](const std::string& message) {
            std::fprintf(stderr, "%s\n", message.c_str());
            std::fflush(stderr);
        });

    g_errorStorage.clear();
    std::time_t t0 = std::time(nullptr);
    int code = ts_mg(modelPath.c_str());
    std::time_t t1 = std::time(nullptr);
    setProgressReporter(nullptr);

    if (code == 0) {
        std::printf("Model solved in %lld s.\n", static_cast<long long>(t1 - t0));
    } else {
        std::fflush(stdout);
        std::cerr << "Error solving model.\n" << g_errorStorage.get();
        std::cerr.flush();
    }
    if (verbose)
        printFigures();
    std::fflush(stdout);
    return code;
}
