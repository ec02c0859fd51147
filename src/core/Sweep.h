// Sweep: one model translated, solved and queried at every point of a grid of #define
// values, and the query's rows gathered into one table with the values of the point in
// front. The points are the cartesian product of the ranges (the first range varies
// slowest); they may run on several threads at once (one per idle core), each thread in a scratch directory
// of its own under the system's temporary directory, so the generated files of the
// points never meet each other or the user's files beside the model. The scratch
// directories are removed when the sweep ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/CoreApi.h"

namespace chainwell {

// NAME=FROM:TO:STEP: the values FROM, FROM+STEP, ... up to TO, both ends included.
struct SweepRange {
    std::string name;
    double from = 0;
    double to = 0;
    double step = 0;
};

// More points than this is a usage error: a step mistyped by a few orders of magnitude
// would keep the machine busy for days.
constexpr std::size_t kMaxSweepPoints = 100000;

// A number of a range as the user writes it ("0.1", "-2", "1e-3"): the whole text, finite.
bool parseSweepNumber(const std::string& text, double& value);
// What is wrong with the range ("" when nothing is): the step is 0, the step leads away
// from TO, a bound is not finite, or the range has more than kMaxSweepPoints values.
std::string checkSweepRange(const SweepRange& range);
// The values of a sound range. The step is floating: a value within a millionth of a step
// of TO counts as TO (0.1:0.9:0.1 has nine values and ends at exactly 0.9), and the
// values are rounded to 15 significant digits (0.1+0.2 is 0.3).
std::vector<double> sweepValues(const SweepRange& range);
// The number text a value is written into the model with, at most 15 significant digits:
// "0.3", "1e-05", "-2".
std::string sweepValueText(double value);

struct SweepProgress {
    std::size_t done = 0;   // points finished, failed ones included
    std::size_t total = 0;  // points of the sweep
    std::string point;      // the point just started ("lambda=0.3, mu=2"); empty at the end
};

// The settings: a cancel stops the points under way and starts no further one; `defines`
// are the values of the other #define constants, the same at every point; `precision` is
// that of the probabilities in the points' pbt files (SolveOptions::precision).
struct SweepRequest : RunSettings {
    // Called from the sweep's threads, one call at a time: when a point starts and when
    // the last one has finished.
    std::function<void(const SweepProgress&)> progress;
    // Points solved at once; 0: one per processor core that other processes leave idle.
    unsigned threads = 0;
};

// A point that failed: its solve (when that failed) or its query.
struct SweepFailure {
    std::size_t point = 0;  // from 0, in the order of the points
    std::string values;     // "lambda=0.3, mu=2"
    SolveOutcome solve;     // not ok() when the solve failed
    // Otherwise what follows "Error running query...", and the load's search
    // (QueryOutcome::loadSearchText) on a line of its own when it found no model.
    std::string queryFailure;
    std::string queryPlace;  // and the line for people under it (queryErrorLine)
};

struct SweepOutcome {
    // The request itself is wrong (a range, a name the model does not #define, too many
    // points): nothing ran.
    std::string usageError;
    // Nothing could run for another reason (the model cannot be read, no scratch
    // directory can be made); modelUnreadable tells the first.
    std::string error;
    bool modelUnreadable = false;
    bool cancelled = false;
    // The query fails whatever point it reads (its text, or a name it never defines):
    // what follows "Error running query..." and the line for people under it. Told once,
    // before any point is solved where the text alone shows it; otherwise the points
    // under way finish and no other starts. No point's rows are kept.
    std::string queryFailure;
    std::string queryPlace;
    std::size_t points = 0;
    // The varied names, then the query's columns.
    std::vector<std::string> columns;
    // The rows of every point that succeeded, in the order of the points, each with the
    // point's values in front.
    ResultRows rows;
    std::vector<SweepFailure> failures;

    bool ok() const
    {
        return usageError.empty() && error.empty() && !cancelled && queryFailure.empty() && failures.empty();
    }
};

// Sweeps the model at modelPath over the ranges and runs queryText at every point, in the
// current directory; a load of the model's stem reads the point's files. The query reads
// every varied and fixed value as a constant of its name (QueryRequest::constants): an
// integer where every value of a range, or the fixed value's text, is an integer, a double
// otherwise. A query that defines one of those names itself is a usage error. Never
// throws.
SweepOutcome runSweep(const std::string& modelPath, const std::string& queryText, const std::vector<SweepRange>& ranges,
                      const SweepRequest& request = SweepRequest());

}  // namespace chainwell
