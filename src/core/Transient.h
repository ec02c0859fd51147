// Transient analysis: the distribution p(t) of a chain started in one state, at each of
// a list of times, and a query run on each. The model is translated into a scratch
// directory of its own (as a sweep's points are), p(t) is written there as the pbt file
// at 17 significant digits and the query reads it (a load of the model's stem reads the
// scratch files); its rows are gathered into one table with the time in front. The
// scratch directory is removed when the run ends. The scratch translation gives every
// absorbing state a row (SolveRequest::absorbingRows), so p[...] of one reads the
// probability of having been absorbed there, and one may be the start.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CoreApi.h"

namespace chainwell {

// The total of |computed - exact| over all states of each p(t), when none is asked for.
constexpr double kDefaultTransientBound = 1e-10;

// The times of "FROM:TO:STEP" (both ends included, as a sweep's range) or "T1,T2,...";
// false with the problem in `error` when the text is neither, a number is no number, a
// time is negative or the range is no range. The problem names the text after `field`
// ("--times 0:1: expected ...").
bool parseTransientTimes(const std::string& text, std::vector<double>& times, std::string& error,
                         const std::string& field = "--times");
// The coordinates of "0,3"; false with the problem in `error`.
bool parseStateCoordinates(const std::string& text, std::vector<int>& coordinates, std::string& error);
// Coordinates as that text: "0,3".
std::string coordinatesText(const std::vector<int>& coordinates);

// The settings' `precision` is that of the numbers in the query's texts
// (QueryRequest::precision).
struct TransientRequest : RunSettings {
    // The state the chain starts in, one coordinate per dimension of the model.
    std::vector<int> from;
    // The times, none negative, in any order (the table keeps this order; the
    // distributions are computed in increasing order, each from the one before).
    std::vector<double> times;
    // The total of |computed - exact| allowed over all states of each p(t), 0 < bound < 1.
    double bound = kDefaultTransientBound;
    // Whether a long step of a small chain may be taken by squaring (solver/transient.h);
    // false: uniformization alone, for comparing the two.
    bool squaring = true;
    // On the running thread: translating, writing, solving (the steady state, when it is
    // needed) and "transient" with the fraction of the products done.
    ProgressCallback progress;
};

struct TransientOutcome {
    // The request itself is wrong (no times, a negative time, a start state that the model
    // does not have or that is not in the chain, a define the model lacks): nothing
    // heavy ran.
    std::string usageError;
    // Nothing could be computed for another reason (the model cannot be read, no scratch
    // directory, no memory); modelUnreadable tells the first.
    std::string error;
    bool modelUnreadable = false;
    // The translation failed: its outcome.
    SolveOutcome translation;
    bool cancelled = false;
    // The query failed (at the first time it ran): what follows "Error running query...",
    // and the line for people under it.
    std::string queryFailure;
    std::string queryPlace;
    // "t", then the query's columns; the rows of every time in the request's order.
    std::vector<std::string> columns;
    ResultRows rows;
    // The figures of the method: the bound used, the uniformization rate q, the products
    // with the chain's matrix and the dense products of squaring, the first time given as
    // the steady state itself (-1: none) and whether the steady state was solved for at
    // all.
    double bound = 0;
    double rate = 0;
    long long products = 0;
    long long denseProducts = 0;
    double steadyFrom = -1;
    bool steadySolved = false;
    long long states = 0;
    long long rowsOfChain = 0;

    bool ok() const
    {
        return usageError.empty() && error.empty() && translation.ok() && !cancelled && queryFailure.empty();
    }
};

// Absorption from a start state: the expected time spent in each state outside the
// closed classes before one is entered, written (17 digits) as the pbt file of a scratch
// translation with rows for absorbing states, where each closed-class state holds instead
// the probability that its class is entered; the query runs once on it.
// Its fields mean what TransientRequest's of the same names do.
struct AbsorbRequest : RunSettings {
    std::vector<int> from;
    ProgressCallback progress;
};

// As a transient outcome without its method's figures: the query's own columns and rows
// (no "t"), and the figures of absorption.
struct AbsorbOutcome : TransientOutcome {
    long long closedClasses = 0;
    long long transientRows = 0;
    // The expected time before a closed class is entered from the start.
    double meanTime = 0;
};

// Runs the query on the expected times before absorption of the model at modelPath, in
// the current directory. Never throws.
AbsorbOutcome runAbsorb(const std::string& modelPath, const std::string& queryText, const AbsorbRequest& request);

// Runs the transient analysis of the model at modelPath and queryText at every time, in
// the current directory. Never throws.
TransientOutcome runTransient(const std::string& modelPath, const std::string& queryText,
                              const TransientRequest& request);

}  // namespace chainwell
