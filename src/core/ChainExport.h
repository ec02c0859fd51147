// The chain of a model for other tools: the rows of a translated or solved model read
// back from its generated files (each row's state, valuation and probability), and the
// export of the generator matrix Q as the solver builds it (Matrix Market) or of the
// rows' states (CSV).
#pragma once

#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "core/CoreApi.h"

namespace chainwell {

// The rows of a chain in row order: the coordinates of each row's state, its valuation
// and, when read, its steady-state probability.
struct ChainStates {
    std::vector<int> dims;              // the size of each dimension
    std::vector<int> coordinates;       // rows × dims.size(), one row after the other
    std::vector<int> valuations;        // one per row
    std::vector<double> probabilities;  // one per row, or empty when not read

    std::size_t rows() const { return valuations.size(); }
};

// Reads the map and val files of the model whose generated files lie at `stem` (the path
// of the model without its extension), and its pbt file when `withProbabilities`.
// Returns "" or the reader's text of what is wrong (a missing file, a pbt file whose rows
// are not those of the map).
std::string readChainStates(const std::string& stem, bool withProbabilities, ChainStates& states);

enum class ExportFormat {
    // "%%MatrixMarket matrix coordinate real general": R × R, row and column i the chain's
    // row i (from 1); off the diagonal the rate from row i to row j, repeated
    // transitions added up; on the diagonal minus the sum of the row's rates out.
    MatrixMarket,
    // CSV "row,x1,...,xD,valuation": each row of the chain (from 1), its state's
    // coordinates and its valuation.
    States,
};

// Of the settings, the cancel flag, the #define values and double precision (the Matrix
// Market rates are then the exact doubles) are read.
struct ExportRequest : RunSettings {
    ExportFormat format = ExportFormat::MatrixMarket;
    // As SolveRequest's: the translation's progress.
    ProgressCallback progress;
};

struct ExportOutcome {
    // The translation's: code 0, a translator code 1 to 4, kCancelled or kBadDefine, with
    // its texts, syntax errors and warnings. The generated files it names lie in a scratch
    // directory that is gone.
    SolveOutcome translation;
    // When the translation succeeded: "" or why the export could not be made (the chain
    // reaches a state without transitions, no scratch directory, a read failed).
    std::string error;

    bool ok() const { return translation.ok() && error.empty(); }
};

// Translates the model at `modelPath` in a scratch directory (the files beside the model,
// a pbt file of an earlier solve among them, stay as they are) and writes its chain to
// `out` in the request's format. The rates are those the solver works with: each the
// single-precision number that the mtx file's text reads as, or the exact double under
// request.doublePrecision. Nothing is written to `out`
// unless the translation succeeded; a chain with a transition into a state without
// transitions of its own has no generator (code 12's text in `error`).
ExportOutcome exportChain(const std::string& modelPath, const ExportRequest& request, std::ostream& out);

}  // namespace chainwell
