// The long run of a chain from one start state, for chains that a plain solve refuses
// (absorbing states, code 12; several closed classes, code 18): each closed class holds
// the probability of being entered from the start, spread by its own stationary
// distribution, and the states outside every closed class hold 0. The model is
// translated beside itself with every absorbing state given a row after the others
// (SolveRequest::absorbingRows), so that the pbt file written there holds the value of
// every state of the chain and a query reads it as after a solve.
#pragma once

#include <string>
#include <vector>

#include "core/CoreApi.h"

namespace chainwell {

struct LongRunOutcome {
    // The start state is wrong (its coordinates, or a state in no transition): the
    // generated files are written, the pbt is not.
    std::string usageError;
    // The translation, as a solve reports it (code 0 when it succeeded).
    SolveOutcome translation;
    // The chain was translated but its long run could not be computed or written: the
    // solver's texts.
    std::string error;
    bool cancelled = false;
    long long closedClasses = 0;
    long long transientRows = 0;
    // The expected time before a closed class is entered from the start.
    double meanTime = 0;

    bool ok() const { return usageError.empty() && translation.ok() && error.empty() && !cancelled; }
};

// Translates the model at modelPath beside it (request's defines, progress, cancel) and
// writes the long-run distribution from the state `from` as its pbt file, with the
// precision of request.options. Never throws.
LongRunOutcome solveFrom(const std::string& modelPath, const std::vector<int>& from,
                         const SolveRequest& request = SolveRequest());

}  // namespace chainwell
