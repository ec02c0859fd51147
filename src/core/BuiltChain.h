// The chain that a translation builds as the solver receives it, owned by whoever holds
// it, and the states that its rows stand for: what the core's own analyses of a chain
// (the long run, transient analysis, absorption, the export of the exact generator) work
// on without reading the generated files back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "solver/chain.h"

namespace chainwell {

// Releases a chain of the solver's with its arrays.
struct ReleaseChain {
    void operator()(MATRIX* m) const;
};
// A chain of the solver's that lets its arrays go with it.
using OwnedChain = std::unique_ptr<MATRIX, ReleaseChain>;

// The state (its index) of each row of a chain: kept as the state of each row or, when
// that is larger and the rows come in state order, as a bit for each state of the box.
class RowStates {
public:
    RowStates() = default;
    explicit RowStates(std::vector<int32_t> stateOfRow) : states(std::move(stateOfRow)) { }
    explicit RowStates(std::vector<bool> rowOfState) : hasRow(std::move(rowOfState)) { }

    // The state of row `row` (from 0), -1 when there is none.
    int32_t state(int32_t row) const;
    // The row (from 1) of state `index`, 0 when it has none.
    int32_t row(int64_t index) const;

private:
    std::vector<int32_t> states;
    std::vector<bool> hasRow;
};

// A translated model's chain, with the model's dimensions and the state of each row.
struct BuiltChain {
    OwnedChain matrix;
    std::vector<int> dims;
    RowStates rowStates;

    // The row (from 1) of the state with the coordinates `from`: "", or what is wrong with
    // the state (its coordinates, or no row).
    std::string startRow(const std::vector<int>& from, int32_t& row) const;
};

// Translates the model at `path` and writes the generated files beside it as
// translateModel(path, request) does, handing over the chain as a solve would receive it
// (built in the walk that writes the mtx file, its rates exact under
// request.options.doublePrecision). The outcome's code is a solver code when the chain
// cannot be built (out of memory, code 12); `chain` holds it only on 0.
SolveOutcome translateModel(const std::string& path, const SolveRequest& request, BuiltChain& chain);

}  // namespace chainwell
