// One run of the solve pipeline (translate, write the generated files, build the chain,
// solve, write pbt): what its caller asked for (progress reports, a cancel flag, whether
// solver failures are echoed on standard error) and what it found (error texts,
// diagnostics, figures). The core API makes one per call and passes it by reference
// down every stage; nothing below reads the request from anywhere else. A run belongs to
// one thread; only its cancel flag may be set from another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/Diagnostics.h"
#include "run/ErrorStorage.h"
#include "run/Figures.h"
#include "run/Progress.h"

// Limits a caller may set on the translation of its run: the states a model's header may
// declare (more is a syntax error), the statements, loop passes and syntax errors the
// translation may still run and raise before it stops as a cancelled one does (a
// statement read in every pass of a loop may raise many), and whether loop statements run
// from their compiled form. The fuzz targets lower the limits, so that an input asks for
// neither gigabytes nor hours, and the tests compare compiled statements with reading
// every pass; the defaults change nothing.
struct TranslationLimits {
    long long states = 2000000000LL;  // the model language's own limit
    long long steps = -1;             // negative: no limit
    bool compiledStatements = true;
};

class Run {
public:
    // A run that reports nothing, cannot be cancelled and echoes solver failures.
    Run() = default;
    // progress may be empty; cancel (owned by the caller, may be null) must outlive the run.
    explicit Run(ProgressCallback progress, const std::atomic<bool>* cancel = nullptr, bool echoSolverErrors = true);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Whether the work is to stop. Cheap enough for inner loops.
    bool cancelled() const { return cancelFlag && cancelFlag->load(std::memory_order_relaxed); }
    // The caller's cancel flag (may be null), for a run of a thread that works beside it.
    const std::atomic<bool>* cancelSource() const { return cancelFlag; }

    // Whether anyone hears the reports: callers skip building a message otherwise.
    bool reporting() const { return static_cast<bool>(progress); }
    // The phase named in the following reports.
    void phase(const char* name);
    void report(const std::string& message);
    // A report with the fraction of the phase done; such reports reach the callback at
    // most ten times a second.
    void reportFraction(double fraction, const std::string& message);

    // A failure text of this run.
    void error(const std::string& text) { texts.store(text); }
    const ErrorStorage& errors() const { return texts; }
    // Whether the solver also writes each of its failures as a line on standard error.
    bool echoSolverErrors() const { return echo; }
    // Hands the run's failure texts to g_errorStorage; the specified entry points and the
    // core API do it once, when the run ends.
    void publishErrors() const { g_errorStorage.storeAll(texts); }

    // The caller's limits on the translation; the translation counts its steps down here.
    TranslationLimits limits;

    SolveStats figures;
    // The syntax errors the err file lists (at most ten), and the model's chains whose
    // value depends on their grouping (each once, at most a hundred).
    std::vector<SyntaxErrorAt> syntaxErrors;
    std::vector<GroupingWarning> warnings;
    // Every syntax error of the translation, however many (the err file keeps the first
    // ten), once per place and code in the order first met, at most kDistinctErrors of
    // them; distinctErrorsBeyond counts the places beyond.
    static constexpr std::size_t kDistinctErrors = 100;
    std::vector<RepeatedSyntaxError> distinctErrors;
    std::size_t distinctErrorsBeyond = 0;
    // Notes one syntax error, with the values of the loop counters open there.
    void syntaxError(const SyntaxErrorAt& at, const std::vector<std::pair<std::string, long long>>& counters);
    // Where the chain cannot be solved: with more than one closed class, one state of
    // each (the lowest row) of the first kListedClasses; with code 12, the state without
    // transitions that the first transition into one leads to.
    std::vector<StateAt> closedClassStates;
    StateAt absorbing;

private:
    ProgressCallback progress;
    const std::atomic<bool>* cancelFlag = nullptr;
    bool echo = true;
    std::string phaseName;
    std::chrono::steady_clock::time_point lastFraction;
    ErrorStorage texts;
    // The place of distinctErrors that the last syntax error was counted at.
    std::size_t lastDistinct = 0;
};
