#include "core/ChainExport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/BuiltChain.h"
#include "core/ScratchTree.h"
#include "core/TextFile.h"
#include "ecta/values/Exceptions.h"
#include "files/paths.h"
#include "model/ModelReader.h"
#include "run/Run.h"
#include "solver/codes.h"
#include "solver/mtx_reader.h"
#include "translator/record.h"

namespace chainwell {

namespace {

// Rows written between two looks at the cancel flag.
constexpr std::size_t kRowsBetweenPolls = 1 << 16;

bool cancelled(const ExportRequest& request)
{
    return request.cancel && request.cancel->load(std::memory_order_relaxed);
}

// Q as the solver holds it (A = Q^T, by column): column c of A is row c of Q.
void writeMatrixMarket(const MATRIX& m, const ExportRequest& request, std::ostream& out, SolveOutcome& translation)
{
    out << "%%MatrixMarket matrix coordinate real general\n"
        << "% the generator of the chain of module " << m.name << "; rows and columns are its rows\n"
        << m.order << ' ' << m.order << ' ' << m.entries() << '\n';
    char line[96];
    for (int32_t column = 0; column < m.order; ++column) {
        if (column % kRowsBetweenPolls == 0 && cancelled(request)) {
            translation.code = kCancelled;
            return;
        }
        for (int64_t k = m.colStart[column]; k < m.colStart[column + 1]; ++k) {
            // A row whose rates all lead back to itself has a diagonal of 0, not -0.
            const double value = m.entry(column, k) == 0 ? 0.0 : m.entry(column, k);
            std::snprintf(line, sizeof line, "%d %d %.17g\n", column + 1, m.rowIndex[k] + 1, value);
            out << line;
        }
    }
}

void writeStates(const ChainStates& states, const ExportRequest& request, std::ostream& out, SolveOutcome& translation)
{
    const std::size_t dimensions = states.dims.size();
    out << "row";
    for (std::size_t d = 0; d < dimensions; ++d)
        out << ",x" << d + 1;
    out << ",valuation\n";
    for (std::size_t row = 0; row < states.rows(); ++row) {
        if (row % kRowsBetweenPolls == 0 && cancelled(request)) {
            translation.code = kCancelled;
            return;
        }
        out << row + 1;
        for (std::size_t d = 0; d < dimensions; ++d)
            out << ',' << states.coordinates[row * dimensions + d];
        out << ',' << states.valuations[row] << '\n';
    }
}

// The chain of the translated model at `stem` written as MatrixMarket; "" or what went wrong.
std::string exportGenerator(const std::string& stem, const ExportRequest& request, std::ostream& out,
                            SolveOutcome& translation)
{
    Run run(request.progress, request.cancel, false);
    const OwnedChain m(new MATRIX);
    // The chain alone, without the dense system of the small chains.
    m->options.method = SolveMethod::SparseDirect;
    const int code = read_mtx((stem + ".mtx").c_str(), m.get(), run);
    std::string error;
    if (code == SOLVER_CANCELLED)
        translation.code = kCancelled;
    else if (code != 0)
        error = error_summary(run.errors().texts(), run.errors().countBeyond());
    else
        writeMatrixMarket(*m, request, out, translation);
    return error;
}

}  // namespace

std::string readChainStates(const std::string& stem, bool withProbabilities, ChainStates& states)
{
    try {
        ModelReader reader;
        std::vector<ModelReader::MapItem> items;
        reader.readMap(stem + ".map", states.dims, items);
        // In row order, as the pbt lists them: a map that numbers its absorbing states after
        // the others (SolveRequest::absorbingRows) does not list its rows in index order.
        std::stable_sort(items.begin(), items.end(),
                         [](const ModelReader::MapItem& a, const ModelReader::MapItem& b) { return a.row < b.row; });
        std::vector<int> valuation;
        reader.readValuation(stem + ".val", valuation);
        if (withProbabilities) {
            reader.readProbs(stem + ".pbt", states.probabilities);
            if (states.probabilities.size() != items.size())
                return "The pbt file " + stem + ".pbt has " + std::to_string(states.probabilities.size()) +
                       " rows, the map " + std::to_string(items.size());
        }
        states.coordinates.clear();
        states.coordinates.reserve(items.size() * states.dims.size());
        states.valuations.clear();
        states.valuations.reserve(items.size());
        for (const ModelReader::MapItem& item : items) {
            const std::vector<int> coordinates = state_coordinates(item.index, states.dims);
            states.coordinates.insert(states.coordinates.end(), coordinates.begin(), coordinates.end());
            states.valuations.push_back(valuation[static_cast<std::size_t>(item.index)]);
        }
    } catch (const ExceptionBase& e) {
        return e.getMessage();
    } catch (const std::bad_alloc&) {
        return "Out of memory reading " + stem;
    }
    return "";
}

ExportOutcome exportChain(const std::string& modelPath, const ExportRequest& request, std::ostream& out)
{
    ExportOutcome outcome;
    std::string source;
    if (!readText(modelPath, source)) {
        outcome.translation.code = translator::TR_CANNOT_OPEN;
        outcome.translation.errors.push_back(translator::error_text(translator::TR_CANNOT_OPEN, modelPath.c_str()));
        return outcome;
    }
    ScratchTree scratch;
    if (!scratch.make("chainwell-export")) {
        outcome.error = scratch.failure;
        return outcome;
    }
    std::string copy;
    outcome.error = scratch.copyModel(modelPath, source, copy);
    if (!outcome.error.empty())
        return outcome;
    SolveRequest translate;
    translate.progress = request.progress;
    translate.cancel = request.cancel;
    translate.echoSolverErrors = false;
    translate.defines = request.defines;
    translate.options.doublePrecision = request.doublePrecision;
    if (request.doublePrecision && request.format == ExportFormat::MatrixMarket) {
        // The exact rates are only in the chain the translation hands over.
        BuiltChain chain;
        outcome.translation = translateModel(copy, translate, chain);
        if (outcome.translation.ok())
            writeMatrixMarket(*chain.matrix, request, out, outcome.translation);
        if (outcome.translation.code >= SOLVER_OUT_OF_MEMORY && outcome.translation.code <= SOLVER_MALFORMED) {
            // The model translated but its chain has no generator: told as the chain read
            // back from the mtx file tells it.
            for (const std::string& text : outcome.translation.errors)
                outcome.error += text;
            outcome.translation.code = 0;
            outcome.translation.errors.clear();
        }
        return outcome;
    }
    outcome.translation = translateModel(copy, translate);
    if (!outcome.translation.ok())
        return outcome;
    const std::string stem = path_stem(copy);
    if (request.format == ExportFormat::MatrixMarket) {
        outcome.error = exportGenerator(stem, request, out, outcome.translation);
        return outcome;
    }
    ChainStates states;
    outcome.error = readChainStates(stem, false, states);
    if (outcome.error.empty())
        writeStates(states, request, out, outcome.translation);
    return outcome;
}

}  // namespace chainwell
